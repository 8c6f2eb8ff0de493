#pragma once

// The application object: it creates the program's forms and owns them, makes
// the first one the main form, runs the event loop until that form is closed,
// and shows the user any exception that work on the window lets out, in a box
// that belongs to the window. It also makes the program speak Russian
// throughout (Qt's own texts too: from Qt's translation where it is installed,
// from a small table of ours where not) and gives its windows the program's
// icon.

#include "mainwindow/progress.h"
#include "mainwindow/usermessage.h"

#include <QApplication>
#include <QEvent>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Creates a form of type Form, stores it in reference and keeps it until
    // the application ends. The first form created is the main form.
    template <typename Form> void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
    }

    // Shows the main form and processes events until it is closed.
    int Run();

    // Runs work for the window parent. An exception it throws is shown to the
    // user over parent and goes no further, so the window keeps working;
    // work the user cancelled ends quietly.
    template <typename Work> static void Guard(QWidget* parent, Work&& work) noexcept {
        try {
            std::forward<Work>(work)();
        } catch (const Progress::Cancelled&) {
        } catch (...) {
            ShowException(parent, std::current_exception());
        }
    }

    // What the user is told about an exception: a sentence in Russian and,
    // where it helps, the technical detail behind it.
    [[nodiscard]] static UserMessage ExceptionMessage(const std::exception_ptr& error);

    // What shows an error to the user; by default a modal error box over
    // parent (over the main form when parent is null). Returns the one it
    // replaces, so tests can put theirs in and take it out again.
    using ExceptionHandler = std::function<void(QWidget* parent, const UserMessage& message)>;
    static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);
    // Shows message through the current handler. Never throws.
    static void ShowError(QWidget* parent, const UserMessage& message) noexcept;

    // A question with the answers Yes and No in Russian, over parent, with
    // Yes or No as the answer Enter gives.
    [[nodiscard]] static bool AskYesNo(QWidget* parent, const QString& title, const QString& text,
                                       bool yesByDefault);

    // Events whose handling throws are stopped here, and the user is told,
    // instead of the exception running through Qt's event loop. Memory that
    // runs out here ran out outside every operation's own check (in showing
    // the boxes, mostly): the message says what the boxes hold now, and no
    // more.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Whether an event of this type is the window being shown or laid out
    // (which changes no text), rather than the user's input.
    [[nodiscard]] static bool IsShowing(QEvent::Type type);
    // Says memory ran out handling an event for eventWindow (or another).
    static void ShowOutOfMemory(QWidget* eventWindow, bool showing) noexcept;
    static void ShowException(QWidget* parent, const std::exception_ptr& error) noexcept;
    // The window a box without a parent of its own stands over.
    [[nodiscard]] static QWidget* OwnerFor(QWidget* parent);

    std::vector<std::unique_ptr<QWidget>> forms_;
};
