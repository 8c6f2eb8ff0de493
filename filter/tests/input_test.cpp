// How the filter takes its inputs in: files read or mapped by size, pipes
// read to their end, and every input's bytes as they are (a byte-order mark
// aside).

#include "filter/input.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "filter/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class Input : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("oddeven-input-test-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string File(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

std::string Big(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// Small files are read, large ones mapped; both give the bytes as they are.
TEST_F(Input, FilesReadOrMappedBySize) {
    const std::string small = "\xEF\xBB\xBF"
                              "a\nb\n";
    const std::string large = Big(filter::InputText::MapFrom + 1000);
    filter::InputText input;
    ASSERT_EQ(0, input.Add(File("small", small)));
    ASSERT_EQ(0, input.Add(File("large", large)));
    ASSERT_EQ(2u, input.Texts().size());
    EXPECT_EQ("a\nb\n", input.Texts()[0].bytes);
    EXPECT_EQ(large, input.Texts()[1].bytes);
    EXPECT_EQ(1u, input.Mapped());
    for (const filter::Text& text : input.Texts()) {
        EXPECT_GE(text.readable, text.bytes.data() + text.bytes.size());
    }
    EXPECT_EQ((dir_ / "large").string(), input.NameAt(input.Texts()[1].bytes.data() + 10));
}

#ifndef _WIN32
// A mapped file that shrinks under the walk: the walk stops where it can't
// read, and says where, whichever walk it is.
TEST_F(Input, ShrunkMappingStopsTheWalk) {
    filter::sys::Prepare();
    for (const filter::Walk walk : {filter::Walk::Plain, filter::Walk::Fastest}) {
        const std::string name = File("big", Big(std::size_t{1} << 20));
        filter::InputText input;
        ASSERT_EQ(0, input.Add(name));
        ASSERT_EQ(1u, input.Mapped());
        ASSERT_EQ(0, ::truncate(name.c_str(), 100));
        filter::StringSink sink;
        filter::LineWriter writer(sink);
        struct Walking {
            const filter::InputText* input;
            filter::LineWriter* writer;
            filter::Walk walk;
        } walking{&input, &writer, walk};
        const void* fault = nullptr;
        EXPECT_FALSE(filter::sys::RunGuarded(
            [](void* context) {
                const auto& w = *static_cast<Walking*>(context);
                filter::WriteReordered(w.input->Texts(), *w.writer, w.walk);
            },
            &walking, fault));
        EXPECT_EQ(name, input.NameAt(fault));
    }
}
#endif

#ifndef _WIN32
// Long lines go out from the mapping itself: where the file shrinks after
// they were found but before they are written, the write fails and the
// unreadable piece names the file.
TEST_F(Input, ShrunkUnderAWriteNamesTheFile) {
    filter::sys::Prepare();
    const std::string name = File("long", std::string(300, 'x') + "\n" + std::string(600'000, 'y'));
    filter::InputText input;
    ASSERT_EQ(0, input.Add(name));
    ASSERT_EQ(1u, input.Mapped());
    const filter::Text& text = input.Texts()[0];
    struct FileSink final : filter::Sink {
        explicit FileSink(int fd) : fd(fd) {}
        [[nodiscard]] bool Write(const filter::Piece* pieces, std::size_t count) override {
            return filter::sys::WriteAll(fd, pieces, count);
        }
        int fd;
    };
    const int out = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    FileSink sink(out);
    filter::LineWriter writer(sink);
    // The second line, from its own page on.
    writer.Write(text.bytes.substr(300'000, 200'000), text.readable);
    ASSERT_EQ(0, ::truncate(name.c_str(), 100));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(EFAULT, errno);
    EXPECT_EQ(name, input.NameAt(filter::FirstUnreadable(writer.FailedPieces())));
    ::close(out);
    // What can be read is no fault.
    const std::string readable = "readable";
    const filter::Piece piece{readable.data(), readable.size()};
    EXPECT_EQ(nullptr, filter::FirstUnreadable({&piece, 1}));
}
#endif

// Text with a UTF-16 or UTF-32 byte-order mark is decoded into UTF-8, as
// the window reads it; such text that is not valid is refused.
TEST_F(Input, MarkedUnicodeIsDecoded) {
    struct Case {
        std::string bytes;
        int error;
        std::string text;
    };
    const std::string u16le("\xFF\xFE"
                            "a\0\n\0\x16\x04\x29\x20\x3D\xD8\x00\xDE",
                            14);
    const std::string u16be("\xFE\xFF"
                            "\0a\0\n\x04\x16\x20\x29\xD8\x3D\xDE\x00",
                            14);
    const std::string u32le("\xFF\xFE\0\0"
                            "a\0\0\0\x16\x04\0\0\x00\xF6\x01\0",
                            16);
    const std::string u32be("\0\0\xFE\xFF"
                            "\0\0\0a\0\0\x04\x16\0\x01\xF6\x00",
                            16);
    const Case cases[] = {
        {u16le, 0, "a\n\xD0\x96\xE2\x80\xA9\xF0\x9F\x98\x80"}, // a LF Ж U+2029 U+1F600
        {u16be, 0, "a\n\xD0\x96\xE2\x80\xA9\xF0\x9F\x98\x80"},
        {u32le, 0, "a\xD0\x96\xF0\x9F\x98\x80"},
        {u32be, 0, "a\xD0\x96\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE", 2), 0, ""},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         EILSEQ, ""}, // half a unit
        {std::string("\xFF\xFE"
                     "a\0\x3D\xD8",
                     6),
         EILSEQ, ""}, // a lone high surrogate
        {std::string("\xFF\xFE\x00\xDE"
                     "a\0",
                     6),
         EILSEQ, ""},                                           // a lone low one
        {std::string("\xFF\xFE\0\0\0\0\x11\0", 8), EILSEQ, ""}, // past U+10FFFF
        {std::string("\xFE"
                     "a\n",
                     3),
         0,
         "\xFE"
         "a\n"}, // no mark: bytes as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        for (const bool asFile : {false, true}) {
            filter::InputText input;
            const int error = asFile ? input.Add(File("marked", c.bytes)) : input.AddBytes(c.bytes);
            EXPECT_EQ(c.error, error);
            if (error == 0) {
                ASSERT_EQ(1u, input.Texts().size());
                EXPECT_EQ(c.text, input.Texts()[0].bytes);
                EXPECT_GE(input.Texts()[0].readable,
                          input.Texts()[0].bytes.data() + input.Texts()[0].bytes.size());
            } else {
                EXPECT_TRUE(input.Texts().empty());
            }
        }
    }
}

