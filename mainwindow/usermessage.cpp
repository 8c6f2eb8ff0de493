/*
 * Builds the Russian texts of the window's messages, questions, titles and buttons from fixed
 * sentences and the values the caller passes in. Nothing here shows a box or checks what happened:
 * the caller picks the function that fits the failure, and the text promises what that function's
 * wording says. Most file errors go through Read or Save, which add the sentence about the user's
 * data; the memory errors and internal errors put theirs together themselves. A reason for a file
 * error is meant to come from SystemReason first and then go into a function such as CannotOpen.
 * The only shared state is a handful of constant sentences, so the calls need no order.
 */
#include "mainwindow/usermessage.h"

#include <QDir>
#include <QLocale>

#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace usermessage {

namespace {

// What became of the user's data, said at the end of a message.
const QString Unchanged = QStringLiteral("Данные не изменены.");
// Each of these is a whole sentence with its own full stop and no space at either end, so whoever
// joins them supplies the space between.
const QString NotSaved = QStringLiteral("Результат не сохранён.");
const QString Kept = QStringLiteral("Файл остался прежним.");
const QString Hint = QStringLiteral("Списки любого размера обрабатывает команда oddeven-filter.");

// Takes a finished sentence, full stop included, and adds that the data is unchanged. It therefore
// fits only failures that happen before a box has been altered.
UserMessage Read(const QString& sentence, const QString& details = {}) {
    return {sentence + u' ' + Unchanged, details};
}

// A failed save says the result was not saved, and says the file stayed as it was only when
// existed is true. With existed true, DiskFull gives three sentences: no space on the disk, result
// not saved, file kept; with false it stops after the second. Passing true is a promise that the
// old file is still intact.
UserMessage Save(const QString& sentence, bool existed, const QString& details = {}) {
    QString text = sentence + u' ' + NotSaved;
    if (existed) {
        text += u' ' + Kept;
    }
    return {text, details};
}

} // namespace

// The guillemets are part of the returned text, so the sentences that insert a path must not add
// quotes of their own.
QString Quoted(const QString& path) {
    return QStringLiteral("«%1»").arg(QDir::toNativeSeparators(path));
}

QString ErrorTitle() {
    return QStringLiteral("Ошибка");
}
QString EncodingTitle() {
    return QStringLiteral("Кодировка файла");
}
QString SaveTitle() {
    return QStringLiteral("Сохранить результат");
}
QString ReplaceTitle() {
    return QStringLiteral("Заменить файл?");
}
QString ProgressTitle() {
    return QStringLiteral("Подождите");
}
QString FillingBox() {
    return QStringLiteral("Текст помещается в поле…");
}
QString YesButton() {
    return QStringLiteral("Да");
}
QString NoButton() {
    return QStringLiteral("Нет");
}
QString CloseButton() {
    return QStringLiteral("Закрыть");
}
QString CancelButton() {
    return QStringLiteral("Отмена");
}

// The first literal ends in a space, which is why Unchanged follows it directly while Hint needs
// one put before it. The same holds for the other messages built without Read or Save.
UserMessage OutOfMemory() {
    return {QStringLiteral("Недостаточно памяти для этой операции. ") + Unchanged + u' ' + Hint,
            {}};
}
UserMessage PasteOutOfMemory() {
    return {QStringLiteral("Недостаточно памяти, чтобы вставить этот текст. Поле не изменено. ") +
                Hint,
            {}};
}
// Names the clipboard instead of using the general sentence about data, so it is true only if the
// copy failed before the clipboard was replaced.
UserMessage CopyOutOfMemory() {
    return {QStringLiteral("Недостаточно памяти, чтобы скопировать этот текст. Буфер обмена не "
                           "изменён. ") +
                Hint,
            {}};
}
// Cutting touches two places, and the text vouches for both: the caller must have left the box and
// the clipboard as they were.
UserMessage CutOutOfMemory() {
    return {QStringLiteral("Недостаточно памяти, чтобы вырезать этот текст. Поле и буфер обмена "
                           "не изменены. ") +
                Hint,
            {}};
}
UserMessage DragOutOfMemory() {
    return {QStringLiteral("Недостаточно памяти, чтобы перетащить этот текст. Поля не изменены. ") +
                Hint,
            {}};
}
UserMessage DialogOutOfMemory() {
    return {QStringLiteral("Недостаточно памяти, чтобы открыть окно выбора файла. ") + Unchanged,
            {}};
}
namespace {
// A fragment, not a sentence: it starts in lower case because both callers put words before it,
// and it brings the closing full stop. The counts are written in the default locale, so 12000
// becomes 12,000 under US English. Both go into one arg call, which fills the two places in a
// single pass.
QString BoxLines(std::size_t left, std::size_t right) {
    return QStringLiteral("строк в левом поле: %1, в правом: %2.")
        .arg(QLocale().toString(qulonglong{left}), QLocale().toString(qulonglong{right}));
}
} // namespace

