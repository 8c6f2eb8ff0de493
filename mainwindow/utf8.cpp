/*
 * Mends lone surrogates in a copy of the text before encoding, so the encoder only ever gets valid
 * UTF-16; text that is already valid skips the copy.
 */
#include "mainwindow/utf8.h"

#include <QString>
#include <QStringEncoder>

namespace utf8 {

std::string FromUtf16(QStringView text) {
    // Outlives the block below because text is made to view it until the encoding is done.
    QString fixed;
    if (!text.isValidUtf16()) {
        fixed = text.toString();
        for (qsizetype i = 0; i < fixed.size(); ++i) {
            const QChar c = fixed.at(i);
            if (!c.isSurrogate()) {
                continue;
            }
            if (c.isHighSurrogate() && i + 1 < fixed.size() && fixed.at(i + 1).isLowSurrogate()) {
                // Steps over the low half, which the next round would otherwise take for a lone
                // one.
                ++i;
            } else {
                fixed[i] = QChar::ReplacementCharacter;
            }
        }
        text = fixed;
    }
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    std::string out(static_cast<std::size_t>(encoder.requiredSpace(text.size())), '\0');
    char* end = encoder.appendToBuffer(out.data(), text);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

} // namespace utf8
