/*
 * Index checking for the in-memory list: reads and deletions compare the index with the current
 * count before touching the vector, so a failed call throws and leaves the lines as they were.
 */
#include "elements/linelist.h"

namespace elements {

std::out_of_range LineIndexOutOfRange(std::size_t i, std::size_t count) {
    return std::out_of_range("line index " + std::to_string(i) + " is out of bounds (" +
                             std::to_string(count) + " lines)");
}

namespace {
void CheckIndex(std::size_t i, std::size_t count) {
    if (i >= count) {
        throw LineIndexOutOfRange(i, count);
    }
}
} // namespace

std::string StringList::Strings(std::size_t i) const {
    CheckIndex(i, lines_.size());
    return lines_[i];
}

void StringList::Delete(std::size_t i) {
    CheckIndex(i, lines_.size());
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace elements
