#pragma once

// Qt's own texts in the window in Russian even where Qt's translation
// (qt6-translations-l10n on Debian, translations\ beside the program on
// Windows) is not installed: a translator holding just the few texts of
// Qt's that the window shows (the boxes' context menus, the message boxes'
// buttons, generic file types in Qt's own file dialog). Qt's full translation,
// installed after it, is asked first; this answers what it has no word for.

#include <QTranslator>

namespace qtrussian {

class Fallback final : public QTranslator {
public:
    using QTranslator::QTranslator;

    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* sourceText,
                                    const char* disambiguation, int n) const override;
};

// Where Qt's translations are: beside the program where it brings its own
// (a Windows installation), otherwise where Qt was installed.
[[nodiscard]] QString TranslationsFolder();

} // namespace qtrussian
