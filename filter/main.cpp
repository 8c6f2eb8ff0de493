// oddeven-filter: the program's reordering for scripts and pipes. Reads (or
// maps) every input first, so that a file that can't be read leaves nothing
// half-written, then writes the result in large blocks.

#include "filter/input.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "filter/replace.h"
#include "filter/system.h"

#include "oddeven_version.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <getopt.h>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Program = "oddeven-filter";

constexpr const char* HelpText = R"(Usage: oddeven-filter [-o FILE] [FILE]...
Write the lines of the FILEs reordered: those at odd positions (counting from
0) in order, then those at even positions in reverse order, leaving out empty
lines. a, b, c, d, e give b, d, e, c, a.

With no FILE, or when FILE is -, read standard input. The FILEs make one list,
one after another.

  -o, --output=FILE  write the result to FILE instead of standard output (-
                     is standard output); FILE is replaced only once the
                     whole result is written, keeps its mode and owner, and
                     may be one of the inputs
      --walk=WALK    how the lines are found: fastest (the default: fast
                     where this build has it), fast (a vector search), or
                     plain (byte by byte: the reference the fast walk is
                     tested against); every walk gives the same result
      --help         display this help and exit
      --version      output version information and exit

A line ends in LF, CRLF, CR or U+2029 (the UTF-8 bytes E2 80 A9), and every
line written ends in LF, on every system. The end of a file ends its last
line; a UTF-8 byte-order mark at the start of a file is left out. A file
that starts with a UTF-16 or UTF-32 byte-order mark is read as that text
and written as UTF-8, as the window reads it (such a file that is not valid
in its encoding is refused). All other bytes pass through unchanged.

Exit status: 0 on success, 1 if an input could not be read, memory ran short
or the result was not written, 2 for a bad command line. A file that
shrinks while it is read stops the program with status 1 ("file changed
while it was read"): the output file of -o is then left as it was, but
part of the result may already have gone to standard output. A reader that
goes away early (| head) ends the program as it ends any filter: by
SIGPIPE, or with status 1 and no message where SIGPIPE is ignored.
)";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program,
                 problem.c_str(), Program);
    return 2;
}

// A file's name as GNU tools show it in a message: as it is where a shell
// would read it back so, else in single quotes (an empty name, blanks,
// quotes, the shell's own characters; a control character as an escape).
std::string Quoted(const std::string& name) {
    constexpr std::string_view special = " \t\n'\"$`|&;<>()*?[]{}!#~"
#ifndef _WIN32
                                         "\\"
#endif
        ;
    bool plain = !name.empty();
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || special.find(c) != std::string_view::npos) {
            plain = false;
        }
    }
    if (plain) {
        return name;
    }
    std::string quoted = "'";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            quoted += "'\\''";
        } else if (byte < 0x20 || byte == 0x7F) {
            constexpr const char* hex = "0123456789abcdef";
            quoted += "'$'\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 15];
            quoted += "''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void Report(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", Program, name.c_str(), reason.c_str());
}

// An input's name for a message.
std::string Named(const std::string& input) {
    return input == "-" ? "standard input" : Quoted(input);
}

struct Options {
    std::optional<std::string> output;
    std::vector<std::string> inputs;
    filter::Walk walk = filter::Walk::Fastest;
};

constexpr struct {
    std::string_view name;
    filter::Walk walk;
} Walks[] = {{"fastest", filter::Walk::Fastest},
             {"plain", filter::Walk::Plain},
             {"fast", filter::Walk::Fast}};

// The walk called name: a status to end with when there is none to run.
std::optional<int> ChooseWalk(std::string_view name, Options& options) {
    for (const auto& walk : Walks) {
        if (walk.name == name) {
            if (!filter::CanRun(walk.walk)) {
                return Usage("this build has no walk '" + std::string(name) + "'");
            }
            options.walk = walk.walk;
            return std::nullopt;
        }
    }
    return Usage("invalid walk '" + std::string(name) + "' (fastest, fast or plain)");
}

