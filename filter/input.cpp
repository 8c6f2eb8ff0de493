#include "filter/input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if __has_include(<sys/mman.h>)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define ODDEVEN_FILTER_CAN_MAP 1
#endif

namespace filter {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// What a read asks for at first when the size is not known.
constexpr std::size_t ReadBlock = std::size_t{1} << 20;

#ifdef ODDEVEN_FILTER_CAN_MAP
// The whole of a regular file, mapped; nullptr (errno 0) when path is not a
// regular file that can be mapped, so that it is to be read instead.
void* Map(const std::string& path, std::size_t& size, int& error) {
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat status {};
    void* address = nullptr;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        size = static_cast<std::size_t>(status.st_size);
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        // The filter reads every byte: have them in at once.
        flags |= MAP_POPULATE;
#endif
        address = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
        if (address == MAP_FAILED) {
            address = nullptr;
        }
    }
    ::close(fd);
    return address;
}
#endif

} // namespace

void InputText::FreeBuffer::operator()(char* p) const {
    std::free(p);
}

InputText::~InputText() {
#ifdef ODDEVEN_FILTER_CAN_MAP
    for (const Mapping& mapping : mappings_) {
        ::munmap(mapping.address, mapping.size);
    }
#endif
}

void InputText::Add(std::string_view bytes) {
    if (bytes.starts_with(ByteOrderMark)) {
        bytes.remove_prefix(ByteOrderMark.size());
    }
    files_.push_back(bytes);
}

void InputText::AddBytes(std::string_view bytes) {
    std::unique_ptr<char, FreeBuffer> copy(static_cast<char*>(std::malloc(bytes.size() + 1)));
    if (!copy) {
        throw std::bad_alloc();
    }
    if (!bytes.empty()) {
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    files_.reserve(files_.size() + 1);
    buffers_.push_back(std::move(copy));
    Add({buffers_.back().get(), bytes.size()});
}

bool InputText::AddStream(std::FILE* stream, std::size_t sizeHint) {
    // The expected size and a byte more to see the end by; growing by half
    // again when that is not enough (realloc of a large block remaps it
    // rather than copying it, and pages not yet written take no memory).
    std::size_t capacity = (sizeHint > 0 ? sizeHint : ReadBlock) + 1;
    std::size_t size = 0;
    char* data = nullptr;
    for (;;) {
        if (data == nullptr || size == capacity) {
            if (data != nullptr) {
                capacity += capacity / 2;
            }
            auto* grown = static_cast<char*>(std::realloc(data, capacity));
            if (grown == nullptr) {
                std::free(data);
                errno = ENOMEM;
                return false;
            }
            data = grown;
        }
        const std::size_t got = std::fread(data + size, 1, capacity - size, stream);
        size += got;
        if (size < capacity) {
            if (std::ferror(stream)) {
                const int error = errno;
                std::free(data);
                errno = error;
                return false;
            }
            break;
        }
    }
    std::unique_ptr<char, FreeBuffer> buffer(data);
    try {
        files_.reserve(files_.size() + 1);
        buffers_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    Add({data, size});
    return true;
}

bool InputText::AddPath(const std::string& path) {
#ifdef ODDEVEN_FILTER_CAN_MAP
    std::size_t size = 0;
    int error = 0;
    if (void* address = Map(path, size, error)) {
        try {
            files_.reserve(files_.size() + 1);
            mappings_.push_back({address, size});
        } catch (const std::bad_alloc&) {
            ::munmap(address, size);
            errno = ENOMEM;
            return false;
        }
        Add({static_cast<const char*>(address), size});
        return true;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
#endif
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return false;
    }
    // Unbuffered: the reads go straight into the buffer.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const bool read = AddStream(stream, 0);
    const int error2 = errno;
    std::fclose(stream);
    errno = error2;
    return read;
}

} // namespace filter
