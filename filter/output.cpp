#include "filter/output.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace filter {

LineWriter::LineWriter(std::FILE* stream)
    : stream_(stream), buffer_(std::make_unique_for_overwrite<char[]>(Capacity)) {}

void LineWriter::Flush() {
    if (used_ > 0 && error_ == 0 && std::fwrite(buffer_.get(), 1, used_, stream_) != used_) {
        error_ = errno != 0 ? errno : EIO;
    }
    used_ = 0;
    if (error_ != 0) {
        // Nothing more will go out: stop the work that produces it.
        throw Failed{};
    }
}

void LineWriter::WriteThrough(std::string_view line) {
    Flush();
    if (line.size() + 1 > Capacity) {
        // A line longer than the buffer goes out on its own.
        if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) {
            error_ = errno != 0 ? errno : EIO;
            throw Failed{};
        }
        line = {};
    }
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = '\n';
}

bool LineWriter::Finish() {
    try {
        Flush();
    } catch (const Failed&) {
        // error_ says why.
    }
    if (error_ == 0 && std::fflush(stream_) != 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    errno = error_;
    return error_ == 0;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

bool ReplacementFile::Create(const std::filesystem::path& target) {
    std::error_code error;
    const auto existing = std::filesystem::status(target, error);
    if (std::filesystem::is_directory(existing)) {
        errno = EISDIR;
        return false;
    }
    if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) {
        // A device or a pipe (/dev/null, /dev/stdout) is written to, not
        // replaced by a file of the same name.
        stream_ = std::fopen(target.c_str(), "wb");
        return stream_ != nullptr;
    }
    // Through a link to the file it names, so that the link stays a link.
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(target, error));
    error.clear();
    target_ = link ? std::filesystem::weakly_canonical(target, error) : target;
    if (error) {
        errno = error.value();
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target_;
        candidate += ".oddeven-" + std::to_string(random()) + ".tmp";
        // "x": never an existing file, nor one that appears meanwhile.
        stream_ = std::fopen(candidate.c_str(), "wbx");
        if (stream_ != nullptr) {
            temporary_ = std::move(candidate);
            // A replaced file keeps its permissions.
            const auto status = std::filesystem::status(target_, error);
            if (!error && std::filesystem::is_regular_file(status)) {
                std::filesystem::permissions(temporary_, status.permissions(), error);
            }
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool ReplacementFile::Commit() {
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    int saved = errno;
    if (closed && temporary_.empty()) {
        return true; // written in place
    }
    if (closed) {
        std::error_code error;
        std::filesystem::rename(temporary_, target_, error);
        if (!error) {
            temporary_.clear();
            return true;
        }
        saved = error.value();
    }
    Discard();
    errno = saved;
    return false;
}

} // namespace filter
