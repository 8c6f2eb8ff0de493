// The filter's system seam on Windows: the wide (Unicode) file API, so that
// any file name opens whatever the code page; standard streams in binary
// mode; a replacement by MoveFileExW; a console Ctrl+C handler for the
// cleanup.

#include "filter/replace.h"
#include "filter/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace filter::sys {

namespace {

// The new file to remove if Ctrl+C (or closing the console) ends the
// program before it has taken the target's place.
wchar_t cleanupName[32768];
volatile LONG cleanupArmed = 0;

// The console's code page before ours (UTF-8, for the messages), given back
// when the program ends: the console is the user's, and goes on after us.
UINT consoleCodePage = 0;

void RestoreCodePage() {
    if (consoleCodePage != 0) {
        SetConsoleOutputCP(consoleCodePage);
    }
}

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    if (InterlockedCompareExchange(&cleanupArmed, 0, 0) != 0) {
        DeleteFileW(cleanupName);
    }
    RestoreCodePage();
    return FALSE; // and end as the system ends a program on Ctrl+C
}

void ArmCleanup(const std::wstring& name) {
    InterlockedExchange(&cleanupArmed, 0);
    wcsncpy(cleanupName, name.c_str(), sizeof cleanupName / sizeof cleanupName[0] - 1);
    InterlockedExchange(&cleanupArmed, 1);
}

void DisarmCleanup() {
    InterlockedExchange(&cleanupArmed, 0);
}

// Windows' error codes as the errno values the messages are made of.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    // A reader that went away: a pipe closed at its other end.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: // (what Wine says of a Unix pipe closed)
        return EPIPE;
    default:
        return EIO;
    }
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

HANDLE Raw(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::size_t Granularity() {
    static const std::size_t granularity = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwAllocationGranularity);
    }();
    return granularity;
}

} // namespace

std::vector<std::string> Arguments(int /*argc*/, char** /*argv*/) {
    // The command line as typed, in Unicode, whatever the code page.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(utf8));
    }
    LocalFree(wide);
    return arguments;
}

Handle StandardInput() {
    return reinterpret_cast<Handle>(GetStdHandle(STD_INPUT_HANDLE));
}

Handle StandardOutput() {
    return reinterpret_cast<Handle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

void Prepare() {
    // Bytes in and out, never text: no CRLF for LF, no end at a Ctrl+Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // Messages name files in UTF-8.
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreCodePage);
    } else {
        consoleCodePage = 0;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void TextOnStandardOutput() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_TEXT);
}

int Open(const std::string& path, Handle& handle) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ErrnoOf(GetLastError());
    }
    handle = reinterpret_cast<Handle>(file);
    return 0;
}

void Close(Handle handle) {
    CloseHandle(Raw(handle));
}

int Stat(Handle handle, Info& info) {
    info = {};
    const DWORD type = GetFileType(Raw(handle));
    if (type != FILE_TYPE_DISK) {
        return 0; // a pipe or the console: read as it comes
    }
    BY_HANDLE_FILE_INFORMATION file;
    if (GetFileInformationByHandle(Raw(handle), &file) == 0) {
        // A file that tells nothing of itself (standard input from a Unix
        // file, under Wine): read as it comes, as far as it goes.
        return 0;
    }
    info.directory = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory;
    info.size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (info.regular && SetFilePointerEx(Raw(handle), zero, &at, FILE_CURRENT) != 0) {
        info.position = static_cast<std::uint64_t>(at.QuadPart);
    }
    return 0;
}

long long Read(Handle handle, char* into, std::size_t size) {
    DWORD got = 0;
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (ReadFile(Raw(handle), into, ask, &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0; // the writer closed its end: the end of the input
        }
        errno = ErrnoOf(error);
        return -1;
    }
    return got;
}

bool WriteAll(Handle handle, const Piece* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char* data = pieces[i].data;
        std::size_t left = pieces[i].size;
        while (left > 0) {
            DWORD wrote = 0;
            const DWORD ask = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            if (WriteFile(Raw(handle), data, ask, &wrote, nullptr) == 0) {
                errno = ErrnoOf(GetLastError());
                return false;
            }
            data += wrote;
            left -= wrote;
        }
    }
    return true;
}

