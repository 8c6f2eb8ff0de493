#include "mainwindow/memory.h"

#include "mainwindow/cgroup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#endif

#ifdef _WIN32
#include <windows.h>
// (after windows.h)
#include <psapi.h>
#endif

namespace memory {

namespace {

constexpr std::size_t PerLine = 280;
constexpr std::size_t PerChar = 4;
constexpr std::size_t Headroom = std::size_t{24} << 20;
// The text as UTF-16 (2) and as UTF-8 twice (array and result, up to 3 for
// Cyrillic counted as the 2 it mostly takes), joined again (2); each line's
// place, and its string twice with the allocator's overhead.
constexpr std::size_t LineWorkPerChar = 2 + 2 + 2 + 2;
// The bytes read (1), as text (2 a byte at most), and joined with the other
// files' (2).
constexpr std::size_t FileTextPerByte = 1 + 2 + 2;
constexpr std::size_t LineWorkPerLine = 8 + 2 * (32 + 16) + 8;
// UTF-16 kept, UTF-8 (up to 3 bytes a character) made while another program
// takes it.
constexpr std::size_t ClipboardPerChar = 2 + 3;
// A file dialog's folder model, its worker thread's stack and its first
// paint, measured at about 40 MiB with Qt 6.4 on Linux.
constexpr std::size_t FileDialogBytes = std::size_t{96} << 20;
constexpr std::size_t ReserveBytes = std::size_t{16} << 20;

void* reserve = nullptr;

SystemAvailable& Override() {
    static SystemAvailable available;
    return available;
}

// a * b + c, or the largest size if that overflows.
std::size_t Saturated(std::size_t a, std::size_t b, std::size_t c) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    if (b != 0 && a > (most - c) / b) {
        return most;
    }
    return a * b + c;
}

// The least of two figures, either of which may be missing.
std::optional<std::size_t> Least(std::optional<std::size_t> a, std::optional<std::size_t> b) {
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

#ifdef _WIN32
// What a job object the process runs in still allows it, where the job sets
// a limit: the process's own commit counted against it (what the job's other
// processes use can't be read here).
std::optional<std::size_t> JobRoom() noexcept {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                  nullptr) == 0) {
        return std::nullopt; // in no job
    }
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    std::optional<std::size_t> limit;
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
        limit = job.ProcessMemoryLimit;
    }
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
        limit = Least(limit, job.JobMemoryLimit);
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    if (!limit || GetProcessMemoryInfo(GetCurrentProcess(),
                                       reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                       sizeof counters) == 0) {
        return limit;
    }
    return *limit > counters.PrivateUsage ? *limit - counters.PrivateUsage : 0;
}
#else
// Linux lends memory it may not have (overcommit): what it can really give
// now is what it calls available, and the swap still free.
std::optional<std::size_t> MemInfoRoom() noexcept {
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    char line[256];
    std::size_t available = 0;
    std::size_t swapFree = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            available = static_cast<std::size_t>(kib) * 1024;
            found = true;
        } else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1) {
            swapFree = static_cast<std::size_t>(kib) * 1024;
        }
    }
    std::fclose(file);
    if (!found) {
        return std::nullopt;
    }
    return available + swapFree;
}
#endif

// What the system itself says it can give.
std::optional<std::size_t> AskSystem() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    std::optional<std::size_t> commit;
    if (GlobalMemoryStatusEx(&status) != 0) {
        // What can still be committed: physical memory and the page file.
        commit = static_cast<std::size_t>(status.ullAvailPageFile);
    }
    return Least(commit, JobRoom());
#else
    return Least(MemInfoRoom(), cgroup::Room());
#endif
}

} // namespace

SystemAvailable SetSystemAvailable(SystemAvailable available) {
    return std::exchange(Override(), std::move(available));
}

bool Available(std::size_t bytes) noexcept {
    // A plain number, no limit where the system gives none. (Comparing with
    // an empty optional, the optimised code reads its unset value before
    // its flag, which valgrind reports.)
    std::size_t system = std::numeric_limits<std::size_t>::max();
    try {
        if (const std::optional<std::size_t> given = Override() ? Override()() : AskSystem()) {
            system = *given;
        }
    } catch (...) {
        // No figure from the system: no limit from it either.
    }
    return bytes <= system && AddressSpaceFor(bytes);
}

bool AddressSpaceFor(std::size_t bytes) noexcept {
    // One block as large as the whole need: if the address space has room
    // for it, it has room for the same amount in pieces.
    // Called through a volatile pointer so that the compiler can't drop the
    // allocation as unused.
    static void* (*volatile const allocate)(std::size_t) = std::malloc;
    void* block = allocate(bytes);
    if (block == nullptr) {
        return false;
    }
    std::free(block);
    return true;
}

std::size_t ForDocument(std::size_t chars, std::size_t lines) noexcept {
    return Saturated(lines, PerLine, Saturated(chars, PerChar, 0));
}

std::size_t ForBoxText(std::size_t chars, std::size_t lines) noexcept {
    return Saturated(lines, PerLine, Saturated(chars, PerChar, Headroom));
}

std::size_t ForLineWork(std::size_t chars, std::size_t lines) noexcept {
    return Saturated(lines, LineWorkPerLine, Saturated(chars, LineWorkPerChar, Headroom));
}

std::size_t ForBoxEdit(std::size_t wholeChars, std::size_t chars, std::size_t lines) noexcept {
    return Saturated(wholeChars, 2, Saturated(chars, 2, ForBoxText(chars, lines)));
}

std::size_t ForFileText(std::size_t bytes) noexcept {
    return Saturated(bytes, FileTextPerByte, Headroom);
}

std::size_t ForClipboardText(std::size_t chars) noexcept {
    return Saturated(chars, ClipboardPerChar, Headroom);
}

bool RoomForFileDialog() noexcept {
    std::size_t stacks = 0;
#ifndef _WIN32
    // (Windows gives a process no limit of address space of its own.)
    pthread_attr_t attributes;
    std::size_t stack = 0;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_getstacksize(&attributes, &stack) != 0) {
            stack = 0;
        }
        pthread_attr_destroy(&attributes);
    }
    stacks = Saturated(std::max(1U, std::thread::hardware_concurrency()), stack, 0);
#endif
    return Available(FileDialogBytes) && AddressSpaceFor(Saturated(1, FileDialogBytes, stacks));
}

void HoldReserve() noexcept {
    // Taken again only where there is room for it: under a control group's
    // limit, touching pages past it ends the program.
    if (reserve == nullptr && Available(ReserveBytes)) {
        reserve = std::malloc(ReserveBytes);
        // Written to, so that the system really gives it (it lends memory
        // that is never touched, and a control group counts only what is):
        // given back, it is room the message can use.
        // (A byte a page, through volatile: a compiler turns malloc and a
        // memset to zero into calloc, which touches nothing.)
        if (reserve != nullptr) {
            auto* bytes = static_cast<volatile unsigned char*>(reserve);
            for (std::size_t i = 0; i < ReserveBytes; i += 4096) {
                bytes[i] = 1;
            }
        }
    }
}

void ReleaseReserve() noexcept {
    std::free(reserve);
    reserve = nullptr;
}

} // namespace memory
