#include "batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "backtrack.h"
#include "command_line.h"
#include "cpus.h"
#include "duration.h"
#include "engine.h"
#include "owned_board.h"
#include "part_check.h"
#include "part_line.h"
#include "program.h"
#include "progress_watch.h"
#include "result_line.h"
#include "state_version.h"
#include "work_queue.h"

namespace sudoku::batch {

namespace {

constexpr const char* PROGRAM = "batch_solver";
constexpr const char* USAGE =
    "Usage: batch_solver [--tag TEXT] [--with-check] [--host NAME] [--results FILE]\n"
    "                    [--queue QUEUE] [--group G] [--engine band|plain]\n"
    "                    [--threads N] [--memory MIB] [--stats] [--progress]\n"
    "                    [FILE...]\n";
constexpr const char* HELP =
    "Counts the completions of many Sudoku boards, one result line each, in\n"
    "input order: NAME, a tab, and the count or 'FAILED status S', where S is\n"
    "the status serial_solver gives that board.\n"
    "\n"
    "Each FILE is a board file as serial_solver reads it. With no FILE, or\n"
    "'-', boards are read from standard input, one a line: 81 values\n"
    "separated by blanks, after an optional name, or 81 characters, a digit\n"
    "or '.' for each cell. A board without a name is named by its line\n"
    "number.\n"
    "\n"
    "  --tag TEXT      add a tab and TEXT to every result line\n"
    "  --with-check    then a tab and the check of the board as read: 16\n"
    "                  hexadecimal digits of a digest of its name and values\n"
    "                  ('-' for a board that could not be read)\n"
    "  --host NAME     then a tab and NAME, the machine that counted it\n"
    "  --results FILE  also append every result line to FILE as it is known\n"
    "  --queue QUEUE   then count groups of board lines taken one at a time from\n"
    "                  QUEUE, a queue that several batch_solvers of a count share\n"
    "  --group G       of the lines of standard input, count only those of group\n"
    "                  G (from 0; blank lines end a group), a task's share\n"
    "  --engine E      band (default): count by band, with tables of what lies\n"
    "                  below each band, kept from board to board; plain:\n"
    "                  serial_solver's search, a completion at a time\n"
    "  --threads N     threads for each board (band engine; 0: the CPUs it may\n"
    "                  use; default: those for the FILEs named, 1 for lines\n"
    "                  read from standard input or a queue)\n"
    "  --stats         after each board, the band engine's work on standard error\n"
    "  --progress      how far a long count has come, on standard error, once a\n"
    "                  second (the default when standard error is a terminal)\n"
    "  --memory MIB    the band engine's tables at most MIB MiB (default: a\n"
    "                  quarter of the memory this process may have, at most 1024)\n"
    "\n"
    "Exit status: 0 every board counted; 1 usage; 2 QUEUE could not be used; 7\n"
    "the output or FILE could not be written; 12 some board could not be counted.\n";

// Completed boards are counted here; the manager is never consulted.
struct CountingProbe {
    std::int64_t count = 0;
    [[gnu::always_inline]] void on_step() {}
    [[gnu::always_inline]] void on_solution(SudokuBoard&) { ++count; }
};

using counting::OwnedBoard;

counting::Program& program() {
    static counting::Program batch(PROGRAM, USAGE);
    return batch;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A word is a number when "%d" would start reading one there.
bool starts_like_a_number(std::string_view word) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        word.remove_prefix(1);
    }
    return !word.empty() && is_digit(word.front());
}

std::string_view without_final_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The 81-character form: a digit for a clue, 0 or '.' for an empty cell.
bool is_compact_form(std::string_view line, std::int32_t cells) {
    return static_cast<std::int32_t>(line.size()) == cells &&
           std::all_of(line.begin(), line.end(), [](char c) { return is_digit(c) || c == '.'; });
}

// Values as a board file holds them, read by the board file's own loader;
// anything but blanks after the last value makes it no board line.
LoadStatus read_values(SudokuBoard& board, std::string_view values) {
    thread_local std::string text;
    text.assign(values);
    text += '\n';  // the last value must not end the "file"
    std::size_t used = 0;
    const LoadStatus status = SudokuBoard_read_text(board, text, used);
    if (status != LoadStatus::ok) {
        return status;
    }
    for (std::size_t i = used; i < values.size(); ++i) {
        if (!is_blank(values[i])) {
            return LoadStatus::bad_value;
        }
    }
    return LoadStatus::ok;
}

// Where result lines go: standard output, flushed line by line, and the
// results file when one is named, appended with one write a line.
class ResultWriter {
public:
    ResultWriter(std::FILE* out, std::string tag, bool with_check, std::string host)
        : out_(out), tag_(std::move(tag)), with_check_(with_check), host_(std::move(host)) {}
    ResultWriter(const ResultWriter&) = delete;
    ResultWriter& operator=(const ResultWriter&) = delete;
    ~ResultWriter() {
        if (results_ >= 0) {
            close(results_);
        }
    }

