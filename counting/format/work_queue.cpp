#include "work_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sudoku::format {

namespace {

// The lock on the whole file for one take, released on every path.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        int status = 0;
        while ((status = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        locked_ = status == 0;
    }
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
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(next));
    std::string header(QUEUE_MAGIC);
    header += digits;
    header += '\n';
    return header;
}

WorkQueue::~WorkQueue() {
    if (data_ != nullptr) {
        munmap(const_cast<char*>(data_), size_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool WorkQueue::open(const char* path, std::string& error) {
    fd_ = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) {
        error = system_error("cannot be opened");
        return false;
    }
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) < QUEUE_HEADER_SIZE) {
        error = "is not a queue of groups";
        return false;
    }
    size_ = static_cast<std::size_t>(status.st_size);
    void* const map = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        error = system_error("cannot be read");
        return false;
    }
    data_ = static_cast<const char*>(map);
    if (!parse_header(std::string_view(data_, QUEUE_HEADER_SIZE))) {
        error = "is not a queue of groups";
        return false;
    }
    return true;
}

std::optional<std::string_view> WorkQueue::take(std::string& error) {
    const FileLock lock(fd_);
    if (!lock.locked()) {
        error = system_error("cannot be locked");
        return std::nullopt;
    }
    // The header is read again under the lock: the map shows what other
    // jobs wrote, but only the lock orders it.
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
    if (*next == size_) {
        return std::string_view();
    }
    const std::string_view rest(data_ + *next, size_ - *next);
    const std::size_t blank = rest.find("\n\n");
    const std::string_view group =
        blank == std::string_view::npos ? rest : rest.substr(0, blank + 1);
    const std::size_t after = blank == std::string_view::npos ? size_ : *next + blank + 2;
    const std::string updated = queue_header(after);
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
    return std::fflush(file_) == 0 && std::ferror(file_) == 0;
}

}  // namespace sudoku::format
