#pragma once

// The output file of -o: a new file that takes the target's place in one step
// once the whole result is in it, so that the target is either as it was or
// replaced whole, never half-written, and may be one of the inputs.
//
// - A link is followed once, at the start, to the file it names (a dangling
//   link to the file it would name); the link stays a link.
// - While it is written, the new file can't be opened by anyone else: it has
//   no name at all (Linux's O_TMPFILE) or, where the system can't do that, a
//   random one, made with mode 0600.
// - Before it takes the target's place it gets the target's mode, owner and
//   group (the owner where the system lets us: a file of another user's is
//   not replaced by one of ours), and its data is on the disk.
// - The target's folder is opened once, at the start, and the final rename
//   happens in it, whatever its name leads to by then.
// - A target its owner may not write to is refused, as for any write.
// - A device, a pipe or a FIFO as the target is written to in place.
// - A signal that ends the program (Ctrl+C) leaves no new file behind.

#include "filter/system.h"

#include <memory>
#include <string>

namespace filter {

class ReplacementFile {
public:
    ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // A file not committed is discarded.
    ~ReplacementFile();

    // Starts the new file; an empty string, or why it can't be (the target
    // is then untouched).
    [[nodiscard]] std::string Create(const std::string& target);
    [[nodiscard]] sys::Handle Handle() const;
    // Something worth saying that didn't stop the replacement (a group that
    // could not be kept), or an empty string.
    [[nodiscard]] const std::string& Warning() const;
    // Puts the new file in the target's place: an empty string, or why that
    // failed (the new file is then gone and the target as it was).
    [[nodiscard]] std::string Commit();
    // Drops the new file; the target stays as it was.
    void Discard() noexcept;

private:
    std::unique_ptr<sys::Replacement> impl_;
};

} // namespace filter
