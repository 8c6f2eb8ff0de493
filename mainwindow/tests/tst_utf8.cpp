// The fast UTF-8 of a box's text against the plain one, byte for byte: a
// table of the shapes that matter (each width of character, pairs, lone
// surrogates at either end), then random texts of every mix and of sizes
// up to a few MiB.

#include "mainwindow/utf8.h"

#include <QRandomGenerator>
#include <QString>
#include <QTest>

#include <string>

// Checks two UTF-16 to UTF-8 converters in two stages. shapes holds both to bytes written out by
// hand; randomTextsAgree then takes the plain one's output as the reference for the fast one, so
// its verdict is worth only as much as the first stage. Each test reads its rows from the _data
// slot of the same name, and std::string must be a metatype to serve as a column there.
Q_DECLARE_METATYPE(std::string)

namespace {

// A random text of n code units, drawn from the kinds `mix` allows (bit 0
// ASCII, 1 two-byte, 2 three-byte, 3 pairs, 4 lone surrogates).
QString RandomText(QRandomGenerator& random, qsizetype n, unsigned mix) {
    QString text;
    text.reserve(n);
    // A pair drawn when one unit is left makes the text n + 1 units long. mix needs one of its low
    // five bits set, or no draw is ever accepted and the loop never ends.
    while (text.size() < n) {
        const unsigned kind = random.bounded(5U);
        if ((mix & (1U << kind)) == 0) {
            continue;
        }
        switch (kind) {
        case 0:
            text += QChar(char16_t(random.bounded(0x80U)));
            break;
        case 1:
            text += QChar(char16_t(0x80 + random.bounded(0x800U - 0x80)));
            break;
        case 2: {
            char16_t c = char16_t(0x800 + random.bounded(0x10000U - 0x800));
            // Surrogates have kinds of their own; let in here, they would put ill-formed text into
            // mixes meant to be valid. U+FFFD is also three bytes wide.
            if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD;
            }
            text += QChar(c);
            break;
        }
        case 3:
            text += QChar(char16_t(0xD800 + random.bounded(0x400U)));
            text += QChar(char16_t(0xDC00 + random.bounded(0x400U)));
            break;
        default:
            // High or low alike, so neighbours can still form a pair by chance: 0xD83D, then
            // 0xDE00.
            text += QChar(char16_t(0xD800 + random.bounded(0x800U)));
            break;
        }
    }
    return text;
}

} // namespace

class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    void shapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("utf8");
        QTest::newRow("empty") << QString() << std::string();
        QTest::newRow("ASCII") << QStringLiteral("line 1\t!") << std::string("line 1\t!");
        QTest::newRow("two bytes") << QStringLiteral("Ёж é") << std::string("Ёж é");
        QTest::newRow("three bytes")
            << QStringLiteral("€\uFFFD\u2028") << std::string("€\xEF\xBF\xBD\xE2\x80\xA8");
        // The expected literal is split because a hex escape takes every hex digit after it: \x80b
        // would be one escape.
        QTest::newRow("a pair") << QString::fromUtf16(u"a\U0001F600b")
                                << std::string("a\xF0\x9F\x98\x80"
                                               "b");
        QTest::newRow("a lone high surrogate at the end")
            << QString::fromUtf16(u"a\xD83D") << std::string("a\xEF\xBF\xBD");
        QTest::newRow("a lone low surrogate at the start")
            << QString::fromUtf16(u"\xDE00z") << std::string("\xEF\xBF\xBDz");
        // The first high has no low after it and becomes U+FFFD; the second must still pair,
        // giving U+1F600.
        QTest::newRow("two highs then a low") << QString::fromUtf16(u"\xD83D\xD83D\xDE00")
                                              << std::string("\xEF\xBF\xBD\xF0\x9F\x98\x80");
    }
    void shapes() {
        QFETCH(QString, text);
        QFETCH(std::string, utf8);
        QCOMPARE(utf8::FromUtf16(text), utf8);
        QCOMPARE(utf8::FromUtf16Fast(text), utf8);
    }

    void randomTextsAgree_data() {
        QTest::addColumn<unsigned>("mix");
        QTest::newRow("ASCII") << 0b00001U;
        QTest::newRow("Cyrillic and ASCII") << 0b00011U;
        QTest::newRow("every width") << 0b00111U;
        QTest::newRow("with pairs") << 0b01111U;
        QTest::newRow("everything, lone surrogates too") << 0b11111U;
        QTest::newRow("surrogates only") << 0b11000U;
    }
    void randomTextsAgree() {
        QFETCH(unsigned, mix);
        // Seeded by the row, so each run draws the same texts. The generator carries on across
        // sizes and rounds: to get a failing text again, replay the row from its start.
        QRandomGenerator random(mix);
        for (const qsizetype n : {qsizetype{1}, qsizetype{2}, qsizetype{3}, qsizetype{17},
                                  qsizetype{1000}, qsizetype{65'537}, qsizetype{3} << 20}) {
            for (int round = 0; round < (n < 1000 ? 200 : 2); ++round) {
                const QString text = RandomText(random, n, mix);
                const std::string plain = utf8::FromUtf16(text);
                if (utf8::FromUtf16Fast(text) != plain) {
                    QFAIL(qPrintable(QStringLiteral("differ on %1 units, mix %2, round %3")
                                         .arg(n)
                                         .arg(mix)
                                         .arg(round)));
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
