/*
 * Answers Qt's text lookups from a small constant table and picks the folder that SpeakRussian
 * loads Qt's full translation from. The two parts share no state: a lookup never touches the disk,
 * and the folder choice never consults the table.
 */
#include "mainwindow/qtrussian.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

#include <cstring>

namespace qtrussian {

namespace {

// context and source must equal Qt's strings byte for byte, "&" included: "Cu&t" is found, "Cut"
// is not.
struct Text {
    const char* context;
    const char* source;
    const char* russian;
};

// The same words as Qt's own Russian translation.
constexpr Text Texts[] = {
    {"QWidgetTextControl", "&Undo", "&Отменить действие"},
    {"QWidgetTextControl", "&Redo", "&Повторить действие"},
    {"QWidgetTextControl", "Cu&t", "&Вырезать"},
    {"QWidgetTextControl", "&Copy", "&Копировать"},
    {"QWidgetTextControl", "Copy &Link Location", "Скопировать &адрес ссылки"},
    {"QWidgetTextControl", "&Paste", "В&ставить"},
    {"QWidgetTextControl", "Delete", "Удалить"},
    {"QWidgetTextControl", "Select All", "Выделить всё"},
    {"QMessageBox", "Show Details...", "Показать подробности..."},
    {"QMessageBox", "Hide Details...", "Скрыть подробности..."},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "&No", "&Нет"},
    {"QPlatformTheme", "Close", "Закрыть"},
    {"QPlatformTheme", "Cancel", "Отмена"},
    {"QPlatformTheme", "Save", "Сохранить"},
    {"QPlatformTheme", "Open", "Открыть"},
    // Types in Qt's own file dialog (not in Qt's translation of this
    // version; a folder's is the dialog's own, in tform1.cpp).
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "File", "Файл"},
};

} // namespace

// Disambiguation and plural count are ignored, so a context and source pair can have only one
// Russian text.
QString Fallback::translate(const char* context, const char* sourceText,
                            const char* /*disambiguation*/, int /*n*/) const {
    // strcmp must not be given a null pointer.
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    for (const Text& text : Texts) {
        if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.source) == 0) {
            return QString::fromUtf8(text.russian);
        }
    }
    // A null string tells Qt there is no translation here, so it goes on to the next translator or
    // the source text.
    return {};
}

// Needs the application object to exist, since applicationDirPath depends on it.
QString TranslationsFolder() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    if (QDir(beside).exists()) {
        return beside;
    }
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace qtrussian
