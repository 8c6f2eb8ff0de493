#pragma once

// The expected result written out on Qt strings, independent of the program's
// own code: the entries at odd positions ascending, then those at even
// positions descending, empty ones left out. Window tests check against it and
// the window benchmark builds its floor's result text with it.

#include <QStringList>

namespace testing_support {

inline QStringList Reordered(const QStringList& in) {
    QStringList out;
    for (qsizetype i = 1; i < in.size(); i += 2) {
        out.append(in[i]);
    }
    for (qsizetype i = in.size() - 1; i >= 0; --i) {
        if (i % 2 == 0) {
            out.append(in[i]);
        }
    }
    out.removeAll(QString());
    return out;
}

} // namespace testing_support