    // False with a message when FILE cannot be opened for appending.
    bool open_results(const char* path) {
        std::string why;
        results_ = counting::open_for_append(path, why);
        if (results_ < 0) {
            program().say(std::string(path) + ": cannot be written: " + why);
            return false;
        }
        return true;
    }

    // One result line; false once any output has failed. `check` is the
    // board's, or empty when it was not read.
    bool write(std::string_view name, std::string_view result, std::string_view check) {
        line_.clear();
        format::append_result_line(
            line_, {name, result, tag_, with_check_ ? (check.empty() ? "-" : check) : "", host_});
        std::fwrite(line_.data(), 1, line_.size(), out_);
        if (std::fflush(out_) != 0 || std::ferror(out_) != 0) {
            program().fail(
                0, std::string("standard output cannot be written: ") + std::strerror(errno));
            return false;
        }
        return results_ < 0 || append_results();
    }

private:
    bool append_results() {
        // One write keeps the line whole beside other writers of the file.
        const ssize_t written = ::write(results_, line_.data(), line_.size());
        if (written != static_cast<ssize_t>(line_.size())) {
            program().say(std::string("the results file cannot be written: ") +
                          (written < 0 ? std::strerror(errno) : "short write"));
            return false;
        }
        return true;
    }

    std::FILE* out_;
    std::string tag_;
    bool with_check_;
    std::string host_;
    int results_ = -1;
    std::string line_;
};

struct Options {
    std::string tag;
    bool with_check = false;
    std::string host;
    const char* results = nullptr;
    const char* queue = nullptr;
    std::optional<std::int64_t> group;
    bool plain = false;  // --engine plain
    bool stats = false;
    bool progress = false;
    std::optional<std::int64_t> threads;  // 0: the CPUs it may use
    std::optional<std::int64_t> memory_mib;
    std::vector<const char*> sources;  // "-" is standard input
};

using counting::Takes;

// The options, one row each (see command_line.h).
const counting::OptionRow<Options> OPTION_ROWS[] = {
    {"tag", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         o.tag = text;
         return o.tag.find_first_of("\t\n") == std::string::npos
                    ? std::string()
                    : std::string("--tag: a tab or a line end would break the result lines");
     }},
    counting::flag_row("with-check", &Options::with_check),
    {"host", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         o.host = text;
         if (o.host.size() > format::RESULT_HOST_BYTES_AT_MOST) {
             return "--host: a host's name of at most " +
                    std::to_string(format::RESULT_HOST_BYTES_AT_MOST) + " bytes";
         }
         return !o.host.empty() && o.host.find_first_of("\t\n") == std::string::npos
                    ? std::string()
                    : std::string(
                          "--host: an empty name, a tab or a line end would break the "
                          "result lines");
     }},
    counting::text_row("results", &Options::results),
    counting::text_row("queue", &Options::queue),
    counting::number_row("group", 0, INT64_MAX, &Options::group),
    {"engine", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         o.plain = std::strcmp(text, "plain") == 0;
         return o.plain || std::strcmp(text, "band") == 0
                    ? std::string()
                    : std::string("--engine: band or plain, not ") + text;
     }},
    counting::number_row("threads", 0, 256, &Options::threads),
    counting::number_row("memory", 1, 1 << 24, &Options::memory_mib),
    counting::flag_row("stats", &Options::stats),
    counting::flag_row("progress", &Options::progress),
};

