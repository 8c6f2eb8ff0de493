// oddeven-filter: the program's reordering for scripts and pipes. Reads (or
// maps) every input first, so that a file that can't be read leaves nothing
// half-written, then writes the result in large blocks.

#include "filter/input.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "filter/replace.h"
#include "filter/system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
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
      --help         display this help and exit
      --version      output version information and exit

A line ends in LF, CRLF, CR or U+2029 (the UTF-8 bytes E2 80 A9), and every
line written ends in LF, on every system. The end of a file ends its last
line; a UTF-8 byte-order mark at the start of a file is left out. All other
bytes pass through unchanged.

Exit status: 0 on success, 1 if an input could not be read or the result not
written, 2 for a bad command line. A reader that goes away early (| head)
ends the program as it ends any filter: by SIGPIPE, or with status 1 and no
message where SIGPIPE is ignored.
)";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program,
                 problem.c_str(), Program);
    return 2;
}

void Report(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", Program, name.c_str(), reason.c_str());
}

std::string Named(const std::string& input) {
    return input == "-" ? "standard input" : input;
}

struct Options {
    std::optional<std::string> output;
    std::vector<std::string> inputs;
};

// Parses the command line; a status to end with when it is not for a run.
std::optional<int> Parse(const std::vector<std::string>& args, Options& options) {
    bool optionsEnd = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnd || arg == "-" || !arg.starts_with('-')) {
            options.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help") {
            std::fputs(HelpText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("%s (oddeven) %s\nLicence: MIT.\n", Program, ODDEVEN_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::optional<std::string> value;
        if (arg == "-o" || arg == "--output") {
            if (i + 1 == args.size()) {
                return Usage("option '" + std::string(arg) + "' needs a file name");
            }
            value = args[++i];
        } else if (arg.starts_with("--output=")) {
            value = std::string(arg.substr(9));
        } else if (arg.starts_with("-o")) {
            value = std::string(arg.substr(2));
        } else {
            return Usage("unrecognized option '" + std::string(arg) + "'");
        }
        if (options.output) {
            return Usage("only one output file can be given");
        }
        if (value->empty()) {
            return Usage("the output file name is empty");
        }
        options.output = std::move(value);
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

int Run(const Options& options) {
    filter::InputText input;
    bool allRead = true;
    for (const std::string& name : options.inputs) {
        if (const int error = input.Add(name); error != 0) {
            Report(Named(name), filter::sys::ErrorText(error));
            allRead = false;
        }
    }
    if (!allRead) {
        return 1;
    }
    const bool toFile = options.output && *options.output != "-";
    filter::ReplacementFile file;
    if (toFile) {
        if (const std::string problem = file.Create(*options.output); !problem.empty()) {
            Report(*options.output, problem);
            return 1;
        }
        if (!file.Warning().empty()) {
            Report(*options.output, file.Warning());
        }
    }
    const std::string outputName = toFile ? *options.output : "standard output";
    HandleSink sink(toFile ? file.Handle() : filter::sys::StandardOutput());
    filter::LineWriter writer(sink);
    // (More threads than this gain little: by then memory is what the
    // walks wait for.)
    constexpr unsigned MostThreads = 4;
    const unsigned processors = filter::sys::Processors();
    filter::Threads threads;
    threads.count = processors < MostThreads ? processors : MostThreads;
    threads.guard = filter::sys::RunGuarded;
    filter::Walked walked;
    try {
        walked = filter::WriteReordered(input.Texts(), writer, threads);
    } catch (const filter::LineWriter::Failed&) {
        // Finish reports it.
    }
    if (walked.fault != nullptr) {
        const std::string name = input.NameAt(walked.fault);
        Report(name.empty() ? "input" : Named(name), "file changed while it was read");
        file.Discard();
        return 1;
    }
    if (!writer.Finish()) {
        const int error = errno;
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
    return Run(options);
}