int Map(Handle handle, std::uint64_t offset, std::size_t size, Mapping& mapping) {
    const HANDLE section = CreateFileMappingW(Raw(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (section == nullptr) {
        return ErrnoOf(GetLastError());
    }
    const std::uint64_t start = offset - offset % Granularity();
    const auto skip = static_cast<std::size_t>(offset - start);
    void* base = MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start), skip + size);
    const DWORD error = GetLastError();
    CloseHandle(section); // the view keeps it
    if (base == nullptr) {
        return ErrnoOf(error);
    }
    // Readable to the end of the view's last page.
    MEMORY_BASIC_INFORMATION region{};
    const char* data = static_cast<const char*>(base) + skip;
    const char* readable = data + size;
    if (VirtualQuery(base, &region, sizeof region) != 0) {
        readable = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    mapping = {base, skip + size, data, readable};
    return 0;
}

void Unmap(const Mapping& mapping) {
    UnmapViewOfFile(mapping.base);
}

void WidenPipe(Handle /*handle*/) {}

bool Grow(Grown& memory, std::size_t size) {
    auto* data = static_cast<char*>(std::realloc(memory.data, size));
    if (data == nullptr) {
        return false;
    }
    memory = {data, size};
    return true;
}

void Release(Grown& memory) {
    std::free(memory.data);
    memory = {};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

void UseNamedTemporaries(bool /*named*/) {}

// A mapped file can't shrink on Windows while it is mapped (the system
// refuses to truncate it), so there is nothing to guard against.
bool RunGuarded(void (*work)(void*), void* context, const void*& /*where*/) {
    work(context);
    return true;
}

struct Replacement {
    std::wstring target;    // the file to replace, links followed
    std::wstring temporary; // the new file beside it
    HANDLE file = INVALID_HANDLE_VALUE;
    bool direct = false; // a device (NUL), written in place
    std::string warning;
};

} // namespace filter::sys

namespace filter {

namespace {

using sys::Replacement;

std::string Reason(int error) {
    return std::strerror(error);
}

std::wstring RandomSuffix() {
    static std::mt19937_64 random{std::random_device{}()};
    wchar_t suffix[40];
    swprintf(suffix, sizeof suffix / sizeof suffix[0], L".oddeven-%016llx.tmp",
             static_cast<unsigned long long>(random()));
    return suffix;
}

bool IsDevice(const std::wstring& path) {
    // NUL, CON and their kin, with or without a folder or an extension.
    std::wstring name = path.substr(path.find_last_of(L"\\/:") + 1);
    name = name.substr(0, name.find(L'.'));
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(towupper(c));
    }
    return name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX";
}

} // namespace

ReplacementFile::ReplacementFile() : impl_(std::make_unique<Replacement>()) {}

ReplacementFile::~ReplacementFile() {
    Discard();
}

sys::Handle ReplacementFile::Handle() const {
    return reinterpret_cast<sys::Handle>(impl_->file);
}

const std::string& ReplacementFile::Warning() const {
    return impl_->warning;
}

void ReplacementFile::Discard() noexcept {
    Replacement& r = *impl_;
    if (r.file != INVALID_HANDLE_VALUE) {
        CloseHandle(r.file);
        r.file = INVALID_HANDLE_VALUE;
    }
    if (!r.temporary.empty()) {
        DeleteFileW(r.temporary.c_str());
        r.temporary.clear();
    }
    sys::DisarmCleanup();
}

std::string ReplacementFile::Create(const std::string& target) {
    Replacement& r = *impl_;
    std::wstring path = sys::Wide(target);
    if (IsDevice(path)) {
        r.file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        if (r.file == INVALID_HANDLE_VALUE) {
            return Reason(sys::ErrnoOf(GetLastError()));
        }
        r.direct = true;
        return {};
    }
    if (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) {
        return Reason(EISDIR);
    }
    // Through a link to the file it names, resolved once.
    const HANDLE existing =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool folder = GetFileInformationByHandle(existing, &info) != 0 &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        wchar_t resolved[32768];
        const DWORD length = GetFinalPathNameByHandleW(existing, resolved, 32768, 0);
        CloseHandle(existing);
        if (folder) {
            return Reason(EISDIR);
        }
        if (readOnly) {
            return Reason(EACCES);
        }
        if (length > 0 && length < 32768) {
            path.assign(resolved, length);
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        return Reason(sys::ErrnoOf(error));
    }
    r.target = path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = path + RandomSuffix();
        sys::ArmCleanup(name);
        // Shared with no one while it is written.
        r.file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (r.file != INVALID_HANDLE_VALUE) {
            r.temporary = std::move(name);
            return {};
        }
        const DWORD error = GetLastError();
        sys::DisarmCleanup();
        if (error != ERROR_FILE_EXISTS) {
            return Reason(sys::ErrnoOf(error));
        }
    }
    return Reason(EEXIST);
}

std::string ReplacementFile::Commit() {
    Replacement& r = *impl_;
    if (r.direct) {
        CloseHandle(r.file);
        r.file = INVALID_HANDLE_VALUE;
        return {};
    }
    const bool flushed = FlushFileBuffers(r.file) != 0;
    const DWORD flushError = GetLastError();
    CloseHandle(r.file);
    r.file = INVALID_HANDLE_VALUE;
    if (!flushed) {
        const std::string reason = Reason(sys::ErrnoOf(flushError));
        Discard();
        return reason;
    }
    if (MoveFileExW(r.temporary.c_str(), r.target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const std::string reason = Reason(sys::ErrnoOf(GetLastError()));
        Discard();
        return reason;
    }
    r.temporary.clear();
    sys::DisarmCleanup();
    return {};
}

} // namespace filter
