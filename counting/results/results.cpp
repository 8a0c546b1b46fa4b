// count_results, the counting scripts' helper: see results.h.
#include "results.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

#include "atomic_file.h"
#include "command_line.h"
#include "estimate_record.h"
#include "layout.h"
#include "manifest.h"
#include "owned_board.h"
#include "part_check.h"
#include "part_line.h"
#include "part_name.h"
#include "program.h"
#include "random.h"
#include "recount.h"
#include "result_line.h"
#include "run_folder.h"
#include "sha256.h"
#include "split_record.h"

namespace sudoku::results {

namespace fs = std::filesystem;

std::optional<Pending> write_pending(const Tally& tally, std::string_view input,
                                     const Grouping& grouping, std::FILE* out, std::FILE* queue) {
    std::vector<std::string_view> lines;
    lines.reserve(input.size() / 160 + 1);
    std::size_t pos = 0;
    while (pos < input.size()) {
        const std::string_view line = next_line(input, pos);
        const std::int64_t n = tally.index_of(format::part_line_name(line));
        if (n == 0 || !tally.has_count(n)) {
            lines.push_back(line);
        }
    }
    return write_groups(lines, grouping, out, queue);
}

namespace {

// ---------------------------------------------------------------------------
// The command line: a table of options, a table of actions, one parse loop

struct Options {
    std::string as = "count_results";
    std::string action;
    fs::path dir;
    std::uint64_t given = 0;  // the options given, as bits of Option
    // plan
    std::string board;
    bool tally = false;
    Grouping grouping;  // at most one of --slots, --per-job, --groups
    std::string out;
    std::string sizes;
    std::string queue;
    // finish
    std::string id;
    std::int64_t verify = 0;
    std::optional<std::uint64_t> seed;
    std::string recount;
    std::int64_t threads = 0;
    std::int64_t plain_at_most = 10000000;
    // drop
    std::string host;
};

// The options, in the order of OPTION_ROWS: bit i of Options::given is
// OPTION_ROWS[i].
enum Option : std::uint64_t {
    OPT_BOARD = 1U << 0,
    OPT_TALLY = 1U << 1,
    OPT_SLOTS = 1U << 2,
    OPT_PER_JOB = 1U << 3,
    OPT_GROUPS = 1U << 4,
    OPT_OUT = 1U << 5,
    OPT_SIZES = 1U << 6,
    OPT_QUEUE = 1U << 7,
    OPT_ID = 1U << 8,
    OPT_VERIFY = 1U << 9,
    OPT_SEED = 1U << 10,
    OPT_RECOUNT = 1U << 11,
    OPT_THREADS = 1U << 12,
    OPT_PLAIN_AT_MOST = 1U << 13,
    OPT_HOST = 1U << 14,
};

constexpr std::int64_t COUNT_AT_MOST = 1000000000;

using counting::Takes;
using Row = counting::OptionRow<Options>;

const Row OPTION_ROWS[] = {
    {"board", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.board = t;
         return std::string();
     }},
    {"tally", Takes::nothing, 0, 0,
     [](Options& o, const char*, std::int64_t) {
         o.tally = true;
         return std::string();
     }},
    {"slots", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.grouping.slots = n;
         return std::string();
     }},
    {"per-job", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.grouping.per_job = n;
         return std::string();
     }},
    {"groups", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.grouping.groups = n;
         return std::string();
     }},
    {"out", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.out = t;
         return std::string();
     }},
    {"sizes", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.sizes = t;
         return std::string();
     }},
    {"queue", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.queue = t;
         return std::string();
     }},
    {"id", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.id = t;
         return std::string();
     }},
    {"verify", Takes::number, 0, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.verify = n;
         return std::string();
     }},
    {"seed", Takes::number, 0, INT64_MAX,
     [](Options& o, const char*, std::int64_t n) {
         o.seed = static_cast<std::uint64_t>(n);
         return std::string();
     }},
    {"recount", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.recount = t;
         return std::string();
     }},
    {"threads", Takes::number, 1, 256,
     [](Options& o, const char*, std::int64_t n) {
         o.threads = n;
         return std::string();
     }},
    {"plain-at-most", Takes::number, 0, INT64_MAX,
     [](Options& o, const char*, std::int64_t n) {
         o.plain_at_most = n;
         return std::string();
     }},
    {"host", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.host = t;
         return o.host.find_first_of("\t\n") == std::string::npos
                    ? std::string()
                    : std::string("--host: a host's name holds no tab or line end");
     }},
};

