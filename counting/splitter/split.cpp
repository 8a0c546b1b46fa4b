/*
 * Cuts a board into parts whose completions add up to the board's own, and later checks such a
 * split against the board. A splitting run goes one way: options, board, a plan of a depth or of
 * shards, then the folder, manifest, parts and last the record. The board is turned in place
 * before it is cut, so a copy of it as read goes along for the record, the shards and the count of
 * states. The head of the record and the manifest's rows pass through one digest, the split's id;
 * a check makes that id again, so both sides must hash the same bytes in the same order.
 */
#include "split.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "atomic_file.h"
#include "band_states.h"
#include "command_line.h"
#include "layout.h"
#include "manifest.h"
#include "owned_board.h"
#include "part_line.h"
#include "part_name.h"
#include "part_walk.h"
#include "program.h"
#include "regular_file.h"
#include "run_folder.h"
#include "sha256.h"
#include "split_record.h"
#include "state_version.h"

namespace sudoku::split {

using counting::count_parts;
using counting::for_each_part;
using counting::split_cells;
using format::manifest_rows;
using format::parse_record;
using format::record_head;
using format::record_text;
using format::record_version;
using format::SPLIT_RECORD_NAME;
using format::SPLIT_RECORD_VERSION;
using format::SPLIT_STREAM_NAME;
using format::SplitRecord;

namespace {

namespace fs = std::filesystem;

constexpr const char* PROGRAM = "board_splitter";
constexpr std::int64_t DEFAULT_PARTS = 1000;
constexpr std::int64_t DEFAULT_MAX_PARTS = 1000000;
// The upper end of --parts and --max-parts, 10^9: small enough that a count of shards fits the
// int32_t it is cast to, and that --max-parts + 1 and 8 states for each shard stay far inside 64
// bits.
constexpr std::int64_t LARGEST_COUNT = DEFAULT_MAX_PARTS * 1000;
// A split into shards of the band engine's first-band states needs this
// many of the band's states (canonical forms) a shard at least, so that
// the shards, told by a hash of the states, are of about one size and none
// is empty; a board of fewer is cut by its cells. The states are counted
// for at most SHARD_STATES_SECONDS (a first band of many fillings and few
// states is cut by its cells too).
constexpr std::uint64_t STATES_A_SHARD_AT_LEAST = 8;
constexpr double SHARD_STATES_SECONDS = 2;

constexpr const char* USAGE =
    "Usage: board_splitter [--depth D | --parts N] [--max-parts M] [--stream]\n"
    "                      [--engine-layout | --engine band|plain] BOARD OUTDIR\n"
    "       board_splitter --check BOARD OUTDIR\n";

// The numbers in this text (1000, 1000000, 8 states, 81 cells) are typed in, not taken from the
// constants and option rows, so a change there has to be made here too.
constexpr const char* HELP =
    "Writes the parts of a Sudoku board into OUTDIR: one board file for every\n"
    "consistent choice of values of its first D open cells (row-major order),\n"
    "named part-NNN.txt, a manifest parts.tsv, and last the record of the\n"
    "split, split.record. The completions of the board are the sum of the\n"
    "completions of the parts.\n"
    "\n"
    "  --depth D      fix the first D open cells (0 to 81)\n"
    "  --parts N      the smallest depth that gives at least N parts (default 1000)\n"
    "  --max-parts M  refuse to write more than M parts (default 1000000)\n"
    "  --stream       write the parts as the lines of one file, parts.lines,\n"
    "                 instead of a file each\n"
    "  --engine-layout  cut the board turned as the band engine fills it (the\n"
    "                 band with the most clues first, rows or columns): the\n"
    "                 parts are of that board, whose count is the same, and\n"
    "                 share its lower bands; the record keeps the board as given\n"
    "  --engine E     band: with --stream and --parts N, N shards of the band\n"
    "                 engine's first-band states, each the whole board (line\n"
    "                 NAME @band:V:L:s/S), where the first band has 8 states a\n"
    "                 shard; else its cells as with --engine-layout; plain: its\n"
    "                 cells, as without this option\n"
    "  --check        check that OUTDIR holds the whole split of BOARD, and\n"
    "                 write its parts' lines to standard output\n"
    "\n"
    "OUTDIR is created when missing and must be empty otherwise. Long options\n"
    "may be abbreviated while unambiguous.\n";

using counting::File;

using counting::OwnedBoard;

counting::Program& program() {
    static counting::Program splitter(PROGRAM, USAGE);
    return splitter;
}

int usage_error(std::string_view why) {
    return program().usage_error(why);
}

int fail(int status, std::string_view message) {
    return program().fail(status, message);
}

// Takes its words from errno as it stands now, so call it straight after the step that failed. The
// overload below is for helpers that hand back their own words in `why`.
std::string cannot_write(const fs::path& path) {
    return path.string() + ": cannot be written: " + std::strerror(errno);
}
std::string cannot_write(const fs::path& path, const std::string& why) {
    return path.string() + ": cannot be written: " + why;
}

// OUTDIR must be an empty folder, or missing (then it is made).
std::optional<std::string> prepare_outdir(const fs::path& dir) {
    std::error_code error;
    // status() follows links, so a link to an empty folder will do as OUTDIR. A path that is
    // missing or cannot be looked up counts as not existing and goes on to create_directories,
    // whose error then tells why.
    const auto status = fs::status(dir, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            return dir.string() + ": exists and is not a folder";
        }
        // On an error is_empty returns false, which leads into this branch just as a folder with
        // files does; `error` then chooses between the two messages.
        if (!fs::is_empty(dir, error) || error) {
            return dir.string() +
                   (error ? ": cannot be read: " + error.message() : std::string(": is not empty"));
        }
    } else if (!fs::create_directories(dir, error) || error) {
        return dir.string() + ": cannot be created: " + error.message();
    }
    // Making a file in a folder takes both write and search permission. Asking here refuses the
    // folder before the manifest is begun.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return dir.string() + ": cannot be written: " + std::strerror(errno);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Options

enum class Mode { split, check };

// `depth` and `parts` stay empty when not given, so that parse_options can refuse the two together
// and make_plan can tell a default from a request. `max_parts` has its default from the start.
struct Options {
    Mode mode = Mode::split;
    std::optional<std::int64_t> depth;
    std::optional<std::int64_t> parts;
    std::int64_t max_parts = DEFAULT_MAX_PARTS;
    bool stream = false;
    bool engine_layout = false;
    bool band = false;  // --engine band
    const char* board = nullptr;
    const char* outdir = nullptr;
};

using counting::Takes;

// The options, one row each (see command_line.h).
const counting::OptionRow<Options> OPTION_ROWS[] = {
    counting::number_row("depth", 0, 81, &Options::depth),
    counting::number_row("parts", 1, LARGEST_COUNT, &Options::parts),
    counting::number_row("max-parts", 1, LARGEST_COUNT, &Options::max_parts),
    counting::flag_row("stream", &Options::stream),
    counting::flag_row("engine-layout", &Options::engine_layout),
    {"engine", Takes::text, 0, 0,
     [](Options& o, const char* text, std::int64_t) {
         // The flag is assigned for either word, so plain clears it as band sets it. The whole
         // word must match: "ban" is refused, with the text returned as the reason, while an empty
         // string accepts.
         o.band = std::strcmp(text, "band") == 0;
         return o.band || std::strcmp(text, "plain") == 0
                    ? std::string()
                    : std::string("--engine: band or plain, not ") + text;
     }},
    {"check", Takes::nothing, 0, 0,
     [](Options& o, const char*, std::int64_t) {
         o.mode = Mode::check;
         return std::string();
     }},
};

// The command line into Options; a status when the run ends here (0 after
// the help text).
std::optional<int> parse_options(int argc, char** argv, Options& options) {
    const counting::CommandLine line =
        counting::parse_command_line<Options>(argc, argv, OPTION_ROWS, options, program());
    // This comes before the operands are counted, so that asking for the help text needs neither
    // BOARD nor OUTDIR.
    if (const std::optional<int> status = counting::help_or_refusal(line, program(), HELP)) {
        return status;
    }
    const std::size_t operands = line.operands.size();
    if (operands > 2) {
        return usage_error("too many arguments");
    }
    if (operands < 2) {
        return usage_error("");
    }
    if (options.depth && options.parts) {
        return usage_error("--depth and --parts exclude each other");
    }
    if (options.mode == Mode::check && (options.depth || options.parts || options.stream ||
                                        options.engine_layout || options.band)) {
        return usage_error("--check takes no other option: the record says how to split");
    }
    // Decided before the board is read: without --stream the option is refused even for a board
    // that would have ended up cut by its cells.
    if (options.band && !options.stream) {
        return usage_error(
            "--engine band cuts into shards of the engine's states, which are part lines "
            "only: add --stream");
    }
    options.board = line.operands[0];
    options.outdir = line.operands[1];
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Plan: how deep, how many parts; refused before anything is written

struct Plan {
    // Two forms: by cells, `shards` is 0 and `depth` says how many open cells are fixed; by
    // shards, `depth` stays 0 and `parts` equals `shards`. `note` begins with a space, since it is
    // printed right behind the folder's name.
    std::int32_t depth = 0;
    std::int64_t parts = 0;
    std::int32_t shards = 0;  // the parts as shards of the states; 0: by cells
    std::string note;         // said after the summary
};

// Whether the board in `layout` is cut into `wanted` shards of the band
// engine's states: the first band has STATES_A_SHARD_AT_LEAST states a
// shard, counted in time; else why not, for the summary.
bool shards_fit(const std::array<std::int32_t, 81>& given, std::int32_t layout, std::int64_t wanted,
                std::string& why_not) {
    // Fewer than 2 shards is no split of the states, so the cut by cells is taken without a word;
    // too many is explained in the summary. Past this test `wanted` is positive, which the cast to
    // unsigned below relies on.
    if (wanted < 2 || wanted > format::SHARDS_AT_MOST) {
        why_not = wanted < 2 ? ""
                             : " (by cells: more than " + std::to_string(format::SHARDS_AT_MOST) +
                                   " shards asked)";
        return false;
    }
    // 1000 shards need 1000 * 8 = 8000 states: a band of 7999 is cut by cells, one of 8000 into
    // shards.
    const std::uint64_t needed = static_cast<std::uint64_t>(wanted) * STATES_A_SHARD_AT_LEAST;
    // The steady clock is not moved by a change of the system time. As the limit is in real time,
    // a slow machine may cut by cells a board that a fast one cuts into shards; a check therefore
    // follows the form in the record and does not decide again.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(SHARD_STATES_SECONDS));
    const std::optional<std::uint64_t> states =
        engine::first_band_states(given.data(), layout, needed, deadline);
    if (!states) {
        why_not = " (by cells: the first band's states not counted in time)";
        return false;
    }
    if (*states < needed) {
        why_not = " (by cells: the first band has " + std::to_string(*states) +
                  (*states == 1 ? " state" : " states") + ", fewer than " +
                  std::to_string(STATES_A_SHARD_AT_LEAST) + " a shard)";
        return false;
    }
    return true;
}

// Fills `plan` and returns nothing, or returns the exit status of a refusal. It runs before OUTDIR
// is touched, so a refused plan leaves no trace on disk.
std::optional<int> make_plan(const Options& options, SudokuBoard& board,
                             const std::array<std::int32_t, 81>& given, std::int32_t layout,
                             Plan& plan) {
    // One past the allowed number is enough to tell "exactly M" from "more than M": with
    // --max-parts 1000000 a count ends at 1000001 at the latest, however many parts the depth
    // really has.
    const std::int64_t limit = options.max_parts + 1;
    // A given depth settles the plan before shards are considered: with --engine band as well, the
    // board is still turned into the engine's layout, but it is cut by its cells at this depth.
    if (options.depth) {
        plan.depth = static_cast<std::int32_t>(*options.depth);
        plan.parts = count_parts(board, plan.depth, limit);
        if (plan.parts > options.max_parts) {
            return fail(SPLIT_EXIT_TOO_MANY, "--depth " + std::to_string(plan.depth) +
                                                 " gives more than " +
                                                 std::to_string(options.max_parts) +
                                                 " parts (raise --max-parts or lower --depth)");
        }
        return std::nullopt;
    }
    const std::int64_t wanted = options.parts.value_or(DEFAULT_PARTS);
    // Checked before any counting, and for the default too: --max-parts 500 alone is refused,
    // since 1000 parts are then wanted. Later code relies on `wanted` being below `limit`.
    if (wanted > options.max_parts) {
        return fail(SPLIT_EXIT_TOO_MANY, "--parts " + std::to_string(wanted) +
                                             " is more than --max-parts " +
                                             std::to_string(options.max_parts));
    }
    // When the shards do not fit, shards_fit leaves its reason in the note and the plan goes on by
    // cells. When they do, there are exactly `wanted` parts, already known to be within
    // --max-parts.
    if (options.band && shards_fit(given, layout, wanted, plan.note)) {
        plan.shards = static_cast<std::int32_t>(wanted);
        plan.parts = wanted;
        return std::nullopt;
    }
    const DepthChoice choice = choose_depth(board, wanted, limit);
    plan.depth = choice.depth;
    plan.parts = choice.parts;
    // Even with every open cell fixed there are fewer parts than wanted, so each part is a
    // completed board. This note replaces the one shards_fit may have left.
    if (!choice.reached) {
        plan.note = " (the full depth: no depth gives " + std::to_string(wanted) + " parts)";
    }
    // The count can jump over the bound from one depth to the next. On an empty board depth 3
    // gives 504 parts and depth 4 gives 3024, so --parts 1000 --max-parts 2000 stops here with a
    // count cut off at 2001.
    if (plan.parts > options.max_parts) {
        return fail(SPLIT_EXIT_TOO_MANY,
                    "--parts " + std::to_string(wanted) + ": the first depth that gives " +
                        std::to_string(wanted) + " parts or more gives more than " +
                        std::to_string(options.max_parts) +
                        " (raise --max-parts, or ask for fewer parts)");
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Write: the parts, the manifest, and last the record

// Where the parts go: a file each, or the lines of one file.
class PartWriter {
public:
    PartWriter(const fs::path& outdir, bool stream) : outdir_(outdir), stream_(stream) {}

    // Needed before the first write in the stream form, whose one file it makes. With a file for
    // each part there is nothing to open yet.
    std::optional<std::string> open() {
        if (stream_) {
            std::string why;
            file_ = counting::create_new(outdir_ / SPLIT_STREAM_NAME, why);
            if (!file_) {
                return cannot_write(outdir_ / SPLIT_STREAM_NAME, why);
            }
        }
        return std::nullopt;
    }

    // One shard's line (the stream form only).
    void write_line(const std::string& line) {
        // The result is not looked at here: a failed fwrite sets the stream's error flag, which
        // stays set until finish() reads it.
        std::fwrite(line.data(), 1, line.size(), file_.get());
    }

    // One part; its line is already in `line`.
    std::optional<std::string> write(const std::string& name, const SudokuBoard& part,
                                     const std::string& line) {
        if (stream_) {
            std::fwrite(line.data(), 1, line.size(), file_.get());
            return std::nullopt;
        }
        const fs::path path = outdir_ / name;
        std::string why;
        File file = counting::create_new(path, why);
        if (!file) {
            return cannot_write(path, why);
        }
        bool written = write_board(part, file.get());
        // fclose stands first so that the file is closed even when a write failed, and its own
        // result counts because buffered bytes may reach the disk only then. release() gives up
        // ownership, or the File would close the stream a second time.
        written = std::fclose(file.release()) == 0 && written;
        if (!written) {
            return cannot_write(path);
        }
        return std::nullopt;
    }

    std::optional<std::string> close() {
        // The stream is moved out, so no line may be written after this. In the other form each
        // part was closed, and checked, as it was written.
        if (stream_ && !finish(std::move(file_))) {
            return cannot_write(outdir_ / SPLIT_STREAM_NAME);
        }
        return std::nullopt;
    }

    // Takes over the file and tells whether everything ever written to it arrived: fflush pushes
    // out the rest, ferror remembers an earlier failed fwrite. This is what allows the writers of
    // the stream and of the manifest to skip checking each call.
    static bool finish(File file) {
        bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
        return std::fclose(file.release()) == 0 && written;
    }

private:
    fs::path outdir_;
    bool stream_;
    File file_;
};

int write_split(const Options& options, SudokuBoard& board, const Plan& plan,
                const std::array<std::int32_t, 81>& given, std::int32_t layout) {
    const fs::path outdir(options.outdir);
    if (const std::optional<std::string> problem = prepare_outdir(outdir)) {
        return fail(SPLIT_EXIT_BAD_OUTDIR, *problem);
    }
    SplitRecord record;
    record.board = given;
    record.layout = layout;
    record.depth = plan.depth;
    record.parts = plan.parts;
    // Only a split into shards sets its own record version and the version of the states, since
    // only its parts depend on how the engine numbers them; a cut by cells keeps the record's
    // defaults.
    if (plan.shards > 0) {
        record.version = SplitRecord::SHARD_RECORD_VERSION;
        record.states = counting::BAND_STATE_VERSION;
        record.shards = plan.shards;
    }

    const fs::path manifest_path = outdir / format::SPLIT_MANIFEST_NAME;
    std::string why;
    File manifest = counting::create_new(manifest_path, why);
    PartWriter parts(outdir, options.stream);
    std::optional<std::string> failed = manifest ? parts.open() : cannot_write(manifest_path, why);
    if (failed) {
        return fail(SPLIT_EXIT_WRITE_FAILED, *failed);
    }
    // The id: the record's head, then the manifest, whose rows and the
    // record's board fix every part in far fewer bytes than the parts.
    counting::Sha256 digest;
    // The head is hashed once the fields above are set, and ahead of the rows. check_split and
    // check_shards repeat this order, so a change on one side alone makes every split fail its
    // check.
    digest.update(record_head(record));
    std::string line;
    // The same text goes to the digest and to the manifest, so the id stands for the manifest's
    // exact rows.
    const auto emit_text = [&](const std::string& text) {
        digest.update(text);
        std::fwrite(text.data(), 1, text.size(), manifest.get());
    };
    if (record.is_shards()) {
        // Each shard is the board as given, counted in its layout.
        format::shard_rows(record, emit_text,
                           [&](const std::string& name, const std::string& spec) {
                               line.clear();
                               format::append_part_line(line, name, given.data(), spec);
                               // The stream is open here: shards are planned only with --engine
                               // band, which parse_options accepts only together with --stream.
                               parts.write_line(line);
                           });
    } else {
        manifest_rows(board, plan.depth, plan.parts, plan.parts, emit_text,
                      [&](const std::string& name, const SudokuBoard& part) {
                          // The callback has no way to stop the walk, so after a failure the
                          // remaining parts are passed over and the first error is kept for the
                          // message.
                          if (failed) {
                              return;
                          }
                          line.clear();
                          if (options.stream) {
                              format::append_part_line(line, name, part);
                          }
                          failed = parts.write(name, part, line);
                      });
    }
    if (!failed) {
        failed = parts.close();
    }
    // Parts and manifest are both flushed and closed before the record is begun. After an earlier
    // failure this step is skipped, so that the first reason is the one told.
    if (!failed && !PartWriter::finish(std::move(manifest))) {
        failed = cannot_write(manifest_path);
    }
    record.digest = digest.hex_digest();
    // The record marks the split as whole, so it is written only when all else succeeded. A run
    // that ends sooner leaves a folder that --check refuses.
    if (!failed) {
        if (const std::optional<std::string> not_written =
                counting::write_atomically(outdir / SPLIT_RECORD_NAME, record_text(record))) {
            failed = cannot_write(outdir / SPLIT_RECORD_NAME, *not_written);
        }
    }
    // What was written stays in OUTDIR. A new run into the same folder is then refused as not
    // empty, until it is cleared or another folder is named.
    if (failed) {
        return fail(SPLIT_EXIT_WRITE_FAILED, *failed + " (the split is incomplete: no record)");
    }
    if (record.is_shards()) {
        std::printf(
            "%lld parts of depth 0 written to %s (shards of the band engine's states, layout %d)\n",
            static_cast<long long>(plan.parts), options.outdir, static_cast<int>(layout));
    } else {
        std::printf("%lld part%s of depth %d written to %s%s\n", static_cast<long long>(plan.parts),
                    plan.parts == 1 ? "" : "s", static_cast<int>(plan.depth), options.outdir,
                    plan.note.c_str());
    }
    return program().finish_output();
}

// ---------------------------------------------------------------------------
// Check: the folder's record against the board, and the parts made again

// The parts' lines of a split of `board` at `depth`, handed to `emit` in
// order; returns how many there were, up to `limit`.
template <class Emit>
std::int64_t part_lines(SudokuBoard& board, std::int32_t depth, std::int64_t parts,
                        std::int64_t limit, Emit&& emit) {
    // Raised before use, so the first part is number 1.
    std::int64_t index = 0;
    std::string line;
    return for_each_part(board, depth, limit, [&](const SudokuBoard& part) {
        line.clear();
        format::append_part_line(line, format::part_name(++index, parts), part);
        emit(line);
    });
}

// The board turned into `layout` (0: left as it is): its values and which
// of them are clues.
void turn(SudokuBoard& board, std::int32_t layout) {
    if (layout == 0) {
        return;
    }
    // Each turn goes through a separate array, since a cell written in place could be one still to
    // be read. Values and clue marks take the same turn, or a mark would end up on another cell's
    // value. The board as it was is lost, so callers that need it copy it first.
    std::array<std::int32_t, 81> turned{};
    counting::apply_layout(board.cells.get(), layout, turned.data());
    std::copy(turned.begin(), turned.end(), board.cells.get());
    counting::apply_layout(board.fixed.get(), layout, turned.data());
    std::copy(turned.begin(), turned.end(), board.fixed.get());
}

// --check of a split into shards: the id made again from the record (its
// head and the shards' rows), then the shards' lines.
int check_shards(const SplitRecord& record, const fs::path& path) {
    counting::Sha256 digest;
    digest.update(record_head(record));
    // The lines of all shards are gathered, with no clear() between them, and printed only after
    // the id has matched: a mismatch puts no part on standard output.
    std::string lines;
    format::shard_rows(
        record, [&](const std::string& text) { digest.update(text); },
        [&](const std::string& name, const std::string& spec) {
            format::append_part_line(lines, name, record.board.data(), spec);
        });
    if (digest.hex_digest() != record.digest) {
        return fail(SPLIT_EXIT_MISMATCH,
                    path.string() + ": its id is not that of the split of this board into " +
                        std::to_string(record.shards) + " shards");
    }
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return program().finish_output();
}

// Reads only the record from OUTDIR and makes the parts again from BOARD. The order of the tests
// matters: the record must be readable and of a known version before its board is compared, and
// the boards must agree before the board is turned.
int check_split(const Options& options, SudokuBoard& board) {
    const fs::path path = fs::path(options.outdir) / SPLIT_RECORD_NAME;
    std::error_code error;
    if (!fs::is_directory(options.outdir, error)) {
        return fail(
            SPLIT_EXIT_NO_RECORD,
            std::string(options.outdir) +
                (fs::exists(options.outdir, error) ? ": not a folder" : ": no such folder") +
                ", so no split to check");
    }
    // (What is at the record's path is read only when it is a regular file
    // of its own, of a record's size: a FIFO or a device there is refused,
    // not waited on or read without end.)
    const counting::FileText file =
        counting::read_regular(path, format::SPLIT_RECORD_BYTES_AT_MOST);
    if (file.fault == counting::FileFault::refused) {
        return fail(SPLIT_EXIT_NO_RECORD, file.why + ", where the record of a split goes");
    }
    const bool in = file.read();
    const std::optional<SplitRecord> record = in ? parse_record(file.text) : std::nullopt;
    const int version = in ? record_version(file.text) : 0;
    // Told apart from a broken record, so that the user learns to make a new split. Version 0,
    // also used when nothing was read, falls through to the next test.
    if (version != 0 && (version < format::SPLIT_RECORD_OLDEST || version > SPLIT_RECORD_VERSION)) {
        return fail(SPLIT_EXIT_NO_RECORD,
                    path.string() + ": a record of version " + std::to_string(version) + ", not " +
                        std::to_string(format::SPLIT_RECORD_OLDEST) + " to " +
                        std::to_string(SPLIT_RECORD_VERSION) + ": the split in " + options.outdir +
                        " was made by another version; make a new one: " + PROGRAM +
                        " BOARD NEWDIR");
    }
    if (!record) {
        return fail(SPLIT_EXIT_NO_RECORD, path.string() +
                                              (in ? ": not a whole record" : ": missing") +
                                              ": the split in " + options.outdir +
                                              " is incomplete, or was made by an earlier version");
    }
    // Both sides are the board as given, which is why this stands before turn(); afterwards a
    // split in another layout would look like one of another board.
    if (!std::equal(record->board.begin(), record->board.end(), board.cells.get())) {
        return fail(SPLIT_EXIT_MISMATCH, std::string(options.outdir) +
                                             " holds the split of another board than " +
                                             options.board);
    }
    // Shards leave before the turn: each of their lines holds the whole board as given, with the
    // layout named in its spec.
    if (record->is_shards()) {
        return check_shards(*record, path);
    }
    // The parts are those of the board in the record's layout.
    turn(board, record->layout);
    counting::Sha256 digest;
    digest.update(record_head(*record));
    // The first walk only hashes. Its limit is one more than the record's count, so that a board
    // with too many parts shows: for a record of 1000 it returns 1001 and is refused.
    const std::int64_t made = manifest_rows(
        board, record->depth, record->parts, record->parts + 1,
        [&](const std::string& text) { digest.update(text); },
        [](const std::string&, const SudokuBoard&) {});
    if (made != record->parts || digest.hex_digest() != record->digest) {
        return fail(SPLIT_EXIT_MISMATCH, path.string() +
                                             ": its parts are not the split of this board at "
                                             "depth " +
                                             std::to_string(record->depth));
    }
    // A second walk prints the lines, now that the id is known to match. Each is written as it is
    // made, so a large split is not held in memory.
    part_lines(board, record->depth, record->parts, record->parts,
               [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); });
    return program().finish_output();
}

}  // namespace

// Tries depths from 0 up, counting afresh at each, and takes the first that reaches `wanted`: on
// an empty board 1, 9, 72, 504, 3024, so 1000 wanted gives depth 4. `limit` must be at least
// `wanted`, or the cut-off count could never reach it. If no depth does, the result holds the full
// depth and its count, with `reached` false.
DepthChoice choose_depth(SudokuBoard& board, std::int64_t wanted, std::int64_t limit) {
    const std::int32_t n = board.size;
    const auto open = static_cast<std::int32_t>(split_cells(board, n * n).size());
    DepthChoice choice{0, 0, false};
    for (std::int32_t depth = 0; depth <= open; ++depth) {
        choice.depth = depth;
        choice.parts = count_parts(board, depth, limit);
        if (choice.parts >= wanted) {
            choice.reached = true;
            return choice;
        }
    }
    return choice;
}

// Writes a row a line, values parted by single spaces. One look at the error flag at the end
// covers all the calls, but not bytes still in the buffer: the caller has to check fclose too.
bool write_board(const SudokuBoard& board, std::FILE* out) {
    const std::int32_t n = board.size;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            std::fprintf(out, c == 0 ? "%d" : " %d", static_cast<int>(board.cells[r * n + c]));
        }
        std::fputc('\n', out);
    }
    return std::ferror(out) == 0;
}

namespace {

int run_splitter_guarded(int argc, char** argv) {
    // A write past a file-size limit then fails with its own message
    // instead of killing the program mid-split.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options)) {
        return *status;
    }
    std::optional<OwnedBoard> owned;
    try {
        // Built inside the optional so that only the allocation sits in the try block, with its
        // own exit status, while the board lives on to the end of the run.
        owned.emplace();
    } catch (const std::bad_alloc&) {
        return fail(SUDOKU_EXIT_NO_MEMORY, "no memory for the board");
    }
    SudokuBoard& board = owned->board;
    const LoadStatus status = SudokuBoard_read_file(board, options.board);
    if (status != LoadStatus::ok) {
        return fail(static_cast<int>(status),
                    std::string(options.board) + ": " + counting::load_failure(status));
    }
    if (options.mode == Mode::check) {
        return check_split(options, board);
    }
    // The record keeps the board as given; the parts are cut from it turned.
    std::array<std::int32_t, 81> given{};
    // Copied before turn() changes the board, and of 81 cells, the size that the record and the
    // layouts work with.
    std::copy(board.cells.get(), board.cells.get() + 81, given.begin());
    // --engine band chooses the layout as well, so a board that falls back to a cut by cells is
    // cut as with --engine-layout. Otherwise the layout is 0 and turn() leaves the board alone.
    const std::int32_t layout =
        options.engine_layout || options.band ? counting::choose_layout(given.data()) : 0;
    turn(board, layout);
    Plan plan;
    if (const std::optional<int> refused = make_plan(options, board, given, layout, plan)) {
        return *refused;
    }
    return write_split(options, board, plan, given, layout);
}

}  // namespace

int run_splitter(int argc, char** argv) {
    return program().run([&] { return run_splitter_guarded(argc, argv); });
}

// Read from the same rows the parser uses, so an option added there appears here with no second
// list to keep.
std::vector<counting::OptionName> option_names() {
    return counting::option_names<Options>(OPTION_ROWS);
}

}  // namespace sudoku::split
