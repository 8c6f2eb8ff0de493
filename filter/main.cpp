// oddeven-filter: the program's reordering for scripts and pipes. Reads every
// input first, so that a file that can't be read leaves nothing half-written,
// then writes the result in large blocks.

#include "elements/elements.h"
#include "filter/input.h"
#include "filter/lines.h"
#include "filter/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

  -o, --output=FILE  write the result to FILE instead of standard output;
                     FILE is replaced only once the whole result is written,
                     and may be one of the inputs
      --help         display this help and exit
      --version      output version information and exit

A line ends in LF, CRLF or CR, and every line written ends in LF. The end of a
file ends its last line; a UTF-8 byte-order mark at the start of a file is
left out. All other bytes pass through unchanged.

Exit status: 0 on success, 1 if an input could not be read or the result not
written, 2 for a bad command line.
)";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Program,
                 problem.c_str(), Program);
    return 2;
}

void Report(const std::string& name, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", Program, name.c_str(), std::strerror(error));
}

struct Options {
    std::optional<std::string> output;
    std::vector<std::string> inputs;
};

// Reads one input into text; reports and returns false when it can't be read.
bool Read(const std::string& name, filter::InputText& text) {
    if (name == "-") {
        std::setvbuf(stdin, nullptr, _IONBF, 0);
        if (text.AddStream(stdin, 0)) {
            return true;
        }
        Report("standard input", errno);
        return false;
    }
    if (text.AddPath(name)) {
        return true;
    }
    Report(name, errno);
    return false;
}

// Writes the reordered lines of text to stream.
bool WriteResult(const filter::InputText& text, std::FILE* stream) {
    const filter::Lines lines(text.Files());
    filter::LineWriter writer(stream);
    try {
        elements::InResultOrder(lines.Count(), lines,
                                [&writer](std::string_view line) { writer.Write(line); });
    } catch (const filter::LineWriter::Failed&) {
        // Finish reports it.
    }
    return writer.Finish();
}

int Run(const Options& options) {
    filter::InputText text;
    bool allRead = true;
    for (const std::string& name : options.inputs) {
        allRead = Read(name, text) && allRead;
    }
    if (!allRead) {
        return 1;
    }
    if (!options.output) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        if (WriteResult(text, stdout)) {
            return 0;
        }
        // The reader went away (| head): nothing to say, and no one to say
        // it to.
        if (errno != EPIPE) {
            Report("standard output", errno);
        }
        return 1;
    }
    filter::ReplacementFile file;
    if (!file.Create(*options.output)) {
        Report(*options.output, errno);
        return 1;
    }
    if (!WriteResult(text, file.Stream()) || !file.Commit()) {
        Report(*options.output, errno);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
            if (i + 1 == argc) {
                return Usage("option '" + std::string(arg) + "' needs a file name");
            }
            value = argv[++i];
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
    return Run(options);
}
