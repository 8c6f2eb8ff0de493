#pragma once

// The filter's input: its files, one after another, each as a view of its
// bytes with a UTF-8 byte-order mark at its start left out (and a file that
// starts with a UTF-16 or UTF-32 mark decoded into UTF-8, decode.h). Each input is
// opened once, and what was opened is what is read: a large regular file is
// mapped into memory (its bytes read straight from the page cache, never
// copied), up to a number of mappings; a small one is read into a shared
// buffer; a pipe, a FIFO or a terminal is read to its end into a buffer of
// its own. A regular file on standard input (`< FILE`) is mapped like any
// other. No other byte is changed.

#include "filter/reorder.h"
#include "filter/system.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// The first byte of pieces that can't be read, or null. A write from the
// memory of a mapped input that has shrunk fails (EFAULT): this says where.
[[nodiscard]] const void* FirstUnreadable(std::span<const Piece> pieces);

class InputText {
public:
    // From this size on, a regular file is mapped rather than read.
    static constexpr std::size_t MapFrom = std::size_t{256} << 10;
    // At most this many files are mapped at once (a process has a limited
    // number of mappings); the files after them are read.
    static constexpr std::size_t MaxMappings = 1024;

    InputText() = default;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText();

    // Adds the input called name ("-" is standard input). Returns 0, or the
    // errno value saying why it can't be read (nothing is added then).
    [[nodiscard]] int Add(const std::string& name);
    // Adds one file given as bytes (copied): 0, or the errno value saying
    // why it can't be.
    [[nodiscard]] int AddBytes(std::string_view bytes);

    [[nodiscard]] const std::vector<Text>& Texts() const { return texts_; }
    // The name of the input whose bytes hold address, or an empty string.
    [[nodiscard]] std::string NameAt(const void* address) const;
    // How many inputs are mapped.
    [[nodiscard]] std::size_t Mapped() const { return mappings_.size(); }

private:
    int AddOpened(sys::Handle handle, const std::string& name);
    // Reads handle to its end into a buffer of its own; sizeHint the bytes
    // expected, 0 when unknown.
    int ReadStream(sys::Handle handle, std::size_t sizeHint, const std::string& name);
    // Room for size bytes (and padding) in the shared buffer.
    char* Room(std::size_t size);
    // The text of a file read into data: 0, ENOMEM, or EILSEQ where it
    // says it is UTF-16 or UTF-32 and is not.
    int Add(const char* data, std::size_t size, const char* readable, const std::string& name);

    struct Free {
        void operator()(char* p) const;
    };
    std::vector<Text> texts_;
    std::vector<std::string> names_;
    std::vector<sys::Mapping> mappings_;
    std::vector<std::unique_ptr<char, Free>> buffers_;
    std::vector<sys::Grown> streams_; // what streams were read into
    // The shared buffer small files go into: the last of buffers_.
    char* shared_ = nullptr;
    std::size_t sharedUsed_ = 0;
    std::size_t sharedSize_ = 0;
};

} // namespace filter
