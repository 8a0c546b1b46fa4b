/*
 * Reads a regular file with a single link into a string, up to a given size, or says why it was
 * refused. The file is opened first and then examined through its descriptor, so the checks apply
 * to the very file that is read. Once the open has succeeded, every outcome passes through the one
 * close at the end.
 */
#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sudoku::counting {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

}  // namespace

bool read_whole_file(const std::filesystem::path& path, std::size_t bytes_at_most,
                     std::string& text, std::string& why) {
    text.clear();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; fstat then gets
    // to refuse it by kind.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link is there" : std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool read_all = false;
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        why = kind_of(status.st_mode);
    } else if (status.st_nlink != 1) {
        why = "a file of " + std::to_string(status.st_nlink) + " links";
    } else {
        // One byte past the bound tells a file that is too large.
        for (;;) {
            // A pass starts with at most bytes_at_most bytes held, so the subtraction leaves at
            // least 1. With a bound of 10 the first chunk is 11 bytes, and getting all 11 proves
            // the file too large.
            const std::size_t start = text.size();
            const std::size_t chunk = std::min<std::size_t>(std::size_t{1} << 20,
                                                            bytes_at_most + 1 - start);
            text.resize(start + chunk);
            const ssize_t got = ::read(fd, text.data() + start, chunk);
            if (got < 0 && errno == EINTR) {
                // Drops the space added for the interrupted read, so that the retry starts at the
                // same offset.
                text.resize(start);
                continue;
            }
            text.resize(start + static_cast<std::size_t>(got < 0 ? 0 : got));
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (text.size() > bytes_at_most) {
                why = "more than " + std::to_string(bytes_at_most) + " bytes";
                break;
            }
            if (got == 0) {
                // Only a read of 0 bytes marks the end; a short read just leads to another pass.
                read_all = true;
                break;
            }
        }
    }
    close(fd);
    if (!read_all) {
        // The caller gets no partial text on failure.
        text.clear();
    }
    return read_all;
}

}  // namespace sudoku::counting
