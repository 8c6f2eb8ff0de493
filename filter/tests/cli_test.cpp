// oddeven-filter run as a script runs it: its arguments, its files and
// standard streams, its messages and its exit status.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch folder per test.
class Filter : public testing::Test {
protected:
    // The program runs as an ordinary user, who may not reach the build
    // folder (a clone in root's home): a copy of it where anyone may run it.
    static void SetUpTestSuite() {
        const fs::path dir =
            fs::temp_directory_path() / ("oddeven-filter-program-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(FILTER_PROGRAM, dir / "oddeven-filter", fs::copy_options::overwrite_existing);
        fs::permissions(dir / "oddeven-filter", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
        Program() = dir / "oddeven-filter";
    }
    static void TearDownTestSuite() { fs::remove_all(Program().parent_path()); }
    static fs::path& Program() {
        static fs::path program;
        return program;
    }

    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("oddeven-filter-test-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(dir_);
    }

    fs::path File(const std::string& name, const std::string& bytes) {
        WriteAll(dir_ / name, bytes);
        return dir_ / name;
    }

    // Runs the filter with args, input as its standard input (and stdout to
    // `out` when given); unprivileged: as an ordinary user even when the
    // tests run as root, so that file permissions apply.
    // fileSizeLimit, when not 0, limits the size of any file it writes (a
    // write past it fails, as on a full disk); addressSpaceLimit its memory.
    Result Run(const std::vector<std::string>& args, const std::string& input = {},
               const std::string& stdoutPath = {}, rlim_t fileSizeLimit = 0,
               rlim_t addressSpaceLimit = 0) {
        const fs::path in = File(".stdin", input);
        const fs::path out = stdoutPath.empty() ? dir_ / ".stdout" : fs::path(stdoutPath);
        const fs::path err = dir_ / ".stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen(in.c_str(), "rb", stdin) ||
                !std::freopen(out.c_str(), "wb", stdout) ||
                !std::freopen(err.c_str(), "wb", stderr)) {
                std::_Exit(98);
            }
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                std::_Exit(99);
            }
            if (addressSpaceLimit != 0) {
                const rlimit limit{addressSpaceLimit, addressSpaceLimit};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                    std::_Exit(95);
                }
            }
            if (fileSizeLimit != 0) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                std::signal(SIGXFSZ, SIG_IGN);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    std::_Exit(96);
                }
            }
            std::vector<char*> argv{const_cast<char*>(Program().c_str())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(Program().c_str(), argv.data());
            std::_Exit(97);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Result result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (stdoutPath.empty()) {
            result.out = ReadAll(out);
        }
        result.err = ReadAll(err);
        return result;
    }

    // What is in the scratch folder besides the test's own stream files.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".std")) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(Filter, ReordersStandardInputAndFilesAsOneList) {
    // The folder is the unprivileged run's to write in.
    fs::permissions(dir_, fs::perms::all);
    const auto a = File("a", "a\r\nb\r\n");
    const auto b = File("b", "\xEF\xBB\xBF"
                             "c\rd");
    const auto c = File("c", "e");
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({}, "a\nb\nc\nd\ne\n").out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({a.string(), b.string(), c.string()}).out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({a.string(), "-", c.string()}, "c\nd").out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({"--", a.string(), b.string(), c.string()}).out);
    const Result empty = Run({}, "");
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ("", empty.out);
    EXPECT_EQ("", empty.err);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class FilterUsage : public Filter, public testing::WithParamInterface<UsageCase> {};

