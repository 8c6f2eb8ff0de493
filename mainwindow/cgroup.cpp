/*
 * Works out how many more bytes of memory the process may use before it meets a control group
 * limit, or nullopt where no limit applies. The process's group path and the mount it is seen
 * under are joined into a list of folders; the limit and usage in each are then read, and the
 * smallest difference wins. The Room that takes texts does all this at each call, while the one
 * without arguments keeps the list between calls, under a mutex, and rereads the numbers. A folder
 * whose limit or usage can't be read is passed over, not reported as an error.
 */
#include "mainwindow/cgroup.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace cgroup {

namespace {

// A limit this large (the memory controller's "none", rounded to pages) is
// no limit.
constexpr unsigned long long NoLimit = 1ULL << 62;

// An empty file gives an empty string; nullopt means that the file couldn't be opened.
std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The whole text must be a decimal number, once line ends and spaces are cut from its back. So
// "4096\n" gives 4096, while "max\n", an empty text or a value too large for the type gives
// nullopt, which RoomIn takes as no limit.
std::optional<unsigned long long> Number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned long long> ReadNumber(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadText(path);
    return text ? Number(*text) : std::nullopt;
}

// The value of `key` in a memory.stat file ("key value" lines).
std::optional<unsigned long long> StatValue(const std::string& stat, std::string_view key) {
    std::istringstream lines(stat);
    std::string name;
    unsigned long long value = 0;
    // Reading stops at the first pair that doesn't parse, so a key after it counts as absent.
    while (lines >> name >> value) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// The fields are views into the line, so the text behind it must outlive them. Runs of spaces give
// no empty fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return fields;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        // The last line may lack its line break; end + 1 would then be past the end, where
        // remove_prefix is undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// mountinfo writes a space in a path as \040 (and so on, in octal).
std::string Unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three more characters must follow the backslash, or it is copied as it stands. For \040
        // the value is 0, then 4, then 4 * 8 + 0 = 32, a space; the loop's own step then passes
        // the fourth character.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                const char c = field[i + k];
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Whole words are compared, so "memory" is found in "rw,memory" but not in a longer word that
// contains it.
bool HasWord(std::string_view list, std::string_view word) {
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(','), list.size());
        if (list.substr(0, end) == word) {
            return true;
        }
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

// The two hierarchies, told apart by their files.
struct Hierarchy {
    const char* limit;
    const char* usage;
    // Unlike the two above, a key within memory.stat, not a file name.
    const char* inactiveFile;
};
constexpr Hierarchy Unified{"memory.max", "memory.current", "inactive_file"};
constexpr Hierarchy Controller{"memory.limit_in_bytes", "memory.usage_in_bytes",
                               "total_inactive_file"};

// Where a hierarchy is mounted (its mount point, and the group it shows
// there as its top).
struct Mount {
    std::string point;
    std::string top;
};

std::optional<Mount> FindMount(std::string_view mountInfo, bool unified) {
    for (const std::string_view line : Lines(mountInfo)) {
        const std::vector<std::string_view> fields = Fields(line);
        // The number of optional fields before the "-" varies, so what follows is counted from it:
        // the type, the source, then the options. The top and the mount point stand at fixed
        // places, fields 3 and 4.
        const auto separator = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || separator == fields.end() || fields.end() - separator < 4) {
            continue;
        }
        const std::string_view type = separator[1];
        const std::string_view options = separator[3];
        if (unified ? type == "cgroup2" : (type == "cgroup" && HasWord(options, "memory"))) {
            return Mount{Unescaped(fields[4]), Unescaped(fields[3])};
        }
    }
    return std::nullopt;
}

// The process's group in a hierarchy, as /proc/self/cgroup names it.
std::optional<std::string> GroupPath(std::string_view selfCgroup, bool unified) {
    for (const std::string_view line : Lines(selfCgroup)) {
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // The unified hierarchy's line has the number 0 and no controllers, as in "0::/a/b". Only
        // the first two colons divide the line, so the path may hold others.
        if (unified ? (line.substr(0, first) == "0" && controllers.empty())
                    : HasWord(controllers, "memory")) {
            return std::string(line.substr(second + 1));
        }
    }
    return std::nullopt;
}

// A group's folder, and which hierarchy's files it has.
struct Folder {
    std::filesystem::path path;
    // Points to one of the two constants above, so it stays valid in the list Room keeps.
    const Hierarchy* files;
};

// The folders of the process's groups, each with those above it up to the
// mount's top, in both hierarchies.
std::vector<Folder> Folders(std::string_view selfCgroup, std::string_view mountInfo,
                            const std::filesystem::path& root) {
    std::vector<Folder> folders;
    for (const bool unified : {true, false}) {
        const std::optional<Mount> mount = FindMount(mountInfo, unified);
        const std::optional<std::string> path = GroupPath(selfCgroup, unified);
        if (!mount || !path) {
            continue;
        }
        // The group as seen below the mount point: its path less the
        // mount's top.
        std::string_view below = *path;
        const std::string_view top = mount->top == "/" ? std::string_view() : mount->top;
        // The match must end at a whole path component: with the top "/a/b", the path "/a/bc" is
        // refused, while "/a/b" itself leaves nothing and means the mount point.
        if (below.substr(0, top.size()) != top ||
            (below.size() > top.size() && below[top.size()] != '/')) {
            continue; // not under this mount: nothing to read
        }
        below.remove_prefix(top.size());
        const std::filesystem::path point =
            root / std::filesystem::path(mount->point).relative_path();
        std::filesystem::path group =
            std::filesystem::path("/") / std::filesystem::path(below).relative_path();
        for (;;) {
            // For "/a/b" this adds point/a/b, point/a, then the point itself. The group is made
            // relative first, since appending an absolute path would replace the point.
            folders.push_back({point / group.relative_path(), unified ? &Unified : &Controller});
            if (!group.has_relative_path()) {
                break;
            }
            group = group.parent_path();
        }
    }
    return folders;
}

// The least room the folders' limits leave.
std::optional<std::size_t> RoomIn(const std::vector<Folder>& folders) {
    std::optional<unsigned long long> least;
    for (const Folder& folder : folders) {
        const std::optional<unsigned long long> limit =
            ReadNumber(folder.path / folder.files->limit);
        if (!limit || *limit >= NoLimit) {
            continue;
        }
        const std::optional<unsigned long long> usage =
            ReadNumber(folder.path / folder.files->usage);
        if (!usage) {
            continue;
        }
        unsigned long long used = *usage;
        if (const std::optional<std::string> stat = ReadText(folder.path / "memory.stat")) {
            // Inactive file pages can be reclaimed, so they don't count as used: a limit of 1000
            // with 900 used, 300 of it inactive, leaves 400. The min keeps the unsigned
            // subtraction from wrapping, as the files are read at different moments.
            used -= std::min(used, StatValue(*stat, folder.files->inactiveFile).value_or(0));
        }
        // Usage at or above the limit gives 0, a real answer, unlike nullopt.
        const unsigned long long room = *limit > used ? *limit - used : 0;
        least = std::min(least.value_or(room), room);
    }
    if (!least) {
        return std::nullopt;
    }
    // Where size_t is narrower than 64 bits, a larger room is capped at its maximum instead of
    // being cut to its low bits.
    return static_cast<std::size_t>(
        std::min<unsigned long long>(*least, static_cast<std::size_t>(-1)));
}

} // namespace

std::optional<std::size_t> Room(std::string_view selfCgroup, std::string_view mountInfo,
                                const std::filesystem::path& root) {
    return RoomIn(Folders(selfCgroup, mountInfo, root));
}

std::optional<std::size_t> Room() {
#ifdef __linux__
    // The groups' folders are worked out again only when the process has
    // moved to other groups (reading the mounts is most of the cost).
    static std::mutex guard;
    static std::optional<std::string> lastSelf;
    static std::vector<Folder> folders;
    // Held until the return, since RoomIn reads the shared list.
    const std::lock_guard lock(guard);
    const std::optional<std::string> self = ReadText("/proc/self/cgroup");
    if (!self) {
        return std::nullopt;
    }
    if (self != lastSelf) {
        const std::optional<std::string> mounts = ReadText("/proc/self/mountinfo");
        if (!mounts) {
            return std::nullopt;
        }
        folders = Folders(*self, *mounts, "/");
        // Set only once the list is built, so that after a failed read of the mounts the next call
        // tries again.
        lastSelf = self;
    }
    return RoomIn(folders);
#else
    return std::nullopt;
#endif
}

} // namespace cgroup
