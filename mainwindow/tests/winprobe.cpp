// What Windows itself says, for the checks of the program under Wine
// (scripts/windows-check.sh), in UTF-8 whatever the code page:
//
//   winprobe window TITLE FILE
//       the top-level window titled TITLE, once it is up (within 30 s),
//       written to FILE: "X,Y WxH client WxH", its outer rectangle
//       (GetWindowRect) and its client area's size, in device pixels, or
//       "none"; the window is then closed, as its close button closes it.
//       (A file: a program started on Wine's own desktop has no standard
//       output of its caller's.)
//   winprobe value KEY NAME
//       the registry value NAME of KEY (HKLM\... or HKCU\...; NAME empty
//       for the key's default value) on standard output: "REG_SZ text",
//       "REG_EXPAND_SZ text" (unexpanded) or "REG_DWORD 0x1f"; status 1 if
//       there is none.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

int Window(const wchar_t* title, const wchar_t* file) {
    HWND window = nullptr;
    for (int i = 0; i < 300 && window == nullptr; ++i) {
        window = FindWindowW(nullptr, title);
        if (window == nullptr || !IsWindowVisible(window)) {
            window = nullptr;
            Sleep(100);
        }
    }
    RECT outer{};
    RECT client{};
    FILE* out = _wfopen(file, L"w");
    if (out == nullptr) {
        return 1;
    }
    if (window == nullptr || !GetWindowRect(window, &outer) || !GetClientRect(window, &client)) {
        std::fputs("none\n", out);
    } else {
        std::fprintf(out, "%ld,%ld %ldx%ld client %ldx%ld\n", outer.left, outer.top,
                     outer.right - outer.left, outer.bottom - outer.top, client.right,
                     client.bottom);
    }
    const bool written = std::fclose(out) == 0;
    if (window != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return written ? 0 : 1;
}

int Value(const std::wstring& key, const wchar_t* name) {
    HKEY root = nullptr;
    if (key.starts_with(L"HKLM\\")) {
        root = HKEY_LOCAL_MACHINE;
    } else if (key.starts_with(L"HKCU\\")) {
        root = HKEY_CURRENT_USER;
    } else {
        return 2;
    }
    const std::wstring path = key.substr(5);
    const wchar_t* value = *name != L'\0' ? name : nullptr;
    DWORD type = 0;
    DWORD size = 0;
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_DWORD | RRF_NOEXPAND;
    if (RegGetValueW(root, path.c_str(), value, flags, &type, nullptr, &size) != ERROR_SUCCESS) {
        return 1;
    }
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, path.c_str(), value, flags, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
        return 1;
    }
    std::string line;
    if (type == REG_DWORD) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%lx",
                      static_cast<unsigned long>(*reinterpret_cast<const DWORD*>(data.data())));
        line = std::string("REG_DWORD ") + number;
    } else {
        data.resize(wcslen(data.c_str()));
        line = (type == REG_EXPAND_SZ ? "REG_EXPAND_SZ " : "REG_SZ ") + Utf8(data);
    }
    line += '\n';
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                     &written, nullptr) != 0
               ? 0
               : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"window") {
        return Window(argv[2], argv[3]);
    }
    if (argc == 4 && std::wstring(argv[1]) == L"value") {
        return Value(argv[2], argv[3]);
    }
    std::fputs("usage: winprobe window TITLE FILE | winprobe value KEY NAME\n", stderr);
    return 2;
}
