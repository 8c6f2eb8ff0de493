#include "mainwindow/tform1.h"

#include "elements/elements.h"
#include "mainwindow/busycursor.h"
#include "mainwindow/memory.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/textfile.h"
#include "mainwindow/windowframe.h"
#include "ui_tform1.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <iterator>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// The window's place and size as designed, frame and title bar included.
constexpr QPoint DesignedPosition(192, 125);
constexpr QSize DesignedFrameSize(465, 225);
// How often, and how many times, a window just shown looks for its frame
// (for up to 10 s: a busy machine's window manager can take seconds).
constexpr int FrameWatchInterval = 20; // ms
constexpr int FrameWatchTries = 500;

// From this many lines on, a click shows a busy cursor while it works.
constexpr int BusyLineCount = 10'000;
// And from this many characters on, opening files does.
constexpr qsizetype BusyCharCount = 256 * 1024;

// The text files' patterns, in upper case too where a dialog may match them
// case by case (GTK's does, and hid "LIST.TXT"); Windows' dialogs match
// names in any case. The dialogs show the filters' names only.
#ifdef Q_OS_WIN
const QString TextFilter = QStringLiteral("Текстовые файлы (*.txt *.csv *.tsv *.log)");
#else
const QString TextFilter =
    QStringLiteral("Текстовые файлы (*.txt *.csv *.tsv *.log *.TXT *.CSV *.TSV *.LOG)");
#endif
const QString AllFilter = QStringLiteral("Все файлы (*)");

// 8 points at 96 dpi, in the family the form names. Windows draws its
// "MS Sans Serif" (a bitmap font) badly in Qt and without Cyrillic under
// Wine; it has long stood in for it with "Microsoft Sans Serif" itself, and
// so does the window, then "Tahoma". Where the families are missing, the
// style hint picks the system's sans-serif font.
QFont FormFont() {
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
#else
    font.setFamilies({QStringLiteral("MS Sans Serif")});
#endif
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QSettings Settings() {
    return {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("oddeven"),
            QStringLiteral("oddeven")};
}

const QString FolderKey = QStringLiteral("folder");

// The columns of Qt's own file dialog.
constexpr int NameColumn = 0;
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;

// Qt's own file dialog writes sizes and dates in the system's locale (often
// C, with "23 bytes" and English months), and folders' types in the
// system's words; its columns, as the program speaks, in Russian.
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString() : Size(files->size(source));
        case TypeColumn:
            // A folder's in the program's words (Windows names it in the
            // system's language); a file's as the system names its type.
            if (files->isDir(source)) {
                return QStringLiteral("Папка");
            }
            break;
        case DateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static QString Size(qint64 bytes) {
        static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
        if (bytes < 1024) {
            return QStringLiteral("%1 Б").arg(bytes);
        }
        double value = static_cast<double>(bytes) / 1024;
        std::size_t unit = 0;
        while (value >= 1024 && unit + 1 < std::size(units)) {
            value /= 1024;
            ++unit;
        }
        return QLocale().toString(value, 'f', 1) + u' ' + QString::fromUtf8(units[unit]);
    }
};

// A file dialog with the program's filters, starting where question says.
QString AskForFile(QWidget* parent, const TForm1::FileQuestion& question, bool save) {
    QFileDialog dialog(parent, save ? usermessage::SaveTitle() : QStringLiteral("Открыть файл"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(TForm1::FileFilters());
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    // Where Qt's own dialog is used (it makes its views once shown): size,
    // type and date as wide as their texts ("Текстовый документ" was cut to
    // "Тек…ент"), the names in the room left.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
        }
    });
    dialog.setDirectory(question.folder);
    if (save) {
        dialog.selectFile(question.suggestedName);
        // A name typed without an extension gets .txt while the text files
        // are the filter chosen.
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
                dialog.setDefaultSuffix(filter == TextFilter ? QStringLiteral("txt") : QString());
            });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    const QString chosen = dialog.selectedFiles().front();
    if (!save) {
        return chosen;
    }
    // A dialog that adds no extension itself (GTK's, for one)
    // gets it here, and the question it would have asked about a file of
    // that name.
    const QString path = TForm1::WithTextSuffix(chosen, dialog.selectedNameFilter());
    if (path != chosen && QFileInfo::exists(path) &&
        !TApplication::AskYesNo(parent, usermessage::ReplaceTitle(), usermessage::AskReplace(path),
                                false)) {
        return {};
    }
    return path;
}

} // namespace