int plan(const Options& options);
int finish(const Options& options);
int drop(const Options& options);

// An action: its name, the options it takes, those it needs, its handler.
struct ActionRow {
    const char* name;
    std::uint64_t allowed;
    std::uint64_t needed;
    int (*run)(const Options&);
};

const ActionRow ACTION_ROWS[] = {
    {"plan",
     OPT_BOARD | OPT_TALLY | OPT_SLOTS | OPT_PER_JOB | OPT_GROUPS | OPT_OUT | OPT_SIZES | OPT_QUEUE,
     0, plan},
    {"finish", OPT_ID | OPT_VERIFY | OPT_SEED | OPT_RECOUNT | OPT_THREADS | OPT_PLAIN_AT_MOST,
     OPT_ID, finish},
    {"drop", OPT_HOST, OPT_HOST, drop},
};

constexpr const char* USAGE =
    "Usage: count_results [--as NAME] plan DIR [--board BOARD | --tally]\n"
    "                     [--slots J [--queue QUEUE] | --per-job K | --groups G]\n"
    "                     [--out FILE] [--sizes FILE]\n"
    "       count_results [--as NAME] finish DIR --id ID [--verify N [--seed S]\n"
    "                     --recount BATCH_SOLVER [--threads T] [--plain-at-most C]]\n"
    "       count_results [--as NAME] drop DIR --host HOST\n";

constexpr const char* HELP =
    "\n"
    "plan: prints, each ended by NUL, the split folder, its stream, the results\n"
    "  folder, the results files' suffix, the folder of dropped results, the\n"
    "  estimate's record, the split record's version and the split's id, the\n"
    "  estimated seconds on the slots and the estimate's exact count (or -);\n"
    "  with --board (the split checked against BOARD and walked) or --tally\n"
    "  (the record's own board), the parts counted, failed and without a\n"
    "  result; with --out, how many part lines still to count went to FILE,\n"
    "  grouped for J slots (half of them in QUEUE), in groups of K or in G\n"
    "  groups. --sizes FILE: \"LINES GROUPS PARTS QUEUED\" there.\n"
    "finish: the split checked against ID, N parts with a count (chosen with\n"
    "  seed S, else one said) counted again by BATCH_SOLVER, the least of them\n"
    "  with its plain search too when it has at most C completions, and the\n"
    "  total: \"T solutions found.\" Fails (17), naming the parts and hosts,\n"
    "  when a recount differs or a part has no count.\n"
    "drop: moves the result lines of HOST to DIR/dropped/, prints how many.\n";

counting::Program& program() {
    static counting::Program named("count_results", USAGE);
    return named;
}

int fail(int status, const std::string& message) {
    return program().fail(status, message);
}

// Why the options do not fit together beyond the action's table; empty
// when they do.
std::string misfit(const Options& options) {
    const std::uint64_t grouped = options.given & (OPT_SLOTS | OPT_PER_JOB | OPT_GROUPS);
    if ((grouped & (grouped - 1)) != 0) {
        return "--slots, --per-job and --groups: one of them";
    }
    if ((options.given & OPT_QUEUE) != 0 && (options.given & OPT_SLOTS) == 0) {
        return "--queue goes with --slots";
    }
    if ((options.given & (OPT_BOARD | OPT_TALLY)) == (OPT_BOARD | OPT_TALLY)) {
        return "--board and --tally: one of them";
    }
    if ((options.given & (OPT_OUT | OPT_SIZES | grouped)) != 0 &&
        (options.given & OPT_BOARD) == 0) {
        return "--out, --sizes and the grouping need --board: the part lines are the board's";
    }
    if (options.verify > 0 && options.recount.empty()) {
        return "--verify needs --recount BATCH_SOLVER";
    }
    return "";
}

// The action's row, and the options checked against it.
const ActionRow* match_action(const Options& options, std::string& why) {
    for (const ActionRow& action : ACTION_ROWS) {
        if (options.action != action.name) {
            continue;
        }
        for (std::size_t i = 0; i < std::size(OPTION_ROWS); ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if ((options.given & bit & ~action.allowed) != 0) {
                why = std::string("--") + OPTION_ROWS[i].name + " does not go with " + action.name;
                return nullptr;
            }
            if ((action.needed & bit & ~options.given) != 0) {
                why = std::string(action.name) + " needs --" + OPTION_ROWS[i].name;
                return nullptr;
            }
        }
        why = misfit(options);
        return why.empty() ? &action : nullptr;
    }
    why = "unknown action " + options.action;
    return nullptr;
}

