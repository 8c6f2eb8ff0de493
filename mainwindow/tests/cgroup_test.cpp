// The room a control group leaves, read from a made-up /sys/fs/cgroup: the
// unified hierarchy and the memory controller's own, limits set on the
// process's group or above it, caches not counted as used, and what can't be
// read taken as no limit.

#include "mainwindow/cgroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Mounted as a systemd machine mounts them: the unified hierarchy alone, or
// beside the controllers' (hybrid, memory on the controller's).
const std::string UnifiedMount =
    "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
const std::string HybridMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A container's: the mount shows its own group as the top.
const std::string ContainerMount =
    "600 500 0:26 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n";
// A path with a space, which mountinfo writes as \040.
const std::string SpacedMount = "29 23 0:26 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n";

class CgroupRoom : public testing::Test {
protected:
    void SetUp() override {
        // A folder of this run's own: builds may run the tests side by side.
        root_ = std::filesystem::temp_directory_path() /
                ("oddeven-cgroup-test-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(std::filesystem::create_directory(root_));
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Writes the group's files under root_ (folder as mounted, e.g.
    // "sys/fs/cgroup/user.slice").
    void Group(const std::string& folder, const std::map<std::string, std::string>& files) {
        const std::filesystem::path dir = root_ / folder;
        std::filesystem::create_directories(dir);
        for (const auto& [name, text] : files) {
            std::ofstream(dir / name) << text;
        }
    }
    [[nodiscard]] std::optional<std::size_t> Room(const std::string& self,
                                                  const std::string& mounts) const {
        return cgroup::Room(self, mounts, root_);
    }

    std::filesystem::path root_;
};

std::string Bytes(std::size_t n) {
    return std::to_string(n) + "\n";
}

TEST_F(CgroupRoom, UnifiedLimitLessUsage) {
    Group("sys/fs/cgroup/app.slice/oddeven.scope",
          {{"memory.max", Bytes(400 * MiB)},
           {"memory.current", Bytes(150 * MiB)},
           {"memory.stat", "anon 100\nfile 50\ninactive_file " + std::to_string(30 * MiB) + "\n"}});
    // What the inactive cache takes is given back at once: not counted.
    EXPECT_EQ(Room("0::/app.slice/oddeven.scope\n", UnifiedMount), 280 * MiB);
}

TEST_F(CgroupRoom, TheLeastOverTheGroupsAbove) {
    Group("sys/fs/cgroup/user.slice",
          {{"memory.max", Bytes(1000 * MiB)}, {"memory.current", Bytes(900 * MiB)}});
    Group("sys/fs/cgroup/user.slice/app",
          {{"memory.max", "max\n"}, {"memory.current", Bytes(10 * MiB)}});
    Group("sys/fs/cgroup/user.slice/app/oddeven",
          {{"memory.max", Bytes(500 * MiB)}, {"memory.current", Bytes(5 * MiB)}});
    EXPECT_EQ(Room("0::/user.slice/app/oddeven\n", UnifiedMount), 100 * MiB);
}

TEST_F(CgroupRoom, UsageOverTheLimitLeavesNone) {
    Group("sys/fs/cgroup/a",
          {{"memory.max", Bytes(100 * MiB)}, {"memory.current", Bytes(120 * MiB)}});
    EXPECT_EQ(Room("0::/a\n", UnifiedMount), 0U);
}

TEST_F(CgroupRoom, TheMemoryControllersOwnHierarchy) {
    // The controller's "no limit" at the top, a limit on the group.
    Group("sys/fs/cgroup/memory", {{"memory.limit_in_bytes", "9223372036854771712\n"},
                                   {"memory.usage_in_bytes", Bytes(3000 * MiB)}});
    Group("sys/fs/cgroup/memory/process_api/job",
          {{"memory.limit_in_bytes", Bytes(1500 * MiB)},
           {"memory.usage_in_bytes", Bytes(600 * MiB)},
           {"memory.stat",
            "cache 1\ninactive_file 7\ntotal_inactive_file " + std::to_string(100 * MiB) + "\n"}});
    // The unified mount beside it has no memory files: nothing from it.
    Group("sys/fs/cgroup/unified", {{"cgroup.controllers", "hugetlb\n"}});
    const std::string self = "9:name=systemd:/\n4:memory:/process_api/job\n1:cpu:/\n0::/\n";
    EXPECT_EQ(Room(self, HybridMounts), 1000 * MiB);
}

TEST_F(CgroupRoom, AContainersOwnGroupAtTheTop) {
    // /proc/self/cgroup names the group from the host's top; the mount shows
    // that group itself at /sys/fs/cgroup.
    Group("sys/fs/cgroup", {{"memory.max", Bytes(256 * MiB)}, {"memory.current", Bytes(56 * MiB)}});
    EXPECT_EQ(Room("0::/docker/abc\n", ContainerMount), 200 * MiB);
    // A group outside what the mount shows can't be read.
    EXPECT_EQ(Room("0::/docker/abcdef\n", ContainerMount), std::nullopt);
}

TEST_F(CgroupRoom, AMountPointWithASpace) {
    Group("my cgroups/g", {{"memory.max", Bytes(64 * MiB)}, {"memory.current", Bytes(0)}});
    EXPECT_EQ(Room("0::/g\n", SpacedMount), 64 * MiB);
}

TEST_F(CgroupRoom, NoLimitOrNothingToRead) {
    Group("sys/fs/cgroup/free", {{"memory.max", "max\n"}, {"memory.current", Bytes(MiB)}});
    Group("sys/fs/cgroup/odd", {{"memory.max", "lots\n"}, {"memory.current", Bytes(MiB)}});
    struct Case {
        const char* what;
        std::string self;
        std::string mounts;
    };
    for (const Case& c : {
             Case{"no limit set", "0::/free\n", UnifiedMount},
             Case{"a limit that is no number", "0::/odd\n", UnifiedMount},
             Case{"a group with no files", "0::/gone\n", UnifiedMount},
             Case{"no control groups mounted", "0::/free\n", ""},
             Case{"no group of the process's", "", UnifiedMount},
             Case{"lines of no form", "junk\n0:\n", UnifiedMount + "1 2 3\n- -\n"},
         }) {
        EXPECT_EQ(Room(c.self, c.mounts), std::nullopt) << c.what;
    }
}

} // namespace
