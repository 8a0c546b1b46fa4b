// A queue of work that the counting jobs of one machine share: a file of
// groups of part lines, each group ending with a blank line, after a header
// that says where the next group not yet taken begins. A job takes the next
// group under a lock on the file, so every group goes to exactly one job,
// and a job that ends early takes more. Taking one costs microseconds,
// where starting a job for it would cost milliseconds.
//
//   sudoku-queue 1 NNNNNNNNNNNNNNNNNNNN    the offset of the next group,
//   NAME v1 ... v81                        20 digits, then the groups
//   ...
//   (blank line)
//
// A job killed while it holds the lock releases it with its descriptor.
#ifndef SUDOKU_WORK_QUEUE_H
#define SUDOKU_WORK_QUEUE_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sudoku::format {

inline constexpr std::string_view QUEUE_MAGIC = "sudoku-queue 1 ";
inline constexpr std::size_t QUEUE_OFFSET_DIGITS = 20;
inline constexpr std::size_t QUEUE_HEADER_SIZE = QUEUE_MAGIC.size() + QUEUE_OFFSET_DIGITS + 1;

// The header of a queue whose next group begins at `next`.
std::string queue_header(std::uint64_t next);

// The writer of groups of lines, each ended by a blank line, as the jobs
// read them from their input and as a queue holds them after its header.
class GroupWriter {
public:
    // Groups into `file`; for a queue, its header first.
    enum class Kind { groups, queue };
    GroupWriter(std::FILE* file, Kind kind);

    // One line of the group being written, without its line end; the
    // group's first is one of `first` (see start_groups_with).
    void line(std::string_view line);
    // Ends the group (a group of no line is none).
    void end_group();
    // Every group written from now on starts with one of these lines,
    // group g with line g modulo their number (none when empty): the check
    // parts that each job counts before its parts.
    void start_groups_with(std::vector<std::string> first) { first_ = std::move(first); }
    std::int64_t groups() const { return groups_; }
    // Flushes the file: false when any write failed.
    bool finish();

private:
    std::FILE* file_;
    std::int64_t groups_ = 0;
    bool open_group_ = false;
    std::vector<std::string> first_;
};

// The reading side of GroupWriter's groups: the group (from 0) of each
// line in turn, where a blank line, or a run of them, ends a group.
class GroupCounter {
public:
    // The group of a line that is not blank.
    std::int64_t line() {
        open_group_ = true;
        return group_;
    }
    // A blank line: the group, if any, ends.
    void blank() {
        group_ += open_group_ ? 1 : 0;
        open_group_ = false;
    }

private:
    std::int64_t group_ = 0;
    bool open_group_ = false;
};

class WorkQueue {
public:
    WorkQueue() = default;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;
    ~WorkQueue();

    // Opens the queue at `path`; false with `error` set when it cannot be
    // opened or is not a queue.
    bool open(const char* path, std::string& error);

    // The next group not yet taken, its lines with their line ends, taken
    // for this job (valid until the next take); empty when every group is
    // taken. None, with `error` set, when the file cannot be locked, read
    // or written, or has become shorter than it was.
    std::optional<std::string_view> take(std::string& error);

private:
    // The group from offset `from` up to its blank line (at `blank` in
    // group_) or the end of the queue, read into group_.
    bool read_group(std::uint64_t from, std::size_t& blank, std::string& error);

    int fd_ = -1;
    std::size_t size_ = 0;
    std::string group_;
};

}  // namespace sudoku::format

#endif  // SUDOKU_WORK_QUEUE_H