// The command line into Options; a status when the run must end here (0
// after the help text).
std::optional<int> parse_options(int argc, char** argv, Options& options) {
    const counting::CommandLine line =
        counting::parse_command_line<Options>(argc, argv, OPTION_ROWS, options, program());
    if (const std::optional<int> status = counting::help_or_refusal(line, program(), HELP)) {
        return status;
    }
    options.sources = line.operands;
    if (options.sources.empty()) {
        options.sources.push_back("-");
    }
    return std::nullopt;
}

// The lines of a stream, each without its line end, in `line` (valid until
// the next call); false at the end. A line longer than LINE_AT_MOST bytes
// is read to its end without being kept: `too_long`.
class StreamLines {
public:
    StreamLines(std::FILE* in, std::vector<char>& buffer) : in_(in), buffer_(buffer) {}

    bool next(std::string_view& line, bool& too_long) {
        too_long = false;
        std::size_t length = 0;
        int c = 0;
        while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
            if (length < LINE_AT_MOST) {
                buffer_[length++] = static_cast<char>(c);
            } else {
                too_long = true;
            }
        }
        if (c == EOF && length == 0 && !too_long) {
            return false;
        }
        line = std::string_view(buffer_.data(), length);
        return true;
    }

private:
    std::FILE* in_;
    std::vector<char>& buffer_;  // LINE_AT_MOST bytes
};

// The lines of a queue's group, by the same rules, read where they lie.
class TextLines {
public:
    explicit TextLines(std::string_view text) : rest_(text) {}

    bool next(std::string_view& line, bool& too_long) {
        if (rest_.empty()) {
            return false;
        }
        const std::size_t end = std::min(rest_.find('\n'), rest_.size());
        line = rest_.substr(0, end);
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        too_long = line.size() > LINE_AT_MOST;
        return true;
    }

private:
    std::string_view rest_;
};

// Counts boards and writes their lines; tracks how the run went.
class Batch {
public:
    // With `group`, only that group of the lines of a stream is counted.
    // With `engine`, boards are counted by it (and its tables kept from
    // board to board); else by serial_solver's search.
    // With `progress`, a board that takes more than a second says how far
    // its count has come, on standard error, once a second.
    Batch(ResultWriter& writer, std::optional<std::int64_t> group, engine::Engine* engine,
          bool stats, bool progress)
        : writer_(writer),
          engine_(engine),
          only_group_(group),
          stats_(stats),
          progress_(progress) {}

    // False once output has failed: the run stops there.
    bool count_file(const char* path) {
        SudokuBoard* board = board_or_null();
        if (board == nullptr) {
            return report(path, SUDOKU_EXIT_NO_MEMORY);
        }
        return report(path, SudokuBoard_read_file(*board, path));
    }

    // The boards of a stream's lines: false once output has failed.
    bool count_lines(std::FILE* in) {
        StreamLines lines(in, line_);
        const bool going = count_lines(lines, only_group_);
        if (going && std::ferror(in) != 0) {
            program().say("standard input cannot be read");
            failed_ = true;
        }
        return going;
    }

    template <class Lines>
    bool count_lines(Lines& lines, std::optional<std::int64_t> only_group = std::nullopt) {
        std::int64_t number = 0;
        bool going = true;
        std::string_view line;
        bool too_long = false;
        format::GroupCounter groups;
        while (going && lines.next(line, too_long)) {
            number += 1;
            if (!too_long && is_blank_line(line)) {
                groups.blank();
                continue;
            }
            if (const std::int64_t group = groups.line(); only_group && group != *only_group) {
                continue;
            }
            if (too_long) {
                // Read past, never held: the line's name is its number.
                going = report(std::to_string(number), static_cast<int>(LoadStatus::bad_value));
                continue;
            }
            name_ = std::to_string(number);
            SudokuBoard* board = board_or_null();
            if (board == nullptr) {
                going = report(name_, SUDOKU_EXIT_NO_MEMORY);
                continue;
            }
            const LoadStatus status = read_board_line(*board, line, name_, spec_);
            going = status == LoadStatus::ok && !spec_.empty() ? report_spec(name_)
                                                               : report(name_, status);
        }
        return going;
    }

