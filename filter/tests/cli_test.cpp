// oddeven-filter run as a script runs it: its arguments, its files and
// standard streams, its messages and its exit status; and run as an
// attacker would have it run: files swapped, shrunk, owned by others,
// signals mid-way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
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

// n lines "entry number i".
std::string Numbered(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "entry number ";
        text += std::to_string(i);
        text += '\n';
    }
    return text;
}

// How a run is set up.
struct RunSetup {
    std::string input{};      // standard input's bytes
    std::string stdoutPath{}; // standard output to this file instead of a capture
    bool privileged = false;  // keep root's rights (otherwise an ordinary user)
    bool ignorePipe = false;  // start with SIGPIPE ignored
    rlim_t fileSizeLimit = 0; // a write past this fails, as on a full disk
    rlim_t addressSpace = 0;  // its memory
    std::string directory{};  // where it runs
};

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
        // A parameterised test's name has a '/': one folder, not two.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() /
               ("oddeven-filter-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The unprivileged run may write here.
        fs::permissions(dir_, fs::perms::all);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (fs::is_directory(entry.symlink_status())) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(dir_);
    }

    // A file of the user the filter runs as (an ordinary one, when the tests
    // run as root), that anyone may read and write.
    fs::path File(const std::string& name, const std::string& bytes) {
        WriteAll(dir_ / name, bytes);
        fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::group_write |
                                         fs::perms::others_read | fs::perms::others_write);
        if (::geteuid() == 0) {
            EXPECT_EQ(0, ::chown((dir_ / name).c_str(), 65534, 65534));
        }
        return dir_ / name;
    }

    // Starts the filter with args; returns its pid. stdin, stdout, stderr as
    // setup says (stdout and stderr captured in the scratch folder).
    pid_t Start(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        const fs::path in = File(".stdin", setup.input);
        const fs::path out =
            setup.stdoutPath.empty() ? dir_ / ".stdout" : fs::path(setup.stdoutPath);
        const fs::path err = dir_ / ".stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) {
                std::_Exit(94);
            }
            const int outFlags = setup.stdoutPath.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY;
            const int inFd = ::open(in.c_str(), O_RDONLY);
            const int outFd = ::open(out.c_str(), outFlags, 0666);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (inFd < 0 || outFd < 0 || errFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 ||
                ::dup2(errFd, 2) < 0) {
                std::_Exit(98);
            }
            if (!setup.privileged && ::geteuid() == 0 &&
                (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                std::_Exit(99);
            }
            if (setup.addressSpace != 0) {
                const rlimit limit{setup.addressSpace, setup.addressSpace};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                    std::_Exit(95);
                }
            }
            if (setup.fileSizeLimit != 0) {
                const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
                std::signal(SIGXFSZ, SIG_IGN);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    std::_Exit(96);
                }
            }
            std::signal(SIGPIPE, setup.ignorePipe ? SIG_IGN : SIG_DFL);
            std::vector<char*> argv{const_cast<char*>(Program().c_str())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(Program().c_str(), argv.data());
            std::_Exit(97);
        }
        return pid;
    }

    Result Wait(pid_t pid, const RunSetup& setup = {}) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        Result result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (setup.stdoutPath.empty()) {
            result.out = ReadAll(dir_ / ".stdout");
        }
        result.err = ReadAll(dir_ / ".stderr");
        return result;
    }

    Result Run(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        return Wait(Start(args, setup), setup);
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

std::string Message(const std::string& name, const std::string& reason) {
    return "oddeven-filter: " + name + ": " + reason + "\n";
}

TEST_F(Filter, ReordersStandardInputAndFilesAsOneList) {
    const auto a = File("a", "a\r\nb\r\n");
    const auto b = File("b", "\xEF\xBB\xBF"
                             "c\rd");
    const auto c = File("c", "e");
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({}, {.input = "a\nb\nc\nd\ne\n"}).out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({a.string(), b.string(), c.string()}).out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({a.string(), "-", c.string()}, {.input = "c\nd"}).out);
    EXPECT_EQ("b\nd\ne\nc\na\n", Run({"--", a.string(), b.string(), c.string()}).out);
    const Result empty = Run({});
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ("", empty.out);
    EXPECT_EQ("", empty.err);
}

