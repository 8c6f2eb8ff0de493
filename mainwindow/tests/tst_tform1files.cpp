// Files in and out of the window: Open (Ctrl+O, Memo1's menu), Save (Ctrl+S,
// Memo2's menu), files dropped on the window, the program's command line,
// each error a user can run into, and the same result as oddeven-filter for
// the same file.

#include "formdriver.h"
#include "mainwindow/busycursor.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/textfile.h"
#include "mainwindow/usermessage.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/mount.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
// (windows.h's macro of that name would rename TMemo's method here.)
#undef ReplaceText
#endif

#include <memory>
#include <optional>

using namespace formdriver;

namespace {

// Drives a TForm1 with key clicks, button clicks, menu actions and drop events, then compares its
// two boxes, the messages it raised and the bytes on disk with what is expected. A fresh temporary
// folder and form are made around each test, with the form's dialogs replaced by functions that
// answer from chosen_ and answer_, so a test sets those two before it presses a key. Errors arrive
// through TApplication's exception handler and collect in messages_. The small helpers ahead of
// the test class create conditions a test can't get from the form alone: lost permissions, a
// locked file, a drag from outside. Results follow one order throughout: even positions going up,
// then odd positions coming down, so a b c d e gives b d e c a.
QByteArray ReadFile(const QString& path) {
    // A file that can't be opened gives a marker text instead of an empty array, so a comparison
    // can tell it from a file that is there but empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Tests run as root here: for permissions to apply, the file operations run
// as an ordinary user and group for a while (the effective ones only, so that
// root can be had back).
// (On Windows there is no root to be: nothing changes.)
class AsOrdinaryUser {
public:
#ifdef Q_OS_UNIX
    // Does nothing unless the process is root, so the same tests run under an ordinary account,
    // where permissions apply anyway.
    AsOrdinaryUser() : switched_(::geteuid() == 0) {
        // The group goes first: once the user id has been dropped, the process no longer has the
        // right to change its group. If either call fails, whatever was already changed is undone
        // and switched_ becomes false, so the destructor has nothing left to restore.
        if (switched_ && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) {
            Restore();
            switched_ = false;
        }
    }
#else
    AsOrdinaryUser() : switched_(false) {}
#endif
    ~AsOrdinaryUser() {
        if (switched_) {
            Restore();
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    // The reverse order of the constructor: the user id has to be root again before the group can
    // be set back. The results are kept in unused variables only to quiet the compiler about
    // ignored return values.
    static void Restore() {
#ifdef Q_OS_UNIX
        [[maybe_unused]] const int user = ::seteuid(0);
        [[maybe_unused]] const int group = ::setegid(0);
#endif
    }

    // True only while the effective ids are really changed; this is what makes the destructor
    // restore them once or not at all.
    bool switched_;
};

// A file held open by another program with no sharing, as Windows locks a
// file in use (where permissions can't deny its owner, this is how a file
// can't be opened); nothing on other systems.
class Locked {
public:
    explicit Locked([[maybe_unused]] const QString& path) {
#ifdef Q_OS_WIN
        // The third argument, 0, is the share mode: while this handle is open, other attempts to
        // open the file fail, including those from this same process. OPEN_EXISTING means that no
        // file is created when the path is missing; the handle is then INVALID_HANDLE_VALUE and
        // the destructor skips it.
        handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
#endif
    }
    ~Locked() {
#ifdef Q_OS_WIN
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
#endif
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
#ifdef Q_OS_WIN
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

// A folder others may look into but not change.
void OpenToOthers(const QString& path) {
    // Used on the temporary folder itself, which QTemporaryDir makes for its owner alone. Without
    // this the switched user couldn't get past the folder, and a missing file or a folder would be
    // reported as a lack of permission.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
}

// The texts are copied out before the menu, which the caller of CreateContextMenu owns, is
// destroyed at the end of the function.
QStringList MenuTexts(TMemo* memo) {
    QStringList texts;
    const std::unique_ptr<QMenu> menu = memo->CreateContextMenu({1, 1});
    for (const QAction* action : menu->actions()) {
        texts.append(action->text());
    }
    return texts;
}

// Matches the whole text exactly, including the one-character ellipsis, and gives null when no
// entry has it. The action belongs to the menu, so the pointer is good only as long as the caller
// keeps that menu.
QAction* MenuAction(const std::unique_ptr<QMenu>& menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Sends the enter event and then the drop straight to the target, in the target's own coordinates,
// without looking at whether the enter was accepted. The events only point to mime: the caller
// keeps ownership and has to keep it alive until the call returns.
void Drop(QWidget* target, QMimeData* mime) {
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The caller owns the result; the tests put it into a unique_ptr at once. The order of paths is
// kept, which matters because dropped files are joined in that order.
QMimeData* FilesMime(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    mime->setUrls(urls);
    return mime;
}

// Counts the paint events a widget gets.
class PaintWatch : public QObject {
public:
    int paints = 0;

protected:
    // Counts before the widget handles the event and passes it on unfiltered, so watching doesn't
    // change the painting. Only the widget the filter is installed on is counted, not its
    // children.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot named after it with
// _data, and calls init and cleanup around each row. One object serves the whole run, so a member
// that init doesn't reset carries its value into the next test.
class TestTForm1Files : public QObject {
    Q_OBJECT

private slots:
    // Resets the folder, the form, messages_ and asked_, but not chosen_ or answer_, which keep
    // what the last test gave them. A test that relies on either has to set it itself.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        form_ = FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        messages_.clear();
        // The handler is put in after the form is up and the earlier one is remembered, because
        // the handler is global to TApplication and this one captures the test object.
        previousHandler_ = TApplication::SetExceptionHandler(
            [this](QWidget*, const UserMessage& message) { messages_.append(message.text); });
        asked_.clear();
        // The dialog functions read chosen_ and answer_ when they are called, not when they are
        // set up. That lets a test change the answer halfway, as when it opens one path and then
        // saves to another.
        form_->dialogs.fileToOpen = [this](QWidget*, const TForm1::FileQuestion&) {
            return chosen_;
        };
        form_->dialogs.fileToSave = [this](QWidget*, const TForm1::FileQuestion&) {
            return chosen_;
        };
        // Both yes-or-no questions share answer_ and log the path they were asked about in asked_.
        // An empty asked_ therefore proves that neither question came up.
        form_->dialogs.readAsWindows1251 = [this](QWidget*, const QString& path) {
            asked_.append(path);
            return answer_;
        };
        form_->dialogs.saveInUtf8 = [this](QWidget*, const QString& path) {
            asked_.append(path);
            return answer_;
        };
    }
    void cleanup() {
        TApplication::SetExceptionHandler(previousHandler_);
        form_.reset();
        // What a test locked is opened again, so that it can be removed.
        QDirIterator folders(dir_->path(), QDir::Dirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (folders.hasNext()) {
            QFile::setPermissions(folders.next(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        dir_.reset();
    }

    // What a file holds and the lines Memo1 shows for it.
    void openReadsTheFile_data() {
        // Each value is wrapped in QByteArray because Qt Test stores a bare string literal as a
        // QString, which wouldn't match the type of this column.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("LF") << QByteArray("a\nb\nc\n") << abc;
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\nc\r\n") << abc;
        QTest::newRow("CR") << QByteArray("a\rb\rc") << abc;
        QTest::newRow("no final break") << QByteArray("a\nb\nc") << abc;
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows: written in one piece, the "a" would become part of \xBF. The rows with U+2028
        // and U+2029 are split for the same reason.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "a\nb\nc\n")
                                         << abc;
        // A final break ends the last line and doesn't start another: four breaks here give four
        // lines, a, two empty ones and b, not five.
        QTest::newRow("empty lines kept")
            << QByteArray("a\n\n\nb\n") << QStringList{"a", "", "", "b"};
        QTest::newRow("Cyrillic and tabs")
            << QByteArray("при\tвет\nмир\n") << QStringList{"при\tвет", "мир"};
        QTest::newRow("in-line separator stays in its line")
            << QByteArray("a\xE2\x80\xA8"
                          "b\nc")
            << QStringList{QStringLiteral("a\u2028b"), "c"};
        // No bytes give no lines at all, rather than one empty line.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void openReadsTheFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        chosen_ = dir_->filePath("list.txt");
        WriteFile(chosen_, bytes);
        // Some earlier text shows that opening replaces what is in the box instead of adding to
        // it.
        Type(form_->Memo1, "old");
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo1), lines);
        QVERIFY(messages_.isEmpty());
        // Nothing goes into the array until the left button is clicked.
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), QStringList{});
    }

    // A file given at start is read once the window has been painted, the
    // same way as one opened; where it is never painted, after a while.
    void startFileOpensOncePainted_data() {
        QTest::addColumn<bool>("painted");
        QTest::newRow("shown") << true;
        QTest::newRow("never painted") << false;
    }
    void startFileOpensOncePainted() {
        QFETCH(bool, painted);
        const QString path = dir_->filePath("start.txt");
        WriteFile(path, "a\nb\nc\n");
        // A form of its own, because the one from init has already been shown and painted, and
        // this test needs to hand over the files before that.
        TForm1 form;
        PaintWatch watch;
        form.installEventFilter(&watch);
        bool paintedFirst = false;
        // Notes, at the moment the text changes, whether a paint had come before it. Checking
        // after the wait would be too late, since a paint that followed the text would look the
        // same.
        connect(form.Memo1, &QPlainTextEdit::textChanged, this,
                [&] { paintedFirst = watch.paints > 0; });
        form.OpenWhenPainted({path});
        QElapsedTimer waited;
        waited.start();
        if (painted) {
            form.show();
        }
        // Runs the event loop while it waits, which is what lets the paint or the fallback timer
        // happen. The limit of three times StartFilesWait leaves room for a slow machine in the
        // row where only the timer can start the reading.
        QTRY_COMPARE_WITH_TIMEOUT(Lines(form.Memo1), (QStringList{"a", "b", "c"}),
                                  TForm1::StartFilesWait * 3);
        QCOMPARE(paintedFirst, painted);
        if (!painted) {
            // (Within a coarse timer's 5 %.)
            QVERIFY(waited.elapsed() >= TForm1::StartFilesWait * 9 / 10);
        }
        // As if opened: Save offers a name after it, in its folder.
        TForm1::FileQuestion asked;
        form.dialogs.fileToSave = [&asked](QWidget*, const TForm1::FileQuestion& question) {
            asked = question;
            // An empty name stands for a cancelled dialog, so SaveClick asks its question and then
            // writes nothing.
            return QString();
        };
        form.SaveClick();
        QCOMPARE(asked.suggestedName, QStringLiteral("start-результат.txt"));
        // Compared as QFileInfo and not as text, so two spellings of the same folder count as
        // equal.
        QCOMPARE(QFileInfo(asked.folder), QFileInfo(dir_->path()));
        QVERIFY(messages_.isEmpty());
    }

    // A single undo has to bring back both typed lines, which works only if opening swaps the
    // whole text in one edit and keeps the earlier history. The clicks on both buttons in between
    // must not disturb that history either.
    void openIsOneUndoStepAndLoadsNothing() {
        chosen_ = dir_->filePath("list.txt");
        WriteFile(chosen_, "a\nb\nc\nd\ne\n");
        Type(form_->Memo1, "x\ny");
        // From anywhere in the window: here the focus is on a button.
        form_->Button1->setFocus();
        QTest::keyClick(form_->Button1, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo1), (QStringList{"a", "b", "c", "d", "e"}));
        Click(form_->Button1);
        Click(form_->Button2);
        // Positions 2 and 4 come first, b and d, then 5, 3 and 1, giving e, c and a.
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "d", "e", "c", "a"}));
        form_->Memo1->setFocus();
        QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo1), (QStringList{"x", "y"}));
    }

    // The busy cursor for every operation that takes long, from its start
    // to its end, and for none that doesn't.
    void busyCursorWhileLong_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("busy");
        // Two rows for each of the five operations, ten in all. The sizes lie far apart, so the
        // test doesn't depend on the exact point at which an operation starts to count as long.
        for (const char* operation : {"load", "result", "open", "save", "paste"}) {
            QTest::addRow("%s, five lines", operation) << operation << 5 << false;
            QTest::addRow("%s, fifty thousand lines", operation) << operation << 50'000 << true;
        }
    }
    void busyCursorWhileLong() {
        QFETCH(QString, operation);
        QFETCH(int, lines);
        QFETCH(bool, busy);
        const QString text = Numbered(lines).join(u'\n');
        const QString path = dir_->filePath("list.txt");
        WriteFile(path, text.toUtf8());
        // Each operation needs its own starting state: a load needs text in Memo1, a result needs
        // a loaded array, and a save needs a result in Memo2 as well. Opening and pasting start
        // from the file and the clipboard alone.
        if (operation == "load" || operation == "result" || operation == "save") {
            form_->Memo1->ReplaceText(text);
            Click(form_->Button1);
        }
        if (operation == "save") {
            Click(form_->Button2);
        }
        chosen_ = dir_->filePath("saved.txt");
        QGuiApplication::clipboard()->setText(text);
        // Taken after the preparation, which with fifty thousand lines may itself show the busy
        // cursor. TimesShown is a running count, so a cursor that has come and gone by the time of
        // the check is still noticed.
        const int before = BusyCursor::TimesShown();
        if (operation == "load") {
            Click(form_->Button1);
        } else if (operation == "result") {
            Click(form_->Button2);
        } else if (operation == "open") {
            QVERIFY(form_->OpenFiles({path}));
        } else if (operation == "save") {
            QTest::keyClick(form_->Memo2, Qt::Key_S, Qt::ControlModifier);
        } else {
            form_->Memo1->setFocus();
            QTest::keyClick(form_->Memo1, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(BusyCursor::TimesShown() > before, busy);
        // The other half of the rule: whatever was shown has been taken down again, so no override
        // cursor outlives the operation.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(messages_.isEmpty());
    }

    void contextMenusOpenAndSave() {
        QVERIFY(MenuTexts(form_->Memo1).contains(QStringLiteral("Открыть файл…")));
        QVERIFY(!MenuTexts(form_->Memo1).contains(QStringLiteral("Сохранить результат…")));
        QVERIFY(MenuTexts(form_->Memo2).contains(QStringLiteral("Сохранить результат…")));
        QVERIFY(!MenuTexts(form_->Memo2).contains(QStringLiteral("Открыть файл…")));

        chosen_ = dir_->filePath("in.txt");
        WriteFile(chosen_, "a\nb\nc\n");
        // The menu is held in a variable so that it, and the action found in it, are still there
        // when trigger runs.
        const auto openMenu = form_->Memo1->CreateContextMenu({1, 1});
        MenuAction(openMenu, QStringLiteral("Открыть файл…"))->trigger();
        QCOMPARE(Lines(form_->Memo1), (QStringList{"a", "b", "c"}));

        Click(form_->Button1);
        Click(form_->Button2);
        chosen_ = dir_->filePath("out.txt");
        const auto saveMenu = form_->Memo2->CreateContextMenu({1, 1});
        MenuAction(saveMenu, QStringLiteral("Сохранить результат…"))->trigger();
        const QByteArray end = textfile::SavedLineEnd();
        // No byte-order mark is expected on any system, because the list came from a file without
        // one and a save follows the opened file. Typed text is different on Windows, where the
        // mark is written.
        QCOMPARE(ReadFile(chosen_), "b" + end + "c" + end + "a" + end);
    }

    void cancelledDialogsChangeNothing() {
        Type(form_->Memo1, "kept");
        // An empty path is how the replaced dialogs say Cancel. It has to be cleared here, since
        // the path from an earlier test may still be in it.
        chosen_.clear();
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(form_->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo1), QStringList{"kept"});
        QVERIFY(messages_.isEmpty());
    }

    // "-" on the command line is standard input, read before the window
    // opened: its text goes in as a file's would, alone or among files, and
    // Save suggests a name and folder only from a file.
    void standardInputGoesIntoMemo1_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("suggested");
        // Standard input has no name to build on, so alone it leads to the plain "результат.txt".
        // With a file on either side of it, the suggestion is built from that file: "list" gives
        // "list-результат.txt".
        QTest::newRow("alone") << QStringList{"-"} << QStringList{"один", "два"} << "результат.txt";
        QTest::newRow("after a file") << QStringList{"list.txt", "-"}
                                      << QStringList{"a", "один", "два"} << "list-результат.txt";
        QTest::newRow("before a file") << QStringList{"-", "list.txt"}
                                       << QStringList{"один", "два", "a"} << "list-результат.txt";
    }
    void standardInputGoesIntoMemo1() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, lines);
        QFETCH(QString, suggested);
        WriteFile(dir_->filePath("list.txt"), "a\n");
        // Names become full paths in the temporary folder, while "-" stays as it is so that
        // OpenFiles can recognise it.
        for (QString& file : files) {
            if (file != "-") {
                file = dir_->filePath(file);
            }
        }
        // The bytes are handed over ready-made, so the test process never reads its own standard
        // input.
        form_->SetStandardInput({QByteArray("один\nдва\n"), std::nullopt});
        QVERIFY(form_->OpenFiles(files));
        QCOMPARE(Lines(form_->Memo1), lines);
        TForm1::FileQuestion asked;
        form_->dialogs.fileToSave = [&asked](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return QString();
        };
        form_->SaveClick();
        QCOMPARE(asked.suggestedName, suggested);
    }

    // A file that can't be read: a message naming it, and everything as it was.
    void openErrorLeavesEverythingAsItWas_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "missing.txt"
                                 << "не найден";
        QTest::newRow("a folder") << "folder"
                                  << "это папка";
