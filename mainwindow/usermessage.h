#pragma once

// Everything the window says to the user in its own words, in one place: the
// texts of its error boxes and questions. Each message says what happened
// and what became of the user's data; the parts they share (what was kept,
// where large lists go) are written once, in usermessage.cpp, and the tests
// compare against these same functions.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <stdexcept>
#include <utility>

// A message for the user: a Russian sentence and, where it helps, the
// technical detail behind it (shown on request).
struct UserMessage {
    QString text;
    QString details;
};

// An error of the program's own whose message is meant for the user as it
// stands.
class TUserError : public std::runtime_error {
public:
    explicit TUserError(UserMessage message)
        : std::runtime_error(message.text.toStdString()), message_(std::move(message)) {}
    [[nodiscard]] const UserMessage& Message() const { return message_; }

private:
    UserMessage message_;
};

namespace usermessage {

// How a file is named in messages: «C:\folder\name» on Windows, «/dir/name»
// elsewhere.
[[nodiscard]] QString Quoted(const QString& path);

// Titles of the boxes.
[[nodiscard]] QString ErrorTitle();
[[nodiscard]] QString EncodingTitle();
[[nodiscard]] QString SaveTitle();
[[nodiscard]] QString ReplaceTitle();
[[nodiscard]] QString ProgressTitle();
// What the progress dialog says of a box being given a large text.
[[nodiscard]] QString FillingBox();
// The texts of the buttons on our own boxes, whatever Qt's translations.
[[nodiscard]] QString YesButton();
[[nodiscard]] QString NoButton();
[[nodiscard]] QString CloseButton();
[[nodiscard]] QString CancelButton();

// Memory.
[[nodiscard]] UserMessage OutOfMemory();
[[nodiscard]] UserMessage PasteOutOfMemory();
[[nodiscard]] UserMessage CopyOutOfMemory();
[[nodiscard]] UserMessage CutOutOfMemory();
[[nodiscard]] UserMessage DragOutOfMemory();
[[nodiscard]] UserMessage DialogOutOfMemory();
// Memory ran out in the window's own work, outside any operation's check:
// showing the boxes (their layout, painting), or handling an input event.
// What the boxes hold now is said, as it is all that is known.
[[nodiscard]] UserMessage ShowingOutOfMemory(std::size_t leftLines, std::size_t rightLines);
[[nodiscard]] UserMessage EventOutOfMemory(std::size_t leftLines, std::size_t rightLines);
// Something the program did not expect; details say what.
[[nodiscard]] UserMessage InternalError(const QString& details);
[[nodiscard]] UserMessage UnknownError();

// Reading a file into the left box.
[[nodiscard]] UserMessage FileNotFound(const QString& path);
[[nodiscard]] UserMessage FileIsAFolder(const QString& path);
[[nodiscard]] UserMessage NotARegularFile(const QString& path);
[[nodiscard]] UserMessage LinkLoop(const QString& path);
[[nodiscard]] UserMessage NotText(const QString& path);
// reason: SystemReason's words for what the system said.
[[nodiscard]] UserMessage NoReadPermission(const QString& path);
[[nodiscard]] UserMessage CannotOpen(const QString& path, const QString& reason);
[[nodiscard]] UserMessage CannotRead(const QString& path, const QString& reason);
[[nodiscard]] UserMessage FileTooLarge(const QString& path);
[[nodiscard]] UserMessage FileOutOfMemory(const QStringList& paths);
// The question for a file that is not UTF-8.
[[nodiscard]] QString AskWindows1251(const QString& path);
// The question for a result that the encoding of the file the list came
// from can't hold.
[[nodiscard]] QString AskSaveInUtf8(const QString& path);
// The question before a result replaces a file of the name chosen.
[[nodiscard]] QString AskReplace(const QString& path);

// Saving the result. existed: whether a file of that name was there before
// (then the message says it is as it was).
[[nodiscard]] UserMessage SaveTargetIsAFolder(const QString& path);
[[nodiscard]] UserMessage SaveFolderMissing(const QString& path, const QString& folder);
[[nodiscard]] UserMessage NoWritePermission(const QString& path, bool existed);
[[nodiscard]] UserMessage CannotCreate(const QString& path, bool existed, const QString& reason);
[[nodiscard]] UserMessage DiskFull(const QString& path, bool existed);
[[nodiscard]] UserMessage CannotWrite(const QString& path, bool existed, const QString& reason);

// Why the system refused, in Russian, from its own code for the error (errno,
// or on Windows the system's error code), whatever the system's language;
// systemText, the system's own words, for a code without a translation here.
[[nodiscard]] QString SystemReason(int code, const QString& systemText);

// The parts messages end with, for tests that check a message keeps its word.
[[nodiscard]] QString DataUnchanged();
[[nodiscard]] QString ResultNotSaved();
[[nodiscard]] QString FileKept();
[[nodiscard]] QString BigListsHint();

} // namespace usermessage
