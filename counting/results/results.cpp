// count_results, the counting scripts' helper: see results.h.
#include "results.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "estimate_record.h"
#include "layout.h"
#include "owned_board.h"
#include "part_check.h"
#include "part_line.h"
#include "part_name.h"
#include "part_walk.h"
#include "program.h"
#include "random.h"
#include "result_line.h"
#include "run_folder.h"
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

struct Options {
    std::string as = "count_results";
    std::string action;
    fs::path dir;
    Grouping grouping;  // pending: at most one of --slots, --per-job, --groups
    std::string sizes;
    std::string queue;
    std::string host;         // drop: the host whose results go
    std::int64_t sample = 0;  // verify-pick: how many parts
    std::uint64_t seed = 0;
    bool help = false;
};

constexpr const char* USAGE =
    "Usage: count_results [--as NAME] sum DIR\n"
    "       count_results [--as NAME] status DIR\n"
    "       count_results [--as NAME] pending DIR [--slots J [--queue QUEUE] | --per-job K |\n"
    "                     --groups G] [--sizes FILE] < PART-LINES\n"
    "       count_results [--as NAME] --host HOST drop DIR\n"
    "--queue QUEUE: half the lines go to the queue that the J jobs share\n"
    "--sizes FILE: writes \"LINES GROUPS PARTS QUEUED\" there: the lines and the\n"
    "groups written, the parts of the split, and the groups in QUEUE\n"
    "       count_results [--as NAME] --sample N [--seed S] verify-pick DIR < PART-LINES\n"
    "       count_results [--as NAME] verify DIR < RECOUNTED-RESULT-LINES\n"
    "       count_results id DIR\n"
    "       count_results layout DIR\n"
    "       count_results estimate DIR\n"
    "drop: moves the result lines of HOST to DIR/dropped/, prints how many\n"
    "id: the id of DIR's split (its record's SHA-256)\n"
    "verify-pick: the lines of N parts with a count, chosen at random (seed S)\n"
    "verify: fails (17), naming the parts and hosts, when a recount differs\n"
    "layout: the split folder, its stream, the results folder, the results\n"
    "files' suffix, the folder of dropped results and the estimate of DIR, each\n"
    "ended by NUL\n"
    "estimate: the seconds the count takes on its slots, as estimated before it\n"
    "          started, and the exact count when it was counted there (else -)\n";

int fail(const Options& options, int status, const std::string& message) {
    return counting::Program(options.as, USAGE).fail(status, message);
}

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

// A number option's value from `low` to `high`, or nothing with the reason.
std::optional<std::int64_t> take_number(const char* name, const char* text, std::int64_t low,
                                        std::int64_t high, std::string& why) {
    const std::optional<std::int64_t> value = counting::parse_number(text, low, high);
    if (!value) {
        why = std::string(name) + ": '" + text + "' is not a number from " + std::to_string(low) +
              " to " + std::to_string(high);
    }
    return value;
}

// Why the options do not fit the action (each option only with the action
// that takes it); empty when they do.
std::string misfit(const Options& options) {
    const bool pending = options.action == "pending";
    const bool drop = options.action == "drop";
    const bool pick = options.action == "verify-pick";
    const int grouped = (options.grouping.slots > 0) + (options.grouping.per_job > 0) +
                        (options.grouping.groups > 0);
    const bool known = pending || drop || pick || options.action == "sum" ||
                       options.action == "status" || options.action == "verify" ||
                       options.action == "id" || options.action == "layout" ||
                       options.action == "estimate";
    if (!known) {
        return "unknown action " + options.action;
    }
    if (pick != (options.sample > 0)) {
        return "--sample N goes with verify-pick, which needs it";
    }
    if (!pending && (grouped > 0 || !options.sizes.empty())) {
        return "--slots, --per-job, --groups and --sizes go with pending";
    }
    if (grouped > 1) {
        return "--slots, --per-job and --groups: one of them";
    }
    if (!options.queue.empty() && options.grouping.slots == 0) {
        return "--queue goes with --slots";
    }
    if (drop == options.host.empty()) {
        return "--host HOST goes with drop, which needs it";
    }
    if (options.host.find_first_of("\t\n") != std::string::npos) {
        return "--host: a host's name holds no tab or line end";
    }
    return "";
}

