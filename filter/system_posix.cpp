// The filter's system seam on Linux and other POSIX systems.

#include "filter/replace.h"
#include "filter/system.h"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace filter::sys {

namespace {

mode_t creationMask = 022;
bool namedTemporaries = false;

// A named new file to remove if a signal ends the program before it is
// renamed: set and cleared around the moments it exists.
volatile std::sig_atomic_t cleanupArmed = 0;
int cleanupFolder = -1;
char cleanupName[NAME_MAX + 1];

void OnEndingSignal(int signal) {
    if (cleanupArmed != 0) {
        ::unlinkat(cleanupFolder, cleanupName, 0);
    }
    // Ended by the signal, as the shell expects (status 128 + signal).
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void ArmCleanup(int folder, const std::string& name) {
    cleanupArmed = 0;
    cleanupFolder = folder;
    std::memcpy(cleanupName, name.c_str(), name.size() + 1);
    cleanupArmed = 1;
}

void DisarmCleanup() {
    cleanupArmed = 0;
}

// The SIGBUS of a mapped input that shrank: back to RunGuarded, on the
// thread that read (the signal is the faulting thread's own).
thread_local sigjmp_buf guardedJump;
thread_local volatile std::sig_atomic_t guarded = 0;
thread_local const void* volatile faultAddress = nullptr;

void OnBusError(int signal, siginfo_t* info, void* /*context*/) {
    if (guarded == 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    faultAddress = info->si_addr;
    siglongjmp(guardedJump, 1);
}

std::size_t PageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

Handle StandardInput() {
    return STDIN_FILENO;
}

Handle StandardOutput() {
    return STDOUT_FILENO;
}

void Prepare() {
    creationMask = ::umask(0);
    ::umask(creationMask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        // Left ignored where the caller ignores it (nohup).
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    struct sigaction bus {};
    bus.sa_sigaction = OnBusError;
    bus.sa_flags = SA_SIGINFO;
    sigemptyset(&bus.sa_mask);
    ::sigaction(SIGBUS, &bus, nullptr);
}

void TextOnStandardOutput() {}

int Open(const std::string& path, Handle& handle) {
    // Blocking, so that a FIFO waits for its writer as it should.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    handle = fd;
    return 0;
}

void Close(Handle handle) {
    ::close(static_cast<int>(handle));
}

int Stat(Handle handle, Info& info) {
    struct stat status {};
    if (::fstat(static_cast<int>(handle), &status) != 0) {
        return errno;
    }
    info.regular = S_ISREG(status.st_mode);
    info.directory = S_ISDIR(status.st_mode);
    info.size = info.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    info.position = 0;
    if (info.regular) {
        const off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
        info.position = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
    return 0;
}

long long Read(Handle handle, char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle), into, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool WriteAll(Handle handle, const Piece* pieces, std::size_t count) {
    iovec vectors[IOV_MAX < 1024 ? IOV_MAX : 1024];
    const std::size_t most = sizeof vectors / sizeof vectors[0];
    std::size_t done = 0;      // pieces written whole
    std::size_t doneBytes = 0; // bytes of pieces[done] written
    while (done < count) {
        std::size_t n = 0;
        for (std::size_t i = done; i < count && n < most; ++i, ++n) {
            const std::size_t skip = i == done ? doneBytes : 0;
            vectors[n].iov_base = const_cast<char*>(pieces[i].data + skip);
            vectors[n].iov_len = pieces[i].size - skip;
        }
        ssize_t wrote = ::writev(static_cast<int>(handle), vectors, static_cast<int>(n));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Past what went out, which may end inside a piece.
        while (done < count && static_cast<std::size_t>(wrote) >= pieces[done].size - doneBytes) {
            wrote -= static_cast<ssize_t>(pieces[done].size - doneBytes);
            doneBytes = 0;
            ++done;
        }
        if (done < count) {
            doneBytes += static_cast<std::size_t>(wrote);
        }
    }
    return true;
}

int Map(Handle handle, std::uint64_t offset, std::size_t size, Mapping& mapping) {
    // Mappings start at a page; the bytes before offset are mapped and not
    // used.
    const std::uint64_t start = offset - offset % PageSize();
    const auto skip = static_cast<std::size_t>(offset - start);
    const std::size_t length = skip + size;
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // The filter reads every byte: have them in at once.
    flags |= MAP_POPULATE;
#endif
    void* base = ::mmap(nullptr, length, PROT_READ, flags, static_cast<int>(handle),
                        static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        return errno;
    }
    const std::size_t mapped = (length + PageSize() - 1) / PageSize() * PageSize();
    mapping = {base, length, static_cast<const char*>(base) + skip,
               static_cast<const char*>(base) + mapped};
    return 0;
}

void Unmap(const Mapping& mapping) {
    ::munmap(mapping.base, mapping.length);
}

void WidenPipe([[maybe_unused]] Handle handle) {
#ifdef F_SETPIPE_SZ
    // 1 MiB, the most an ordinary user may ask for by default: the writer
    // gets ahead further, and the reads are fewer.
    struct stat status {};
    if (::fstat(static_cast<int>(handle), &status) == 0 && S_ISFIFO(status.st_mode)) {
        ::fcntl(static_cast<int>(handle), F_SETPIPE_SZ, 1 << 20);
    }
#endif
}

bool Grow(Grown& memory, std::size_t size) {
    const std::size_t page = PageSize();
    if (size > SIZE_MAX - page) {
        return false;
    }
    size = (size + page - 1) / page * page;
    void* data = MAP_FAILED;
    if (memory.data == nullptr) {
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#ifdef MADV_HUGEPAGE
        if (data != MAP_FAILED) {
            ::madvise(data, size, MADV_HUGEPAGE);
        }
#endif
    } else {
#ifdef MREMAP_MAYMOVE
        data = ::mremap(memory.data, memory.size, size, MREMAP_MAYMOVE);
#else
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data != MAP_FAILED) {
            std::memcpy(data, memory.data, memory.size);
            ::munmap(memory.data, memory.size);
        }
#endif
    }
    if (data == MAP_FAILED) {
        return false;
    }
#ifdef MADV_NOHUGEPAGE
    // Large pages pay for the first MiBs (a 22 MB pipe is read 1.24 times
    // as fast), but where the system has to compact memory to find them
    // each fault waits for it: a 2 GB pipe was read at half the speed of
    // small pages. So the pages after the first MiBs are small: the advice
    // is changed for the whole mapping (a part's advice would split it in
    // two, which mremap can't move), and the large pages it has stay.
    constexpr std::size_t LargePagesUpTo = std::size_t{128} << 20;
    if (size > LargePagesUpTo && memory.size <= LargePagesUpTo) {
        ::madvise(data, size, MADV_NOHUGEPAGE);
    }
#endif
    memory = {static_cast<char*>(data), size};
    return true;
}

void Release(Grown& memory) {
    if (memory.data != nullptr) {
        ::munmap(memory.data, memory.size);
    }
    memory = {};
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

void UseNamedTemporaries(bool named) {
    namedTemporaries = named;
}

bool RunGuarded(void (*work)(void*), void* context, const void*& where) {
    if (sigsetjmp(guardedJump, 1) != 0) {
        guarded = 0;
        where = faultAddress;
        return false;
    }
    guarded = 1;
    try {
        work(context);
    } catch (...) {
        guarded = 0;
        throw;
    }
    guarded = 0;
    return true;
}

struct Replacement {
    int folder = -1;       // the target's folder, opened once
    std::string name;      // the target's name in it
    int fd = -1;           // the new file
    std::string temporary; // the new file's name, while it has one
    bool direct = false;   // a device or a pipe, written in place
    bool existed = false;  // whether the target is there to be replaced
    struct stat target {};
    std::string warning;
};

} // namespace filter::sys

namespace filter {

namespace {

using sys::Replacement;

std::string Reason(int error) {
    return std::strerror(error);
}

// The file path names, through any links, and whether it exists.
std::string Resolve(const std::string& path, int& error) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0) {
            error = errno == ENOENT ? 0 : errno; // a new file, or a link's new target
            return at;
        }
        if (!S_ISLNK(status.st_mode)) {
            error = 0;
            return at;
        }
        char target[PATH_MAX];
        const ssize_t size = ::readlink(at.c_str(), target, sizeof target - 1);
        if (size < 0) {
            error = errno;
            return at;
        }
        const std::string link(target, static_cast<std::size_t>(size));
        const std::size_t slash = at.rfind('/');
        at = link.starts_with('/') || slash == std::string::npos ? link
                                                                 : at.substr(0, slash + 1) + link;
    }
    error = ELOOP;
    return at;
}

std::string RandomName(const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".oddeven-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    std::string hidden(1, '.');
    hidden.append(name, 0, NAME_MAX - 40);
    hidden.append(suffix);
    return hidden;
}

// A named new file, mode 0600 from the start, where the system has no
// unnamed ones.
int CreateNamed(Replacement& r) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomName(r.name);
        sys::ArmCleanup(r.folder, name);
        const int fd = ::openat(r.folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            r.fd = fd;
            r.temporary = std::move(name);
            return 0;
        }
        sys::DisarmCleanup();
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

} // namespace

ReplacementFile::ReplacementFile() : impl_(std::make_unique<Replacement>()) {}

ReplacementFile::~ReplacementFile() {
    Discard();
}

sys::Handle ReplacementFile::Handle() const {
    return impl_->fd;
}

const std::string& ReplacementFile::Warning() const {
    return impl_->warning;
}

void ReplacementFile::Discard() noexcept {
    Replacement& r = *impl_;
    if (r.fd >= 0) {
        ::close(r.fd);
        r.fd = -1;
    }
    if (!r.temporary.empty()) {
        ::unlinkat(r.folder, r.temporary.c_str(), 0);
        r.temporary.clear();
    }
    sys::DisarmCleanup();
    if (r.folder >= 0) {
        ::close(r.folder);
        r.folder = -1;
    }
}

std::string ReplacementFile::Create(const std::string& target) {
    Replacement& r = *impl_;
    int error = 0;
    const std::string path = Resolve(target, error);
    if (error != 0) {
        return Reason(error);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    r.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (r.name.empty() || r.name == "." || r.name == "..") {
        return Reason(EISDIR);
    }
    int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#ifdef O_PATH
    folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#endif
    r.folder = ::open(folder.c_str(), folderFlags);
    if (r.folder < 0) {
        return Reason(errno);
    }
    struct stat status {};
    if (::fstatat(r.folder, r.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return Reason(EISDIR);
        }
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
            S_ISSOCK(status.st_mode)) {
            // /dev/null, /dev/stdout, a FIFO: written to, not replaced.
            r.fd = ::openat(r.folder, r.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (r.fd < 0) {
                return Reason(errno);
            }
            r.direct = true;
            return {};
        }
        if (S_ISREG(status.st_mode)) {
            // Refused where writing to it would be, as for any program.
            if (::faccessat(r.folder, r.name.c_str(), W_OK, AT_EACCESS) != 0) {
                return Reason(errno);
            }
            r.existed = true;
            r.target = status;
        }
    } else if (errno != ENOENT) {
        return Reason(errno);
    }
#ifdef O_TMPFILE
    if (!sys::namedTemporaries) {
        r.fd = ::openat(r.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (r.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT) {
            return Reason(errno);
        }
    }
#endif
    if (r.fd < 0) {
        if (const int failed = CreateNamed(r); failed != 0) {
            return Reason(failed);
        }
    }
    // The target's owner and group, now, so that a file that can't keep them
    // is refused before any work.
    if (r.existed && (r.target.st_uid != ::geteuid() || r.target.st_gid != ::getegid()) &&
        ::fchown(r.fd, r.target.st_uid, r.target.st_gid) != 0) {
        const int failed = errno;
        if (r.target.st_uid != ::geteuid()) {
            Discard();
            return "its owner could not be kept: " + Reason(failed);
        }
        r.warning = "its group could not be kept: " + Reason(failed);
    }
    return {};
}

std::string ReplacementFile::Commit() {
    Replacement& r = *impl_;
    const auto fail = [this](int error) {
        Discard();
        return Reason(error);
    };
    if (r.direct) {
        const int fd = r.fd;
        r.fd = -1;
        if (::close(fd) != 0) {
            return fail(errno);
        }
        Discard();
        return {};
    }
    const mode_t mode = r.existed ? (r.target.st_mode & 07777) : (0666 & ~sys::creationMask);
    if (::fchmod(r.fd, mode) != 0 || ::fsync(r.fd) != 0) {
        return fail(errno);
    }
    if (r.temporary.empty()) {
        // The unnamed file gets a name of its own, then the target's.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", r.fd);
        for (int attempt = 0; attempt < 100 && r.temporary.empty(); ++attempt) {
            std::string name = RandomName(r.name);
            sys::ArmCleanup(r.folder, name);
            if (::linkat(AT_FDCWD, self, r.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                r.temporary = std::move(name);
            } else if (errno != EEXIST) {
                sys::DisarmCleanup();
                return fail(errno);
            }
        }
        if (r.temporary.empty()) {
            return fail(EEXIST);
        }
    }
    if (::renameat(r.folder, r.temporary.c_str(), r.folder, r.name.c_str()) != 0) {
        return fail(errno);
    }
    r.temporary.clear();
    sys::DisarmCleanup();
    // What now has the target's name must be the file written.
    struct stat written {};
    struct stat named {};
    const bool same = ::fstat(r.fd, &written) == 0 &&
                      ::fstatat(r.folder, r.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      written.st_dev == named.st_dev && written.st_ino == named.st_ino;
    const int fd = r.fd;
    r.fd = -1;
    const bool closed = ::close(fd) == 0;
    const int error = errno;
    Discard();
    if (!same) {
        return "replaced by another program while it was written";
    }
    if (!closed) {
        return Reason(error);
    }
    return {};
}

} // namespace filter
