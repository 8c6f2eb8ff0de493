// Extreme and malformed input through the real window: nothing crashes, no
// line is lost or altered, the result is the reordering of the input, and the
// window still takes typing and clicks afterwards.

#include "elements/elements.h"
#include "formdriver.h"
#include "mainwindow/tform1.h"

#include <QTest>

#include <memory>

using namespace formdriver;

namespace {

// Builds n copies of one line; QString shares its data implicitly, so a million entries don't mean
// a million text buffers. Zero gives an empty list.
QStringList Repeated(const QString& line, int n) {
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        lines.append(line);
    }
    return lines;
}

} // namespace

// Each data row gets its own window: init builds and shows it, the row drives it, and cleanup puts
// it to ordinary use once more. The expected order is the lines at even positions going up, then
// those at odd positions going down, counted from 1: a, b, c, d, e gives b, d, e, c, a.
class TestTForm1Hostile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = formdriver::FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // QtTest runs this after every data row, so each hostile input is followed by a small ordinary
    // round on the same window.
    void cleanup() {
        // Still responsive: typing lands in the box and the buttons still work.
        form_->Memo1->selectAll();
        Type(form_->Memo1, QStringLiteral("after\nall"));
        Click(form_->Button1);
        Click(form_->Button2);
        // Two lines: the second comes first, then the first. Anything left of the hostile input in
        // the result would fail here.
        QCOMPARE(Lines(form_->Memo2), (QStringList{"all", "after"}));
        form_.reset();
    }

    // Text set as a whole, the way a large paste ends up in the box.
    void largeInput_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        const QStringList million = Numbered(1'000'000);
        QTest::newRow("a million lines") << million << Reordered(million);
        // Joined, this is 999,999 breaks and no other text; empty lines give no elements, so the
        // result is empty.
        QTest::newRow("a million empty lines") << Repeated(QString(), 1'000'000) << QStringList{};
        // 16 characters times 65,536 is 1,048,576, with no break in it.
        const QString megabyte = QStringLiteral("0123456789abcdef").repeated(65'536);
        QTest::newRow("one line of 1 MB")
            << QStringList{"before", megabyte, "after"} << QStringList{megabyte, "after", "before"};
    }
    void largeInput() {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        const QString text = input.join(u'\n');
        form_->Memo1->setPlainText(text);
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), expected);
        // Reading and processing must leave the input box exactly as it was set.
        QCOMPARE(form_->Memo1->toPlainText(), text);
    }

    // Text as it arrives on the clipboard from other programs.
    void pastedInput_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("CRLF line breaks") << "a\r\nb\r\nc\r\nd\r\ne\r\n"
                                          << QStringList{"b", "d", "e", "c", "a"};
        const QStringList many = Numbered(250);
        QTest::newRow("more than 101 lines") << many.join(u'\n') << Reordered(many);
        const QStringList special{"один", QString::fromUtf8("emoji 😀👍🏽"),
                                  QString::fromUtf8("no\u00a0break\u00a0space"),
                                  QString::fromUtf8("in-line\u2028separator"), "  spaced  "};
        QTest::newRow("non-ASCII comes back exactly") << special.join(u'\n') << Reordered(special);
        const QChar nul(0);
        // The strings are put together from pieces because a QString made from a plain char
        // literal would end at the first NUL.
        QTest::newRow("NUL characters inside lines")
            << QString(u'a') + nul + QStringLiteral("b\nc") + nul + QStringLiteral("\nd")
            << QStringList{QString(u'c') + nul, QStringLiteral("d"), QString(u'a') + nul + u'b'};
        const QChar high(0xD800);
        const QChar low(0xDC00);
        // Each unpaired half comes back as U+FFFD, while the text around it and the line count
        // stay.
        QTest::newRow("lone surrogates")
            << QStringLiteral("x\nab") + high + QStringLiteral("cd\nz") + low +
                   QStringLiteral("\n") + high
            << QStringList{QStringLiteral("ab\uFFFDcd"), QStringLiteral("\uFFFD"),
                           QStringLiteral("z\uFFFD"), QStringLiteral("x")};
        // The CRLF followed by CR leaves an empty line between d and e, which is missing from the
        // expected result.
        QTest::newRow("mixed LF, CRLF and CR breaks")
            << "a\nb\r\nc\rd\r\n\re" << QStringList{"b", "d", "e", "c", "a"};
        // Combining marks must come back as the same code points: e with U+0301 may not turn into
        // a single composed letter.
        const QStringList scripts{QString::fromUtf8("שלום עולם"), QString::fromUtf8("مرحبا"),
                                  QString::fromUtf8("e\u0301te\u0301"),
                                  QString::fromUtf8("a\u0308\u0323\u20dd"),
                                  QString::fromUtf8("mixed שלום and English")};
        QTest::newRow("right-to-left and combining text")
            << scripts.join(u'\n') << Reordered(scripts);
    }
    void pastedInput() {
        QFETCH(QString, pasted);
        QFETCH(QStringList, expected);
        Paste(form_->Memo1, pasted);
        // Taken after the paste, since the box may hold other breaks or characters than the
        // clipboard did; the clicks must not change it from here on.
        const QStringList typed = Lines(form_->Memo1);
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), expected);
        QCOMPARE(Lines(form_->Memo1), typed);
    }

private:
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestTForm1Hostile)
#include "tst_tform1hostile.moc"
