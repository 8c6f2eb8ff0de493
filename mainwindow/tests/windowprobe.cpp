// windowprobe TITLE FILE: the top-level window titled TITLE as Windows
// measures it, once it is up (within 30 s), written to FILE: "X,Y WxH client
// WxH", the outer rectangle (GetWindowRect) and the client area's size, in
// device pixels; "none" if no such window came. The window is then closed,
// as its close button closes it. (A file: a program started
// on Wine's own desktop has no standard output of its caller's.)

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: windowprobe TITLE FILE\n", stderr);
        return 2;
    }
    HWND window = nullptr;
    for (int i = 0; i < 300 && window == nullptr; ++i) {
        window = FindWindowW(nullptr, argv[1]);
        if (window == nullptr || !IsWindowVisible(window)) {
            window = nullptr;
            Sleep(100);
        }
    }
    RECT outer{};
    RECT client{};
    FILE* out = _wfopen(argv[2], L"w");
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
