#pragma once

// The progress of long work on the window, and the user's way to stop it.
// Work that may take long reports its steps here; once it has run for half a
// second a dialog of the window's shows how far it is, with Отмена. The
// work checks each step's answer and, when the user has cancelled, throws
// Cancelled having changed nothing, which the window's guard lets go by
// without a message.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

class Progress {
public:
    // The user stopped the work; what it was changing is as it was.
    struct Cancelled {};

    // Work for owner's window, described by label.
    Progress(QWidget* owner, QString label);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done of total is done; throws Cancelled once the user has cancelled.
    // Between steps the window is painted and the dialog answers (while it
    // is up, nothing else of the window takes input).
    void Step(qint64 done, qint64 total);

    // How long work runs before the dialog comes; the tests shorten it.
    static int SetShowAfter(int milliseconds);

private:
    QPointer<QWidget> owner_;
    QString label_;
    QElapsedTimer running_;
    std::unique_ptr<QProgressDialog> dialog_;
};
