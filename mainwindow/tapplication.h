#pragma once

// The application object: it creates the program's forms and owns them, makes
// the first one the main form, runs the event loop until that form is closed,
// and shows the user any exception a click handler lets out. It also makes the
// program speak Russian throughout (Qt's own texts too, where Qt's Russian
// translation is installed) and gives its windows the program's icon.

#include <QApplication>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// An error of the program's own whose text is meant for the user as it
// stands (Russian, saying what happened and what became of the data).
class TUserError : public std::runtime_error {
public:
    explicit TUserError(const QString& text, QString details = {})
        : std::runtime_error(text.toStdString()), details_(std::move(details)) {}
    [[nodiscard]] const QString& Details() const { return details_; }

private:
    QString details_;
};

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The files named on the command line. --help and --version, and a bad
    // command line, are answered on the terminal and end the program here,
    // before any window (or display) is needed.
    static QStringList FilesFromCommandLine(int argc, char** argv);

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

    // What the user is told about an exception: a sentence in Russian and,
    // where it helps, the technical detail behind it.
    struct Message {
        QString text;
        QString details;
    };
    [[nodiscard]] static Message ExceptionMessage(const std::exception_ptr& error);

    // The error box's title.
    [[nodiscard]] static QString ErrorTitle();

    // What shows an error to the user; by default a modal error box. Returns
    // the one it replaces, so tests can put theirs in and take it out again.
    using ExceptionHandler = std::function<void(const Message& message)>;
    static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);
    // Shows message through the current handler. Never throws.
    static void ShowError(const Message& message) noexcept;

private:
    static void ShowException(const std::exception_ptr& error) noexcept;

    std::vector<std::unique_ptr<QWidget>> forms_;
};
