#pragma once

// Out-of-memory on demand for tests. A test program that links the
// failing_new library gets a global operator new that, while armed, throws
// std::bad_alloc at the chosen allocation instead of allocating. Each arming
// fails one allocation and then disarms itself.

#include <cstddef>

namespace failingnew {

// The allocation after `count` more fails (0: the very next one).
void FailAfter(long count);
// The next allocation of at least `bytes` fails.
void FailFrom(std::size_t bytes);
// Nothing fails.
void Disarm();
// Whether an arming is still waiting for its allocation.
[[nodiscard]] bool Armed();

} // namespace failingnew