TEST_P(FilterUsage, IsBadUsage) {
    const Result r = Run(GetParam().args, "a\n");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::string("oddeven-filter: ") + GetParam().message +
                  "\nTry 'oddeven-filter --help' for more information.\n",
              r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Filter, FilterUsage,
    testing::Values(
        UsageCase{"unknown_option", {"-x"}, "unrecognized option '-x'"},
        UsageCase{"unknown_long_option", {"--reverse"}, "unrecognized option '--reverse'"},
        UsageCase{"o_without_file", {"-o"}, "option '-o' needs a file name"},
        UsageCase{"two_outputs", {"-o", "x", "--output=y"}, "only one output file can be given"},
        UsageCase{"empty_output_name", {"--output="}, "the output file name is empty"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(Filter, HelpAndVersionGoToStandardOutput) {
    const Result help = Run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(help.out.starts_with("Usage: oddeven-filter [-o FILE] [FILE]...\n")) << help.out;
    EXPECT_EQ("", help.err);
    const Result version = Run({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_TRUE(version.out.starts_with("oddeven-filter (oddeven) ")) << version.out;
}

struct InputErrorCase {
    const char* name;
    const char* reason;
};

class FilterInputError : public Filter, public testing::WithParamInterface<InputErrorCase> {};

// An input that can't be read: its name and why, status 1, and nothing at
// all on standard output, even though the other input could be read.
TEST_P(FilterInputError, NamesTheFileAndWritesNothing) {
    const auto good = File("good", "a\nb\n");
    fs::path bad = dir_ / "bad";
    const std::string which = GetParam().name;
    if (which == "folder") {
        fs::create_directory(bad);
    } else if (which == "no_permission") {
        File("bad", "secret\n");
        fs::permissions(bad, fs::perms::none);
    }
    const Result r = Run({good.string(), bad.string()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("oddeven-filter: " + bad.string() + ": " + GetParam().reason + "\n", r.err);
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterInputError,
                         testing::Values(InputErrorCase{"missing", "No such file or directory"},
                                         InputErrorCase{"folder", "Is a directory"},
                                         InputErrorCase{"no_permission", "Permission denied"}),
                         [](const testing::TestParamInfo<InputErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Filter, OutputFileIsReplacedWholeAndMayBeAnInput) {
    fs::permissions(dir_, fs::perms::all);
    const auto list = File("list", "a\nb\nc\nd\ne\n");
    fs::permissions(list, fs::perms::all);
    const Result r = Run({"-o", list.string(), list.string()});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("b\nd\ne\nc\na\n", ReadAll(list));
    EXPECT_EQ(std::vector<std::string>{"list"}, Listing());
    // Its permissions stay as they were.
    EXPECT_EQ(fs::perms::all, fs::status(list).permissions());
}

// A new file, and a link whose file is replaced while the link stays.
TEST_F(Filter, OutputFileMayBeNewOrALink) {
    fs::permissions(dir_, fs::perms::all);
    const auto input = File("input", "a\nb\nc\n");
    const Result fresh = Run({"-o", (dir_ / "new").string(), input.string()});
    EXPECT_EQ(0, fresh.status) << fresh.err;
    EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / "new"));

    const auto target = File("target", "old\n");
    fs::permissions(target, fs::perms::all);
    fs::create_symlink("target", dir_ / "link");
    const Result linked = Run({"--output=" + (dir_ / "link").string(), input.string()});
    EXPECT_EQ(0, linked.status) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ("b\nc\na\n", ReadAll(target));
    EXPECT_EQ((std::vector<std::string>{"input", "link", "new", "target"}), Listing());
}

TEST_F(Filter, FailedOutputLeavesTheFileAsItWasAndNoTemporary) {
    fs::permissions(dir_, fs::perms::all);
    const auto input = File("input", "a\nb\n");
    // A file that can't be replaced: its folder is read-only to the filter.
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    WriteAll(locked / "result", "old\n");
    // Read-only to everyone, its owner too: the test may run as that owner.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(locked / "result", fs::perms::all);
    const Result r = Run({"-o", (locked / "result").string(), input.string()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("oddeven-filter: " + (locked / "result").string() + ": Permission denied\n", r.err);
    EXPECT_EQ("old\n", ReadAll(locked / "result"));

    // A write that fails part way, as on a full disk: past a file size limit.
    std::string big;
    for (int i = 0; i < 100'000; ++i) {
        big += "entry " + std::to_string(i) + "\n";
    }
    const auto bigInput = File("big", big);
    const auto result = File("result", "old\n");
    fs::permissions(result, fs::perms::all);
    const Result tooBig = Run({"-o", result.string(), bigInput.string()}, {}, {}, 64 * 1024);
    EXPECT_EQ(1, tooBig.status);
    EXPECT_EQ("oddeven-filter: " + result.string() + ": File too large\n", tooBig.err);
    EXPECT_EQ("old\n", ReadAll(result));
    // Nothing left behind in either folder.
    EXPECT_EQ((std::vector<std::string>{"big", "input", "locked", "result"}), Listing());
    EXPECT_EQ(1, std::distance(fs::directory_iterator(locked), fs::directory_iterator()));
}

// A full disk, on standard output or as the output file: a device is
// written to, not replaced.
TEST_F(Filter, FullDiskIsAFailure) {
    const Result out = Run({}, "a\nb\n", "/dev/full");
    EXPECT_EQ(1, out.status);
    EXPECT_EQ("oddeven-filter: standard output: No space left on device\n", out.err);
    const Result file = Run({"-o", "/dev/full"}, "a\nb\n");
    EXPECT_EQ(1, file.status);
    EXPECT_EQ("oddeven-filter: /dev/full: No space left on device\n", file.err);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    const Result null = Run({"-o", "/dev/null"}, "a\nb\n");
    EXPECT_EQ(0, null.status) << null.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// | head -n 1: the reader goes after the first line; the filter goes quietly
// and at once, not after writing everything into a closed pipe.
TEST_F(Filter, ClosedPipeEndsItQuietly) {
    fs::permissions(dir_, fs::perms::all);
    std::string big;
    for (int i = 0; i < 2'000'000; ++i) {
        big += "entry number " + std::to_string(i) + "\n";
    }
    const auto input = File("big", big);
    File("pipe.sh", std::string("'") + Program().string() + "' '" + input.string() + "' 2>'" +
                        (dir_ / "err").string() +
                        "' | head -n 1 >/dev/null\necho ${PIPESTATUS[0]} >'" +
                        (dir_ / "status").string() + "'\n");
    ASSERT_EQ(0, std::system(("bash '" + (dir_ / "pipe.sh").string() + "'").c_str()));
    const std::string status = ReadAll(dir_ / "status");
    EXPECT_TRUE(status == "141\n" || status == "1\n") << status;
    EXPECT_EQ("", ReadAll(dir_ / "err"));
}

} // namespace

// Short of memory while reading: a message, status 1 and nothing written,
// whether the input comes from a pipe or a file.
TEST_F(Filter, ShortOfMemoryIsAFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    std::string big;
    big.reserve(64 << 20);
    while (big.size() < (std::size_t{64} << 20)) {
        big += "a line of the input, one of very many\n";
    }
    const auto file = File("big", big);
    // Enough to start, not enough to hold the input.
    const rlim_t limit = rlim_t{48} << 20;
    const Result piped = Run({}, big, {}, 0, limit);
    EXPECT_EQ(1, piped.status);
    EXPECT_EQ("oddeven-filter: standard input: Cannot allocate memory\n", piped.err);
    EXPECT_EQ("", piped.out);
    const Result mapped = Run({file.string()}, {}, {}, 0, limit);
    EXPECT_EQ(1, mapped.status);
    EXPECT_EQ("oddeven-filter: " + file.string() + ": Cannot allocate memory\n", mapped.err);
    EXPECT_EQ("", mapped.out);
}
