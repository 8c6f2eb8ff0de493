/*
 * Compares the window's outer rectangle with its client area, both in screen coordinates, and
 * returns the gap on each side. A failed system call or a negative side gives none.
 */
#include "mainwindow/windowframe.h"

#include <QWidget>

#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace windowframe {

std::optional<QMargins> SystemFrame([[maybe_unused]] const QWidget& window) {
#ifdef Q_OS_WIN
    // winId() would create the native window if there were none yet, a side effect this query must
    // not have.
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        return std::nullopt;
    }
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    RECT outer{};
    RECT client{};
    POINT origin{0, 0};
    if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) ||
        !ClientToScreen(hwnd, &origin)) {
        return std::nullopt;
    }
    // The system counts in device pixels, the widget in logical ones.
    const qreal ratio = window.devicePixelRatioF();
    const auto logical = [ratio](LONG pixels) {
        return static_cast<int>(std::lround(static_cast<qreal>(pixels) / ratio));
    };
    // The client rectangle starts at 0, 0, so origin is added to bring its right and bottom edges
    // to the screen.
    const QMargins frame(logical(origin.x - outer.left), logical(origin.y - outer.top),
                         logical(outer.right - (origin.x + client.right)),
                         logical(outer.bottom - (origin.y + client.bottom)));
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) {
        return std::nullopt;
    }
    return frame;
#else
    return std::nullopt;
#endif
}

} // namespace windowframe
