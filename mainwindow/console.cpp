#include "mainwindow/console.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace console {

#ifdef Q_OS_WIN
namespace {

bool WriteToConsole(HANDLE console, const QString& text) {
    DWORD written = 0;
    return WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.utf16()),
                         static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == static_cast<DWORD>(text.size());
}

} // namespace

bool Say(std::FILE* stream, const QString& text) {
    QString lines = text;
    lines.replace(u'\n', QStringLiteral("\r\n"));
    const HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        if (GetConsoleMode(handle, &mode) != 0) {
            return WriteToConsole(handle, lines); // in Unicode, whatever the code page
        }
        // A file or a pipe: UTF-8 (the stream, in text mode, ends the
        // lines in CRLF itself).
        std::fputs(text.toUtf8().constData(), stream);
        return std::fflush(stream) == 0;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // (The shell has shown its prompt already, not waiting for a window
        // program: the text starts on a line of its own.)
        const bool said = console != INVALID_HANDLE_VALUE &&
                          WriteToConsole(console, QStringLiteral("\r\n") + lines);
        if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
        FreeConsole();
        return said;
    }
    return MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                       L"Нечётные и чётные",
                       MB_OK | (stream == stderr ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}
#else
bool Say(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    return std::fflush(stream) == 0;
}
#endif

} // namespace console
