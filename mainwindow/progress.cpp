#include "mainwindow/progress.h"

#include "mainwindow/usermessage.h"

#include <QGuiApplication>
#include <QProgressDialog>
#include <QWidget>

#include <utility>

namespace {

int showAfter = 500; // ms
// The dialog's scale: parts of a thousand (total may exceed an int).
constexpr int Scale = 1000;

} // namespace

Progress::Progress(QWidget* owner, QString label)
    : owner_(owner != nullptr ? owner->window() : nullptr), label_(std::move(label)) {
    running_.start();
}

Progress::~Progress() {
    if (dialog_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

int Progress::SetShowAfter(int milliseconds) {
    return std::exchange(showAfter, milliseconds);
}

void Progress::Step(qint64 done, qint64 total) {
    if (!dialog_) {
        if (running_.elapsed() < showAfter || owner_ == nullptr || !owner_->isVisible()) {
            return;
        }
        dialog_ = std::make_unique<QProgressDialog>(label_, usermessage::CancelButton(), 0, Scale,
                                                    owner_);
        dialog_->setWindowTitle(usermessage::ProgressTitle());
        // Shown by us, now: Qt's own timing would also run the event loop
        // before the dialog is up, when the window would still take input.
        dialog_->setMinimumDuration(0);
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->show();
        // An arrow with the busy mark, over a busy cursor if there is one:
        // Отмена can be clicked.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    dialog_->setValue(total > 0 ? static_cast<int>(done * Scale / total) : 0);
    // The events handled, and the window system caught up with what they
    // drew (this loop never waits for it).
    QGuiApplication::sync();
    if (dialog_->wasCanceled()) {
        throw Cancelled();
    }
}
