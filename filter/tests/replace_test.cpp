// The output file of -o while it is being written: no one else can open it
// (it has no name, or one with mode 0600), and once committed it has the
// target's mode and owner; a signal leaves nothing behind.

#include "filter/output.h"
#include "filter/replace.h"
#include "filter/system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Entries(const fs::path& dir) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        entries.push_back(entry.path());
    }
    return entries;
}

bool Write(filter::ReplacementFile& file, const std::string& text) {
    const filter::Piece piece{text.data(), text.size()};
    return filter::sys::WriteAll(file.Handle(), &piece, 1);
}

class Replace : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("oddeven-replace-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        filter::sys::Prepare();
        filter::sys::UseNamedTemporaries(GetParam());
    }
    void TearDown() override {
        filter::sys::UseNamedTemporaries(false);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// While it is written the new file is out of everyone else's reach (POSIX:
// no name, or mode 0600; Windows: shared with no one); then it takes the
// target's name, mode and content, and nothing else is left.
TEST_P(Replace, NewFileUnreachableUntilCommitted) {
    const fs::path target = dir_ / "secret";
    std::ofstream(target, std::ios::binary) << "old\n";
#ifndef _WIN32
    ::chmod(target.c_str(), 0600);
#endif
    filter::ReplacementFile file;
    ASSERT_EQ("", file.Create(target.string()));
    ASSERT_TRUE(Write(file, "new\n"));
    for (const fs::path& entry : Entries(dir_)) {
        if (entry == target) {
            continue;
        }
#ifdef _WIN32
        const HANDLE other = CreateFileW(entry.wstring().c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, other) << entry;
        if (other != INVALID_HANDLE_VALUE) {
            CloseHandle(other);
        }
#else
        // Only the named kind has a name, and its mode lets no one else in.
        EXPECT_TRUE(GetParam()) << entry;
        struct stat status {};
        ASSERT_EQ(0, ::lstat(entry.c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 07777) << entry;
#endif
    }
    EXPECT_EQ("old\n", ReadAll(target));
    ASSERT_EQ("", file.Commit());
    EXPECT_EQ("new\n", ReadAll(target));
#ifndef _WIN32
    struct stat status {};
    ASSERT_EQ(0, ::stat(target.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
#endif
    EXPECT_EQ(std::vector<fs::path>{target}, Entries(dir_));
}

// A file not committed is gone, and the target as it was.
TEST_P(Replace, DiscardedLeavesTheTarget) {
    const fs::path target = dir_ / "list";
    std::ofstream(target, std::ios::binary) << "old\n";
    {
        filter::ReplacementFile file;
        ASSERT_EQ("", file.Create(target.string()));
        ASSERT_TRUE(Write(file, "half"));
    }
    EXPECT_EQ("old\n", ReadAll(target));
    EXPECT_EQ(std::vector<fs::path>{target}, Entries(dir_));
}

// Ctrl+C while the new file is written: the program ends by the signal and
// leaves no file of its own.
TEST_P(Replace, SignalLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals; on Windows, Ctrl+C is the console's, tested by the "
                    "command-line tests";
#else
    const fs::path target = dir_ / "list";
    std::ofstream(target, std::ios::binary) << "old\n";
    const pid_t child = ::fork();
    if (child == 0) {
        filter::ReplacementFile file;
        if (!file.Create(target.string()).empty() || !Write(file, "half")) {
            std::_Exit(3);
        }
        std::raise(SIGINT);
        std::_Exit(4);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGINT, WTERMSIG(status));
    EXPECT_EQ("old\n", ReadAll(target));
    EXPECT_EQ(std::vector<fs::path>{target}, Entries(dir_));
#endif
}

INSTANTIATE_TEST_SUITE_P(Output, Replace, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "named" : "unnamed");
                         });

} // namespace
