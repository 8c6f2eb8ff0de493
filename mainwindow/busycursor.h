#pragma once

// The busy cursor over the whole application while a long operation runs
// (the window system shows it at once: X11 and Windows change the cursor as
// soon as they are asked, before the work starts).

#include <QGuiApplication>

class BusyCursor {
public:
    explicit BusyCursor(bool busy) : busy_(busy) {
        if (busy_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++Shown();
        }
    }
    // How many times it has been shown (for the tests: not every operation
    // changes a box that could be watched).
    [[nodiscard]] static int TimesShown() { return Shown(); }
    ~BusyCursor() {
        if (busy_) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    static int& Shown() {
        static int shown = 0;
        return shown;
    }
    bool busy_;
};