// The command line: the action's row, or nothing with the reason in `why`
// ("" for --help).
const ActionRow* parse_options(int argc, char** argv, Options& options, std::string& why) {
    const counting::CommandLine line =
        counting::parse_command_line<Options>(argc, argv, OPTION_ROWS, options, program());
    options.as = program().name();
    options.given = line.given;
    why = line.why;
    if (line.help || !why.empty()) {
        return nullptr;
    }
    if (line.operands.size() != 2) {
        why = line.operands.size() < 2 ? "an action and DIR are needed"
                                       : "one action and one DIR only";
        return nullptr;
    }
    options.action = line.operands[0];
    options.dir = line.operands[1];
    return match_action(options, why);
}

// ---------------------------------------------------------------------------
// Reading

// The whole text of a descriptor: mapped when it is a file (a count of a
// hundred thousand parts reads tens of megabytes), else read.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
        if (mapped_ != nullptr) {
            munmap(mapped_, size_);
        }
    }

    bool read(int fd) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            size_ = static_cast<std::size_t>(status.st_size);
            void* const map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                mapped_ = map;
                return true;
            }
        }
        std::size_t chunk = std::size_t{1} << 20;
        for (;;) {
            const std::size_t start = read_.size();
            read_.resize(start + chunk);
            const ssize_t got = ::read(fd, read_.data() + start, chunk);
            if (got < 0 && errno == EINTR) {
                read_.resize(start);
                continue;
            }
            read_.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got <= 0) {
                return got == 0;
            }
        }
    }

    std::string_view view() const {
        return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_)
                                  : std::string_view(read_);
    }

private:
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string read_;
};

bool read_file(const fs::path& path, Text& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool read = text.read(fd);
    const int saved = errno;
    close(fd);
    errno = saved;
    return read;
}