// What can't be read: nothing is added, and the reason comes back.
TEST_F(Input, ReasonsForWhatCantBeRead) {
    filter::InputText input;
    EXPECT_EQ(ENOENT, input.Add((dir_ / "missing").string()));
    EXPECT_EQ(EISDIR, input.Add(dir_.string()));
    EXPECT_TRUE(input.Texts().empty());
}

// A pipe is read to its end, however its writer cuts it up.
TEST_F(Input, PipesReadToTheirEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe named as /dev/fd/N is POSIX's; Windows' pipes are standard input, "
                    "tested by the command-line tests";
#else
    // (Built by appending: GCC 12 warns falsely about a + chain here.)
    std::string content = "\xEF\xBB\xBF";
    content += Big(3 << 20);
    content += "tail";
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    std::thread writer([&content, &ends] {
        for (std::size_t at = 0; at < content.size();) {
            const std::size_t piece = std::min<std::size_t>(content.size() - at, 1 + at % 70'000);
            const ssize_t wrote = ::write(ends[1], content.data() + at, piece);
            if (wrote <= 0) {
                break;
            }
            at += static_cast<std::size_t>(wrote);
        }
        ::close(ends[1]);
    });
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    filter::InputText input;
    const int error = input.Add(name);
    writer.join();
    ::close(ends[0]);
    ASSERT_EQ(0, error);
    ASSERT_EQ(1u, input.Texts().size());
    EXPECT_EQ(content.substr(3), input.Texts()[0].bytes);
    EXPECT_EQ(0u, input.Mapped());
#endif
}

// Many small files share the buffer, each still read whole.
TEST_F(Input, ManySmallFiles) {
    filter::InputText input;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(static_cast<std::size_t>(i % 50), 'x');
        bytes += '\n';
        std::string name = "f";
        name += std::to_string(i);
        ASSERT_EQ(0, input.Add(File(name, bytes)));
        expected += bytes;
    }
    std::string got;
    for (const filter::Text& text : input.Texts()) {
        got += text.bytes;
    }
    EXPECT_EQ(expected, got);
    EXPECT_EQ(0u, input.Mapped());
}

} // namespace