// Standard input that is a file, read from where the shell left it (a
// script that read its first line itself), or a FIFO, or a process
// substitution: every byte arrives.
TEST_F(Filter, InputsAsTheShellGivesThem) {
    File("list", "header\na\nb\nc\n");
    const fs::path script = File("run.sh", "exec '" + Program().string() + "' \"$@\"\n");
    const auto shell = [this, &script](const std::string& command) {
        const std::string line =
            "cd '" + dir_.string() + "' && bash -c '" + command + "' > out 2>&1";
        EXPECT_EQ(0, std::system(line.c_str())) << command;
        return ReadAll(dir_ / "out");
    };
    EXPECT_EQ("b\nc\na\n", shell("{ read -r first; bash run.sh; } < list"));
    EXPECT_EQ("b\nd\ne\nc\na\n", shell("bash run.sh <(printf \"a\\nb\\nc\\nd\\ne\\n\")"));
    ASSERT_EQ(0, ::mkfifo((dir_ / "fifo").c_str(), 0666));
    EXPECT_EQ(
        std::to_string(Numbered(200'000).size()) + "\n",
        shell("(seq 0 199999 | sed \"s/^/entry number /\" > fifo &); bash run.sh fifo | wc -c"));
    const std::string fromFifo = shell("(printf \"a\\nb\\nc\\n\" > fifo &); bash run.sh fifo");
    EXPECT_EQ("b\nc\na\n", fromFifo);
}

// A file on standard input is taken in whole, like a named one.
TEST_F(Filter, RegularFileOnStandardInput) {
    const std::string text = Numbered(100'000);
    const Result fromStdin = Run({}, {.input = text});
    const Result named = Run({File("named", text).string()});
    EXPECT_EQ(0, fromStdin.status);
    EXPECT_EQ(named.out, fromStdin.out);
    EXPECT_EQ(text.size(), fromStdin.out.size());
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterUsage : public Filter, public testing::WithParamInterface<UsageCase> {};

TEST_P(FilterUsage, IsBadUsage) {
    const Result r = Run(GetParam().args, {.input = "a\n"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::string("oddeven-filter: ") + GetParam().message +
                  "\nTry 'oddeven-filter --help' for more information.\n",
              r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Filter, FilterUsage,
    testing::Values(
        UsageCase{"unknown_option", {"-x"}, "invalid option -- 'x'"},
        UsageCase{"unknown_option_among_others", {"-ox", "-y"}, "invalid option -- 'y'"},
        UsageCase{"unknown_long_option", {"--reverse"}, "unrecognized option '--reverse'"},
        UsageCase{
            "unknown_long_option_with_value", {"--reverse=yes"}, "unrecognized option '--reverse'"},
        UsageCase{"o_without_file", {"-o"}, "option requires an argument -- 'o'"},
        UsageCase{"output_without_file", {"--output"}, "option '--output' requires an argument"},
        UsageCase{"two_outputs", {"-o", "x", "--output=y"}, "only one output file can be given"},
        UsageCase{"empty_output_name", {"--output="}, "the output file name is empty"},
        UsageCase{
            "unknown_walk", {"--walk=quick"}, "invalid walk 'quick' (fastest, fast or plain)"},
        UsageCase{"walk_without_name", {"--walk"}, "option '--walk' requires an argument"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(Filter, HelpAndVersionGoToStandardOutput) {
    const Result help = Run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(help.out.starts_with("Usage: oddeven-filter [-o FILE] [FILE]...\n")) << help.out;
    EXPECT_EQ("", help.err);
    const Result version = Run({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_TRUE(version.out.starts_with("oddeven-filter (oddeven) ")) << version.out;
    EXPECT_EQ("", version.err);
}

// Each walk the program can be asked for writes the same bytes, from one
// file, several, and standard input among files: lines of mixed
// lengths either side of the writer's sizes, every kind of break, odd bytes.
TEST_F(Filter, EveryWalkWritesTheSameBytes) {
    std::string text;
    unsigned seed = 1;
    const auto next = [&seed] { return seed = seed * 1103515245U + 12345U; };
    const char* const breaks[] = {"\n", "\r\n", "\r", "\xE2\x80\xA9"};
    while (text.size() < (std::size_t{3} << 20)) {
        const std::size_t length = next() % 2 == 0 ? next() % 8 : 100 + next() % 200;
        for (std::size_t i = 0; i < length; ++i) {
            text += next() % 50 == 0 ? '\0' : static_cast<char>('a' + next() % 26);
        }
        text += breaks[next() % 4];
    }
    const auto one = File("one", text);
    const auto two = File("two", text.substr(0, 100'000));
    std::string reference;
    for (const char* walk : {"--walk=plain", "--walk=fast", "--walk=fastest"}) {
        SCOPED_TRACE(walk);
        const Result files = Run({walk, one.string(), two.string(), one.string()});
        ASSERT_EQ(0, files.status) << files.err;
        if (reference.empty()) {
            reference = files.out;
        }
        EXPECT_TRUE(files.out == reference) << "several files differ";
        const Result pipe = Run({walk, one.string(), "-"}, {.input = text.substr(0, 100'000)});
        EXPECT_TRUE(pipe.out == Run({"--walk=plain", one.string(), two.string()}).out)
            << "file and pipe differ";
    }
}

// Names in messages are quoted as GNU tools quote them: bare where a shell
// would read them back as they are, else in single quotes.
TEST_F(Filter, NamesAreQuotedAsGnuToolsQuoteThem) {
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c :
         {Case{"plain-name.txt", "plain-name.txt"}, Case{"", "''"}, Case{"a b", "'a b'"},
          Case{"it's", "'it'\\''s'"}, Case{"a\nb", "'a'$'\\x0a''b'"}, Case{"$HOME", "'$HOME'"},
          Case{"\xD1\x84.txt", "\xD1\x84.txt"}}) {
        SCOPED_TRACE(c.name);
        const Result r = Run({(dir_ / "missing").string() + "/" + c.name});
        const std::string dir = (dir_ / "missing").string() + "/";
        const std::string shown =
            c.shown.starts_with("'") ? "'" + dir + c.shown.substr(1) : dir + c.shown;
        if (c.name.empty()) {
            continue; // (the folder alone is another error)
        }
        EXPECT_EQ(Message(shown, "No such file or directory"), r.err);
    }
    EXPECT_EQ(Message("''", "No such file or directory"), Run({""}).err);
}

// The long options may be abbreviated, as far as they stay unambiguous.
TEST_F(Filter, LongOptionsMayBeAbbreviated) {
    EXPECT_TRUE(Run({"--vers"}).out.starts_with("oddeven-filter (oddeven) "));
    EXPECT_TRUE(Run({"--h"}).out.starts_with("Usage: oddeven-filter"));
    EXPECT_EQ("b\na\n", Run({"--w=plain"}, {.input = "a\nb\n"}).out);
}

// Every way of naming the output file, standard output among them.
TEST_F(Filter, OutputOptionForms) {
    const auto input = File("input", "a\nb\nc\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-o", "out"},
                                               {"-oout"},
                                               {"--output", "out"},
                                               {"--output=out"},
                                               {"--out=out"},
                                               {"--o", "out"}}) {
        fs::remove(dir_ / "out");
        std::vector<std::string> all = args;
        all.push_back(input.string());
        const Result r = Run(all, {.directory = dir_.string()});
        EXPECT_EQ(0, r.status) << args.front() << ": " << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / "out")) << args.front();
    }
    const Result dash = Run({"-o", "-", input.string()}, {.directory = dir_.string()});
    EXPECT_EQ(0, dash.status);
    EXPECT_EQ("b\nc\na\n", dash.out);
    EXPECT_FALSE(fs::exists(dir_ / "-"));
}

struct InputErrorCase {
    const char* name;
    const char* reason;
};

void PrintTo(const InputErrorCase& c, std::ostream* os) {
    *os << c.name;
}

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
    } else if (which == "link_loop") {
        fs::create_symlink("bad2", bad);
        fs::create_symlink("bad", dir_ / "bad2");
    }
    const Result r = Run({good.string(), bad.string()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(Message(bad.string(), GetParam().reason), r.err);
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterInputError,
                         testing::Values(InputErrorCase{"missing", "No such file or directory"},
                                         InputErrorCase{"folder", "Is a directory"},
                                         InputErrorCase{"no_permission", "Permission denied"},
                                         InputErrorCase{"link_loop",
                                                        "Too many levels of symbolic links"}),
                         [](const testing::TestParamInfo<InputErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Filter, OutputFileIsReplacedWholeAndMayBeAnInput) {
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

// A new file; a link, whose file is replaced while the link stays; a
// dangling link, whose file is made.
TEST_F(Filter, OutputFileMayBeNewOrALink) {
    const auto input = File("input", "a\nb\nc\n");
    const Result fresh = Run({"-o", (dir_ / "new").string(), input.string()});
    EXPECT_EQ(0, fresh.status) << fresh.err;
    EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / "new"));

    File("target", "old\n");
    fs::create_symlink("target", dir_ / "link");
    const Result linked = Run({"--output=" + (dir_ / "link").string(), input.string()});
    EXPECT_EQ(0, linked.status) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / "target"));

    fs::create_symlink("made", dir_ / "dangling");
    const Result dangling = Run({"-o", (dir_ / "dangling").string(), input.string()});
    EXPECT_EQ(0, dangling.status) << dangling.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / "made"));
    EXPECT_EQ((std::vector<std::string>{"dangling", "input", "link", "made", "new", "target"}),
              Listing());
}

struct OutputErrorCase {
    const char* name;
    const char* target; // in the scratch folder
    const char* reason;
};

void PrintTo(const OutputErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterOutputError : public Filter, public testing::WithParamInterface<OutputErrorCase> {};

// An output that can't be written: refused before anything is written, the
// old file as it was, nothing left behind.
TEST_P(FilterOutputError, RefusedAndNothingLeft) {
    const auto input = File("input", "a\nb\n");
    fs::create_directory(dir_ / "folder");
    // Read-only to everyone, its owner too: the test may run as that owner.
    fs::create_directory(dir_ / "locked");
    WriteAll(dir_ / "locked" / "result", "old\n");
    fs::permissions(dir_ / "locked" / "result", fs::perms::all);
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    // Its owner is the user the filter runs as.
    const auto readOnly = File("readonly", "old\n");
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path target = dir_ / GetParam().target;
    const Result r = Run({"-o", target.string(), input.string()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(Message(target.string(), GetParam().reason), r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("old\n", ReadAll(dir_ / "locked" / "result"));
    EXPECT_EQ("old\n", ReadAll(readOnly));
    EXPECT_EQ((std::vector<std::string>{"folder", "input", "locked", "readonly"}), Listing());
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_ / "locked"), fs::directory_iterator()));
}

INSTANTIATE_TEST_SUITE_P(
    Filter, FilterOutputError,
    testing::Values(OutputErrorCase{"a_folder", "folder", "Is a directory"},
                    OutputErrorCase{"into_a_folder", "folder/", "Is a directory"},
                    OutputErrorCase{"missing_folder", "gone/result", "No such file or directory"},
                    OutputErrorCase{"locked_folder", "locked/result", "Permission denied"},
                    OutputErrorCase{"read_only_file", "readonly", "Permission denied"}),
    [](const testing::TestParamInfo<OutputErrorCase>& info) {
        return std::string(info.param.name);
    });

// A write that fails part way, as on a full disk: past a file size limit.
TEST_F(Filter, FailedWriteLeavesTheFileAsItWas) {
    const auto bigInput = File("big", Numbered(100'000));
    const auto result = File("result", "old\n");
    const Result tooBig =
        Run({"-o", result.string(), bigInput.string()}, {.fileSizeLimit = 64 << 10});
    EXPECT_EQ(1, tooBig.status);
    EXPECT_EQ(Message(result.string(), "File too large"), tooBig.err);
    EXPECT_EQ("old\n", ReadAll(result));
    EXPECT_EQ((std::vector<std::string>{"big", "result"}), Listing());
}

// A full disk, on standard output or as the output file: a device is
// written to, not replaced.
TEST_F(Filter, FullDiskIsAFailure) {
    const Result out = Run({}, {.input = "a\nb\n", .stdoutPath = "/dev/full"});
    EXPECT_EQ(1, out.status);
    EXPECT_EQ(Message("standard output", "No space left on device"), out.err);
    const Result file = Run({"-o", "/dev/full"}, {.input = "a\nb\n"});
    EXPECT_EQ(1, file.status);
    EXPECT_EQ(Message("/dev/full", "No space left on device"), file.err);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    const Result null = Run({"-o", "/dev/null"}, {.input = "a\nb\n"});
    EXPECT_EQ(0, null.status) << null.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// | head -n 1: the reader goes after the first line. As any filter, the
// program then ends by SIGPIPE (141 in the shell), or, where SIGPIPE is
// ignored, with status 1 and no message; at once either way.
TEST_F(Filter, ClosedPipeEndsItAsAnyFilter) {
    const auto input = File("big", Numbered(2'000'000));
    for (const bool ignored : {false, true}) {
        const std::string trap = ignored ? "trap \"\" PIPE; " : "";
        File("pipe.sh", trap + "'" + Program().string() + "' '" + input.string() + "' 2>'" +
                            (dir_ / "err").string() +
                            "' | head -n 1 >/dev/null\necho ${PIPESTATUS[0]} >'" +
                            (dir_ / "status").string() + "'\n");
        ASSERT_EQ(0, std::system(("bash '" + (dir_ / "pipe.sh").string() + "'").c_str()));
        EXPECT_EQ(ignored ? "1\n" : "141\n", ReadAll(dir_ / "status")) << ignored;
        EXPECT_EQ("", ReadAll(dir_ / "err"));
    }
}

const std::string ShortOfMemory = "oddeven-filter: Cannot allocate memory\n";

// Short of memory while reading: a message, status 1 and nothing written,
// whether the input comes from a pipe or a file.
TEST_F(Filter, ShortOfMemoryIsAFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#endif
    std::string big;
    big.reserve(64 << 20);
    while (big.size() < (std::size_t{64} << 20)) {
        big += "a line of the input, one of very many\n";
    }
    const auto file = File("big", big);
    // Enough to start, not enough to hold the input.
    const rlim_t limit = rlim_t{48} << 20;
    const Result mapped = Run({file.string()}, {.addressSpace = limit});
    EXPECT_EQ(1, mapped.status);
    EXPECT_EQ(ShortOfMemory, mapped.err);
    EXPECT_EQ("", mapped.out);
    // Through a pipe, which is read into memory.
    File("limited.sh", "cat '" + file.string() + "' | (ulimit -v " + std::to_string(limit / 1024) +
                           "; exec '" + Program().string() + "') > '" + (dir_ / "out").string() +
                           "' 2> '" + (dir_ / "err").string() + "'; echo ${PIPESTATUS[1]} > '" +
                           (dir_ / "status").string() + "'\n");
    ASSERT_EQ(0, std::system(("bash '" + (dir_ / "limited.sh").string() + "'").c_str()));
    EXPECT_EQ("1\n", ReadAll(dir_ / "status"));
    EXPECT_EQ(ShortOfMemory, ReadAll(dir_ / "err"));
    EXPECT_EQ("", ReadAll(dir_ / "out"));
}

// At every address-space limit from where the program starts to where the
// input fits, the run ends in the whole result or in the message, with
// nothing written: never in an abort.
TEST_F(Filter, EveryMemoryLimitEndsInTheResultOrTheMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#endif
    std::string text;
    for (int i = 0; i <= 1'818'180; ++i) {
        text += "entry " + std::to_string(100'000'000 + i).substr(1) + "\n";
    }
    const auto file = File("entries", text);
    const Result whole = Run({file.string()});
    ASSERT_EQ(0, whole.status);
    bool sawMessage = false;
    bool sawResult = false;
    for (rlim_t mib = 12; mib <= 72; mib += 2) {
        SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
        const Result limited = Run({file.string()}, {.addressSpace = mib << 20});
        if (limited.status == 0) {
            sawResult = true;
            EXPECT_TRUE(limited.out == whole.out)
                << "a result of " << limited.out.size() << " bytes, not " << whole.out.size();
            EXPECT_EQ("", limited.err);
        } else {
            sawMessage = true;
            EXPECT_EQ(1, limited.status);
            EXPECT_EQ(ShortOfMemory, limited.err);
            EXPECT_EQ("", limited.out);
        }
    }
    EXPECT_TRUE(sawMessage && sawResult) << "the limits don't span the input's need";
}

// root replacing another user's file keeps that user its owner (and the
// mode), so that the file stays theirs to read.
TEST_F(Filter, ReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to own a file for another user";
    }
    const auto list = File("list", "a\nb\nc\n"); // the ordinary user's
    fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
    const Result r = Run({"-o", list.string(), list.string()}, {.privileged = true});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("b\nc\na\n", ReadAll(list));
    struct stat status {};
    ASSERT_EQ(0, ::stat(list.c_str(), &status));
    EXPECT_EQ(65534u, status.st_uid);
    EXPECT_EQ(65534u, status.st_gid);
    EXPECT_EQ(0600u, status.st_mode & 07777);
}

// An ordinary user allowed to write another user's file can't make the
// replacement theirs: refused, the file as it was.
TEST_F(Filter, OwnerThatCantBeKeptIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to own a file for another user";
    }
    const auto list = File("list", "a\nb\nc\n");
    ASSERT_EQ(0, ::chown(list.c_str(), 0, 0)); // root's, writable by all
    const Result r = Run({"-o", list.string(), list.string()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(Message(list.string(), "its owner could not be kept: Operation not permitted"),
              r.err);
    EXPECT_EQ("a\nb\nc\n", ReadAll(list));
    EXPECT_EQ(std::vector<std::string>{"list"}, Listing());
}

// An input that shrinks while it is read (mapped): a message naming it,
// status 1, the target untouched and nothing left beside it.
TEST_F(Filter, ShrunkInputIsAFailure) {
    const auto big = File("big", Numbered(1'000'000));
    const auto result = File("result", "old\n");
    ASSERT_EQ(0, ::mkfifo((dir_ / "fifo").c_str(), 0666));
    // The big file is mapped first; the FIFO holds the filter until the
    // big file has shrunk.
    const pid_t pid = Start({"-o", result.string(), big.string(), (dir_ / "fifo").string()});
    std::ofstream fifo(dir_ / "fifo");
    // (Opening the FIFO waited for the filter to open it: the big file is in.)
    ASSERT_EQ(0, ::truncate(big.c_str(), 100));
    fifo << "last\n";
    fifo.close();
    const Result r = Wait(pid);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(Message(big.string(), "file changed while it was read"), r.err);
    EXPECT_EQ("old\n", ReadAll(result));
    EXPECT_EQ((std::vector<std::string>{"big", "fifo", "result"}), Listing());
}

// Ctrl+C (and TERM, HUP) while the result is written: the program ends by
// the signal, the file is either as it was or whole, and nothing is left.
TEST_F(Filter, SignalLeavesTheFileWholeAndNothingBehind) {
    const std::string text = Numbered(3'000'000);
    const auto big = File("big", text);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const int delayMs : {0, 20, 60}) {
            const auto result = File("result", "old\n");
            const pid_t pid = Start({"-o", result.string(), big.string()});
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(pid, signal);
            const Result r = Wait(pid);
            const std::string now = ReadAll(result);
            if (r.status == 0) {
                EXPECT_EQ(text.size(), now.size()); // it finished first
            } else {
                EXPECT_EQ(128 + signal, r.status) << r.err;
                EXPECT_TRUE(now == "old\n" || now.size() == text.size()) << now.size();
            }
            EXPECT_EQ((std::vector<std::string>{"big", "result"}), Listing());
        }
    }
}

// More files than the system would map at once: all read.
TEST_F(Filter, SeventyThousandFiles) {
    std::vector<std::string> names;
    std::string expected;
    for (int i = 0; i < 70'000; ++i) {
        const std::string name = std::to_string(i);
        WriteAll(dir_ / name, name + "\n");
        names.push_back(name);
    }
    const Result r = Run(names, {.directory = dir_.string()});
    EXPECT_EQ(0, r.status) << r.err.substr(0, 200);
    EXPECT_EQ("", r.err.substr(0, 200));
    std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ("1", first);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 70'000);
}

// More large files than the filter maps at once (the rest are read): the
// same file under 1100 names.
TEST_F(Filter, ManyLargeFiles) {
    const std::string text = Numbered(16'000); // about 270 KB, large enough to be mapped
    const auto first = File("f0", text);
    std::vector<std::string> names{first.string()};
    for (int i = 1; i < 1100; ++i) {
        const fs::path name = dir_ / ("f" + std::to_string(i));
        fs::create_hard_link(first, name);
        names.push_back(name.string());
    }
    File("count.sh", "'" + Program().string() + "' \"$@\" | wc -c > '" + (dir_ / "count").string() +
                         "'; exit ${PIPESTATUS[0]}\n");
    std::string command = "bash '" + (dir_ / "count.sh").string() + "'";
    for (const std::string& name : names) {
        command += " '" + name + "'";
    }
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(std::to_string(text.size() * 1100) + "\n", ReadAll(dir_ / "count"));
}

} // namespace
