/*
 * Collects the filter's inputs as views over memory that this object keeps until it is destroyed.
 * An opened input is mapped, read into the shared buffer or read as a stream, depending on its
 * kind and size. Each path ends in the private Add, which deals with a byte-order mark and then
 * appends to texts_ and names_, so one index serves both. When reading that memory faults,
 * FirstUnreadable finds the address and NameAt turns it back into an input's name.
 */
#include "filter/input.h"

#include "filter/decode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace filter {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Bytes after each buffered file that may be read (never used): short lines
// are copied in whole words.
constexpr std::size_t Padding = 64;
// The shared buffer grows by blocks of at least this much.
constexpr std::size_t SharedBlock = std::size_t{4} << 20;
// What a read of a stream of unknown size asks for at first.
constexpr std::size_t FirstRead = std::size_t{1} << 20;

// Room for one more in v, growing it geometrically (reserve(size + 1) each
// time would copy it all every time).
template <typename Vector> void RoomForOne(Vector& v) {
    // From an empty vector the capacities asked for run 0, 16, 48, 112.
    if (v.size() == v.capacity()) {
        v.reserve(v.capacity() * 2 + 16);
    }
}

} // namespace

// The buffers come from malloc, so they must go back through free rather than delete.
void InputText::Free::operator()(char* p) const {
    std::free(p);
}

// Mappings and stream buffers are given back by hand, while buffers_ frees its own blocks. Views
// obtained from Texts() dangle after this.
InputText::~InputText() {
    for (const sys::Mapping& mapping : mappings_) {
        sys::Unmap(mapping);
    }
    for (sys::Grown& memory : streams_) {
        sys::Release(memory);
    }
}

int InputText::Add(const char* data, std::size_t size, const char* readable,
                   const std::string& name) {
    std::string_view bytes(data, size);
    if (bytes.starts_with(ByteOrderMark)) {
        bytes.remove_prefix(ByteOrderMark.size());
    } else if (const Marked marked = MarkOf(bytes); marked != Marked::None) {
        std::unique_ptr<char, Free> text(
            static_cast<char*>(std::malloc(Utf8Room(marked, size) + Padding)));
        if (!text) {
            return ENOMEM;
        }
        // The decoded text gets a block of its own; bytes and readable are then pointed at it
        // instead of at the raw input.
        const char* end = DecodeToUtf8(bytes, marked, text.get());
        if (end == nullptr) {
            return EILSEQ;
        }
        bytes = std::string_view(text.get(), static_cast<std::size_t>(end - text.get()));
        readable = end + Padding;
        // Moving the pointer leaves the heap block where it is, so bytes and readable stay valid.
        buffers_.push_back(std::move(text));
    }
    texts_.push_back({bytes, readable});
    names_.push_back(name);
    return 0;
}

char* InputText::Room(std::size_t size) {
    // Each request takes size + Padding bytes: with 104 bytes left, a 50-byte file needs 114 and
    // starts a new block. The old block stays in buffers_, because earlier texts still point into
    // it.
    if (shared_ == nullptr || sharedSize_ - sharedUsed_ < size + Padding) {
        const std::size_t block = size + Padding > SharedBlock ? size + Padding : SharedBlock;
        std::unique_ptr<char, Free> memory(static_cast<char*>(std::malloc(block)));
        if (!memory) {
            throw std::bad_alloc();
        }
        shared_ = memory.get();
        sharedSize_ = block;
        sharedUsed_ = 0;
        buffers_.push_back(std::move(memory));
    }
    char* room = shared_ + sharedUsed_;
    sharedUsed_ += size + Padding;
    return room;
}

int InputText::AddBytes(std::string_view bytes) {
    RoomForOne(texts_);
    RoomForOne(names_);
    char* room = Room(bytes.size());
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(room, bytes.data(), bytes.size());
    }
    return Add(room, bytes.size(), room + bytes.size() + Padding, "(bytes)");
}