// The results files of DIR, in name order.
std::optional<std::vector<fs::path>> results_files(const Options& options, std::string& error) {
    std::error_code code;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(options.dir / format::RUN_RESULTS_FOLDER, code)) {
        if (entry.path().extension() != format::RUN_RESULTS_SUFFIX) {
            continue;
        }
        // A results file is a regular file of the folder: a link to one
        // elsewhere (or a loop of links) would let the folder count lines
        // it does not hold.
        if (const std::optional<std::string> there = counting::not_a_regular_file(entry.path())) {
            error = entry.path().string() + ": " + *there + ", not a results file";
            return std::nullopt;
        }
        files.push_back(entry.path());
    }
    if (code && code != std::errc::no_such_file_or_directory) {
        error = (options.dir / format::RUN_RESULTS_FOLDER).string() + ": " + code.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// ---------------------------------------------------------------------------
// The run folder's files

bool print(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

fs::path split_file(const Options& options, const char* name) {
    return options.dir / format::RUN_SPLIT_FOLDER / name;
}

fs::path log_file(const Options& options, const char* name) {
    return options.dir / format::RUN_LOGS_FOLDER / name;
}

// TEXT written into a file made afresh; why not, when it was not.
std::optional<std::string> write_fresh(const fs::path& path, std::string_view text) {
    std::string why;
    counting::File file = counting::create_afresh(path, why);
    if (!file) {
        return path.string() + ": cannot write: " + why;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    if (std::fclose(file.release()) != 0 || !written) {
        return path.string() + ": cannot write: " + std::strerror(errno);
    }
    return std::nullopt;
}

// The split's record as DIR holds it: the version its first line names
// (0: none), and the record when it is whole and of a version read here.
struct RecordRead {
    int version = 0;
    std::optional<format::SplitRecord> record;
    bool other_version() const {
        return version != 0 &&
               (version < format::SPLIT_RECORD_OLDEST || version > format::SPLIT_RECORD_VERSION);
    }
};

RecordRead read_record(const Options& options) {
    RecordRead read;
    Text text;
    if (read_file(split_file(options, format::SPLIT_RECORD_NAME), text)) {
        read.version = format::record_version(text.view());
        read.record = format::parse_record(text.view());
    }
    return read;
}

// Why DIR holds no split to count, or "" when `read` is one.
std::string no_split(const Options& options, const RecordRead& read) {
    const std::string path = split_file(options, format::SPLIT_RECORD_NAME).string();
    if (read.other_version()) {
        return path + ": a record of version " + std::to_string(read.version) +
               ", which this version does not read";
    }
    if (!read.record) {
        return path + ": no whole record of a split";
    }
    if (read.record->parts > PARTS_AT_MOST) {
        return path + ": claims " + std::to_string(read.record->parts) +
               " parts, more than a split has (" + std::to_string(PARTS_AT_MOST) + ")";
    }
    return "";
}

// What the tally and the jobs need of each part of the split: its check
// and, when asked for, its part line.
struct SplitParts {
    std::vector<std::uint64_t> checks = std::vector<std::uint64_t>(1);  // from part 1
    std::string lines;
    bool with_lines = false;

    void take(std::string_view name, const std::int32_t* cells) {
        checks.push_back(counting::part_check(name, cells, 81));
        if (with_lines) {
            format::append_part_line(lines, name, cells);
        }
    }
};

// plan: the split walked from `board` (its cells as loaded, before the
// layout), once; its rows must make the record's id, and so must the
// manifest as stored, which finish reads instead of walking again.
int walk_split(const Options& options, const format::SplitRecord& record,
               const std::array<std::int32_t, 81>& board, SplitParts& parts) {
    counting::OwnedBoard owned;
    std::array<std::int32_t, 81> turned{};
    counting::apply_layout(board.data(), record.layout, turned.data());
    owned.take(turned);
    counting::Sha256 digest;
    digest.update(format::record_head(record));
    // (A record may claim more parts than its board makes: the walk stops
    // one past the claim, so nothing larger than what is made is reserved.)
    parts.checks.reserve(static_cast<std::size_t>(std::min<std::int64_t>(record.parts, 1 << 20)) +
                         1);
    const std::int64_t made = format::manifest_rows(
        owned.board, record.depth, record.parts, record.parts + 1,
        [&](const std::string& row) { digest.update(row); },
        [&](const std::string& name, const SudokuBoard& part) {
            parts.take(name, part.cells.get());
        });
    const std::string record_path = split_file(options, format::SPLIT_RECORD_NAME).string();
    if (made != record.parts || digest.hex_digest() != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    record_path + ": its parts are not the split of " +
                        (options.board.empty() ? "its board" : options.board) + " at depth " +
                        std::to_string(record.depth));
    }
    Text manifest;
    const fs::path manifest_path = split_file(options, format::SPLIT_MANIFEST_NAME);
    if (!read_file(manifest_path, manifest) ||
        format::split_id(record, manifest.view()) != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    manifest_path.string() + ": not the manifest of the split in its record");
    }
    return 0;
}

// finish: the parts as the manifest gives them, whose digest with the
// record's head must be ID, the id that plan checked.
int manifest_split(const Options& options, const format::SplitRecord& record, SplitParts& parts) {
    Text manifest;
    const fs::path path = split_file(options, format::SPLIT_MANIFEST_NAME);
    if (!read_file(path, manifest) || record.digest != options.id ||
        format::split_id(record, manifest.view()) != options.id) {
        return fail(RESULTS_EXIT_MISMATCH, (options.dir / format::RUN_SPLIT_FOLDER).string() +
                                               " is not the split that the count was planned "
                                               "over (its record or manifest changed since)");
    }
    if (!format::for_each_manifest_part(
            manifest.view(), format::turned_board(record), record.parts,
            [&](std::string_view name, const std::int32_t* cells) { parts.take(name, cells); })) {
        return fail(RESULTS_EXIT_MISMATCH, path.string() + ": not a whole manifest of its split");
    }
    return 0;
}

// The tally of every results file of DIR over the split's parts.
int read_tally(const Options& options, const format::SplitRecord& record, SplitParts& parts,
               std::optional<Tally>& tally) {
    tally.emplace(record.parts, record.digest, std::move(parts.checks));
    std::string error;
    const std::optional<std::vector<fs::path>> files = results_files(options, error);
    if (!files) {
        return fail(RESULTS_EXIT_UNREADABLE, error);
    }
    for (const fs::path& file : *files) {
        Text text;
        if (!read_file(file, text)) {
            return fail(RESULTS_EXIT_UNREADABLE, file.string() + ": " + std::strerror(errno));
        }
        tally->take_text(text.view());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// plan

// The parts still to count, grouped, into --out (and --queue, --sizes).
int write_plan_lines(const Options& options, const Tally& tally, std::string_view lines,
                     std::string& written) {
    if (tally.other_split() > 0) {
        std::fprintf(stderr, "%s: %lld stored results belong to another split and are not used\n",
                     options.as.c_str(), static_cast<long long>(tally.other_split()));
    }
    std::string why;
    counting::File out = counting::create_afresh(options.out, why);
    if (!out) {
        return fail(RESULTS_EXIT_OUTPUT, "cannot write " + options.out + ": " + why);
    }
    counting::File queue;
    if (!options.queue.empty() && !(queue = counting::create_afresh(options.queue, why))) {
        return fail(RESULTS_EXIT_OUTPUT, "cannot write " + options.queue + ": " + why);
    }
    const std::optional<Pending> pending =
        write_pending(tally, lines, options.grouping, out.get(), queue.get());
    const bool queue_closed = !queue || std::fclose(queue.release()) == 0;
    if (std::fclose(out.release()) != 0 || !queue_closed || !pending) {
        return fail(RESULTS_EXIT_OUTPUT,
                    "cannot write " + options.out + ": " + std::strerror(errno));
    }
    if (!options.sizes.empty()) {
        const std::string sizes =
            std::to_string(pending->lines) + ' ' + std::to_string(pending->groups) + ' ' +
            std::to_string(tally.parts()) + ' ' + std::to_string(pending->queued) + '\n';
        if (const std::optional<std::string> not_written =
                counting::write_atomically(options.sizes, sizes)) {
            return fail(RESULTS_EXIT_OUTPUT, options.sizes + ": cannot write: " + *not_written);
        }
    }
    written = std::to_string(pending->lines);
    return 0;
}

// The folder's layout and what its estimate says, the first fields of plan.
void plan_folder_fields(const Options& options, std::vector<std::string>& fields) {
    const fs::path split = options.dir / format::RUN_SPLIT_FOLDER;
    fields[PLAN_SPLIT_FOLDER] = split.string();
    fields[PLAN_STREAM] = (split / format::SPLIT_STREAM_NAME).string();
    fields[PLAN_RESULTS_FOLDER] = (options.dir / format::RUN_RESULTS_FOLDER).string();
    fields[PLAN_RESULTS_SUFFIX] = format::RUN_RESULTS_SUFFIX;
    fields[PLAN_DROPPED_FOLDER] = (options.dir / format::RUN_DROPPED_FOLDER).string();
    fields[PLAN_ESTIMATE_FILE] = (options.dir / format::RUN_ESTIMATE_NAME).string();
    Text text;
    if (read_file(options.dir / format::RUN_ESTIMATE_NAME, text)) {
        if (const std::optional<format::EstimateRecord> estimate =
                format::parse_estimate(text.view())) {
            fields[PLAN_ESTIMATE_SECONDS] =
                std::to_string(format::estimate_seconds_on_slots(*estimate));
            fields[PLAN_ESTIMATE_COUNT] =
                estimate->count ? counting::to_decimal(*estimate->count) : "-";
        }
    }
}

int print_fields(const std::vector<std::string>& fields, int status) {
    std::string text;
    for (const std::string& field : fields) {
        text.append(field).push_back('\0');
    }
    return print(text) ? status : fail(RESULTS_EXIT_OUTPUT, "cannot write the plan");
}

// The board of --board, as loaded, which must be the record's.
int load_board(const Options& options, const format::SplitRecord& record,
               std::array<std::int32_t, 81>& board) {
    counting::OwnedBoard owned;
    const LoadStatus status = SudokuBoard_read_file(owned.board, options.board.c_str());
    if (status != LoadStatus::ok) {
        return fail(static_cast<int>(status),
                    options.board + ": " + counting::load_failure(status));
    }
    std::copy(owned.board.cells.get(), owned.board.cells.get() + 81, board.begin());
    if (board != record.board) {
        return fail(RESULTS_EXIT_MISMATCH, (options.dir / format::RUN_SPLIT_FOLDER).string() +
                                               " holds the split of another board than " +
                                               options.board);
    }
    return 0;
}

// The figures of the tally, and (with --tally) the failed parts named.
void plan_tally_fields(const Options& options, const Tally& tally,
                       std::vector<std::string>& fields) {
    if (options.tally) {
        for (const std::string& part : tally.sum().failed) {
            program().say("failed: " + part);
        }
    }
    fields[PLAN_COUNTED] = std::to_string(tally.counted());
    fields[PLAN_FAILED] = std::to_string(tally.failed_only());
    fields[PLAN_MISSING] = std::to_string(tally.parts() - tally.counted() - tally.failed_only());
}

// plan's answer in `fields`; its status.
int plan_fields(const Options& options, std::vector<std::string>& fields) {
    plan_folder_fields(options, fields);
    const RecordRead read = read_record(options);
    fields[PLAN_VERSION] = read.version != 0 ? std::to_string(read.version) : "";
    const std::string why = no_split(options, read);
    if (!why.empty()) {
        // Only the split's layout is asked before a split is made: no word.
        if (!options.board.empty() || options.tally) {
            program().say(why);
        }
        return read.other_version() ? RESULTS_EXIT_OTHER_VERSION : RESULTS_EXIT_NO_RECORD;
    }
    const format::SplitRecord& record = *read.record;
    fields[PLAN_ID] = record.digest;
    if (options.board.empty() && !options.tally) {
        return 0;
    }
    std::array<std::int32_t, 81> board = record.board;
    if (const int status = options.board.empty() ? 0 : load_board(options, record, board)) {
        return status;
    }
    SplitParts parts;
    parts.with_lines = !options.out.empty();
    std::optional<Tally> tally;
    if (const int status = walk_split(options, record, board, parts)) {
        return status;
    }
    if (const int status = read_tally(options, record, parts, tally)) {
        return status;
    }
    plan_tally_fields(options, *tally, fields);
    if (!options.out.empty()) {
        return write_plan_lines(options, *tally, parts.lines, fields[PLAN_LINES]);
    }
    return 0;
}

// The fields come whatever the status, so that a script learns the
// folder's layout (where to make a split) even when it holds none.
int plan(const Options& options) {
    std::vector<std::string> fields(PLAN_FIELDS);
    const int status = plan_fields(options, fields);
    return print_fields(fields, status);
}

// ---------------------------------------------------------------------------
// finish

// The part lines of `sample` parts that have a count, chosen uniformly at
// random with `seed` (all of them when there are fewer), the part of the
// least count first (the plain search counts it again too: the quickest
// for it), then the others in part order.
std::string pick_to_verify(const Tally& tally, std::string_view lines, std::int64_t sample,
                           std::uint64_t seed) {
    std::vector<std::int64_t> counted;
    for (std::int64_t i = 1; i <= tally.parts(); ++i) {
        if (tally.has_count(i)) {
            counted.push_back(i);
        }
    }
    counting::Random random(seed);
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(sample, static_cast<std::int64_t>(counted.size())));
    for (std::size_t i = 0; i < wanted; ++i) {  // the first `wanted` of a shuffle
        const auto pick = static_cast<std::size_t>(random.below(std::uint64_t{counted.size() - i}));
        std::swap(counted[i], counted[i + pick]);
    }
    std::vector<bool> chosen(static_cast<std::size_t>(tally.parts()) + 1, false);
    for (std::size_t i = 0; i < wanted; ++i) {
        chosen[static_cast<std::size_t>(counted[i])] = true;
    }
    std::string out;
    std::string least;
    std::optional<counting::UInt128> least_count;
    std::size_t pos = 0;
    while (pos < lines.size()) {
        const std::string_view line = next_line(lines, pos);
        const std::int64_t n = tally.index_of(format::part_line_name(line));
        if (n > 0 && chosen[static_cast<std::size_t>(n)]) {
            const counting::UInt128 count = *tally.count_of(n);
            if (!least_count || count < *least_count) {
                out.insert(0, least);
                least.assign(line).append("\n");
                least_count = count;
            } else {
                out.append(line).append("\n");
            }
        }
    }
    return least + out;
}

// Each recounted result line ("NAME<TAB>COUNT...", as batch_solver writes
// them) against the count that stands for its part; every difference is
// named with the hosts of the stored count. How many lines were compared,
// or nothing when any differs.
std::optional<std::int64_t> compare_recounts(const Options& options, const Tally& tally,
                                             std::string_view recounts) {
    std::int64_t checked = 0;
    std::int64_t differ = 0;
    std::size_t pos = 0;
    while (pos < recounts.size()) {
        const std::optional<format::ResultLine> result =
            format::parse_result_line(next_line(recounts, pos));
        const std::int64_t n = result ? tally.index_of(result->name) : 0;
        if (n == 0 || !tally.has_count(n)) {
            continue;
        }
        const counting::UInt128 stored = *tally.count_of(n);
        const std::optional<counting::UInt128> again = format::result_count(result->result);
        checked += 1;
        if (!again || *again != stored) {
            differ += 1;
            std::fprintf(stderr, "%s: %s: counted %s on %s, recounted %s here\n",
                         options.as.c_str(), tally.name_of(n).c_str(),
                         counting::to_decimal(stored).c_str(), tally.hosts_of_standing(n).c_str(),
                         again ? counting::to_decimal(*again).c_str() : "with no count");
        }
    }
    if (differ > 0) {
        program().say(std::to_string(differ) + " of " + std::to_string(checked) +
                      " parts recounted here differ: no total");
        return std::nullopt;
    }
    return checked;
}

// --verify N: N parts that have a count counted again here by
// --recount's batch_solver (the least of them with its plain search too,
// unless it has more than --plain-at-most completions), before any total
// is given; a recount that differs refuses the total.
// The picked parts' lines counted again by --recount's batch_solver into
// DIR/logs/verify.tsv, the first (the least count) with its plain search
// too when `plain`; the recounts, or nothing with why in `why`.
std::optional<std::string> recount(const Options& options, const std::string& picked, bool plain,
                                   std::string& why) {
    const fs::path input = log_file(options, format::RUN_VERIFY_LINES);
    const fs::path plain_input = log_file(options, format::RUN_VERIFY_PLAIN);
    const fs::path output = log_file(options, format::RUN_VERIFY_RESULTS);
    std::vector<std::string> arguments;
    if (options.threads > 0) {
        arguments = {"--threads", std::to_string(options.threads)};
    }
    std::optional<std::string> failed = write_fresh(input, picked);
    if (!failed && plain) {
        failed = write_fresh(plain_input, picked.substr(0, picked.find('\n') + 1));
    }
    if (!failed) {
        failed = run_recount(options.recount, arguments, input, output, true);
    }
    if (!failed && plain) {
        failed = run_recount(options.recount, {"--engine", "plain"}, plain_input, output, false);
    }
    Text recounts;
    if (!failed && !read_file(output, recounts)) {
        failed = output.string() + ": " + std::strerror(errno);
    }
    if (failed) {
        why = *failed;
        return std::nullopt;
    }
    return std::string(recounts.view());
}

// --verify N: N parts that have a count counted again here by
// --recount's batch_solver (the least of them with its plain search too,
// unless it has more than --plain-at-most completions), before any total
// is given; a recount that differs refuses the total.
int verify(const Options& options, const Tally& tally, std::string_view lines) {
    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}() >> 1;
    const std::string picked = pick_to_verify(tally, lines, options.verify, seed);
    const std::int64_t least = tally.index_of(format::part_line_name(picked));
    const bool plain =
        least > 0 && !(static_cast<std::uint64_t>(options.plain_at_most) < *tally.count_of(least));
    std::string why;
    const std::optional<std::string> recounts = recount(options, picked, plain, why);
    if (!recounts) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "the parts to verify could not be counted here (" + why + ")");
    }
    const std::optional<std::int64_t> checked = compare_recounts(options, tally, *recounts);
    if (!checked) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "the total is refused (verified with seed " + std::to_string(seed) +
                        "); count those hosts' parts again: " + options.as + " BOARD --dir " +
                        options.dir.string() + " --resume --recount-host HOST");
    }
    const std::int64_t parts = *checked > 0 && plain ? *checked - 1 : *checked;
    const std::string agree = std::to_string(parts) + (parts == 1 ? " part" : " parts") +
                              " counted again here" +
                              (plain ? ", one of them with the plain search too" : "") + " (seed " +
                              std::to_string(seed) + "): all agree";
    if (plain) {
        program().say(agree);
    } else {
        program().say(
            agree + "; none with the plain search, whose least part has " +
            (least > 0 ? counting::to_decimal(*tally.count_of(least)) : std::string("no")) +
            " solutions (more than " + std::to_string(options.plain_at_most) +
            ": split the board with --parts for that check)");
    }
    return 0;
}