    // The groups of a queue, taken one at a time until none is left. False
    // once output has failed; `queue_failed` tells when the queue did.
    bool count_queue(const char* path, bool& queue_failed) {
        auto fail = [&](const std::string& why) {
            program().say(std::string(path) + ": " + why);
            queue_failed = true;
            return true;
        };
        format::WorkQueue queue;
        std::string error;
        if (!queue.open(path, error)) {
            return fail(error);
        }
        for (;;) {
            const std::optional<std::string_view> group = queue.take(error);
            if (!group) {
                return fail(error);
            }
            if (group->empty()) {
                return true;
            }
            TextLines lines(*group);
            if (!count_lines(lines)) {
                return false;
            }
        }
    }

    bool any_failed() const { return failed_; }

private:
    // The one board of the run, made when first needed and again after a
    // failed attempt; null while memory is short.
    SudokuBoard* board_or_null() {
        if (!owned_) {
            try {
                owned_.emplace();
            } catch (const std::bad_alloc&) {
                owned_.reset();
                return nullptr;
            }
        }
        return &owned_->board;
    }

    // A line with a "@" word: counted in its layout, and only by an engine of
    // its version (the plain search's count of a whole board does not
    // depend on it); a shard of the states only by the band engine, which
    // has them (the plain search has none: it would count the board).
    bool report_spec(std::string_view name) {
        const std::optional<format::PartSpec> spec = format::parse_part_spec(spec_);
        if (!spec || spec->version != counting::BAND_STATE_VERSION) {
            return report(name, BATCH_FAILED_SPEC);
        }
        if (spec->is_shard() && (engine_ == nullptr || owned_->board.size != 9)) {
            program().say(std::string(name) + ": shard " + std::to_string(spec->shard) + " of " +
                          std::to_string(spec->shards) +
                          " of the band engine's states, which the plain search cannot count "
                          "(--engine band)");
            return report(name, BATCH_FAILED_SPEC);
        }
        const engine::CountPart part =
            spec->is_shard() ? engine::CountPart{static_cast<std::uint64_t>(spec->shard),
                                                 static_cast<std::uint64_t>(spec->shards)}
                             : engine::CountPart{};
        return report(name, LoadStatus::ok, spec->layout, part);
    }

    bool report(std::string_view name, LoadStatus status, std::int32_t layout = -1,
                engine::CountPart part = {}) {
        if (status != LoadStatus::ok) {
            return report(name, static_cast<int>(status));
        }
        // The check first: the search leaves the board as it found it, but
        // what is checked is what was read.
        const SudokuBoard& board = owned_->board;
        const std::string check = counting::part_check_text(
            counting::part_check(name, board.cells.get(), board.size * board.size,
                                 layout >= 0 ? std::string_view(spec_) : std::string_view()));
        const std::string count =
            engine_ != nullptr && board.size == 9
                ? counting::to_decimal(count_watched(name, board.cells.get(), layout, part))
                : std::to_string(count_completions(owned_->board));
        if (stats_ && engine_ != nullptr) {
            const engine::EngineStats& s = engine_->stats();
            std::fprintf(stderr,
                         "%.*s: first band %llu fillings, %llu column states; table entries %llu + "
                         "%llu; tables %.1f MiB; layout %d%s%s%s; seconds %.2f gathering, %.2f "
                         "tables, %.2f states\n",
                         static_cast<int>(name.size()), name.data(),
                         static_cast<unsigned long long>(s.top_fillings),
                         static_cast<unsigned long long>(s.top_states),
                         static_cast<unsigned long long>(s.first_entries),
                         static_cast<unsigned long long>(s.second_entries),
                         static_cast<double>(s.table_bytes) / (1 << 20), s.layout,
                         s.lower_empty ? ", empty lower bands" : "",
                         s.middle_whole ? ", the middle band whole" : "",
                         s.last_whole ? ", the last band whole" : "", s.gather_seconds,
                         s.tables_seconds, s.states_seconds);
        }
        return writer_.write(name, count, check);
    }