QStringList TForm1::FileFilters() {
    return {TextFilter, AllFilter};
}

QString TForm1::WithTextSuffix(const QString& path, const QString& filter) {
    if (filter != TextFilter || !QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QStringLiteral(".txt");
}

TForm1::Dialogs TForm1::DesktopDialogs() {
    return {
        [](QWidget* parent, const FileQuestion& question) {
            return AskForFile(parent, question, false);
        },
        [](QWidget* parent, const FileQuestion& question) {
            return AskForFile(parent, question, true);
        },
        [](QWidget* parent, const QString& path) {
            return TApplication::AskYesNo(parent, usermessage::EncodingTitle(),
                                          usermessage::AskWindows1251(path), true);
        },
        [](QWidget* parent, const QString& path) {
            return TApplication::AskYesNo(parent, usermessage::EncodingTitle(),
                                          usermessage::AskSaveInUtf8(path), true);
        },
    };
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Memo1 = ui_->Memo1;
    Memo2 = ui_->Memo2;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;

    setFont(FormFont());

    // The colour of button faces, as a role rather than a copied colour, so
    // that it follows the desktop's theme when that changes, together with
    // the captions' colour from the same palette.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Labels fit their captions in the font just set.
    Label1->adjustSize();
    Label2->adjustSize();

    placed_ = DesignedPosition;
    move(placed_);

    connect(Button1, &TButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &TButton::clicked, this, [this] { Button2Click(Button2); });

    // Keys anywhere in the window, and entries in the boxes' context menus.
    dialogs = DesktopDialogs();
    OpenAction = new QAction(QStringLiteral("Открыть файл…"), this);
    OpenAction->setShortcut(QKeySequence::Open);
    SaveAction = new QAction(QStringLiteral("Сохранить результат…"), this);
    SaveAction->setShortcut(QKeySequence::Save);
    UndoAction = new QAction(this);
    UndoAction->setShortcuts(QKeySequence::Undo);
    RedoAction = new QAction(this);
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
        if (!redoKeys.contains(key)) {
            redoKeys << key;
        }
    }
    RedoAction->setShortcuts(redoKeys);
    for (QAction* action : {OpenAction, SaveAction, UndoAction, RedoAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(OpenAction, &QAction::triggered, this, &TForm1::OpenClick);
    connect(SaveAction, &QAction::triggered, this, &TForm1::SaveClick);
    connect(UndoAction, &QAction::triggered, this, [this] {
        if (TMemo* memo = UndoTarget()) {
            memo->Undo();
        }
    });
    connect(RedoAction, &QAction::triggered, this, [this] {
        if (TMemo* memo = UndoTarget()) {
            memo->Redo();
        }
    });
    Memo1->AddContextAction(OpenAction);
    Memo2->AddContextAction(SaveAction);

    // Files dropped anywhere on the window go into Memo1, once the drop is
    // over (a file manager's drag is not kept waiting behind a message).
    setAcceptDrops(true);
    for (TMemo* memo : {Memo1, Memo2}) {
        connect(memo, &TMemo::FilesDropped, this, &TForm1::OpenFiles, Qt::QueuedConnection);
        connect(memo, &TMemo::Refused, this,
                [this](const UserMessage& message) { TApplication::ShowError(this, message); });
    }
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*Sender*/) {
    TApplication::Guard(this, [this] {
        CheckRoomForLineWork();
        const BusyCursor busy(Memo1->blockCount() >= BusyLineCount);
        elements::LoadElements(Memo1->Lines(), elements::Elements);
    });
}

void TForm1::Button2Click(QObject* /*Sender*/) {
    TApplication::Guard(this, [this] {
        CheckRoomForLineWork();
        const BusyCursor busy(Memo1->blockCount() >= BusyLineCount);
        lastRewritten_ = Memo2;
        elements::BuildResult(Memo1->Lines(), Memo2->Lines(), elements::Elements);
    });
}

void TForm1::CheckRoomForLineWork() const {
    const QTextDocument* text = Memo1->document();
    if (!memory::Available(memory::ForLineWork(static_cast<std::size_t>(text->characterCount()),
                                               static_cast<std::size_t>(text->blockCount())))) {
        throw std::bad_alloc();
    }
}

TMemo* TForm1::UndoTarget() const {
    for (TMemo* memo : {Memo1, Memo2}) {
        if (memo->hasFocus()) {
            return memo;
        }
    }
    return lastRewritten_;
}

QString TForm1::LastFolder() {
    const QString folder = Settings().value(FolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    // Until one is remembered: the user's documents, where there is such a
    // folder, the home folder where not.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void TForm1::RememberFolder(const QString& path) {
    QSettings settings = Settings();
    // As the system writes paths (C:\folder on Windows), for whoever reads
    // the settings.
    settings.setValue(FolderKey, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

bool TForm1::RoomForDialog() {
    if (memory::RoomForFileDialog()) {
        return true;
    }
    TApplication::ShowError(this, usermessage::DialogOutOfMemory());
    return false;
}

void TForm1::OpenClick() {
    if (!RoomForDialog()) {
        return;
    }
    const QString path = dialogs.fileToOpen(this, {LastFolder(), {}});
    if (!path.isEmpty()) {
        RememberFolder(path);
        OpenFiles({path});
    }
}

void TForm1::SaveClick() {
    if (!RoomForDialog()) {
        return;
    }
    QString suggested = QStringLiteral("результат.txt");
    if (!lastOpened_.isEmpty()) {
        const QFileInfo opened(lastOpened_);
        suggested = opened.completeBaseName() + QStringLiteral("-результат");
        if (!opened.suffix().isEmpty()) {
            suggested += u'.' + opened.suffix();
        }
    }
    // Beside the file the list came from, however it came in, or where the
    // last result was saved; the remembered folder otherwise.
    const QString folder = QFileInfo(saveFolder_).isDir() ? saveFolder_ : LastFolder();
    const QString path = dialogs.fileToSave(this, {folder, suggested});
    if (!path.isEmpty()) {
        RememberFolder(path);
        saveFolder_ = QFileInfo(path).absolutePath();
        SaveResult(path);
    }
}

bool TForm1::OpenFiles(const QStringList& paths) {
    bool opened = false;
    TApplication::Guard(this, [this, &paths, &opened] {
        QStringList texts;
        std::optional<textfile::Encoding> encoding;
        for (const QString& path : paths) {
            const textfile::Bytes bytes =
                path == textfile::StandardInputName ? standardInput_ : textfile::Read(path);
            if (bytes.failure) {
                TApplication::ShowError(this, *bytes.failure);
                return;
            }
            textfile::Decoded decoded = textfile::Decode(bytes.data);
            if (decoded.kind == textfile::Decoded::Kind::NotText) {
                TApplication::ShowError(this, usermessage::NotText(path));
                return;
            }
            if (decoded.kind == textfile::Decoded::Kind::NeedsWindows1251) {
                if (!dialogs.readAsWindows1251(this, path)) {
                    return;
                }
                decoded.text = textfile::DecodeWindows1251(bytes.data);
                decoded.encoding = textfile::Encoding::Windows1251;
            }
            texts << decoded.text;
            // (Several files at once go out as the first came in.)
            encoding = encoding.value_or(decoded.encoding);
        }
        const QString all = textfile::Joined(texts);
        texts.clear();
        const BusyCursor busy(all.size() >= BusyCharCount);
        try {
            Memo1->ReplaceText(all);
        } catch (const std::bad_alloc&) {
            TApplication::ShowError(this, usermessage::FileOutOfMemory(paths));
            return;
        }
        lastRewritten_ = Memo1;
        encoding_ = encoding.value_or(encoding_);
        // What Save suggests comes from the first file (standard input has
        // no name or folder to offer).
        for (const QString& path : paths) {
            if (path != textfile::StandardInputName) {
                lastOpened_ = path;
                saveFolder_ = QFileInfo(lastOpened_).absolutePath();
                break;
            }
        }
        opened = true;
    });
    return opened;
}

void TForm1::OpenWhenPainted(const QStringList& paths) {
    startFiles_ = paths;
    QTimer::singleShot(StartFilesWait, this, [this] {
        if (!startFiles_.isEmpty()) {
            OpenFiles(std::exchange(startFiles_, {}));
        }
    });
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !startFiles_.isEmpty()) {
        // After this paint has reached the screen (it is flushed once the
        // whole window is painted, before the next event).
        QTimer::singleShot(0, this,
                           [this, files = std::exchange(startFiles_, {})] { OpenFiles(files); });
    }
    return handled;
}

bool TForm1::SaveResult(const QString& path) {
    bool saved = false;
    TApplication::Guard(this, [this, &path, &saved] {
        std::optional<QByteArray> data;
        {
            const BusyCursor busy(Memo2->blockCount() >= BusyLineCount);
            data = textfile::Encoded(Memo2->Lines(), encoding_);
        }
        if (!data) {
            if (!dialogs.saveInUtf8(this, path)) {
                return;
            }
            data = textfile::Encoded(Memo2->Lines(), textfile::TypedTextEncoding());
        }
        const BusyCursor busy(Memo2->blockCount() >= BusyLineCount);
        if (const auto failure = textfile::Write(path, *data)) {
            TApplication::ShowError(this, *failure);
            return;
        }
        saved = true;
    });
    return saved;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!textfile::LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore(); // a folder, or nothing we take: no accept cursor
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = textfile::LocalFiles(event->mimeData());
    if (!files.isEmpty()) {
        event->acceptProposedAction();
        QMetaObject::invokeMethod(
            this, [this, files] { OpenFiles(files); }, Qt::QueuedConnection);
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (!FitFrameToDesignedSize()) {
            KeepOnScreen();
            WatchForFrame();
        }
    }
}

// A window manager that frames the window where the program put it moves
// nothing, and sends no move event: its frame is then looked for a little
// while, until it comes (or, where there is none, the time is up).
void TForm1::WatchForFrame() {
    auto* timer = new QTimer(this);
    auto tries = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, tries] {
        if (FitFrameToDesignedSize() || ++*tries == FrameWatchTries) {
            timer->deleteLater();
        } else {
            timer->start();
        }
    });
    timer->setSingleShot(true);
    timer->start(FrameWatchInterval);
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitFrameToDesignedSize();
}

// The form describes the client area (457 x 198). A window system that draws
// a frame reports it only once the window is shown; the client is then sized
// so that frame and client together come out at the designed outer size.
bool TForm1::FitFrameToDesignedSize() {
    if (frameFitted_) {
        return true;
    }
    const QMargins frame = FrameMargins();
    const std::optional<QSize> client =
        ClientSizeForFrame(QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    if (!client) {
        return false; // looked for again: the frame comes later
    }
    frameFitted_ = true;
    if (const std::optional<QMargins> system = windowframe::SystemFrame(*this)) {
        // Placed by its client: Qt would place the frame by its own report.
        setGeometry(QRect(placed_ + QPoint(system->left(), system->top()), *client));
    } else {
        resize(*client);
    }
    KeepOnScreen();
    return true;
}

QMargins TForm1::FrameMargins() const {
    if (const std::optional<QMargins> system = windowframe::SystemFrame(*this)) {
        return *system;
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

std::optional<QSize> TForm1::ClientSizeForFrame(QSize frame) {
    if (frame.width() < 0 || frame.height() < 0 || (frame.width() == 0 && frame.height() == 0) ||
        frame.width() * 2 >= DesignedFrameSize.width() ||
        frame.height() * 2 >= DesignedFrameSize.height()) {
        return std::nullopt;
    }
    return DesignedFrameSize - frame;
}

void TForm1::KeepOnScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    // The frame's size once it is known, the client's before.
    const QRect outer(placed_, size().grownBy(FrameMargins()));
    if (room.contains(outer)) {
        return;
    }
    // The least move that shows it whole; where it is larger than the
    // screen, its top left corner (with the title bar) stays in view.
    QPoint shift;
    if (outer.right() > room.right()) {
        shift.rx() = room.right() - outer.right();
    }
    if (outer.left() + shift.x() < room.left()) {
        shift.rx() = room.left() - outer.left();
    }
    if (outer.bottom() > room.bottom()) {
        shift.ry() = room.bottom() - outer.bottom();
    }
    if (outer.top() + shift.y() < room.top()) {
        shift.ry() = room.top() - outer.top();
    }
    placed_ += shift;
    if (const std::optional<QMargins> system = windowframe::SystemFrame(*this)) {
        setGeometry(QRect(placed_ + QPoint(system->left(), system->top()), size()));
    } else {
        move(placed_);
    }
}
