// count_results status: see status.h.
#include "status.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "folder.h"
#include "lock_record.h"
#include "results.h"
#include "run_folder.h"
#include "slurm.h"
#include "total_record.h"
#include "uint128.h"

namespace sudoku::results {

namespace {

constexpr std::int64_t MINUTE = 60;
constexpr std::int64_t HOUR = 60 * MINUTE;
constexpr std::int64_t DAY = 24 * HOUR;
constexpr std::int64_t YEAR = 31557600;  // a Julian year
// Two years are 63115200 seconds: from there on duration_text tells whole years only, so the
// largest span told in days is "730d 11h 59m".
constexpr std::int64_t YEARS_FROM = 2 * YEAR;

// Pads to two digits, so 5 gives "05"; a longer number is kept whole, and 24 characters hold any
// 64-bit value with its sign.
std::string two_digits(std::int64_t n) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%02" PRId64, n);
    return text.data();
}

// A * B / C in two steps, so that no product passes 2^63 for B and C up to
// the parts' bound.
std::int64_t share(std::int64_t a, std::int64_t b, std::int64_t c) {
    // Whole multiples of c are scaled first and the remainder after them: share(10, 7, 3) is 3 * 7
    // + 1 * 7 / 3 = 23, as 70 / 3 is. c must not be 0; status_line sees to that before each call.
    return a / c * b + a % c * b / c;
}

}  // namespace

// The largest unit that fits leads, and smaller ones are cut off, not rounded: 93784 seconds give
// "1d 02h 03m", the last 4 seconds dropped. A negative span, as after a clock was set back, falls
// through every test and is told in plain seconds.
std::string duration_text(std::int64_t s) {
    if (s >= YEARS_FROM) {
        return std::to_string(s / YEAR) + " years";
    }
    if (s >= DAY) {
        return std::to_string(s / DAY) + "d " + two_digits(s % DAY / HOUR) + "h " +
               two_digits(s % HOUR / MINUTE) + "m";
    }
    if (s >= HOUR) {
        return std::to_string(s / HOUR) + "h " + two_digits(s % HOUR / MINUTE) + "m " +
               two_digits(s % MINUTE) + "s";
    }
    if (s >= MINUTE) {
        return std::to_string(s / MINUTE) + "m " + two_digits(s % MINUTE) + "s";
    }
    return std::to_string(s) + "s";
}

std::string status_line(const StatusFigures& f) {
    const std::int64_t parts = f.parts();
    std::string line = std::to_string(f.counted) + " of " + std::to_string(parts) +
                       " parts counted, " + std::to_string(f.failed) + " failed, ";
    const std::int64_t rest = f.missing;
    line += std::to_string(rest) + (f.running ? " pending" : " missing");
    // Without a lock record no start is known, and every figure of time below depends on it.
    if (!f.start) {
        return line;
    }
    const std::int64_t elapsed = f.now - *f.start;
    line += "; the run started " + duration_text(elapsed) + " ago";
    if (!f.running || !f.tell_left || rest == 0) {
        return line;
    }
    // Only what this run did tells its speed: parts counted before it began are taken off both the
    // work done and the work to do.
    const std::int64_t done = f.counted - f.counted_before;
    const std::int64_t todo = parts - f.counted_before;
    if (done > 0 && (!f.estimate_seconds || done * 20 >= todo)) {
        line += ", about " + duration_text(share(elapsed, rest, done)) + " left";
    } else if (f.estimate_seconds && parts > 0) {
        // The estimate is of the whole board: this run's share of it.
        const std::int64_t whole = share(*f.estimate_seconds, todo, parts);
        // An estimate of 1000 seconds for 1000 parts, 800 of them this run's, makes whole 800:
        // after 60 seconds "12m 20s" are left, and from 800 seconds on the line says the estimate
        // is passed instead of telling zero or a negative time.
        line += whole > elapsed
                    ? ", about " + duration_text(whole - elapsed) + " left by the estimate"
                    : ", longer than the estimate (" + duration_text(whole) + ")";
    }
    return line;
}

