// oddeven-filter.exe run as a Windows script runs it: bytes in and out of
// its standard streams unchanged (no CRLF for LF, no end at a Ctrl+Z), file
// names in any script, -o replacing a file whole (and NUL), its messages and
// statuses, a reader that goes away. (The POSIX version of these tests is
// cli_test.cpp; what only POSIX has, signals, permissions as another user,
// FIFOs, /dev/full, lives there.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    DWORD status = 0;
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

std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    for (const wchar_t c : arg) {
        if (c == L'"') {
            quoted += L'\\';
        }
        quoted += c;
    }
    return quoted + L"\"";
}

HANDLE Inheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

class FilterOnWindows : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("oddeven-filter-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the filter with args and input as its standard input; output is
    // where its standard output goes (a file, by default one read back).
    Result Run(const std::vector<std::wstring>& args, const std::string& input = {},
               HANDLE output = INVALID_HANDLE_VALUE) {
        WriteAll(dir_ / ".stdin", input);
        std::wstring command = Quoted(fs::path(FILTER_PROGRAM).wstring());
        for (const std::wstring& arg : args) {
            command += L" " + Quoted(arg);
        }
        const HANDLE in = Inheritable(dir_ / ".stdin", false);
        const HANDLE out =
            output != INVALID_HANDLE_VALUE ? output : Inheritable(dir_ / ".stdout", true);
        const HANDLE err = Inheritable(dir_ / ".stderr", true);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        Result result;
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           dir_.wstring().c_str(), &startup, &process) == 0) {
            ADD_FAILURE() << "could not start " << FILTER_PROGRAM;
            return result;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(in);
        if (output == INVALID_HANDLE_VALUE) {
            CloseHandle(out);
            result.out = ReadAll(dir_ / ".stdout");
        }
        CloseHandle(err);
        result.err = ReadAll(dir_ / ".stderr");
        return result;
    }

    fs::path dir_;
};

// Every byte as it came: CRLF in is LF out (a line's break), a Ctrl+Z byte
// is text, and LF out is never turned into CRLF.
TEST_F(FilterOnWindows, StandardStreamsAreBytes) {
    const Result r = Run({}, "a\r\nb\x1a\r\nc\r\nd\ne\n");
    EXPECT_EQ(0u, r.status) << r.err;
    EXPECT_EQ("b\x1a\nd\ne\nc\na\n", r.out);
    EXPECT_EQ("", r.err);
}

// File names in Cyrillic, as a user's files are called, and files as one
// list.
TEST_F(FilterOnWindows, FilesWithCyrillicNames) {
    WriteAll(dir_ / L"первый.txt", "a\nb\n");
    WriteAll(dir_ / L"второй.txt", "\xEF\xBB\xBF"
                                   "c\nd\ne");
    const Result r = Run({L"первый.txt", L"второй.txt"});
    EXPECT_EQ(0u, r.status) << r.err;
    EXPECT_EQ("b\nd\ne\nc\na\n", r.out);
}

// -o replaces a file whole, may be an input, leaves nothing else; NUL is
// written to, not replaced.
TEST_F(FilterOnWindows, OutputFileReplacedWhole) {
    WriteAll(dir_ / L"список.txt", "a\r\nb\r\nc\r\n");
    const Result r = Run({L"-o", L"список.txt", L"список.txt"});
    EXPECT_EQ(0u, r.status) << r.err;
    EXPECT_EQ("b\nc\na\n", ReadAll(dir_ / L"список.txt"));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (!entry.path().filename().string().starts_with(".std")) {
            left.push_back(entry.path().filename());
        }
    }
    EXPECT_EQ(std::vector<fs::path>{fs::path(L"список.txt")}, left);
    const Result null = Run({L"-o", L"NUL"}, "a\nb\n");
    EXPECT_EQ(0u, null.status) << null.err;
    EXPECT_EQ("", null.out);
}

// What can't be read, and a bad command line: the same messages and
// statuses as everywhere (the messages' lines ending as Windows' own do).
TEST_F(FilterOnWindows, MessagesAndStatuses) {
    const Result missing = Run({L"missing.txt"});
    EXPECT_EQ(1u, missing.status);
    EXPECT_EQ("oddeven-filter: missing.txt: No such file or directory\r\n", missing.err);
    EXPECT_EQ("", missing.out);
    const Result usage = Run({L"-x"});
    EXPECT_EQ(2u, usage.status);
    EXPECT_EQ("oddeven-filter: invalid option -- 'x'\r\n"
              "Try 'oddeven-filter --help' for more information.\r\n",
              usage.err);
    const Result version = Run({L"--version"});
    EXPECT_EQ(0u, version.status);
    EXPECT_TRUE(version.out.starts_with("oddeven-filter (oddeven) ")) << version.out;
    // Its own texts end their lines as its messages do.
    for (const std::wstring arg : {L"--help", L"--version"}) {
        const Result r = Run({arg});
        EXPECT_EQ(0u, r.status);
        EXPECT_TRUE(r.out.ends_with("\r\n")) << r.out;
        for (std::size_t at = r.out.find('\n'); at != std::string::npos;
             at = r.out.find('\n', at + 1)) {
            ASSERT_TRUE(at > 0 && r.out[at - 1] == '\r') << r.out.substr(0, at);
        }
    }
}

// The console goes on after the filter: its code page is left as it was
// (the filter writes its messages in UTF-8 meanwhile).
TEST_F(FilterOnWindows, ConsoleCodePageKept) {
    if (GetConsoleOutputCP() == 0) {
        AllocConsole();
    }
    const UINT before = GetConsoleOutputCP();
    if (before == 0 || !SetConsoleOutputCP(866) || GetConsoleOutputCP() != 866) {
        GTEST_SKIP() << "no console whose code page can be set";
    }
    for (const std::vector<std::wstring>& args :
         {std::vector<std::wstring>{}, {L"missing.txt"}, {L"--version"}}) {
        Run(args, "a\nb\n");
        EXPECT_EQ(866u, GetConsoleOutputCP());
    }
    SetConsoleOutputCP(before);
}

// A reader that went away (its end of the pipe closed): status 1 and no
// message, as where SIGPIPE is ignored on POSIX.
TEST_F(FilterOnWindows, ClosedPipeIsQuiet) {
    std::string big;
    for (int i = 0; i < 200'000; ++i) {
        big += "entry number " + std::to_string(i) + "\n";
    }
    WriteAll(dir_ / "big", big);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_NE(0, CreatePipe(&read, &write, &inherit, 0));
    CloseHandle(read); // nobody reads
    const Result r = Run({L"big"}, {}, write);
    CloseHandle(write);
    EXPECT_EQ(1u, r.status);
    EXPECT_EQ("", r.err);
}

} // namespace