UserMessage ShowingOutOfMemory(std::size_t leftLines, std::size_t rightLines) {
    return {QStringLiteral("Недостаточно памяти, чтобы показать текст полей целиком; на экране "
                           "он может быть виден не весь. Сам текст не изменён: ") +
                BoxLines(leftLines, rightLines) + u' ' + Hint,
            {}};
}
// Makes no claim that the text is unchanged, since an interrupted action may have altered a box
// already; the line counts let the user judge.
UserMessage EventOutOfMemory(std::size_t leftLines, std::size_t rightLines) {
    return {QStringLiteral("Недостаточно памяти, чтобы закончить действие. Сейчас ") +
                BoxLines(leftLines, rightLines) + u' ' + Hint,
            {}};
}
// The details stay out of the main text and travel in the second field of the message.
UserMessage InternalError(const QString& details) {
    return {QStringLiteral("Операция прервана из-за внутренней ошибки программы. ") + Unchanged,
            details};
}
UserMessage UnknownError() {
    return {QStringLiteral("Операция прервана из-за неизвестной ошибки. ") + Unchanged, {}};
}

UserMessage FileNotFound(const QString& path) {
    return Read(QStringLiteral("Файл %1 не найден.").arg(Quoted(path)));
}
UserMessage FileIsAFolder(const QString& path) {
    return Read(QStringLiteral("%1 — это папка, а не файл.").arg(Quoted(path)));
}
UserMessage NotARegularFile(const QString& path) {
    return Read(QStringLiteral("%1 — не обычный файл (устройство, канал или сокет); из него "
                               "нельзя прочитать список.")
                    .arg(Quoted(path)));
}
UserMessage LinkLoop(const QString& path) {
    return Read(QStringLiteral("Символические ссылки на %1 образуют петлю.").arg(Quoted(path)));
}
UserMessage NotText(const QString& path) {
    return Read(QStringLiteral("%1 — не текстовый файл.").arg(Quoted(path)));
}
UserMessage NoReadPermission(const QString& path) {
    return Read(QStringLiteral("Нет прав на чтение файла %1.").arg(Quoted(path)));
}
// Path and reason are given to one arg call on purpose. Chained calls would search the already
// inserted path again, so a file named a%2.txt would have its own %2 replaced by the reason.
UserMessage CannotOpen(const QString& path, const QString& reason) {
    return Read(QStringLiteral("Не удалось открыть файл %1: %2.").arg(Quoted(path), reason));
}
UserMessage CannotRead(const QString& path, const QString& reason) {
    return Read(QStringLiteral("Не удалось прочитать файл %1: %2.").arg(Quoted(path), reason));
}
// Not built with Read, because the hint has to come after the sentence about the data.
UserMessage FileTooLarge(const QString& path) {
    return {QStringLiteral("Файл %1 слишком велик для окна. ").arg(Quoted(path)) + Unchanged +
                u' ' + Hint,
            {}};
}
// One path gives the singular word for file, any other number the plural, with the quoted names
// separated by commas. An empty list would leave a gap where the names belong, so at least one
// path is expected.
UserMessage FileOutOfMemory(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names << Quoted(path);
    }
    return {QStringLiteral("Недостаточно памяти, чтобы открыть %1 %2. ")
                    .arg(paths.size() == 1 ? QStringLiteral("файл") : QStringLiteral("файлы"),
                         names.join(QStringLiteral(", "))) +
                Unchanged + u' ' + Hint,
            {}};
}
// Questions come back as a plain QString with no sentence about the data, as nothing has been
// decided yet.
QString AskWindows1251(const QString& path) {
    return QStringLiteral("Файл %1 записан не в кодировке UTF-8. Прочитать его в кодировке "
                          "Windows-1251 (кириллица)?")
        .arg(Quoted(path));
}

QString AskSaveInUtf8(const QString& path) {
    return QStringLiteral("В кодировке Windows-1251, в которой был открыт список, нет некоторых "
                          "символов результата. Сохранить %1 в кодировке UTF-8?")
        .arg(Quoted(path));
}

QString AskReplace(const QString& path) {
    return QStringLiteral("Файл %1 уже существует. Заменить его результатом?").arg(Quoted(path));
}