#ifdef Q_OS_WIN
        QTest::newRow("locked by another program") << "secret.txt"
                                                   << "Не удалось открыть файл";
#else
        QTest::newRow("no permission") << "secret.txt"
                                       << "Нет прав на чтение";
        // The letter takes two bytes in UTF-8, so the name is over 600 bytes long, while common
        // Unix file systems stop at 255 bytes for one name.
        QTest::newRow("a name too long") << QString(300, u'я') + ".txt"
                                         << "слишком длинное имя файла";
#endif
    }
    void openErrorLeavesEverythingAsItWas() {
        QFETCH(QString, name);
        QFETCH(QString, says);
        QDir(dir_->path()).mkdir("folder");
        WriteFile(dir_->filePath("secret.txt"), "secret\n");
        // Unreadable to everyone, its owner too: the test may run as that owner.
        QFile::setPermissions(dir_->filePath("secret.txt"), QFile::WriteOwner);
        OpenToOthers(dir_->path());
        Type(form_->Memo1, "a\nb\nc");
        Click(form_->Button1);
        // Typed after the load, so the box and the array now differ: four lines in one, three in
        // the other. A failed opening that touched either of them would then show up below.
        Type(form_->Memo1, "\nd");

        chosen_ = dir_->filePath(name);
        {
            // The lock and the lowered rights last only for the key click, which reads the file
            // before it returns. Everything after the block needs the normal rights again.
            const Locked locked(dir_->filePath("secret.txt"));
            const AsOrdinaryUser user;
            QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        }
        ExpectOneMessage({usermessage::Quoted(chosen_), says, usermessage::DataUnchanged()});
        ExpectRussianOnly();
        QCOMPARE(Lines(form_->Memo1), (QStringList{"a", "b", "c", "d"}));
        // The array holds what the last load put there.
        Click(form_->Button2);
        // Three loaded lines give b, c, a. Had the failed opening loaded Memo1 again, the fourth
        // line would make it b, d, c, a.
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "c", "a"}));
    }

    // Not UTF-8: read as Windows-1251 only if the user says so.
    void notUtf8AsksForWindows1251_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("lines");
        // With "no" the box keeps its text and no error is shown: refusing the question counts as
        // a cancelled opening, not as a failure.
        QTest::newRow("yes") << true << QStringList{"Привет", "Ёж №1 — «тест»"};
        QTest::newRow("no") << false << QStringList{"kept"};
    }
    void notUtf8AsksForWindows1251() {
        QFETCH(bool, answer);
        QFETCH(QStringList, lines);
        chosen_ = dir_->filePath("cp1251.txt");
        // These bytes can't be UTF-8: \xCF opens a two-byte sequence, but \xF0 after it isn't a
        // continuation byte. The digit 1 is written as \x31 because a plain 1 after \xB9 would be
        // read as part of that escape.
        WriteFile(
            chosen_,
            "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xA8\xE6 \xB9\x31 \x97 \xAB\xF2\xE5\xF1\xF2\xBB\r\n");
        answer_ = answer;
        Type(form_->Memo1, "kept");
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        // Asked once and about this very file, whichever answer follows.
        QCOMPARE(asked_, QStringList{chosen_});
        QCOMPARE(Lines(form_->Memo1), lines);
        QVERIFY(messages_.isEmpty());
    }

    // Valid UTF-8 is never asked about, however unusual.
    void utf8IsNotAskedAbout() {
        chosen_ = dir_->filePath("utf8.txt");
        // One four-byte and one three-byte sequence. The first is U+1F600, which takes two UTF-16
        // units in a QString and must still come through as one character.
        WriteFile(chosen_, "\xF0\x9F\x98\x80 \xE2\x82\xAC\n");
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(asked_.isEmpty());
        QCOMPARE(Lines(form_->Memo1), QStringList{QStringLiteral("\U0001F600 €")});
    }

    void saveWritesTheResultLines_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("file");
        // Each line ends as the system's text files do: CRLF on Windows,
        // where typed text is saved with UTF-8's mark too.
        const QByteArray end = textfile::SavedLineEnd();