int InputText::ReadStream(sys::Handle handle, std::size_t sizeHint, const std::string& name) {
    // The expected size (and a byte more, to see the end by); growing by
    // half again when that is not enough.
    std::size_t capacity = (sizeHint > 0 ? sizeHint + 1 : FirstRead) + Padding;
    std::size_t size = 0;
    sys::Grown memory;
    for (;;) {
        // Keeps at least one byte to ask for besides the padding: a read of zero bytes would
        // return 0 and pass for the end of the stream. With a hint of 1000, the first capacity is
        // 1065, so after 1000 bytes there is still room for the read that finds the end.
        if (memory.data == nullptr || memory.size - size <= Padding) {
            if (memory.data != nullptr) {
                capacity = memory.size + memory.size / 2;
            }
            if (!sys::Grow(memory, capacity)) {
                sys::Release(memory);
                return ENOMEM;
            }
        }
        const long long got = sys::Read(handle, memory.data + size, memory.size - size - Padding);
        if (got < 0) {
            // Saved first, since releasing the memory may change errno.
            const int error = errno;
            sys::Release(memory);
            return error;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    // Until streams_ holds it, memory has no owner but this function, so a failed reservation must
    // release it here.
    try {
        RoomForOne(texts_);
        RoomForOne(names_);
        RoomForOne(streams_);
    } catch (const std::bad_alloc&) {
        sys::Release(memory);
        return ENOMEM;
    }
    streams_.push_back(memory); // (room made: it can't throw)
    try {
        return Add(memory.data, size, memory.data + size + Padding, name);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int InputText::AddOpened(sys::Handle handle, const std::string& name) {
    sys::Info info;
    if (const int error = sys::Stat(handle, info); error != 0) {
        return error;
    }
    if (info.directory) {
        return EISDIR;
    }
    if (!info.regular) {
        // A pipe, a FIFO, a terminal: read as it comes, to its end.
        return ReadStream(handle, 0, name);
    }
    // Counts from the current position, as standard input may be partly consumed: size 1000 at
    // position 200 leaves 800. A position past the end gives 0.
    const std::uint64_t left = info.size > info.position ? info.size - info.position : 0;
    // Keeps the later sums of size, Padding and the extra byte from wrapping where size_t is
    // narrower than 64 bits.
    if (left > SIZE_MAX - Padding - 1) {
        return ENOMEM;
    }
    const auto size = static_cast<std::size_t>(left);
    try {
        if (size >= MapFrom && mappings_.size() < MaxMappings) {
            // Room is made before mapping, so that recording the new mapping needs no allocation
            // that could fail and leak it.
            RoomForOne(texts_);
            RoomForOne(names_);
            RoomForOne(mappings_);
            sys::Mapping mapping;
            if (const int error = sys::Map(handle, info.position, size, mapping); error == 0) {
                mappings_.push_back(mapping);
                return Add(mapping.data, size, mapping.readable, name);
            }
            // Not mappable after all (a file system that can't): read it.
        }
        if (size < MapFrom) {
            // Into the shared buffer, to the size it had when opened.
            RoomForOne(texts_);
            RoomForOne(names_);
            char* room = Room(size);
            std::size_t got = 0;
            while (got < size) {
                const long long n = sys::Read(handle, room + got, size - got);
                if (n < 0) {
                    return errno;
                }
                if (n == 0) {
                    // The file got shorter since Stat; only the bytes actually read become its
                    // text.
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            return Add(room, got, room + got + Padding, name);
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return ReadStream(handle, size, name);
}

int InputText::Add(const std::string& name) {
    if (name == "-") {
        const sys::Handle in = sys::StandardInput();
        sys::WidenPipe(in);
        return AddOpened(in, name);
    }
    sys::Handle handle = sys::NoHandle;
    if (const int error = sys::Open(name, handle); error != 0) {
        return error;
    }
    const int error = AddOpened(handle, name);
    // A mapping outlives the handle it was made from, so closing is fine on every path. Standard
    // input, not opened here, is left open above.
    sys::Close(handle);
    return error;
}

const void* FirstUnreadable(std::span<const Piece> pieces) {
    struct Probe {
        std::span<const Piece> pieces;
        static void Run(void* context) {
            // A byte of every page of every piece.
            for (const Piece& piece : static_cast<Probe*>(context)->pieces) {
                for (std::size_t i = 0; i < piece.size; i += 4096) {
                    // The volatile read keeps the compiler from dropping a load whose value is
                    // unused.
                    static_cast<void>(*static_cast<const volatile char*>(piece.data + i));
                }
                // The steps count from the piece's start, not from a page boundary: a 200-byte
                // piece starting 4000 bytes into a 4096-byte page ends on the next page, which
                // only this read touches.
                if (piece.size > 0) {
                    static_cast<void>(
                        *static_cast<const volatile char*>(piece.data + piece.size - 1));
                }
            }
        }
    } probe{pieces};
    const void* where = nullptr;
    return sys::RunGuarded(Probe::Run, &probe, where) ? nullptr : where;
}

std::string InputText::NameAt(const void* address) const {
    const auto* at = static_cast<const char*>(address);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const char* begin = texts_[i].bytes.data();
        // Runs to readable rather than to the text's end, since a copy in whole words may fault
        // just past the last byte.
        if (at >= begin && at < texts_[i].readable) {
            return names_[i];
        }
    }
    // A mapped file's first page(s) before its text (a byte-order mark).
    for (const sys::Mapping& mapping : mappings_) {
        const char* base = static_cast<const char*>(mapping.base);
        if (at >= base && at < base + mapping.length) {
            for (std::size_t i = 0; i < texts_.size(); ++i) {
                // The readable pointer that a mapping shares with its text links the two, as no
                // index is stored.
                if (texts_[i].readable == mapping.readable) {
                    return names_[i];
                }
            }
        }
    }
    return {};
}

} // namespace filter