// Passes false because what exists under that name is a folder, and the sentence about a file left
// as it was would not fit.
UserMessage SaveTargetIsAFolder(const QString& path) {
    return Save(QStringLiteral("%1 — это папка.").arg(Quoted(path)), false);
}
// With the folder missing there can be no earlier file in it, hence the fixed false.
UserMessage SaveFolderMissing(const QString& path, const QString& folder) {
    return Save(QStringLiteral("Не удалось сохранить %1: папка %2 не найдена.")
                    .arg(Quoted(path), Quoted(folder)),
                false);
}
UserMessage NoWritePermission(const QString& path, bool existed) {
    return Save(QStringLiteral("Нет прав на запись в %1.").arg(Quoted(path)), existed);
}
UserMessage CannotCreate(const QString& path, bool existed, const QString& reason) {
    return Save(QStringLiteral("Не удалось создать файл %1: %2.").arg(Quoted(path), reason),
                existed);
}
UserMessage DiskFull(const QString& path, bool existed) {
    return Save(QStringLiteral("Не удалось сохранить %1: на диске нет места.").arg(Quoted(path)),
                existed);
}
UserMessage CannotWrite(const QString& path, bool existed, const QString& reason) {
    return Save(QStringLiteral("Не удалось записать файл %1: %2.").arg(Quoted(path), reason),
                existed);
}

// The table holds the codes of one platform only, and the same number can mean different things: 5
// is access denied on Windows but an input/output error on Linux. A code must therefore come from
// the matching source. The reasons have no capital and no full stop because callers place them
// after a colon and close the sentence themselves.
QString SystemReason(int code, const QString& systemText) {
    // The errors a file can meet on its way in or out.
    static const std::pair<int, const char*> reasons[] = {
#ifdef Q_OS_WIN
        {ERROR_FILE_NOT_FOUND, "файл не найден"},
        {ERROR_PATH_NOT_FOUND, "путь не найден"},
        {ERROR_TOO_MANY_OPEN_FILES, "открыто слишком много файлов"},
        {ERROR_ACCESS_DENIED, "доступ запрещён"},
        {ERROR_NOT_ENOUGH_MEMORY, "недостаточно памяти"},
        {ERROR_OUTOFMEMORY, "недостаточно памяти"},
        {ERROR_WRITE_PROTECT, "диск защищён от записи"},
        {ERROR_NOT_READY, "устройство не готово"},
        {ERROR_CRC, "ошибка данных на диске"},
        {ERROR_SHARING_VIOLATION, "файл занят другой программой"},
        {ERROR_LOCK_VIOLATION, "часть файла заблокирована другой программой"},
        {ERROR_HANDLE_DISK_FULL, "на диске нет места"},
        {ERROR_DISK_FULL, "на диске нет места"},
        {ERROR_NETNAME_DELETED, "сетевая папка больше не доступна"},
        {ERROR_BAD_NETPATH, "сетевой путь не найден"},
        {ERROR_INVALID_NAME, "недопустимое имя файла"},
        {ERROR_FILENAME_EXCED_RANGE, "слишком длинное имя файла"},
        {ERROR_DIRECTORY, "недопустимое имя папки"},
        {ERROR_IO_DEVICE, "ошибка ввода-вывода"},
#else
        {ENOENT, "файл или папка не найдены"},
        {EACCES, "доступ запрещён"},
        {EPERM, "операция не разрешена"},
        {ENOSPC, "на диске нет места"},
        {EDQUOT, "превышена дисковая квота"},
        {EROFS, "файловая система доступна только для чтения"},
        {EIO, "ошибка ввода-вывода"},
        {ENOTDIR, "часть пути — не папка"},
        {EISDIR, "это папка"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "в системе открыто слишком много файлов"},
        {ELOOP, "символические ссылки образуют петлю"},
        {EBUSY, "файл занят"},
        {ETXTBSY, "файл занят"},
        {EFBIG, "файл слишком велик"},
        {ENOMEM, "недостаточно памяти"},
        {EINVAL, "недопустимое имя файла или действие"},
        {ENXIO, "устройство недоступно"},
        {ENODEV, "устройство недоступно"},
        {ESTALE, "сетевой файл больше не доступен"},
        {ETIMEDOUT, "истекло время ожидания"},
#endif
    };
    // The first match wins, so two names that share a number on some system do no harm here,
    // whereas as case labels of a switch they would not compile.
    for (const auto& [known, reason] : reasons) {
        if (known == code) {
            return QString::fromUtf8(reason);
        }
    }
    // The system's own words may be in another language, so they are used only after the table has
    // failed.
    if (!systemText.isEmpty()) {
        return systemText;
    }
    // The last resort still names the number: code 999 with no system text ends in 999, which can
    // be looked up.
    return QStringLiteral("ошибка %1").arg(code);
}

// Returns the very constant that Read appends, so a check for it keeps working when the wording
// changes. Messages that name a box or the clipboard instead, such as PasteOutOfMemory, don't
// contain it.
QString DataUnchanged() {
    return Unchanged;
}
QString ResultNotSaved() {
    return NotSaved;
}
QString FileKept() {
    return Kept;
}
QString BigListsHint() {
    return Hint;
}

} // namespace usermessage
