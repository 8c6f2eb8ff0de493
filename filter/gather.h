#pragma once

// The fast walk's forward pass over a batch of very short LF lines (up to
// 16 bytes on average: a list of letters, digits or words): rather than a
// copy a line, the bytes of the lines at odd positions, each with its LF,
// are gathered out of every 8 bytes with one shuffle (gather_ssse3.cpp,
// where the processor has SSSE3). Worked out from the search's marks
// alone.

#include "filter/search.h"

#include <cstddef>

namespace filter::gather {

// The most one Forward writes: a batch's bytes, a line carried into it, and
// the 8-byte stores' overrun.
inline constexpr std::size_t MostWritten = search::Batch * search::Chunk + 2 * search::Chunk;

// Whether this build and processor can gather.
[[nodiscard]] bool Available();

// The forward walk of `chunks` whole chunks from p, whose marks are marks:
// writes to out the lines at odd positions that end in them (each with its
// LF, empty ones left out), and moves on where the walk is: start (where
// the line being walked starts), odd (whether that line is at an odd
// position) and lines (how many lines have ended). Returns where out ends,
// or null, having done nothing, where the chunks are not all of LFs alone
// (a CR or an A9 in one, or a CRLF from before p) or the line carried into
// them is at an odd position and starts more than a chunk before p. The
// bytes after the last break are left to the walk of what follows. Reads
// the chunks and up to a chunk before p; out must have MostWritten bytes of
// room.
char* Forward(const char* p, const search::Marks* marks, std::size_t chunks, const char*& start,
              bool& odd, std::size_t& lines, char* out);

} // namespace filter::gather