// Looks the lock up in the kernel's table instead of trying to take it: a lock taken here even for
// a moment could make the non-blocking flock of a starting run fail in hold.
bool lock_held(const std::filesystem::path& path) {
    struct stat file {};
    // No file means no lock. A symbolic link is not followed, as in hold, so the inode compared is
    // that of the name itself.
    if (lstat(path.c_str(), &file) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (a waiter's has
    // "->" after the number): the device as major:minor in hexadecimal.
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number;
        std::string type;
        std::string mode;
        std::string access;
        std::string pid;
        std::string where;
        words >> number >> type;
        // A waiter's "->" lands in type, so its line is passed over here along with the locks of
        // other kinds; only a holder's line counts.
        if (type != "FLOCK") {
            continue;
        }
        words >> mode >> access >> pid >> where;
        unsigned major_id = 0;
        unsigned minor_id = 0;
        std::uintmax_t inode = 0;
        // An inode number is unique only within its file system, so the device must match too.
        // "08:01:5678" reads as major 8, minor 1 and inode 5678, the inode alone in decimal.
        if (std::sscanf(where.c_str(), "%x:%x:%ju", &major_id, &minor_id, &inode) == 3 &&
            major_id == major(file.st_dev) && minor_id == minor(file.st_dev) &&
            inode == file.st_ino) {
            return true;
        }
    }
    return false;
}

namespace {

// The lock's record of DIR, when it holds one.
std::optional<format::LockRecord> read_lock(const Options& options) {
    const counting::FileText file = counting::read_regular(options.dir / format::RUN_LOCK_NAME,
                                                           format::LOCK_RECORD_BYTES_AT_MOST);
    return file.read() ? format::parse_lock_record(file.text) : std::nullopt;
}

// "finished: T solutions (counted by ...)\n" when DIR holds the end of a
// run of this split, else "".
std::string finished_line(const Options& options, const format::SplitRecord& record, int& status) {
    // status is set only when the file is refused, so the caller must start it at 0; an empty
    // answer alone just means that there is no end to tell.
    const counting::FileText file = counting::read_regular(options.dir / format::RUN_TOTAL_NAME,
                                                           format::TOTAL_RECORD_BYTES_AT_MOST);
    if (file.fault == counting::FileFault::refused) {
        status = fail(RESULTS_EXIT_REFUSED, file.why);
        return "";
    }
    const std::optional<format::TotalRecord> total =
        file.read() ? format::parse_total_record(file.text) : std::nullopt;
    // A total whose id is not this split's digest belongs to another split and must not be told as
    // this one's result.
    if (!total || total->id != record.digest) {
        return "";
    }
    const std::string count = counting::to_decimal(total->total);
    return "finished: " + count + (count == "1" ? " solution" : " solutions") + " (counted by " +
           (total->by_estimate ? "the estimate's search" : "the jobs") + ")\n";
}

// "program NAME: PATH (SHA-256 DIGEST)" for each line "NAME PATH DIGEST"
// of DIR/logs/programs (a path may hold blanks: the digest is the last
// word).
std::string program_lines(const Options& options) {
    const counting::FileText file =
        counting::read_regular(log_file(options, format::RUN_PROGRAMS), 1 << 16);
    std::string out;
    std::size_t pos = 0;
    while (file.read() && pos < file.text.size()) {
        const std::string_view line = next_line(file.text, pos);
        const std::size_t first = line.find(' ');
        const std::size_t last = line.rfind(' ');
        // A line with no blank, or just one, lacks one of the three fields and is skipped. Of
        // "tool /opt/my tools/tool ab12" the first and last blanks cut out the path "/opt/my
        // tools/tool", its own blank kept.
        if (first == std::string_view::npos || last == first) {
            continue;
        }
        out += "program " + std::string(line.substr(0, first)) + ": " +
               std::string(line.substr(first + 1, last - first - 1)) + " (SHA-256 " +
               std::string(line.substr(last + 1)) + ")\n";
    }
    return out;
}

}  // namespace

// alive counts only when the lock names this host, since a pid means nothing on another machine;
// the caller may pass any value otherwise.
std::string describe_holder(const std::optional<format::LockRecord>& lock,
                            const std::string& this_host, bool alive) {
    if (!lock) {
        // hold takes the lock before it writes the record, so a second run can meet a lock that is
        // held but still has no record.
        return "a run that has not yet written its start, pid and host in its lock";
    }
    std::array<char, 64> when{};
    const std::time_t start = static_cast<std::time_t>(lock->start);
    std::tm local{};
    if (localtime_r(&start, &local) == nullptr ||
        std::strftime(when.data(), when.size(), "%F %T", &local) == 0) {
        // strftime leaves the buffer undefined when it fails, so it is emptied before it is read
        // as a string.
        when[0] = '\0';
    }
    std::string text = "the run started " + std::string(when.data()) + " by pid " +
                       std::to_string(lock->pid) + " on " + lock->host;
    if (lock->host != this_host) {
        return text + " (another machine: whether it is alive is not known here)";
    }
    return text + (alive ? ", which is alive"
                         : ", which is gone: what it started (GNU parallel, its jobs) still "
                           "holds the folder");
}

namespace {

std::string this_host() {
    std::array<char, 256> name{};
    // One byte less than the array is offered, so the zeroed last byte ends the string even when a
    // long name is cut.
    return gethostname(name.data(), name.size() - 1) == 0 ? std::string(name.data()) : "";
}

// The run that DIR/lock names, in describe_holder's words.
std::string holder_words(const Options& options) {
    const std::optional<format::LockRecord> lock = read_lock(options);
    // Signal 0 sends nothing and only tests that the process exists; EPERM means it exists but
    // belongs to another user. The pid must be above 0, because kill takes 0 and negative numbers
    // as process groups.
    const bool alive =
        lock && lock->pid > 0 && (kill(static_cast<pid_t>(lock->pid), 0) == 0 || errno == EPERM);
    return describe_holder(lock, this_host(), alive);
}

}  // namespace

// The order matters: first the descriptor is shown to be the file now at DIR/lock, then the lock
// is taken, and only then is the record written, so that a run which loses the lock never
// overwrites the holder's record.
int hold(const Options& options) {
    // The script opened DIR/lock on this descriptor (for appending: never
    // made afresh, since the orphans of a killed run hold their lock on the
    // file that is there) and keeps it open for the whole run; the lock
    // taken here on it is the script's, held until the run's last process
    // that inherited it is gone.
    constexpr int HELD = 9;
    const fs::path path = options.dir / format::RUN_LOCK_NAME;
    struct stat held {};
    struct stat there {};
    // A lock on a file since replaced or removed would not be seen by a run that opens the path
    // anew, so device and inode must agree. A symbolic link fails this too, lstat giving the
    // link's own inode, and a second hard link is refused.
    if (fstat(HELD, &held) != 0 || lstat(path.c_str(), &there) != 0 || !S_ISREG(held.st_mode) ||
        held.st_dev != there.st_dev || held.st_ino != there.st_ino || there.st_nlink != 1) {
        // Asked again because the test above may have stopped at fstat, before `there` was filled.
        const std::string what =
            lstat(path.c_str(), &there) != 0 ? "nothing" : counting::what_is_there(there);
        return fail(
            RESULTS_EXIT_REFUSED,
            path.string() + ": " + what + " is there, not the lock file the run opened; remove it");
    }
    // LOCK_NB makes a second run fail at once with the holder's words instead of waiting for the
    // first to end.
    if (flock(HELD, LOCK_EX | LOCK_NB) != 0) {
        return fail(RESULTS_EXIT_IN_USE,
                    options.dir.string() + " is in use by " + holder_words(options));
    }
    const format::LockRecord record{static_cast<std::int64_t>(std::time(nullptr)), options.pid,
                                    this_host(), options.counted};
    const std::string text = format::lock_record_text(record);
    // The file is emptied first so that no tail of a longer old record stays behind. It is also
    // what puts the new one at the start: on a descriptor opened for appending, Linux's pwrite
    // writes at the end of the file whatever offset it is given.
    if (ftruncate(HELD, 0) != 0 ||
        pwrite(HELD, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write " + path.string());
    }
    return 0;
}

// Tells what the record says without testing whether the lock is held now.
int holder(const Options& options) {
    return print(holder_words(options) + "\n")
               ? 0
               : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the holder");
}

// Returns 0 with the text ready, or the status of the first step that failed. wait_action depends
// on the text ending in a line end, which it takes off to add words of its own.
int status_text(const Options& options, std::string& text) {
    const RecordRead read = read_record(options);
    if (const std::string why = no_split(options, read); !why.empty()) {
        return fail(no_split_status(read), why);
    }
    const format::SplitRecord& record = *read.record;
    if (const int refused = check_files(options)) {
        return refused;
    }
    SplitParts parts;
    std::optional<Tally> tally;
    // The walk fills parts, which read_tally then needs to match the results against.
    if (const int walked = walk_split(options, record, record.board, parts)) {
        return walked;
    }
    if (const int tallied = read_tally(options, record, parts, tally)) {
        return tallied;
    }
    // Failed parts are named apart from the text, so line_only does not silence them.
    for (const std::string& part : tally->sum().failed) {
        program().say("failed: " + part);
    }
    StatusFigures figures;
    figures.counted = tally->counted();
    figures.failed = tally->failed_only();
    // Counted, failed and missing parts add up to all parts; a failed part is therefore not in the
    // time left that status_line works out.
    figures.missing = tally->parts() - figures.counted - figures.failed;
    // A caller that knows the state from squeue sets running, and its word goes before the lock's;
    // only when it is unset is the lock looked up.
    figures.running =
        options.running ? *options.running : lock_held(options.dir / format::RUN_LOCK_NAME);
    figures.tell_left = !options.no_time_left;
    // The record stays readable after its run has ended, so the start is told for a run that no
    // longer counts, too.
    if (const std::optional<format::LockRecord> lock = read_lock(options)) {
        figures.start = lock->start;
        figures.counted_before = lock->counted;
    }
    std::optional<format::EstimateRecord> estimate;
    if (const int refused = read_estimate(options, estimate)) {
        return refused;
    }
    if (estimate) {
        figures.estimate_seconds = format::estimate_seconds_on_slots(*estimate);
    }
    figures.now = static_cast<std::int64_t>(std::time(nullptr));
    text.clear();
    if (!options.line_only) {
        int refused = 0;
        text = finished_line(options, record, refused);
        if (refused != 0) {
            return refused;
        }
    }
    text += status_line(figures) + "\n";
    if (!options.line_only) {
        text += program_lines(options);
    }
    return 0;
}

int status_action(const Options& options) {
    Options asked = options;
    if (options.queued) {
        // (A squeue that cannot answer leaves the run's state unknown: its
        // figures are told as those of a run that is not counting.)
        const SlurmQueue queue = ask_squeue(options);
        if (queue.refused != 0) {
            return queue.refused;
        }
        if (!queue.answered) {
            program().say("squeue cannot say whether jobs of " + options.dir.string() +
                          " are queued: " + queue.words);
        }
        // Set to true or false, never left unset, so that status_text does not fall back on the
        // lock of DIR.
        asked.running = queue.answered && !queue.queued.empty();
    }
    std::string text;
    // Nothing goes to standard output until the whole text is made, so a failure leaves no half
    // status there.
    if (const int status = status_text(asked, text)) {
        return status;
    }
    return print(text) ? 0 : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the status");
}

}  // namespace sudoku::results
