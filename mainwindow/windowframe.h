#pragma once

// The frame the window system draws around a top-level window, as the
// system itself measures it. On Windows that is the window's own rectangle
// against its client area: what Qt reports there can fall short of it (under
// Wine, the title bar alone), and a form sized from that report comes out too
// large and too far left. Elsewhere only Qt's report (what the window manager
// says) is to be had.

#include <QMargins>

#include <optional>

class QWidget;

namespace windowframe {

// The frame of window, shown, in its logical pixels; none where the system
// does not tell it apart from Qt's report.
[[nodiscard]] std::optional<QMargins> SystemFrame(const QWidget& window);

} // namespace windowframe
