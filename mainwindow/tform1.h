#pragma once

// The program's window: two text boxes with a label above each and a button
// below each. The left button loads the left box's lines into the element
// array, the right button writes the reordered entries into the right box.
// Layout and captions come from tform1.ui; the work itself is in elements/.
//
// Files come into Memo1 by Open (Ctrl+O, Memo1's context menu), by a drop
// on the window or from the command line; Memo2's lines go out by Save
// (Ctrl+S, Memo2's context menu). Reading and writing files is textfile's;
// the dialogs the window asks through can be replaced (the tests do). Save
// starts beside the file the list came from; the one thing the window
// remembers from one run to the next is the folder last chosen in a dialog.
//
// Undo and Redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) act on the focused box; with
// a button focused, on the box the last click (or file) rewrote.

#include "mainwindow/tbutton.h"
#include "mainwindow/textfile.h"
#include "mainwindow/tmemo.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QLabel* Label2;
    TMemo* Memo1;
    TMemo* Memo2;
    TButton* Button1;
    TButton* Button2;

    // Loads Memo1's lines into the element array.
    void Button1Click(QObject* Sender);
    // Fills Memo2 with the reordered entries for Memo1's current line count.
    void Button2Click(QObject* Sender);

    // Asks for a file and puts its text into Memo1.
    void OpenClick();
    // Asks for a file name and saves Memo2's lines there.
    void SaveClick();
    // Puts the files' text into Memo1, one after another as one list, as one
    // undo step. If one of them can't be read, isn't text (or isn't UTF-8
    // and the user won't have it read as Windows-1251), the user is told and
    // Memo1 keeps its text. Returns whether Memo1 got the files' text.
    // textfile::StandardInputName among paths stands for what
    // SetStandardInput gave (what the program read from standard input).
    bool OpenFiles(const QStringList& paths);
    void SetStandardInput(textfile::Bytes bytes) { standardInput_ = std::move(bytes); }
    // OpenFiles(paths) once the window has been painted (the files given at
    // start: the window is not left blank while they are read), or after
    // StartFilesWait where it is not painted (started minimised, say).
    void OpenWhenPainted(const QStringList& paths);
    static constexpr int StartFilesWait = 2000; // ms
    // Writes Memo2's lines to path (each ending as the platform's text files
    // do) in the encoding of the file Memo1 was last opened from, or as
    // typed text is saved (textfile::TypedTextEncoding) where none was or
    // the user has a result that encoding can't hold saved in UTF-8;
    // either the file is written whole or it stays as it was. Returns
    // whether it was.
    bool SaveResult(const QString& path);

    // What a file dialog is asked: where it starts and, for Save, the name it
    // offers.
    struct FileQuestion {
        QString folder;
        QString suggestedName;
    };
    // The dialogs' file type filters, the text files first.
    [[nodiscard]] static QStringList FileFilters();
    // The name to save under: path with .txt added when it has no extension
    // and filter, the one chosen, is the text files'.
    [[nodiscard]] static QString WithTextSuffix(const QString& path, const QString& filter);

    // The client size that, with a frame of this size around it, makes the
    // window's designed outer size; none where there is no frame, or where
    // what is reported can't be one (as large as half the window: what a
    // window manager may report while it is still framing the window).
    [[nodiscard]] static std::optional<QSize> ClientSizeForFrame(QSize frame);
    // The window with its frame, measured as the system measures it (on
    // Windows, the window's own rectangle; elsewhere what the window manager
    // reports): where the form belongs at its designed place and size.
    [[nodiscard]] QRect OuterGeometry() const { return geometry().marginsAdded(FrameMargins()); }
    // The frame around the client: the system's measure where it has one
    // (windowframe.h), Qt's report otherwise.
    [[nodiscard]] QMargins FrameMargins() const;

    // What the window asks the user through.
    struct Dialogs {
        // The file to open; empty if the user cancels.
        std::function<QString(QWidget* parent, const FileQuestion& question)> fileToOpen;
        // Where to save; empty if the user cancels.
        std::function<QString(QWidget* parent, const FileQuestion& question)> fileToSave;
        // Whether a file that is not UTF-8 is to be read as Windows-1251.
        std::function<bool(QWidget* parent, const QString& path)> readAsWindows1251;
        // Whether a result that the list's encoding can't hold is to be saved
        // in UTF-8 instead.
        std::function<bool(QWidget* parent, const QString& path)> saveInUtf8;
    };
    Dialogs dialogs;
    // The dialogs of the desktop, as the program uses them.
    [[nodiscard]] static Dialogs DesktopDialogs();

    QAction* OpenAction;
    QAction* SaveAction;
    QAction* UndoAction;
    QAction* RedoAction;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Once the frame is known: sizes the client to the designed outer size
    // and keeps the window on screen. Returns whether the frame was fitted
    // (now or before).
    bool FitFrameToDesignedSize();
    void WatchForFrame();
    // Moves the window from where it was placed the least needed to show it
    // whole on its screen.
    void KeepOnScreen();
    // The box Undo and Redo act on.
    [[nodiscard]] TMemo* UndoTarget() const;
    // The folder the dialogs start in, and remembering the one just used.
    [[nodiscard]] static QString LastFolder();
    static void RememberFolder(const QString& path);
    // Whether a file dialog can be had now; says so if not.
    bool RoomForDialog();
    // Throws std::bad_alloc, before anything changes, where the memory for
    // a click's element work over Memo1 can't be had.
    void CheckRoomForLineWork() const;

    std::unique_ptr<Ui::TForm1> ui_;
    bool shown_ = false;
    bool frameFitted_ = false;
    // Where the program last put the window (the designed place, or that
    // moved onto the screen). Not pos(): while a window manager frames the
    // window, it reports passing positions of its own.
    QPoint placed_;
    TMemo* lastRewritten_ = nullptr;
    QString lastOpened_;
    // What the result is saved as: the encoding of the file Memo1 was last
    // opened from, so that a list goes out as it came in.
    textfile::Encoding encoding_ = textfile::TypedTextEncoding();
    // Where Save starts: the folder of the file last opened (by any way in)
    // or saved to this run; the remembered folder while there is none.
    QString saveFolder_;
    textfile::Bytes standardInput_;
    // The files still to open once painted.
    QStringList startFiles_;
};

// The program's one window, created at start-up by the application object.
extern TForm1* Form1;
