#pragma once

// The application object: it creates the program's forms and owns them, makes
// the first one the main form, runs the event loop until that form is closed,
// and shows the user any exception a click handler lets out.

#include <QApplication>
#include <QString>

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

    // Runs a click handler's work. An exception it throws is shown to the user
    // and goes no further, so the window keeps working.
    template <typename Work> static void Guard(Work&& work) noexcept {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            ShowException(std::current_exception());
        }
    }

    // The text the user is shown for an exception.
    [[nodiscard]] static QString ExceptionText(const std::exception_ptr& error);

    // What shows an exception's text; by default a modal error box. Returns
    // the one it replaces, so tests can put theirs in and take it out again.
    using ExceptionHandler = std::function<void(const QString& text)>;
    static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);

private:
    static void ShowException(const std::exception_ptr& error) noexcept;

    std::vector<std::unique_ptr<QWidget>> forms_;
};