// Parses the command line as getopt_long does (options anywhere, "--" ends
// them, a long option may be abbreviated); a status to end with when it is
// not for a run.
std::optional<int> Parse(const std::vector<std::string>& args, Options& options) {
    enum : int { Walk = 256, Help, Version };
    const option longOptions[] = {{"output", required_argument, nullptr, 'o'},
                                  {"walk", required_argument, nullptr, Walk},
                                  {"help", no_argument, nullptr, Help},
                                  {"version", no_argument, nullptr, Version},
                                  {nullptr, 0, nullptr, 0}};
    // (getopt_long moves the arguments about: a copy of our own.)
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copy.size());
    opterr = 0; // our messages, the same on every system
    optind = 1;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":o:", longOptions, nullptr);
        if (c == -1) {
            break;
        }
        switch (c) {
        case 'o':
            if (options.output) {
                return Usage("only one output file can be given");
            }
            if (*optarg == '\0') {
                return Usage("the output file name is empty");
            }
            options.output = optarg;
            break;
        case Walk:
            if (const std::optional<int> status = ChooseWalk(optarg, options)) {
                return status;
            }
            break;
        case Help:
            filter::sys::TextOnStandardOutput();
            std::fputs(HelpText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Version:
            filter::sys::TextOnStandardOutput();
            std::printf("%s (oddeven) %s\nLicence: MIT.\n", Program, ODDEVEN_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ':':
            if (optopt == 'o' && !std::string_view(argv[optind - 1]).starts_with("--")) {
                return Usage("option requires an argument -- 'o'");
            }
            return Usage("option '" + std::string(argv[optind - 1]) + "' requires an argument");
        default: {
            // An option not known: a short one by its letter, a long one as
            // it was written (without its argument).
            if (optopt != 0) {
                return Usage(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            }
            const std::string_view arg = argv[optind - 1];
            return Usage("unrecognized option '" + std::string(arg.substr(0, arg.find('='))) + "'");
        }
        }
    }
    for (int i = optind; i < argc; ++i) {
        options.inputs.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    if (options.inputs.empty()) {
        options.inputs.emplace_back("-");
    }
    return std::nullopt;
}

class HandleSink final : public filter::Sink {
public:
    explicit HandleSink(filter::sys::Handle handle) : handle_(handle) {}
    [[nodiscard]] bool Write(const filter::Piece* pieces, std::size_t count) override {
        return filter::sys::WriteAll(handle_, pieces, count);
    }

private:
    filter::sys::Handle handle_;
};

void ReportShortOfMemory() {
    std::fprintf(stderr, "%s: %s\n", Program, filter::sys::ErrorText(ENOMEM).c_str());
}

// The walk, under the guard of a shrinking input.
struct Walking {
    std::span<const filter::Text> texts;
    filter::LineWriter* writer;
    filter::Walk walk;

    static void Run(void* context) {
        auto& self = *static_cast<Walking*>(context);
        try {
            filter::WriteReordered(self.texts, *self.writer, self.walk);
        } catch (const filter::LineWriter::Failed&) {
            // A failed write stopped it: Finish says why.
        }
    }
};

int Run(const Options& options) {
    filter::InputText input;
    bool allRead = true;
    for (const std::string& name : options.inputs) {
        if (const int error = input.Add(name); error == ENOMEM) {
            ReportShortOfMemory();
            return 1;
        } else if (error != 0) {
            Report(Named(name), filter::sys::ErrorText(error));
            allRead = false;
        }
    }
    if (!allRead) {
        return 1;
    }
    const bool toFile = options.output && *options.output != "-";
    const std::string outputName = toFile ? Quoted(*options.output) : "standard output";
    filter::ReplacementFile file;
    if (toFile) {
        if (const std::string problem = file.Create(*options.output); !problem.empty()) {
            Report(outputName, problem);
            return 1;
        }
        if (!file.Warning().empty()) {
            Report(outputName, file.Warning());
        }
    }
    HandleSink sink(toFile ? file.Handle() : filter::sys::StandardOutput());
    filter::LineWriter writer(sink);
    Walking walking{input.Texts(), &writer, options.walk};
    const void* fault = nullptr;
    const bool walked = filter::sys::RunGuarded(Walking::Run, &walking, fault);
    const bool written = walked && writer.Finish();
    const int error = errno;
    if (walked && !written && error == EFAULT) {
        // A write from a mapped input that shrank after the walk read it.
        fault = filter::FirstUnreadable(writer.FailedPieces());
    }
    if (fault != nullptr) {
        const std::string name = input.NameAt(fault);
        Report(name.empty() ? "input" : Named(name), "file changed while it was read");
        file.Discard();
        return 1;
    }
    if (!written) {
        file.Discard();
        // The reader went away (| head with SIGPIPE ignored): nothing to
        // say, and no one to say it to.
        if (error != EPIPE || toFile) {
            Report(outputName, filter::sys::ErrorText(error));
        }
        return 1;
    }
    if (toFile) {
        if (const std::string problem = file.Commit(); !problem.empty()) {
            Report(outputName, problem);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    filter::sys::Prepare();
    Options options;
    if (const std::optional<int> status = Parse(filter::sys::Arguments(argc, argv), options)) {
        return *status;
    }
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        // (Whatever Run had made is gone by now: an output file not
        // committed is discarded.)
        ReportShortOfMemory();
        return 1;
    }
}
