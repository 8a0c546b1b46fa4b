/*
 * Shares a file of line groups among processes. GroupWriter lays the file down as a header of
 * fixed size, then lines with a blank line after each group. WorkQueue opens it and checks the
 * header; each take then locks the file, reads the offset in the header, reads the group that
 * begins there, moves the offset past it and unlocks. That offset is the state the processes
 * share, while each keeps the file size it saw at open. A take needs an open that succeeded, and
 * finish belongs after the last end_group.
 */
#include "work_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "regular_file.h"

namespace sudoku::format {

namespace {

// The most of a group read at a time.
constexpr std::uint64_t READ_CHUNK = std::uint64_t{1} << 16;

// The lock on the whole file for one take, released on every path.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        int status = 0;
        while ((status = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        locked_ = status == 0;
    }
    // A copy would release the lock in its destructor while the first object still counted on
    // holding it.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (locked_) {
            flock(fd_, LOCK_UN);
        }
    }
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

std::optional<std::uint64_t> parse_header(std::string_view header) {
    if (header.size() != QUEUE_HEADER_SIZE || header.substr(0, QUEUE_MAGIC.size()) != QUEUE_MAGIC ||
        header.back() != '\n') {
        return std::nullopt;
    }
    std::uint64_t next = 0;
    for (const char c : header.substr(QUEUE_MAGIC.size(), QUEUE_OFFSET_DIGITS)) {
        // Twenty digits can exceed 64 bits, so the bound is tested before multiplying: up to
        // 1844674407370955160, next * 10 + 9 still fits.
        if (c < '0' || c > '9' || next > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        next = next * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return next;
}

std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string queue_header(std::uint64_t next) {
    char digits[QUEUE_OFFSET_DIGITS + 1];
    // Zero padding to 20 digits, enough for the largest 64-bit value, keeps every header 36 bytes
    // long, so take can overwrite it in place without touching the first group.
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(next));
    std::string header(QUEUE_MAGIC);
    header += digits;
    header += '\n';
    return header;
}

WorkQueue::~WorkQueue() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool WorkQueue::open(const char* path, std::string& error) {
    // A regular file of one link only (a FIFO or a device put there is
    // refused, not waited on), read with pread, never mapped: a queue cut
    // short under the jobs is an error of theirs, not SIGBUS.
    std::string why;
    counting::FileFault fault = counting::FileFault::none;
    fd_ = counting::open_regular(path, O_RDWR, why, fault);
    struct stat status {};
    if (fd_ < 0) {
        error = fault == counting::FileFault::refused ? "is not a queue of groups (" + why + ")"
                                                      : "cannot be opened: " + why;
        return false;
    }
    if (fstat(fd_, &status) != 0) {
        error = system_error("cannot be opened");
        return false;
    }
    if (static_cast<std::size_t>(status.st_size) < QUEUE_HEADER_SIZE) {
        error = "is not a queue of groups";
        return false;
    }
    size_ = static_cast<std::size_t>(status.st_size);
    char opened[QUEUE_HEADER_SIZE];
    if (pread(fd_, opened, sizeof opened, 0) != static_cast<ssize_t>(sizeof opened)) {
        error = system_error("cannot be read");
        return false;
    }
    if (!parse_header(std::string_view(opened, QUEUE_HEADER_SIZE))) {
        error = "is not a queue of groups";
        return false;
    }
    return true;
}

bool WorkQueue::read_group(std::uint64_t from, std::size_t& blank, std::string& error) {
    group_.clear();
    blank = std::string::npos;
    std::uint64_t at = from;
    while (at < size_ && blank == std::string::npos) {
        const std::size_t start = group_.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, size_ - at));
        group_.resize(start + want);
        const ssize_t got = pread(fd_, group_.data() + start, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            // Drops the room made for the interrupted read, so that the retry appends at the same
            // place.
            group_.resize(start);
            continue;
        }
        if (got <= 0) {
            // (0: the file is shorter than when it was opened.)
            error = got < 0 ? system_error("cannot be read") : "is not a queue of groups";
            return false;
        }
        group_.resize(start + static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
        // The two line ends may fall in different reads, so the search steps back one byte: if the
        // last read ended in a line end and this one starts with another, the match is at start -
        // 1.
        blank = group_.find("\n\n", start == 0 ? 0 : start - 1);
    }
    return true;
}

std::optional<std::string_view> WorkQueue::take(std::string& error) {
    // The lock belongs to the open file, so it keeps other openers out but not two threads using
    // this same object, which would also share group_.
    const FileLock lock(fd_);
    if (!lock.locked()) {
        error = system_error("cannot be locked");
        return std::nullopt;
    }
    // The header is read under the lock: only the lock orders what the
    // jobs write.
    char header[QUEUE_HEADER_SIZE];
    if (pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        error = system_error("cannot be read");
        return std::nullopt;
    }
    const std::optional<std::uint64_t> next = parse_header(std::string_view(header, sizeof header));
    if (!next || *next < QUEUE_HEADER_SIZE || *next > size_) {
        error = "is not a queue of groups";
        return std::nullopt;
    }
    // An offset at the very end means all groups are taken: an empty view, which callers must tell
    // apart from the nullopt of an error.
    if (*next == size_) {
        return std::string_view();
    }
    std::size_t blank = std::string::npos;
    if (!read_group(*next, blank, error)) {
        return std::nullopt;
    }
    const std::string_view rest(group_);
    const std::string_view group =
        blank == std::string_view::npos ? rest : rest.substr(0, blank + 1);
    // With next 36 and "A\nB\n\n" there, blank is 3: the group is "A\nB\n" and the next offset is
    // 36 + 3 + 2 = 41. A last group without a blank line runs to the end.
    const std::size_t after = blank == std::string_view::npos ? size_ : *next + blank + 2;
    const std::string updated = queue_header(after);
    // Written only once the group is fully read, so a failed read leaves the group in the queue.
    if (pwrite(fd_, updated.data(), updated.size(), 0) != static_cast<ssize_t>(updated.size())) {
        error = system_error("cannot be written");
        return std::nullopt;
    }
    return group;
}

GroupWriter::GroupWriter(std::FILE* file, Kind kind) : file_(file) {
    if (kind == Kind::queue) {
        const std::string header = queue_header(QUEUE_HEADER_SIZE);
        std::fwrite(header.data(), 1, header.size(), file_);
    }
}

void GroupWriter::line(std::string_view line) {
    if (!open_group_ && !first_.empty()) {
        const std::string& first = first_[static_cast<std::size_t>(groups_) % first_.size()];
        std::fwrite(first.data(), 1, first.size(), file_);
        std::fputc('\n', file_);
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    open_group_ = true;
}

void GroupWriter::end_group() {
    if (open_group_) {
        std::fputc('\n', file_);
        groups_ += 1;
        open_group_ = false;
    }
}

bool GroupWriter::finish() {
    // The writes above go unchecked because the stream's error flag stays set, so one test here
    // covers them all.
    return std::fflush(file_) == 0 && std::ferror(file_) == 0;
}

}  // namespace sudoku::format