// The command line, or nothing with the reason in `why`.
std::optional<Options> parse_options(int argc, char** argv, std::string& why) {
    static const option long_options[] = {
        {"as", required_argument, nullptr, 'a'},
        {"slots", required_argument, nullptr, 's'},
        {"per-job", required_argument, nullptr, 'k'},
        {"groups", required_argument, nullptr, 'g'},
        {"sizes", required_argument, nullptr, 'z'},
        {"queue", required_argument, nullptr, 'q'},
        {"host", required_argument, nullptr, 'H'},
        {"sample", required_argument, nullptr, 'n'},
        {"seed", required_argument, nullptr, 'S'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;
    optind = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1) {
        std::optional<std::int64_t> number;
        switch (c) {
            case 'a': options.as = optarg; break;
            case 's':
            case 'k':
            case 'g':
                if (!(number = take_number(c == 's'   ? "--slots"
                                           : c == 'k' ? "--per-job"
                                                      : "--groups",
                                           optarg, 1, 1000000000, why))) {
                    return std::nullopt;
                }
                (c == 's'   ? options.grouping.slots
                 : c == 'k' ? options.grouping.per_job
                            : options.grouping.groups) = *number;
                break;
            case 'z': options.sizes = optarg; break;
            case 'q': options.queue = optarg; break;
            case 'H': options.host = optarg; break;
            case 'n':
                if (!(number = take_number("--sample", optarg, 1, 1000000000, why))) {
                    return std::nullopt;
                }
                options.sample = *number;
                break;
            case 'S':
                if (!(number = take_number("--seed", optarg, 0, INT64_MAX, why))) {
                    return std::nullopt;
                }
                options.seed = static_cast<std::uint64_t>(*number);
                break;
            case 'h': options.help = true; return options;
            case ':': why = std::string(argv[optind - 1]) + " needs a value"; return std::nullopt;
            default: why = std::string("unknown option ") + argv[optind - 1]; return std::nullopt;
        }
    }
    if (argc - optind != 2) {
        why = argc - optind < 2 ? "an action and DIR are needed" : "one action and one DIR only";
        return std::nullopt;
    }
    options.action = argv[optind];
    options.dir = argv[optind + 1];
    why = misfit(options);
    if (!why.empty()) {
        return std::nullopt;
    }
    return options;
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

// The check of every part of the split that the record describes, made by
// the split's own walk; nothing when the walk makes another number of parts.
std::optional<std::vector<std::uint64_t>> part_checks(const format::SplitRecord& record) {
    counting::OwnedBoard owned;
    std::array<std::int32_t, 81> turned{};
    counting::apply_layout(record.board.data(), record.layout, turned.data());
    std::string values;
    for (const std::int32_t value : turned) {
        values += std::to_string(value) + ' ';
    }
    std::size_t used = 0;
    if (SudokuBoard_read_text(owned.board, values, used) != LoadStatus::ok) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> checks(1);
    // (A record may claim more parts than its board makes: the walk stops
    // one past the claim, so nothing larger than what is made is reserved.)
    checks.reserve(static_cast<std::size_t>(std::min<std::int64_t>(record.parts, 1 << 20)) + 1);
    const std::int64_t made = counting::for_each_part(
        owned.board, record.depth, record.parts + 1, [&](const SudokuBoard& part) {
            const std::string name =
                format::part_name(static_cast<std::int64_t>(checks.size()), record.parts);
            checks.push_back(counting::part_check(name, part.cells.get(), part.size * part.size));
        });
    if (made != record.parts) {
        return std::nullopt;
    }
    return checks;
}

// The tally of every results file of DIR, against the record of its split.
int read_tally(const Options& options, std::optional<Tally>& tally) {
    const fs::path record_path = options.dir / format::RUN_SPLIT_FOLDER / format::SPLIT_RECORD_NAME;
    std::optional<format::SplitRecord> record;
    if (Text text; read_file(record_path, text)) {
        record = format::parse_record(text.view());
    }
    if (!record) {
        return fail(options, RESULTS_EXIT_NO_RECORD,
                    record_path.string() + ": no whole record of a split");
    }
    if (record->parts > PARTS_AT_MOST) {
        return fail(options, RESULTS_EXIT_NO_RECORD,
                    record_path.string() + ": claims " + std::to_string(record->parts) +
                        " parts, more than a split has (" + std::to_string(PARTS_AT_MOST) + ")");
    }
    std::optional<std::vector<std::uint64_t>> checks = part_checks(*record);
    if (!checks) {
        return fail(options, RESULTS_EXIT_NO_RECORD,
                    record_path.string() + ": its board and depth do not make its " +
                        std::to_string(record->parts) + " parts");
    }
    tally.emplace(record->parts, record->digest, std::move(*checks));
    std::string error;
    const std::optional<std::vector<fs::path>> files = results_files(options, error);
    if (!files) {
        return fail(options, RESULTS_EXIT_UNREADABLE, error);
    }
    for (const fs::path& file : *files) {
        Text text;
        if (!read_file(file, text)) {
            return fail(options, RESULTS_EXIT_UNREADABLE,
                        file.string() + ": " + std::strerror(errno));
        }
        tally->take_text(text.view());
    }
    return 0;
}

bool print(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

int print_sum(const Options& options, const Tally& tally) {
    const Tally::Sum sum = tally.sum();
    for (const std::string& line : sum.overruled) {
        std::fprintf(stderr, "%s: %s\n", options.as.c_str(), line.c_str());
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
        return fail(options, RESULTS_EXIT_NO_TOTAL,
                    "the total exceeds 340282366920938463463374607431768211455 (2^128 - 1)");
    }
    if (!print(counting::to_decimal(sum.total) + " solutions found.\n")) {
        return fail(options, RESULTS_EXIT_OUTPUT, "cannot write the total");
    }
    return 0;
}

int print_pending(const Options& options, const Tally& tally) {
    if (tally.other_split() > 0) {
        std::fprintf(stderr, "%s: %lld stored results belong to another split and are not used\n",
                     options.as.c_str(), static_cast<long long>(tally.other_split()));
    }
    Text input;
    if (!input.read(STDIN_FILENO)) {
        return fail(options, RESULTS_EXIT_UNREADABLE, "cannot read the part lines");
    }
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    counting::File queue;
    if (!options.queue.empty()) {
        // Made afresh: a regular file of an earlier run goes first, and
        // anything else there is refused.
        std::string why;
        if (!counting::not_a_regular_file(options.queue)) {
            unlink(options.queue.c_str());
        }
        queue = counting::create_new(options.queue, why);
        if (!queue) {
            return fail(options, RESULTS_EXIT_OUTPUT, options.queue + ": cannot write: " + why);
        }
    }
    const std::optional<Pending> pending =
        write_pending(tally, input.view(), options.grouping, stdout, queue.get());
    if ((queue && std::fclose(queue.release()) != 0) || !pending) {
        return fail(options, RESULTS_EXIT_OUTPUT, "cannot write the part lines");
    }
    if (!options.sizes.empty()) {
        const std::string sizes =
            std::to_string(pending->lines) + ' ' + std::to_string(pending->groups) + ' ' +
            std::to_string(tally.parts()) + ' ' + std::to_string(pending->queued) + '\n';
        if (const std::optional<std::string> why =
                counting::write_atomically(options.sizes, sizes)) {
            return fail(options, RESULTS_EXIT_OUTPUT, options.sizes + ": cannot write: " + *why);
        }
    }
    return 0;
}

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
int drop_host(const Options& options) {
    std::string error;
    const std::optional<std::vector<fs::path>> files = results_files(options, error);
    if (!files) {
        return fail(options, RESULTS_EXIT_UNREADABLE, error);
    }
    std::error_code code;
    fs::create_directories(options.dir / format::RUN_DROPPED_FOLDER, code);
    std::int64_t dropped = 0;
    for (const fs::path& file : *files) {
        Text text;
        if (!read_file(file, text)) {
            return fail(options, RESULTS_EXIT_UNREADABLE,
                        file.string() + ": " + std::strerror(errno));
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
            return fail(options, RESULTS_EXIT_OUTPUT,
                        file.string() + ": cannot be rewritten: " + *why);
        }
    }
    return print(std::to_string(dropped) + "\n")
               ? 0
               : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the number dropped");
}

// verify-pick: the part lines of `sample` parts that have a count, chosen
// uniformly at random with `seed` (all of them when there are fewer), in
// part order.
int pick_to_verify(const Options& options, const Tally& tally) {
    Text input;
    if (!input.read(STDIN_FILENO)) {
        return fail(options, RESULTS_EXIT_UNREADABLE, "cannot read the part lines");
    }
    std::vector<std::int64_t> counted;
    for (std::int64_t i = 1; i <= tally.parts(); ++i) {
        if (tally.has_count(i)) {
            counted.push_back(i);
        }
    }
    counting::Random random(options.seed);
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(options.sample, static_cast<std::int64_t>(counted.size())));
    for (std::size_t i = 0; i < wanted; ++i) {  // the first `wanted` of a shuffle
        const auto pick = static_cast<std::size_t>(random.below(std::uint64_t{counted.size() - i}));
        std::swap(counted[i], counted[i + pick]);
    }
    std::vector<bool> chosen(static_cast<std::size_t>(tally.parts()) + 1, false);
    for (std::size_t i = 0; i < wanted; ++i) {
        chosen[static_cast<std::size_t>(counted[i])] = true;
    }
    // The part of the least count first, then the others: the scripts
    // count that one again with the plain search too, so that a fault of the
    // band engine cannot confirm itself, and the least count is the
    // quickest for the plain search.
    std::string out;
    std::string least;
    std::optional<counting::UInt128> least_count;
    const std::string_view view = input.view();
    std::size_t pos = 0;
    while (pos < view.size()) {
        const std::string_view line = next_line(view, pos);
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
    return print(least + out) ? 0
                              : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the part lines");
}

// verify: each recounted result line ("NAME<TAB>COUNT...", as batch_solver
// writes them) against the count that stands for its part; every
// difference is named with the host of the stored count. Prints how many
// parts were compared.
int verify_recounts(const Options& options, const Tally& tally) {
    Text input;
    if (!input.read(STDIN_FILENO)) {
        return fail(options, RESULTS_EXIT_UNREADABLE, "cannot read the recounted results");
    }
    std::int64_t checked = 0;
    std::int64_t differ = 0;
    const std::string_view view = input.view();
    std::size_t pos = 0;
    while (pos < view.size()) {
        const std::optional<format::ResultLine> result =
            format::parse_result_line(next_line(view, pos));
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
        return fail(options, RESULTS_EXIT_NO_TOTAL,
                    std::to_string(differ) + " of " + std::to_string(checked) +
                        " parts recounted here differ: no total");
    }
    return print(std::to_string(checked) + "\n")
               ? 0
               : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the number verified");
}

// The action of the command line, over the tally of DIR.
// id: the split's id, from its whole record; the version a record of
// another version names instead (status 15); nothing when DIR holds no
// whole record (13). Says nothing on standard error: the scripts ask.
int print_id(const Options& options) {
    const fs::path path = options.dir / format::RUN_SPLIT_FOLDER / format::SPLIT_RECORD_NAME;
    Text text;
    if (!read_file(path, text)) {
        return RESULTS_EXIT_NO_RECORD;
    }
    const int version = format::record_version(text.view());
    if (version != 0 &&
        (version < format::SPLIT_RECORD_OLDEST || version > format::SPLIT_RECORD_VERSION)) {
        return print(std::to_string(version) + "\n") ? RESULTS_EXIT_OTHER_VERSION
                                                     : RESULTS_EXIT_OUTPUT;
    }
    const std::optional<format::SplitRecord> record = format::parse_record(text.view());
    if (!record) {
        return RESULTS_EXIT_NO_RECORD;
    }
    return print(record->digest + "\n") ? 0 : RESULTS_EXIT_OUTPUT;
}

// layout: where the programs keep what they share in a run folder, for the
// scripts, which spell none of it.
int print_layout(const Options& options) {
    const fs::path split = options.dir / format::RUN_SPLIT_FOLDER;
    std::string text;
    for (const std::string& part : {split.string(), (split / format::SPLIT_STREAM_NAME).string(),
                                    (options.dir / format::RUN_RESULTS_FOLDER).string(),
                                    std::string(format::RUN_RESULTS_SUFFIX),
                                    (options.dir / format::RUN_DROPPED_FOLDER).string(),
                                    (options.dir / format::RUN_ESTIMATE_NAME).string()}) {
        text.append(part).push_back('\0');
    }
    return print(text) ? 0 : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the layout");
}

// estimate: the seconds that the whole count takes on its slots, by the
// estimate made before it started (see estimate_record.h); status 13 and
// nothing printed when DIR holds none that can be read.
int print_estimate(const Options& options) {
    Text text;
    const std::optional<format::EstimateRecord> record =
        read_file(options.dir / format::RUN_ESTIMATE_NAME, text)
            ? format::parse_estimate(text.view())
            : std::nullopt;
    if (!record) {
        return RESULTS_EXIT_NO_RECORD;
    }
    // The exact count as a second field when the estimate is one.
    const std::string count = record->count ? counting::to_decimal(*record->count) : "-";
    return print(std::to_string(format::estimate_seconds_on_slots(*record)) + " " + count + "\n")
               ? 0
               : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the estimate");
}

int run_action(const Options& options) {
    if (options.action == "layout") {
        return print_layout(options);
    }
    if (options.action == "estimate") {
        return print_estimate(options);
    }
    if (options.action == "id") {
        return print_id(options);
    }
    if (options.action == "drop") {
        return drop_host(options);
    }
    std::optional<Tally> tally;
    if (const int status = read_tally(options, tally); status != 0) {
        return status;
    }
    if (options.action == "sum") {
        return print_sum(options, *tally);
    }
    if (options.action == "status") {
        // The failed parts named (the first 20), beside the figures.
        for (const std::string& part : tally->sum().listed) {
            if (!part.ends_with(" (no result)")) {
                std::fprintf(stderr, "%s: failed: %s\n", options.as.c_str(), part.c_str());
            }
        }
        const std::string line =
            std::to_string(tally->counted()) + " " + std::to_string(tally->failed_only()) + " " +
            std::to_string(tally->parts() - tally->counted() - tally->failed_only()) + "\n";
        return print(line) ? 0 : fail(options, RESULTS_EXIT_OUTPUT, "cannot write the status");
    }
    if (options.action == "verify-pick") {
        return pick_to_verify(options, *tally);
    }
    if (options.action == "verify") {
        return verify_recounts(options, *tally);
    }
    return print_pending(options, *tally);
}

}  // namespace

int run_results(int argc, char** argv) {
    std::string why;
    const std::optional<Options> options = parse_options(argc, argv, why);
    if (!options) {
        return counting::Program("count_results", USAGE).usage_error(why);
    }
    if (options->help) {
        return counting::Program("count_results", USAGE).help("");
    }
    try {
        return run_action(*options);
    } catch (const std::bad_alloc&) {
        return fail(*options, SUDOKU_EXIT_NO_MEMORY, "no memory for the tally of the results");
    }
}

}  // namespace sudoku::results