    bool report(std::string_view name, int failed_status) {
        failed_ = true;
        return writer_.write(name, format::failed_result(failed_status), "");
    }

    // The engine's count of a board, watched from a thread of its own while
    // it runs when asked: snapshots of its progress every PROGRESS_SAMPLE,
    // a line every PROGRESS_LINE, the first after one.
    counting::UInt128 count_watched(std::string_view name, const std::int32_t* cells,
                                    std::int32_t layout, engine::CountPart part) {
        if (!progress_) {
            return engine_->count(cells, layout, part);
        }
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;
        std::thread watcher([&] {
            engine::ProgressWatch watch;
            const auto start = std::chrono::steady_clock::now();
            auto line_at = start + PROGRESS_LINE;
            std::unique_lock lock(mutex);
            for (auto at = start + PROGRESS_SAMPLE;
                 !ended_cv.wait_until(lock, at, [&] { return ended; }); at += PROGRESS_SAMPLE) {
                const engine::Reckoning r = watch.take(engine_->progress());
                if (at >= line_at) {
                    say_progress(name, r);
                    line_at += PROGRESS_LINE;
                }
            }
        });
        const counting::UInt128 count = engine_->count(cells, layout, part);
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        ended_cv.notify_one();
        watcher.join();
        return count;
    }

    static constexpr std::chrono::milliseconds PROGRESS_SAMPLE{100};
    static constexpr std::chrono::milliseconds PROGRESS_LINE{1000};

    // "batch_solver: NAME: 37 % of the count, about 2 minutes left", or
    // before the first band's states are counted, what it does and how
    // far that has come.
    static void say_progress(std::string_view name, const engine::Reckoning& r) {
        using engine::Progress;
        const auto left = [](double seconds, const char* of) {
            return seconds < 0 ? std::string()
                               : ", " + counting::about_duration(seconds) + " left" + of;
        };
        std::string text;
        char share[32];
        switch (r.phase) {
            case Progress::Phase::idle: return;
            case Progress::Phase::gathering:
                std::snprintf(share, sizeof share, "%.0f %%", 100 * r.phase_share);
                text = std::string("gathering the first band: ") + share + " of it" +
                       left(r.phase_left, " of it");
                break;
            case Progress::Phase::tables:
                text = "making the lower bands' tables, " + counting::duration_text(r.seconds) +
                       " into the count";
                break;
            case Progress::Phase::states:
                if (r.share >= 0) {
                    std::snprintf(share, sizeof share, "%.0f %%", 100 * r.share);
                    text = std::string(share) + " of the count" + left(r.left, "");
                } else {
                    std::snprintf(share, sizeof share, "%.0f %%", 100 * r.phase_share);
                    text = std::string(share) + " of the first band's states" +
                           left(r.phase_left, " of them");
                }
                break;
        }
        std::fprintf(stderr, "batch_solver: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                     text.c_str());
    }

    std::optional<OwnedBoard> owned_;
    ResultWriter& writer_;
    engine::Engine* engine_;
    std::optional<std::int64_t> only_group_;
    std::vector<char> line_ = std::vector<char>(LINE_AT_MOST);
    std::string name_;
    std::string spec_;
    bool stats_;
    bool progress_;
    bool failed_ = false;
};

}  // namespace

std::int64_t count_completions(SudokuBoard& board) {
    const std::int32_t n = board.size;
    if (board.filled == n * n) {
        return 1;
    }
    const std::optional<CellPosition> first = first_open_cell(board);
    SUDOKU_ASSERT(first.has_value());
    CountingProbe probe;
    with_side(n, [&](auto side) { depth_first<side()>(board, first->row, first->col, probe); });
    return probe.count;
}

bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(c); });
}

