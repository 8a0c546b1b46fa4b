#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "regular_file.h"

namespace sudoku::counting {

namespace {

std::string reason(int error) {
    return std::strerror(error);
}

// The mode a file made by fopen would get: 0644 less the umask, whatever
// mkstemp's 0600 was.
mode_t file_mode() {
    // The umask can only be read by setting it, so it is put back at once; for that moment the
    // whole process has 022.
    const mode_t mask = umask(022);
    umask(mask);
    return 0644 & ~mask;
}

}  // namespace

std::optional<std::string> not_a_regular_file(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return file_type_name(status.st_mode);
}

std::optional<std::string> write_atomically(const std::filesystem::path& path,
                                            std::string_view text) {
    if (const std::optional<std::string> there = not_a_regular_file(path)) {
        return *there + " is there";
    }
    // Kept in the same folder, since rename cannot cross file systems; mkostemp overwrites the six
    // X's in this buffer, which then holds the real name.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return reason(errno);
    }
    std::size_t done = 0;
    bool written = fchmod(fd, file_mode()) == 0;
    while (written && done < text.size()) {
        // A write may take only part of the text, so `done` marks where the next one resumes; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // Synced before the rename, so that the final name is not given to data that has yet to reach
    // the disk.
    written = written && fsync(fd) == 0;
    int saved = errno;
    // close comes first in the expression so that it runs even after a failed write; its own
    // failure also stops the rename.
    written = close(fd) == 0 && written;
    if (written) {
        // Checked again right before the rename: it replaces a regular file
        // or nothing.
        if (const std::optional<std::string> there = not_a_regular_file(path)) {
            unlink(temporary.c_str());
            return *there + " is there";
        }
        if (std::rename(temporary.c_str(), path.c_str()) == 0) {
            return std::nullopt;
        }
    }
    saved = errno != 0 ? errno : saved;
    unlink(temporary.c_str());
    return reason(saved);
}

int open_for_append(const std::filesystem::path& path, std::string& why) {
    if (const std::optional<std::string> there = not_a_regular_file(path)) {
        why = *there + " is there";
        return -1;
    }
    // O_NONBLOCK: what was put there since the check, a FIFO say, does not
    // hold the open; it is refused by fstat below. A file with a second
    // name is refused too: what is appended here would reach the file
    // elsewhere that the name shares (O_NOFOLLOW stops only a symbolic
    // link).
    const int fd =
        open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link is there" : reason(errno);
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = file_type_name(status.st_mode) + " is there";
    } else if (status.st_nlink != 1) {
        why = "a file with " + std::to_string(status.st_nlink) + " links is there";
    } else {
        fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
        return fd;
    }
    close(fd);
    return -1;
}

File create_new(const std::filesystem::path& path, std::string& why) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // Saved first, because the lstat in the next call may change errno.
        const int error = errno;
        const std::optional<std::string> there = not_a_regular_file(path);
        why = error == EEXIST ? (there ? *there : std::string("a file")) + " is there"
                              : reason(error);
        return nullptr;
    }
    // On success the stream takes over the descriptor; on failure it is still open and must be
    // closed here.
    File file(fdopen(fd, "w"));
    if (!file) {
        why = reason(errno);
        close(fd);
    }
    return file;
}

File create_afresh(const std::filesystem::path& path, std::string& why) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
        // The result is not tested: if the file is still there, the exclusive creation in
        // create_new fails and gives the reason.
        unlink(path.c_str());
    }
    return create_new(path, why);
}

}  // namespace sudoku::counting