#ifdef Q_OS_WIN
        const QByteArray mark = "\xEF\xBB\xBF";
#else
        const QByteArray mark;
#endif
        QTest::newRow("a..e") << "a\nb\nc\nd\ne"
                              << mark + "b" + end + "d" + end + "e" + end + "c" + end + "a" + end;
        QTest::newRow("Cyrillic") << "раз\nдва\nтри"
                                  << mark + "два" + end + "три" + end + "раз" + end;
        // An empty result is still saved: the older file is replaced by one that holds the mark,
        // if the system uses one, and nothing else.
        QTest::newRow("nothing") << "" << mark;
    }
    void saveWritesTheResultLines() {
        QFETCH(QString, input);
        QFETCH(QByteArray, file);
        Type(form_->Memo1, input);
        Click(form_->Button1);
        Click(form_->Button2);
        chosen_ = dir_->filePath("result.txt");
        // The existing file is longer than some of the results, so a save that wrote over its
        // start without cutting off the rest would leave old text at the end.
        WriteFile(chosen_, "an older and longer file's text\n");
        QTest::keyClick(form_->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(chosen_), file);
        QVERIFY(messages_.isEmpty());
        // The result is the only ordinary file in the folder, so no helper file of the save has
        // stayed behind.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"result.txt"});
    }

    // The result goes out in the encoding of the file the list was last
    // opened from (whatever was opened before it).
    void saveKeepsTheOpenedEncoding_data() {
        QTest::addColumn<QByteArray>("before"); // opened first, if anything
        QTest::addColumn<QByteArray>("opened");
        QTest::addColumn<QByteArray>("saved");
        const QString end = QString::fromLatin1(textfile::SavedLineEnd());
        // Puts the mark in front by hand, as QStringEncoder writes none unless it is told to. The
        // line ends are part of the text that is encoded, so in UTF-16 each of them takes two
        // bytes per character like the rest.
        const auto in = [](QStringConverter::Encoding encoding, const QByteArray& mark,
                           const QString& text) {
            return mark + QStringEncoder(encoding).encode(text);
        };
        const QString list = QStringLiteral("один\nдва\nтри\n");
        const QString result = QStringLiteral("два") + end + QStringLiteral("три") + end +
                               QStringLiteral("один") + end;
        QTest::newRow("UTF-8") << QByteArray() << in(QStringConverter::Utf8, "", list)
                               << in(QStringConverter::Utf8, "", result);
        QTest::newRow("UTF-8 with its mark")
            << QByteArray() << in(QStringConverter::Utf8, "\xEF\xBB\xBF", list)
            << in(QStringConverter::Utf8, "\xEF\xBB\xBF", result);
        QTest::newRow("UTF-16LE") << QByteArray() << in(QStringConverter::Utf16LE, "\xFF\xFE", list)
                                  << in(QStringConverter::Utf16LE, "\xFF\xFE", result);
        QTest::newRow("UTF-16BE") << QByteArray() << in(QStringConverter::Utf16BE, "\xFE\xFF", list)
                                  << in(QStringConverter::Utf16BE, "\xFE\xFF", result);
        // Given as bytes because QStringConverter's encodings don't include Windows-1251. The file
        // has CRLF throughout while the expected result has the system's line end: a save keeps
        // the encoding of the opened file, not its line breaks.
        QTest::newRow("Windows-1251")
            << QByteArray() << QByteArray("\xEE\xE4\xE8\xED\r\n\xE4\xE2\xE0\r\n\xF2\xF0\xE8\r\n")
            << "\xE4\xE2\xE0" + end.toLatin1() + "\xF2\xF0\xE8" + end.toLatin1() +
                   "\xEE\xE4\xE8\xED" + end.toLatin1();
        // A file in UTF-16 followed by one in plain UTF-8 has to be saved in plain UTF-8, so the
        // second opening must replace both the encoding and the mark remembered from the first.
        QTest::newRow("UTF-16, then UTF-8")
            << in(QStringConverter::Utf16LE, "\xFF\xFE", list)
            << in(QStringConverter::Utf8, "", list) << in(QStringConverter::Utf8, "", result);
    }
    void saveKeepsTheOpenedEncoding() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, opened);
        QFETCH(QByteArray, saved);
        // Only the Windows-1251 row gets as far as the question; the other rows are recognised by
        // their mark or as valid UTF-8.
        answer_ = true; // read as Windows-1251
        if (!before.isEmpty()) {
            chosen_ = dir_->filePath("before.txt");
            WriteFile(chosen_, before);
            QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        }
        chosen_ = dir_->filePath("list.txt");
        WriteFile(chosen_, opened);
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo1), (QStringList{"один", "два", "три"}));
        Click(form_->Button1);
        Click(form_->Button2);
        chosen_ = dir_->filePath("result.txt");
        QTest::keyClick(form_->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(chosen_), saved);
        QVERIFY(messages_.isEmpty());
    }

    // A result that Windows-1251 can't hold (the list edited after it was
    // opened) is saved in UTF-8 if the user agrees, and not at all otherwise.
    void resultOutsideWindows1251_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("saved in UTF-8") << true;
        QTest::newRow("not saved") << false;
    }
    void resultOutsideWindows1251() {
        QFETCH(bool, answer);
        chosen_ = dir_->filePath("cp1251.txt");
        WriteFile(chosen_, "\xEE\xE4\xE8\xED\r\n");
        answer_ = true;
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(form_->Memo1, Qt::Key_End, Qt::ControlModifier);
        Type(form_->Memo1, QStringLiteral("\n日本"));
        Click(form_->Button1);
        Click(form_->Button2);
        chosen_ = dir_->filePath("result.txt");
        // Opening the file has already asked one question, with "yes" as its answer. Clearing the
        // list and changing answer_ only now keeps that question apart from the one about saving.
        asked_.clear();
        answer_ = answer;
        QTest::keyClick(form_->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(asked_, QStringList{chosen_});
        QVERIFY(messages_.isEmpty());
        if (answer) {
            // A save that falls back to UTF-8 follows the rule for typed text, with or without the
            // mark, instead of the encoding of the opened file. The new line is at position 2 and
            // so comes out first.
            const textfile::Encoding typed = textfile::TypedTextEncoding();
            const QByteArray end = textfile::SavedLineEnd();
            QCOMPARE(ReadFile(chosen_),
                     (typed == textfile::Encoding::Utf8WithMark ? "\xEF\xBB\xBF" : "") +
                         QByteArray("日本") + end + "один" + end);
        } else {
            QVERIFY(!QFile::exists(chosen_));
        }
    }

    // A save that fails: a message, the old file as it was, no new file left.
    void saveErrorLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("says");
        QTest::newRow("a folder") << "folder"
                                  << "это папка";
#ifdef Q_OS_WIN
        QTest::newRow("locked by another program") << "locked/result.txt"
                                                   << "Не удалось";
#else
        // The file itself may be written by others; only its folder refuses. The expected error
        // shows that a save needs the right to change the folder, not just the file.
        QTest::newRow("no permission") << "locked/result.txt"
                                       << "Нет прав на запись";
#endif
        QTest::newRow("no such folder") << "gone/result.txt"
                                        << "не найдена";
#ifndef Q_OS_WIN
        // The folder is writable for all, so the length of the name is the only thing left to fail
        // on.
        QTest::newRow("a name too long") << "shared/" + QString(300, u'я') + ".txt"
                                         << "слишком длинное имя файла";
#endif
    }
    void saveErrorLeavesTheFileAsItWas() {
        QFETCH(QString, target);
        QFETCH(QString, says);
        QDir(dir_->path()).mkdir("folder");
        QDir(dir_->path()).mkdir("locked");
        // A folder anyone may write in.
        QDir(dir_->path()).mkdir("shared");
        QFile::setPermissions(dir_->filePath("shared"), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::WriteOther | QFile::ExeOther);
        // The file has to be written, and its own permissions set, before the folder is made
        // read-only.
        WriteFile(dir_->filePath("locked/result.txt"), "old\n");
        QFile::setPermissions(dir_->filePath("locked/result.txt"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                  QFile::WriteOther);
        // Read-only to everyone, its owner too.
        QFile::setPermissions(dir_->filePath("locked"), QFile::ReadOwner | QFile::ExeOwner |
                                                            QFile::ReadOther | QFile::ExeOther);
        OpenToOthers(dir_->path());
        Type(form_->Memo1, "a\nb");
        Click(form_->Button1);
        Click(form_->Button2);
        chosen_ = dir_->filePath(target);
        {
            const Locked locked(dir_->filePath("locked/result.txt"));
            const AsOrdinaryUser user;
            QTest::keyClick(form_->Memo2, Qt::Key_S, Qt::ControlModifier);
        }
        // The message has to name the target, give the reason and say that the result wasn't
        // saved. Only the reason differs between rows.
        ExpectOneMessage({usermessage::Quoted(chosen_), says, usermessage::ResultNotSaved()});
        ExpectRussianOnly();
        QCOMPARE(ReadFile(dir_->filePath("locked/result.txt")), QByteArray("old\n"));
        QCOMPARE(QDir(dir_->filePath("locked")).entryList(QDir::Files), QStringList{"result.txt"});
        // Hidden files are listed too, so that a temporary file with a leading dot would also be
        // caught. The folder must be quite empty after a name that couldn't be created.
        QCOMPARE(QDir(dir_->filePath("shared")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{});
        // The result stays in Memo2 after the failure, so the user can save it again somewhere
        // else.
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "a"}));
    }

    // A real full disk: a tiny file system of its own (needs root to mount;
    // under Wine, scripts/windows.sh mounts one and names it in
    // ODDEVEN_SMALL_DISK).
    void saveOnAFullDisk() {
        QTemporaryDir scratch;
        QDir small(scratch.path());
#ifdef Q_OS_UNIX
        // Skips, and doesn't fail, when the process isn't root or the mount is refused, as it may
        // be in a container.
        if (::geteuid() != 0 || ::mount("tmpfs", scratch.path().toLocal8Bit().constData(), "tmpfs",
                                        0, "size=16k") != 0) {
            QSKIP("no file system of a fixed size can be mounted here");
        }
        // Declared after scratch and so run before scratch is destroyed: the disk has to be
        // unmounted before QTemporaryDir removes the folder beneath it. It also runs when a failed
        // check leaves the test early.
        const auto unmount =
            qScopeGuard([&scratch] { ::umount(scratch.path().toLocal8Bit().constData()); });
#else
        if (qEnvironmentVariableIsEmpty("ODDEVEN_SMALL_DISK")) {
            QSKIP("no small file system given (ODDEVEN_SMALL_DISK)");
        }
        small.setPath(qEnvironmentVariable("ODDEVEN_SMALL_DISK"));
#endif
        chosen_ = small.filePath("result.txt");
        WriteFile(chosen_, "old\n");
        // The line breaks alone come to 20,000 bytes, more than the 16,384 that the mounted disk
        // can hold, so the save runs out of room whatever the lines contain.
        QStringList many = Numbered(20'000);
        Type(form_->Memo1, "x");
        form_->Memo1->ReplaceText(many.join('\n'));
        Click(form_->Button1);
        Click(form_->Button2);
        QTest::keyClick(form_->Memo2, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains(QStringLiteral("на диске нет места")),
                 qUtf8Printable(messages_[0]));
        // The message promises that the old file is unchanged, and the two checks after it hold
        // the program to that, on the contents and on leftovers.
        QVERIFY(messages_[0].contains(QStringLiteral("Файл остался прежним.")));
        QCOMPARE(ReadFile(chosen_), QByteArray("old\n"));
        QCOMPARE(QDir(small.path()).entryList(QDir::Files), QStringList{"result.txt"});
    }

    // Files dropped on either box or on the window itself go into Memo1, one
    // after another as one list; text dropped is inserted as before.
    void droppedFilesGoIntoMemo1_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("on Memo1") << "Memo1";
        QTest::newRow("on Memo2") << "Memo2";
        QTest::newRow("on the window") << "form";
    }
    void droppedFilesGoIntoMemo1() {
        QFETCH(QString, where);
        // The files meet in every awkward way: no final break before c, an empty file that adds
        // nothing, and a CR at the end of one file with an LF at the start of the next. Joined as
        // raw bytes, "e\r" and "\nf" would make a single CRLF and lose the empty line between e
        // and f. Read one by one, the seven files give ten lines.
        WriteFile(dir_->filePath("1.txt"), "a\nb");
        WriteFile(dir_->filePath("2.txt"), "c\r\nd\r\n");
        WriteFile(dir_->filePath("3.txt"), "");
        WriteFile(dir_->filePath("4.txt"), "e\r");
        WriteFile(dir_->filePath("5.txt"), "\nf");
        WriteFile(dir_->filePath("6.txt"), "g\r\r");
        WriteFile(dir_->filePath("7.txt"), "h");
        Type(form_->Memo1, "old");
        Type(form_->Memo2, "notes");
        // The boxes are scroll areas, whose drag events arrive at the viewport and not at the box
        // itself.
        QWidget* target = where == "Memo1"   ? form_->Memo1->viewport()
                          : where == "Memo2" ? form_->Memo2->viewport()
                                             : static_cast<QWidget*>(form_.get());
        // (A file's last CR and the next one's first LF: two breaks; a file
        // that ends in two CRs ends with an empty line.)
        const std::unique_ptr<QMimeData> mime(
            FilesMime({dir_->filePath("1.txt"), dir_->filePath("2.txt"), dir_->filePath("3.txt"),
                       dir_->filePath("4.txt"), dir_->filePath("5.txt"), dir_->filePath("6.txt"),
                       dir_->filePath("7.txt")}));
        Drop(target, mime.get());
        // Waits for the text, since the files needn't have been read by the time the drop event
        // returns.
        QTRY_COMPARE(Lines(form_->Memo1),
                     (QStringList{"a", "b", "c", "d", "e", "", "f", "g", "", "h"}));
        // Memo2 keeps its own text even in the row where the files are dropped on it.
        QCOMPARE(Lines(form_->Memo2), QStringList{"notes"});
        form_->Memo1->setFocus();
        QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier);
        // Seven files are one undo step together: a single Ctrl+Z goes back to the text from
        // before the drop.
        QCOMPARE(Lines(form_->Memo1), QStringList{"old"});
    }

    void droppedTextIsInsertedAsBefore() {
        Type(form_->Memo1, "abc");
        form_->Memo1->moveCursor(QTextCursor::Start);
        QMimeData mime;
        mime.setText("dropped ");
        // The middle of the cursor's rectangle, in viewport coordinates as the events need. With
        // the cursor moved to the start, the text lands in front of "abc"; the fixed point that
        // Drop uses wouldn't settle where it goes.
        const QPoint start = form_->Memo1->cursorRect(form_->Memo1->textCursor()).center();
        QDragEnterEvent enter(start, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->Memo1->viewport(), &enter);
        QDragMoveEvent move(start, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->Memo1->viewport(), &move);
        QDropEvent drop(QPointF(start), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->Memo1->viewport(), &drop);
        QCOMPARE(Lines(form_->Memo1), QStringList{"dropped abc"});
    }

    // A dropped file that can't be read: Memo1 keeps its text.
    void droppedMissingFileChangesNothing() {
        WriteFile(dir_->filePath("1.txt"), "a\n");
        Type(form_->Memo1, "old");
        // The first file can be read and the second can't. Nothing of the first may appear, so all
        // the files have to be read before the box is changed.
        const std::unique_ptr<QMimeData> mime(
            FilesMime({dir_->filePath("1.txt"), dir_->filePath("gone.txt")}));
        Drop(form_->Memo1->viewport(), mime.get());
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].contains(QStringLiteral("gone.txt")));
        QCOMPARE(Lines(form_->Memo1), QStringList{"old"});
    }

    // What isn't text is refused before any question, naming the file; a
    // UTF-16 file (with its mark) is read as such, without a question.
    void notTextIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The lengths, 19 and 7, are given because the data holds NUL bytes, at the first of which
        // a plain literal would be cut off.
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01", 19);
        // A NUL is valid UTF-8, so this row would pass as text if only the encoding were checked.
        QTest::newRow("a NUL byte in text") << QByteArray("a\nb\0\nc\n", 7);
    }
    void notTextIsRefused() {
        QFETCH(QByteArray, bytes);
        chosen_ = dir_->filePath("picture.png");
        WriteFile(chosen_, bytes);
        Type(form_->Memo1, "kept");
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(asked_.isEmpty());
        ExpectOneMessage({usermessage::NotText(chosen_).text});
        QCOMPARE(Lines(form_->Memo1), QStringList{"kept"});
    }

    void utf16IsReadWithoutAQuestion() {
        chosen_ = dir_->filePath("utf16.txt");
        // A mark, then five units of two bytes: п, р, a line break and a make four of them with
        // the mark as the fifth, ten bytes in all. Two of the bytes are NUL, so the mark has to be
        // recognised before NULs count as a sign of something other than text.
        WriteFile(chosen_, QByteArray("\xFF\xFE\x3F\x04\x40\x04\n\0a\0", 10));
        QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(asked_.isEmpty());
        QVERIFY(messages_.isEmpty());
        QCOMPARE(Lines(form_->Memo1), (QStringList{QStringLiteral("пр"), "a"}));
    }

    // A drag that holds a folder gets no accept cursor at all.
    void folderDragIsRefused() {
        QDir(dir_->path()).mkdir("folder");
        const std::unique_ptr<QMimeData> mime(FilesMime({dir_->filePath("folder")}));
        // The window and the box's viewport each receive drag events of their own, so both have to
        // refuse. No drop is sent, as the enter event alone decides whether the drag is welcome.
        for (QWidget* target : {static_cast<QWidget*>(form_.get()), form_->Memo1->viewport()}) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(!enter.isAccepted());
        }
    }

    // The window shows what oddeven-filter writes for the same file.
    void sameResultAsTheFilter_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a..e") << QByteArray("a\nb\nc\nd\ne\n");
        QTest::newRow("CRLF and CR mixed") << QByteArray("a\r\nb\rc\nd\r\n\r\ne");
        QTest::newRow("empty entries") << QByteArray("\n\nx\n\ny\n\n\n");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "one\ntwo\nthree");
        QTest::newRow("one line") << QByteArray("only");
        QTest::newRow("blank lines are entries") << QByteArray(" \n\t\n  x\n");
        QTest::newRow("Cyrillic") << QByteArray("раз\nдва\nтри\nчетыре\n");
        QTest::newRow("U+2029 ends a line in both") << QByteArray("a\xE2\x80\xA9"
                                                                  "b\nc\xE2\x80\xA9\nd");
        QTest::newRow("U+2028 stays inside its line in both") << QByteArray("a\xE2\x80\xA8"
                                                                            "b\nc\nd");
        // 300 entries, with an empty one at each multiple of 7 from 0 to 294, which makes 43 empty
        // ones scattered through both halves of the result.
        QByteArray many;
        for (int i = 0; i < 300; ++i) {
            many += i % 7 == 0 ? QByteArray("\n") : "entry " + QByteArray::number(i) + "\n";
        }
        QTest::newRow("past 101 entries") << many;
        QTest::newRow("empty file") << QByteArray();
    }
    void sameResultAsTheFilter() {
        QFETCH(QByteArray, bytes);
        const QString path = dir_->filePath("input.txt");
        WriteFile(path, bytes);
        QVERIFY(form_->OpenFiles({path}));
        Click(form_->Button1);
        Click(form_->Button2);

        QProcess filter;
        // FILTER_PROGRAM comes from the build and has to be a string literal, as QStringLiteral
        // takes nothing else. The filter gets the same file the form has just opened, and its
        // output serves as the expected result.
        filter.start(QStringLiteral(FILTER_PROGRAM), {path});
        QVERIFY(filter.waitForFinished());
        QCOMPARE(filter.exitCode(), 0);
        QStringList expected = QString::fromUtf8(filter.readAllStandardOutput()).split('\n');
        // Output that ends in a break leaves one empty piece after the split. Taking it off also
        // checks that the last line was ended. Empty output splits into that one piece too, which
        // leaves no expected lines.
        QCOMPARE(expected.takeLast(), QString());
        QCOMPARE(Lines(form_->Memo2), expected);
    }

private:
    // The user was told once, in a message saying each of parts.
    void ExpectOneMessage(const QStringList& parts) {
        QCOMPARE(messages_.size(), 1);
        for (const QString& part : parts) {
            QVERIFY2(messages_[0].contains(part), qUtf8Printable(messages_[0]));
        }
    }

    // The message is the program's own words, the system's reason among
    // them translated: nothing Latin outside the names of files.
    void ExpectRussianOnly() {
        QVERIFY(!messages_.isEmpty());
        QString words = messages_[0];
        // Paths stand between « and » and may hold Latin letters, as the temporary folder and
        // "missing.txt" do, so they are cut out first. Each cut ends at the nearest », which keeps
        // the words between two quoted names in the check.
        words.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qUtf8Printable(messages_[0]));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
    // The path that both the Open and the Save dialog give back; empty means cancelled.
    QString chosen_;
    bool answer_ = false;
    QStringList asked_;
    // The texts of the errors shown since init, oldest first.
    QStringList messages_;
    TApplication::ExceptionHandler previousHandler_;
};

// Supplies main with an application object, which widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestTForm1Files)
#include "tst_tform1files.moc"
