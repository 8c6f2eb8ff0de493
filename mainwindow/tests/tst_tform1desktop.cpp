// The window among the desktop's: its message boxes belong to it (parent,
// transient, modal to it), its questions answer in Russian whatever Qt's
// translation, the keys reach undo and the context menu from anywhere, the
// file dialogs offer text files, a name and the last folder, and the window
// is wholly on its screen. Run on the offscreen platform and again on a
// virtual X display under a window manager, where the window manager's view
// of the boxes' parent is checked too.

#include "formdriver.h"
#include "mainwindow/qtrussian.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/usermessage.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

using namespace formdriver;

namespace {

// Runs look(modal) on the next modal box that opens, then closes it with
// button (or Escape).
void OnNextModal(std::function<void(QWidget*)> look, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [look = std::move(look), button] {
        QWidget* modal = nullptr;
        QTRY_VERIFY((modal = QApplication::activeModalWidget()) != nullptr);
        look(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(button)) {
            box->button(button)->click();
        } else {
            modal->close();
        }
    });
}

bool OnX11() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// The settings the program keeps from one run to the next.
QSettings ProgramSettings() {
    return {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("oddeven"),
            QStringLiteral("oddeven")};
}

} // namespace

class TestTForm1Desktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Only our own table of Qt's texts, as where Qt's translation is
        // not installed.
        QCoreApplication::installTranslator(new qtrussian::Fallback(qApp));
        // And Russian the default locale, as the program makes it (the
        // system's stays what it is, C here most likely).
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init() {
        form_ = FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        ProgramSettings().clear();
    }
    void cleanup() { form_.reset(); }

    // An error while the window is not the active one (a file from the
    // command line, a drop from a file manager): its box is still the
    // form's, and so is the encoding question.
    void boxesBelongToTheForm_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("the error box") << "error";
        QTest::newRow("the encoding question") << "question";
    }
    void boxesBelongToTheForm() {
        QFETCH(QString, which);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("missing.txt"));
        if (which == "question") {
            path = dir.filePath(QStringLiteral("cp1251.txt"));
            WriteFile(path, "\xCF\xF0\xE8\xE2\xE5\xF2");
        }
        form_->dialogs = TForm1::DesktopDialogs();
        QString title;
        QStringList buttons;
        bool ownedByTheForm = false;
        bool transient = false;
        QString wmTransientFor;
        OnNextModal(
            [&](QWidget* modal) {
                title = modal->windowTitle();
                for (const QAbstractButton* b : modal->findChildren<QPushButton*>()) {
                    if (b->isVisible()) {
                        buttons << b->text();
                    }
                }
                ownedByTheForm = modal->parentWidget() == form_.get() &&
                                 modal->windowModality() == Qt::WindowModal;
                transient = modal->windowHandle() != nullptr &&
                            modal->windowHandle()->transientParent() == form_->windowHandle();
                if (OnX11()) {
                    QProcess xprop;
                    xprop.start("xprop",
                                {"-id", QString::number(modal->winId()), "WM_TRANSIENT_FOR"});
                    xprop.waitForFinished();
                    wmTransientFor = QString::fromLatin1(xprop.readAllStandardOutput());
                }
            },
            which == "error" ? QMessageBox::Close : QMessageBox::No);
        form_->OpenFiles({path});
        QCOMPARE(title,
                 which == "error" ? usermessage::ErrorTitle() : usermessage::EncodingTitle());
        QVERIFY(ownedByTheForm);
        QVERIFY(transient);
        buttons.sort();
        QCOMPARE(buttons, which == "error"
                              ? QStringList{usermessage::CloseButton()}
                              : (QStringList{usermessage::YesButton(), usermessage::NoButton()}));
        if (OnX11()) {
            // The window manager sees the form as the box's owner.
            QVERIFY2(wmTransientFor.contains(QString::number(form_->winId(), 16)),
                     qUtf8Printable(wmTransientFor));
        }
    }

    // A box raised at start-up (a file given on the command line that can't
    // be read) stands over the middle of the form, as every later box does,
    // and stays there when the form moves while it is up (as when a window
    // manager frames the form only after the box came).
    void boxIsCentredOnTheForm_data() {
        QTest::addColumn<bool>("atStartUp");
        QTest::addColumn<QPoint>("formMoves");
        QTest::newRow("at start-up") << true << QPoint();
        QTest::newRow("later") << false << QPoint();
        QTest::newRow("the form moved while it is up") << false << QPoint(40, 30);
    }
    void boxIsCentredOnTheForm() {
        QFETCH(bool, atStartUp);
        QFETCH(QPoint, formMoves);
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        if (atStartUp) {
            // As the program starts: shown, and the file opened as soon as
            // the events of the showing are handled.
            form_.reset();
            form_ = FreshForm();
            QCoreApplication::processEvents();
        }
        QPoint offset(1000, 1000);
        OnNextModal(
            [this, &offset, formMoves](QWidget* modal) {
                if (!formMoves.isNull()) {
                    form_->move(form_->pos() + formMoves);
                }
                const auto off = [this, modal] {
                    return modal->frameGeometry().center() - form_->frameGeometry().center();
                };
                // (Under a window manager, once both are framed and placed.)
                (void)QTest::qWaitFor(
                    [&off] { return std::abs(off().x()) <= 4 && std::abs(off().y()) <= 4; }, 3000);
                offset = off();
            },
            QMessageBox::Close);
        form_->OpenFiles({missing});
        QVERIFY2(std::abs(offset.x()) <= 4 && std::abs(offset.y()) <= 4,
                 qPrintable(QStringLiteral("the box's middle is %1, %2 px from the form's")
                                .arg(offset.x())
                                .arg(offset.y())));
    }

    // An error box closes with Enter and with Escape, whether or not it has
    // details to show.
    void errorBoxClosesFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("details");
        QTest::newRow("Enter") << int(Qt::Key_Return) << QString();
        QTest::newRow("Enter, with details") << int(Qt::Key_Return) << "what the program met";
        QTest::newRow("Escape, with details") << int(Qt::Key_Escape) << "what the program met";
    }
    void errorBoxClosesFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(QString, details);
        bool closed = false;
        QTimer::singleShot(0, [&closed, key] {
            QWidget* modal = nullptr;
            QTRY_VERIFY((modal = QApplication::activeModalWidget()) != nullptr);
            // As the keyboard would: to what has the focus in the box.
            QWidget* focused = modal->focusWidget();
            QTest::keyClick(focused != nullptr ? focused : modal, Qt::Key(key));
            closed = QTest::qWaitFor([modal] { return !modal->isVisible(); }, 2000);
            if (!closed) {
                modal->close(); // fails below, rather than waiting for ever
            }
        });
        TApplication::ShowError(form_.get(), {QStringLiteral("Не удалось."), details});
        QVERIFY(closed);
    }

    // Qt's own texts in the boxes' menus are Russian without Qt's
    // translation too.
    void contextMenuIsRussian() {
        const std::unique_ptr<QMenu> menu = form_->Memo1->CreateContextMenu({1, 1});
        int entries = 0;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                ++entries;
                QVERIFY2(action->text().contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))),
                         qUtf8Printable(action->text()));
            }
        }
        QVERIFY(entries >= 7);
    }

    // The menu's entries show their keys, Undo and Redo too (Qt leaves a key
    // out of its menu where the application has a shortcut of its own for
    // it, as the form has for these two).
    void contextMenuShowsTheKeys_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Undo") << "edit-undo" << QKeySequence(QKeySequence::Undo);
        QTest::newRow("Redo") << "edit-redo" << QKeySequence(QKeySequence::Redo);
        QTest::newRow("Copy") << "edit-copy" << QKeySequence(QKeySequence::Copy);
    }
    void contextMenuShowsTheKeys() {
        QFETCH(QString, entry);
        QFETCH(QKeySequence, keys);
        const std::unique_ptr<QMenu> menu = form_->Memo1->CreateContextMenu({1, 1});
        const auto* action = menu->findChild<QAction*>(entry);
        QVERIFY(action != nullptr);
        QVERIFY2(action->text().endsWith(u'\t' + keys.toString(QKeySequence::NativeText)),
                 qUtf8Printable(action->text()));
    }

    // With a button focused, Ctrl+Z undoes what its click did to the result
    // box, and Ctrl+Shift+Z and Ctrl+Y redo it.
    void undoFromAButton_data() {
        QTest::addColumn<int>("redoKey");
        QTest::addColumn<Qt::KeyboardModifiers>("redoModifiers");
        QTest::newRow("Ctrl+Shift+Z")
            << int(Qt::Key_Z) << (Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void undoFromAButton() {
        QFETCH(int, redoKey);
        QFETCH(Qt::KeyboardModifiers, redoModifiers);
        Type(form_->Memo2, QStringLiteral("notes"));
        Type(form_->Memo1, QStringLiteral("a\nb"));
        Click(form_->Button1);
        form_->activateWindow();
        form_->Button2->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Button2);
        QTest::keyClick(form_->Button2, Qt::Key_Return);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "a"}));
        QTest::keyClick(form_->Button2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo2), QStringList{"notes"});
        QTest::keyClick(form_->Button2, Qt::Key(redoKey), redoModifiers);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "a"}));
        QCOMPARE(Lines(form_->Memo1), (QStringList{"a", "b"}));
    }

    // Shift+F10, like the Menu key, opens the focused box's context menu.
    void shiftF10OpensTheMenu() {
        form_->activateWindow();
        form_->Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Memo1);
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
            QApplication::activePopupWidget()->close();
        });
        QTest::keyClick(form_->Memo1, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(opened);
    }

    // The dialogs: text files first, a name to save under made from the file
    // opened, and the last folder used, also after a restart.
    void dialogsHelp() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        WriteFile(path, "a\nb\n");
        QVERIFY(TForm1::FileFilters().front().startsWith(QStringLiteral("Текстовые файлы (")));
        QCOMPARE(TForm1::FileFilters().back(), QStringLiteral("Все файлы (*)"));
        TForm1::FileQuestion asked;
        form_->dialogs.fileToSave = [&asked](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return QString();
        };
        form_->SaveClick();
        QCOMPARE(asked.suggestedName, QStringLiteral("результат.txt"));
        form_->dialogs.fileToOpen = [&asked, &path](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return path;
        };
        form_->OpenClick();
        form_->SaveClick();
        QCOMPARE(asked.suggestedName, QStringLiteral("list-результат.csv"));
        QCOMPARE(QDir(asked.folder), QDir(dir.path()));
        // A new start of the program: the folder is still the one used.
        form_ = FreshForm();
        form_->dialogs.fileToOpen = [&asked](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return QString();
        };
        form_->OpenClick();
        QCOMPARE(QDir(asked.folder), QDir(dir.path()));
    }

    // With no folder remembered, the dialogs start in the user's documents
    // (where there is such a folder; the home folder where not); the folder
    // remembered is written with the system's separators.
    void firstDialogStartsInDocuments() {
        // (init cleared the settings.)
        TForm1::FileQuestion asked;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        WriteFile(path, "a\n");
        form_->dialogs.fileToOpen = [&asked, &path](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return path;
        };
        form_->OpenClick();
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString expected =
            QFileInfo(documents).isDir()
                ? documents
                : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        QCOMPARE(QDir(asked.folder), QDir(expected));
        const QString stored = ProgramSettings().value(QStringLiteral("folder")).toString();
        QCOMPARE(stored, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    }

    // Save starts beside the file the list came from, whichever way it came
    // in; the folder remembered for the next run is the one last chosen in a
    // dialog.
    void saveStartsBesideTheSource_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("the Open dialog") << "dialog" << true;
        QTest::newRow("the command line, Open with") << "command line" << false;
        QTest::newRow("a drop") << "drop" << false;
    }
    void saveStartsBesideTheSource() {
        QFETCH(QString, way);
        QFETCH(bool, remembered);
        QTemporaryDir source;
        QTemporaryDir chosen;
        const QString path = source.filePath(QStringLiteral("list.txt"));
        WriteFile(path, "a\nb\n");
        TForm1::FileQuestion asked;
        // A result saved first through the dialog, elsewhere: the folder the
        // window remembers.
        form_->dialogs.fileToSave = [&](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return chosen.filePath(QStringLiteral("first.txt"));
        };
        form_->SaveClick();
        form_->dialogs.fileToOpen = [&](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return path;
        };
        if (way == "dialog") {
            form_->OpenClick();
        } else if (way == "command line") {
            QVERIFY(form_->OpenFiles({path}));
        } else {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            const QPointF at(10, 10);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(form_.get(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form_.get(), &drop);
        }
        QTRY_COMPARE(form_->Memo1->toPlainText(), QStringLiteral("a\nb\n"));
        form_->dialogs.fileToSave = [&](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return QString();
        };
        form_->SaveClick();
        QCOMPARE(QDir(asked.folder), QDir(source.path()));
        QCOMPARE(asked.suggestedName, QStringLiteral("list-результат.txt"));
        // The next run's dialogs.
        form_ = FreshForm();
        form_->dialogs.fileToOpen = [&](QWidget*, const TForm1::FileQuestion& q) {
            asked = q;
            return QString();
        };
        form_->OpenClick();
        QCOMPARE(QDir(asked.folder), QDir(remembered ? source.path() : chosen.path()));
    }

    // The text files' filter takes their names in either case, even in a
    // dialog that matches its patterns case by case (GTK's); others are not
    // taken for text files.
    void textFilterTakesEitherCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("list.txt") << "list.txt" << true;
        QTest::newRow("LIST.TXT") << "LIST.TXT" << true;
        QTest::newRow("DATA.CSV") << "DATA.CSV" << true;
        QTest::newRow("table.TSV") << "table.TSV" << true;
        QTest::newRow("RUN.LOG") << "RUN.LOG" << true;
        QTest::newRow("photo.JPG") << "photo.JPG" << false;
        QTest::newRow("notes.txt.bak") << "notes.txt.bak" << false;
    }
    void textFilterTakesEitherCase() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        const QString filter = TForm1::FileFilters().front();
        const QStringList patterns =
            filter.section(u'(', 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
        bool matched = false;
        for (const QString& pattern : patterns) {
            const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern));
            matched = matched || glob.match(name).hasMatch();
        }