// The exact sum, or the parts without a count named (the first 20).
int print_sum(const Options& options, const Tally& tally) {
    const Tally::Sum sum = tally.sum();
    for (const std::string& line : sum.overruled) {
        program().say(line);
    }
    if (sum.without > 0) {
        std::fprintf(stderr, "%s: %lld of %lld parts without a count:\n", options.as.c_str(),
                     static_cast<long long>(sum.without), static_cast<long long>(tally.parts()));
        for (const std::string& line : sum.listed) {
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
        if (sum.without > static_cast<std::int64_t>(sum.listed.size())) {
            std::fprintf(
                stderr, "  ... and %lld more\n",
                static_cast<long long>(sum.without - static_cast<std::int64_t>(sum.listed.size())));
        }
        return RESULTS_EXIT_NO_TOTAL;
    }
    if (sum.too_large) {
        return fail(RESULTS_EXIT_NO_TOTAL,
                    "the total exceeds 340282366920938463463374607431768211455 (2^128 - 1)");
    }
    if (!print(counting::to_decimal(sum.total) + " solutions found.\n")) {
        return fail(RESULTS_EXIT_OUTPUT, "cannot write the total");
    }
    return 0;
}

int finish(const Options& options) {
    const RecordRead read = read_record(options);
    if (const std::string why = no_split(options, read); !why.empty()) {
        return fail(read.other_version() ? RESULTS_EXIT_OTHER_VERSION : RESULTS_EXIT_NO_RECORD,
                    why);
    }
    SplitParts parts;
    parts.with_lines = options.verify > 0;
    std::optional<Tally> tally;
    if (const int status = manifest_split(options, *read.record, parts)) {
        return status;
    }
    if (const int status = read_tally(options, *read.record, parts, tally)) {
        return status;
    }
    // Nothing is recounted while some part has no count: there is no total.
    if (options.verify > 0 && tally->counted() == tally->parts()) {
        if (const int status = verify(options, *tally, parts.lines)) {
            return status;
        }
    }
    return print_sum(options, *tally);
}

// ---------------------------------------------------------------------------
// drop

// Whether a stored result line was written by HOST.
bool written_by(std::string_view line, std::string_view host) {
    const std::optional<format::ResultLine> result = format::parse_result_line(line);
    return result && result->host == host;
}

// Appends `text` to `path` and makes it durable; the reason on any failure.
std::optional<std::string> append_durably(const fs::path& path, std::string_view text) {
    std::string why;
    const int fd = counting::open_for_append(path, why);
    if (fd < 0) {
        return why;
    }
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

// drop: the result lines of options.host move out of DIR/results (into
// DIR/dropped/, which no tally reads), so that its parts are counted again.
// The dropped lines are kept first; then each file is replaced whole
// (written beside it, renamed), so that a crash leaves every line at least
// once. Prints how many lines went.
int drop(const Options& options) {
    std::string error;
    const std::optional<std::vector<fs::path>> files = results_files(options, error);
    if (!files) {
        return fail(RESULTS_EXIT_UNREADABLE, error);
    }
    std::error_code code;
    fs::create_directories(options.dir / format::RUN_DROPPED_FOLDER, code);
    std::int64_t dropped = 0;
    for (const fs::path& file : *files) {
        Text text;
        if (!read_file(file, text)) {
            return fail(RESULTS_EXIT_UNREADABLE, file.string() + ": " + std::strerror(errno));
        }
        std::string kept;
        std::string gone;
        std::size_t pos = 0;
        const std::string_view view = text.view();
        while (pos < view.size()) {
            const std::size_t start = pos;
            const std::string_view line = next_line(view, pos);
            std::string& to = written_by(line, options.host) ? gone : kept;
            to.append(view.substr(start, std::min(pos, view.size()) - start));
            if (pos > view.size()) {
                to += '\n';  // a last line without its end
            }
        }
        if (gone.empty()) {
            continue;
        }
        dropped += static_cast<std::int64_t>(std::count(gone.begin(), gone.end(), '\n'));
        std::optional<std::string> why =
            append_durably(options.dir / format::RUN_DROPPED_FOLDER / file.filename(), gone);
        if (!why) {
            why = counting::write_atomically(file, kept);
        }
        if (why) {
            return fail(RESULTS_EXIT_OUTPUT, file.string() + ": cannot be rewritten: " + *why);
        }
    }
    return print(std::to_string(dropped) + "\n")
               ? 0
               : fail(RESULTS_EXIT_OUTPUT, "cannot write the number dropped");
}

}  // namespace

int run_results(int argc, char** argv) {
    Options options;
    std::string why;
    const ActionRow* const action = parse_options(argc, argv, options, why);
    if (action == nullptr) {
        return why.empty() ? program().help(HELP) : program().usage_error(why);
    }
    return program().run([&] { return action->run(options); });
}

}  // namespace sudoku::results
