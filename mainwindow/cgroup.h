#pragma once

// The memory a Linux control group still lets the process have. A container,
// a systemd unit or a desktop's app slice can give the program's group a
// memory limit far below what the system has free; past it, the kernel
// kills the program without a word. The room is the least, over the
// process's group and every group above it, of its limit less what it uses
// (the cache of files it could drop at once not counted as used), in the
// unified hierarchy (memory.max, memory.current) and in the memory
// controller's own (memory.limit_in_bytes, memory.usage_in_bytes).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace cgroup {

// The room, from the texts of /proc/self/cgroup and /proc/self/mountinfo,
// with the mount points taken under root ("/" but in the tests); none where
// no group sets a limit or nothing can be read.
[[nodiscard]] std::optional<std::size_t>
Room(std::string_view selfCgroup, std::string_view mountInfo, const std::filesystem::path& root);

// The room of this process (none where the system has no control groups).
[[nodiscard]] std::optional<std::size_t> Room();

} // namespace cgroup
