#pragma once

// The filter's input: its files, one after another, each as a view of its
// bytes with a UTF-8 byte-order mark at its start left out. A regular file is
// mapped into memory where the system can (its bytes are read straight from
// the page cache, never copied); anything else, a pipe or a terminal, is read
// into a buffer of its own. Lines makes lines of the views; no byte is changed.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

class InputText {
public:
    InputText() = default;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText();

    // Adds one file given as bytes (copied).
    void AddBytes(std::string_view bytes);
    // Adds one file read from stream to its end, sizeHint the bytes expected
    // (0 when unknown, as for a pipe). Returns false, with errno set, when
    // reading fails; nothing is added then.
    [[nodiscard]] bool AddStream(std::FILE* stream, std::size_t sizeHint);
    // Adds the file at path, mapped where it can be and read otherwise.
    // Returns false, with errno set, when it can't be opened or read.
    [[nodiscard]] bool AddPath(const std::string& path);

    // The files' bytes, each without its byte-order mark.
    [[nodiscard]] const std::vector<std::string_view>& Files() const { return files_; }

private:
    void Add(std::string_view bytes);

    struct Mapping {
        void* address;
        std::size_t size;
    };
    struct FreeBuffer {
        void operator()(char* p) const;
    };
    std::vector<std::string_view> files_;
    std::vector<std::unique_ptr<char, FreeBuffer>> buffers_;
    std::vector<Mapping> mappings_;
};

} // namespace filter
