// Files of a run folder as the suite reads them: see regular_file.h.
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sudoku::counting {

namespace {

// The most read at a time: a file of the bound's size is read a chunk
// after another, the text growing with what came.
constexpr std::size_t CHUNK = std::size_t{1} << 20;

}  // namespace

std::string file_type_name(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFLNK: return "a symbolic link";
        case S_IFIFO: return "a FIFO";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFDIR: return "a folder";
        case S_IFSOCK: return "a socket";
        default: return "not a regular file";
    }
}

std::string what_is_there(const struct stat& status) {
    return S_ISREG(status.st_mode) ? "a file with " + std::to_string(status.st_nlink) + " links"
                                   : file_type_name(status.st_mode);
}

int open_regular(const std::filesystem::path& path, int flags, std::string& why, FileFault& fault) {
    fault = FileFault::refused;
    // O_NONBLOCK: a FIFO opens at once, with no writer, and is refused
    // below; O_NOCTTY: a terminal put there never becomes ours.
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fault = error == ENOENT  ? FileFault::missing
                : error == ELOOP ? FileFault::refused
                                 : FileFault::failed;
        why = error == ELOOP ? "a symbolic link is there" : std::strerror(error);
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        fault = FileFault::failed;
    } else if (!S_ISREG(status.st_mode)) {
        why = file_type_name(status.st_mode) + " is there";
    } else if (status.st_nlink != 1) {
        // A second name: the file lives elsewhere too, and what is read or
        // written here is read or written there.
        why = "a file with " + std::to_string(status.st_nlink) + " links is there";
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fault = FileFault::none;
        return fd;
    }
    close(fd);
    return -1;
}

FileText read_regular(int fd, const std::filesystem::path& path, std::uint64_t at_most) {
    FileText file;
    auto refuse = [&](FileFault fault, const std::string& why) {
        file.fault = fault;
        file.text.clear();
        file.why = path.string() + ": " + why;
        return file;
    };
    const std::string too_large = "more than " + std::to_string(at_most) + " bytes";
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return refuse(FileFault::failed, std::strerror(errno));
    }
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    if (size > at_most) {
        return refuse(FileFault::refused, too_large + " (" + std::to_string(size) + ")");
    }
    // The size fstat gave, a chunk at a time, into room made for it once;
    // then one byte, which finds the end (or a file that grew, read on a
    // chunk at a time). One byte past the bound is asked for at most, so
    // that a file that grew past it while read is told from one that ends
    // at it.
    file.text.reserve(static_cast<std::size_t>(size) + 1);
    for (;;) {
        const std::size_t start = file.text.size();
        const std::uint64_t left = start < size ? size - start : start == size ? 1 : CHUNK;
        const std::uint64_t room = at_most + 1 - start;
        const auto want = static_cast<std::size_t>(std::min({room, left, std::uint64_t{CHUNK}}));
        file.text.resize(start + want);
        const ssize_t got = ::read(fd, file.text.data() + start, want);
        if (got < 0 && errno == EINTR) {
            file.text.resize(start);
            continue;
        }
        if (got < 0) {
            return refuse(FileFault::failed, std::strerror(errno));
        }
        file.text.resize(start + static_cast<std::size_t>(got));
        if (file.text.size() > at_most) {
            return refuse(FileFault::refused, too_large);
        }
        if (got == 0) {
            return file;
        }
    }
}

FileText read_regular(const std::filesystem::path& path, std::uint64_t at_most) {
    FileText file;
    const int fd = open_regular(path, O_RDONLY, file.why, file.fault);
    if (fd < 0) {
        file.why = path.string() + ": " + file.why;
        return file;
    }
    file = read_regular(fd, path, at_most);
    close(fd);
    return file;
}

}  // namespace sudoku::counting