#ifdef Q_OS_WIN
        // (Windows' dialogs match in any case.)
        matched =
            matched || patterns.contains(u'*' + name.section(u'.', -1).toLower().prepend(u'.'));
#endif
        QCOMPARE(matched, taken);
    }

    // Whatever the dialog, a name saved with the text files' filter chosen
    // has an extension: .txt where it was typed without one.
    void savedNameHasAnExtension_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension, text files") << "/d/out" << 0 << "/d/out.txt";
        QTest::newRow("its own extension") << "/d/out.csv" << 0 << "/d/out.csv";
        QTest::newRow("no extension, all files") << "/d/out" << 1 << "/d/out";
        QTest::newRow("a dot in the folder") << "/d.x/out" << 0 << "/d.x/out.txt";
    }
    void savedNameHasAnExtension() {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, saved);
        QCOMPARE(TForm1::WithTextSuffix(chosen, TForm1::FileFilters().at(filter)), saved);
    }

    // The real Save dialog adds .txt to a name typed without one while the
    // text files are the filter chosen, and nothing with all files.
    void saveDialogAddsTxt_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("saved");
        QTest::newRow("text files") << 0 << "out.txt";
        QTest::newRow("all files") << 1 << "out";
    }
    void saveDialogAddsTxt() {
        QFETCH(int, filter);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        // Qt's own dialog, which a test can type into (Windows' would be the
        // system's).
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        const auto native =
            qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
        QTimer::singleShot(0, [filter] {
            QFileDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) !=
                        nullptr);
            dialog->selectNameFilter(TForm1::FileFilters().at(filter));
            emit dialog->filterSelected(TForm1::FileFilters().at(filter));
            dialog->selectFile(QStringLiteral("out"));
            // As a user does: the name typed, then Enter.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                dialog->reject(); // fails below, rather than waiting for ever
                return;
            }
            name->setText(QStringLiteral("out"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString path = TForm1::DesktopDialogs().fileToSave(
            form_.get(), {dir.path(), QStringLiteral("результат.txt")});
        QCOMPARE(QFileInfo(path).fileName(), saved);
    }

    // Qt's own dialog speaks Russian in its columns too (sizes and dates,
    // which Qt writes in the system's locale), and shows each file's type
    // whole.
    void ownDialogColumnsAreRussian() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("list.txt")), "a\nb\n");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        const auto native =
            qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
        QStringList shown;
        bool typeWhole = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) !=
                        nullptr);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            // The row named `name`, once the dialog lists it.
            const auto row = [view](const QString& name) {
                QAbstractItemModel* model = view == nullptr ? nullptr : view->model();
                for (int n = 0; model != nullptr && n < model->rowCount(view->rootIndex()); ++n) {
                    const QModelIndex index = model->index(n, 0, view->rootIndex());
                    if (index.data().toString() == name) {
                        return index;
                    }
                }
                return QModelIndex();
            };
            if (QTest::qWaitFor(
                    [&row] { return row("folder").isValid() && row("list.txt").isValid(); },
                    5000)) {
                shown << row("folder").siblingAtColumn(2).data().toString();
                for (int column = 1; column <= 3; ++column) {
                    shown << row("list.txt").siblingAtColumn(column).data().toString();
                }
                // Wide enough for the type's words, not cut to "Тек…ент".
                const int needed = view->fontMetrics().horizontalAdvance(shown[2]);
                const auto wide = [view, needed] {
                    return view->header()->sectionSize(2) > needed;
                };
                typeWhole = QTest::qWaitFor(wide, 2000);
            }
            dialog->reject();
        });
        (void)TForm1::DesktopDialogs().fileToSave(form_.get(),
                                                  {dir.path(), QStringLiteral("результат.txt")});
        QCOMPARE(shown.size(), 4);
        for (const QString& text : shown) {
            QVERIFY2(!text.isEmpty() &&
                         !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                     qUtf8Printable(shown.join(QStringLiteral(" | "))));
        }
        QVERIFY(typeWhole);
    }

    // The designed place where the window fits on its screen; where it
    // doesn't (a small screen, a large scale), the least move that shows it
    // whole. (CTest runs this once more at twice the scale, and under a
    // window manager on a small screen and at twice the scale.)
    void wholeOnItsScreen() {
        const QRect room = form_->screen()->availableGeometry();
        // Where the window belongs with the frame it has now.
        const auto expected = [this, &room] {
            const QSize outer = form_->OuterGeometry().size();
            const int x = std::min(192, room.x() + room.width() - outer.width());
            const int y = std::min(125, room.y() + room.height() - outer.height());
            return QPoint(std::max(x, room.x()), std::max(y, room.y()));
        };
        // A window manager may read the program's move as the place of the
        // window's client area or of its frame, depending on what it has
        // learned of the frame when the move comes: within the frame's
        // margins of the place, then.
        const auto near = [this, &expected, &room] {
            // Qt's X11 plugin now and then keeps a broken report of the frame
            // (smaller than the window itself; seen on a busy machine, and
            // never corrected): the window is then checked by its client
            // area alone, wholly on screen and no further than the designed
            // place and a frame's margins.
            if (!form_->OuterGeometry().contains(form_->geometry())) {
                const QRect client = form_->geometry();
                return room.contains(client) && client.x() <= 192 + 8 && client.y() <= 125 + 40;
            }
            const QPoint off = form_->OuterGeometry().topLeft() - expected();
            const QMargins frame = qEnvironmentVariableIsSet("ODDEVEN_EXPECT_FRAME")
                                       ? form_->FrameMargins()
                                       : QMargins();
            return off.x() <= 0 && off.x() >= -frame.left() && off.y() <= 0 &&
                   off.y() >= -frame.top();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            near(),
            qPrintable(QStringLiteral("at %1,%2 (%3x%4 with its frame, margins %5,%6) in %7,%8 "
                                      "%9x%10 of the screen, not at %11,%12")
                           .arg(form_->OuterGeometry().topLeft().x())
                           .arg(form_->OuterGeometry().topLeft().y())
                           .arg(form_->OuterGeometry().width())
                           .arg(form_->OuterGeometry().height())
                           .arg(form_->FrameMargins().left())
                           .arg(form_->FrameMargins().top())
                           .arg(room.x())
                           .arg(room.y())
                           .arg(room.width())
                           .arg(room.height())
                           .arg(expected().x())
                           .arg(expected().y())),
            15'000);
        if (form_->OuterGeometry().contains(form_->geometry()) &&
            form_->OuterGeometry().width() <= room.width() &&
            form_->OuterGeometry().height() <= room.height()) {
            QVERIFY(room.contains(form_->OuterGeometry()));
        }
    }

private:
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestTForm1Desktop)
#include "tst_tform1desktop.moc"
