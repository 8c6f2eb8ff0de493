/*
 * Backs the global operator new and delete with malloc and free, and fails one allocation picked
 * by countdown or by size; arming either way clears the other.
 */
#include "testing/failingnew.h"

#include <cstdlib>
#include <new>

namespace {
// Single-threaded test programs only, so plain variables do.
long allocationsBeforeFailure = -1;
std::size_t failFromBytes = 0;
} // namespace

namespace failingnew {

void FailAfter(long count) {
    Disarm();
    allocationsBeforeFailure = count;
}

void FailFrom(std::size_t bytes) {
    Disarm();
    failFromBytes = bytes;
}

void Disarm() {
    allocationsBeforeFailure = -1;
    failFromBytes = 0;
}

bool Armed() {
    return allocationsBeforeFailure >= 0 || failFromBytes > 0;
}

} // namespace failingnew

void* operator new(std::size_t size) {
    // After FailAfter(2), two calls pass and bring the count to 0; the third fails.
    const bool fail = allocationsBeforeFailure == 0 || (failFromBytes > 0 && size >= failFromBytes);
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (fail) {
        // Disarmed before the throw, so that handling the failure can allocate.
        failingnew::Disarm();
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhaustion.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