LoadStatus read_board_line(SudokuBoard& board, std::string_view line, std::string& name,
                           std::string& spec) {
    spec.clear();
    // A NUL byte anywhere makes the line no board line (status 4, the line
    // named by its number), rather than a name cleaned of it: no part line
    // holds one, a name cut at it or without it would be another name than
    // the line's (and the check is made of the name as read), and in a
    // result line it would reach the scripts, whose shell cannot hold it.
    if (line.find('\0') != std::string_view::npos) {
        return LoadStatus::bad_value;
    }
    line = without_final_cr(line);
    const std::int32_t cells = board.size * board.size;
    if (is_compact_form(line, cells)) {
        // The same loader reads it, spelled as values.
        std::string values;
        values.reserve(2 * line.size());
        for (const char c : line) {
            values += c == '.' ? '0' : c;
            values += ' ';
        }
        return read_values(board, values);
    }
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start])) {
        start += 1;
    }
    std::size_t end = start;
    while (end < line.size() && !is_blank(line[end])) {
        end += 1;
    }
    const std::string_view first = line.substr(start, end - start);
    if (!starts_like_a_number(first)) {
        name.assign(first);
        line.remove_prefix(end);
        std::size_t word = 0;
        while (word < line.size() && is_blank(line[word])) {
            word += 1;
        }
        if (word < line.size() && line[word] == '@') {
            std::size_t after = word;
            while (after < line.size() && !is_blank(line[after])) {
                after += 1;
            }
            spec.assign(line.substr(word + 1, after - word - 1));
            line.remove_prefix(after);
        }
    }
    return read_values(board, line);
}

namespace {

// The engine's threads: --threads (0: the CPUs this process may use); else
// the CPUs for boards named on the command line, one for the lines of
// standard input or a queue (the counting jobs, which share a machine).
std::int64_t threads_of(const Options& options) {
    const bool files_only =
        options.queue == nullptr &&
        std::none_of(options.sources.begin(), options.sources.end(),
                     [](const char* source) { return std::strcmp(source, "-") == 0; });
    const std::int64_t threads = options.threads.value_or(files_only ? 0 : 1);
    return threads > 0 ? threads : std::min<std::int64_t>(counting::usable_cpus(), 256);
}

int run_batch_guarded(int argc, char** argv, std::FILE* in, std::FILE* out) {
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options)) {
        return *status;
    }
    ResultWriter writer(out, options.tag, options.with_check, options.host);
    if (options.results != nullptr && !writer.open_results(options.results)) {
        return SUDOKU_EXIT_OUTPUT_ERROR;
    }
    // The engine's tables are allocated once, here, and serve every board.
    std::optional<engine::Engine> band;
    if (!options.plain) {
        engine::EngineOptions engine_options;
        engine_options.threads = static_cast<std::int32_t>(threads_of(options));
        engine_options.memory_bytes =
            options.memory_mib
                ? static_cast<std::size_t>(std::min<std::uint64_t>(
                      static_cast<std::uint64_t>(*options.memory_mib) << 20, SIZE_MAX / 2))
                : engine::default_memory_bytes();
        try {
            band.emplace(engine_options);
        } catch (const std::bad_alloc&) {
            program().say("no memory for the band engine's tables (" +
                          std::to_string(engine_options.memory_bytes >> 20) +
                          " MiB; see --memory)");
            return SUDOKU_EXIT_NO_MEMORY;
        }
    }
    Batch batch(writer, options.group, band ? &*band : nullptr, options.stats,
                band && (options.progress || isatty(STDERR_FILENO) == 1));
    for (const char* source : options.sources) {
        const bool going =
            std::strcmp(source, "-") == 0 ? batch.count_lines(in) : batch.count_file(source);
        if (!going) {
            return SUDOKU_EXIT_OUTPUT_ERROR;
        }
    }
    bool queue_failed = false;
    if (options.queue != nullptr && !batch.count_queue(options.queue, queue_failed)) {
        return SUDOKU_EXIT_OUTPUT_ERROR;
    }
    if (queue_failed) {
        return BATCH_EXIT_QUEUE;
    }
    return batch.any_failed() ? BATCH_EXIT_SOME_FAILED : 0;
}

}  // namespace

int run_batch(int argc, char** argv, std::FILE* in, std::FILE* out) {
    return program().run([&] { return run_batch_guarded(argc, argv, in, out); });
}

std::vector<counting::OptionName> option_names() {
    return counting::option_names<Options>(OPTION_ROWS);
}

}  // namespace sudoku::batch
