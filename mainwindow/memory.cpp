#include "mainwindow/memory.h"

#include <cstdlib>
#include <limits>

namespace memory {

namespace {

constexpr std::size_t PerLine = 280;
constexpr std::size_t PerChar = 4;
constexpr std::size_t Headroom = std::size_t{24} << 20;
constexpr std::size_t ReserveBytes = std::size_t{16} << 20;

void* reserve = nullptr;

// a * b + c, or the largest size if that overflows.
std::size_t Saturated(std::size_t a, std::size_t b, std::size_t c) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    if (b != 0 && a > (most - c) / b) {
        return most;
    }
    return a * b + c;
}

} // namespace

bool Available(std::size_t bytes) noexcept {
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

std::size_t ForBoxText(std::size_t chars, std::size_t lines) noexcept {
    return Saturated(lines, PerLine, Saturated(chars, PerChar, Headroom));
}

void HoldReserve() noexcept {
    if (reserve == nullptr) {
        reserve = std::malloc(ReserveBytes);
    }
}

void ReleaseReserve() noexcept {
    std::free(reserve);
    reserve = nullptr;
}

} // namespace memory
