// The window's designed values checked on the live widgets.

#include "formdriver.h"
#include "mainwindow/tform1.h"

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <memory>

class TestTForm1Layout : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = formdriver::FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() { form_.reset(); }

    void window() {
        QCOMPARE(form_->objectName(), QStringLiteral("TForm1"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
        // Where the platform reports a frame, frame and client together have
        // the designed outer size; where it reports none, the client keeps the
        // designed client area. Under a window manager the frame comes late.
        if (qEnvironmentVariableIsSet("ODDEVEN_EXPECT_FRAME")) {
            QTRY_VERIFY(form_->OuterGeometry().size() != form_->size());
        }
        if (form_->OuterGeometry().size() == form_->size()) {
            QCOMPARE(form_->size(), QSize(457, 198));
        } else {
            QTRY_COMPARE(form_->OuterGeometry().size(), QSize(465, 225));
        }
        QTRY_COMPARE(form_->OuterGeometry().topLeft(), QPoint(192, 125));
        QCOMPARE(form_->palette().color(QPalette::Window),
                 form_->palette().color(QPalette::Button));
        QVERIFY(form_->autoFillBackground());
    }

    // The client size for a frame the platform reports: none where the report
    // is no frame at all or can't be one (as window managers report while
    // still framing a window).
    void clientSizeForFrame_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("client");
        QTest::newRow("openbox") << QSize(2, 21) << QSize(463, 204);
        QTest::newRow("Windows") << QSize(8, 27) << QSize(457, 198);
        QTest::newRow("a title bar only") << QSize(0, 23) << QSize(465, 202);
        QTest::newRow("no frame") << QSize(0, 0) << QSize();
        QTest::newRow("smaller than the window") << QSize(-457, -198) << QSize();
        QTest::newRow("one side smaller") << QSize(2, -198) << QSize();
        QTest::newRow("as large as the window") << QSize(465, 225) << QSize();
        QTest::newRow("half the window high") << QSize(2, 113) << QSize();
    }
    void clientSizeForFrame() {
        QFETCH(QSize, frame);
        QFETCH(QSize, client);
        const std::optional<QSize> got = TForm1::ClientSizeForFrame(frame);
        QCOMPARE(got.value_or(QSize()), client);
    }

    // 8 points at 96 dpi in the form's family: on Windows the one Windows
    // itself shows for it (Microsoft Sans Serif, then Tahoma), whose
    // Cyrillic is drawn cleanly; elsewhere the family named, or the system's
    // sans-serif font in its place.
    void font() {
        const QFont font = form_->font();
#ifdef Q_OS_WIN
        const QStringList families{"Microsoft Sans Serif", "Tahoma"};
        QCOMPARE(font.families(), families);
        QVERIFY2(families.contains(QFontInfo(font).family()),
                 qUtf8Printable(QFontInfo(font).family()));
#else
        QCOMPARE(font.families(), QStringList{"MS Sans Serif"});
#endif
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(font.styleHint(), QFont::SansSerif);
        QVERIFY(!font.bold() && !font.italic() && !font.underline());
        QCOMPARE(QFontInfo(form_->Memo1->font()).pixelSize(), 11);
        QVERIFY(QFontMetrics(font).inFont(QChar(0x0416))); // Ж
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        // Labels: only the position is fixed, the size follows the caption.
        QTest::newRow("Label1") << "Label1" << QRect(16, 16, 0, 0) << "Введите массив:";
        QTest::newRow("Label2") << "Label2" << QRect(232, 16, 0, 0) << "Результат:";
        QTest::newRow("Memo1") << "Memo1" << QRect(16, 32, 201, 105) << "";
        QTest::newRow("Memo2") << "Memo2" << QRect(232, 32, 201, 105) << "";
        QTest::newRow("Button1") << "Button1" << QRect(16, 144, 201, 25)
                                 << "Чтение данных в массив";
        QTest::newRow("Button2") << "Button2" << QRect(232, 144, 201, 25)
                                 << "Обработка и вывод результата";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->size(), label->sizeHint());
            QCOMPARE(label->text(), caption);
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), caption);
        }
        // Nothing moves or stretches with the window.
        form_->resize(700, 500);
        QTRY_COMPARE(form_->size(), QSize(700, 500));
        QCOMPARE(widget->pos(), geometry.topLeft());
        form_->resize(200, 100);
        QTRY_COMPARE(form_->size(), QSize(200, 100));
        QCOMPARE(widget->pos(), geometry.topLeft());
    }

    void fieldsAreTheNamedControls() {
        QCOMPARE(form_->Label1, form_->findChild<QLabel*>("Label1"));
        QCOMPARE(form_->Label2, form_->findChild<QLabel*>("Label2"));
        QCOMPARE(form_->Memo1, form_->findChild<TMemo*>("Memo1"));
        QCOMPARE(form_->Memo2, form_->findChild<TMemo*>("Memo2"));
        QCOMPARE(form_->Button1, form_->findChild<QPushButton*>("Button1"));
        QCOMPARE(form_->Button2, form_->findChild<QPushButton*>("Button2"));
    }

    void memos_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Memo1") << "Memo1";
        QTest::newRow("Memo2") << "Memo2";
    }
    void memos() {
        QFETCH(QString, name);
        auto* memo = form_->findChild<TMemo*>(name);
        QVERIFY(memo);
        QCOMPARE(memo->toPlainText(), QString());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->wordWrapMode(), QTextOption::WordWrap);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->frameShape(), QFrame::Panel);
        QCOMPARE(memo->frameShadow(), QFrame::Sunken);
        QCOMPARE(memo->lineWidth(), 1);
        QVERIFY(memo->tabChangesFocus());
        QVERIFY(!memo->isReadOnly());
    }

    void labelsNameTheirBoxes_data() {
        memos_data();
    }
    void labelsNameTheirBoxes() {
        QFETCH(QString, name);
        auto* memo = form_->findChild<TMemo*>(name);
        const QString labelName = name == "Memo1" ? "Label1" : "Label2";
        auto* label = form_->findChild<QLabel*>(labelName);
        QCOMPARE(label->buddy(), memo);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(memo);
        QVERIFY(box);
        bool labelled = false;
        for (const auto& [other, relation] : box->relations(QAccessible::Label)) {
            labelled = labelled || other->object() == label;
        }
        QVERIFY(labelled);
    }

private:
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestTForm1Layout)
#include "tst_tform1layout.moc"
