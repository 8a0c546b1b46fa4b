/*
 * Turns one board into many smaller ones by trying every consistent choice of values in its first
 * open cells. run_splitter reads the options, loads the board and settles the depth, either as
 * given or through choose_depth, which counts deeper and deeper splits until one has enough parts.
 * Only then does it prepare the folder and walk the same choices again, writing a board file and a
 * manifest row for each. Counting and writing share the one board through for_each_part, so each
 * pass relies on the board being as it was loaded.
 */
#include "split.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace sudoku::split {

namespace {

constexpr const char* kProgram = "board_splitter";
constexpr std::int64_t kDefaultParts = 1000;
// run_splitter also multiplies this by 1000 to get the largest number the options accept, and its
// refusal text spells that product out, so the two must change together.
constexpr std::int64_t kDefaultMaxParts = 1000000;

constexpr const char* kUsage =
    "Usage: board_splitter [--depth D | --parts N] [--max-parts M] BOARD OUTDIR\n";

constexpr const char* kHelp =
    "Writes the parts of a Sudoku board into OUTDIR: one board file for every\n"
    "consistent choice of values of its first D open cells (row-major order),\n"
    "named part-NNN.txt, and a manifest parts.tsv. The completions of the\n"
    "board are the sum of the completions of the parts.\n"
    "\n"
    "  --depth D      fix the first D open cells (0 to 81)\n"
    "  --parts N      the smallest depth that gives at least N parts (default 1000)\n"
    "  --max-parts M  refuse to write more than M parts (default 1000000)\n"
    "\n"
    "OUTDIR is created when missing and must be empty otherwise.\n";

// The result of fclose is dropped here, so code that must know whether buffered output reached the
// file has to flush or close it first, as run_splitter does.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A manager and a board of side 9, released together.
struct OwnedBoard {
    SolutionManager manager;
    SudokuBoard board;
    OwnedBoard() {
        SolutionManager_construct(manager);
        SudokuBoard_construct(board, &manager, 9);
    }
    // The board holds the address of the manager beside it, which a copy would still aim at the
    // original. Deleting the copies also leaves no implicit moves, so the pair is built in place
    // and stays there.
    OwnedBoard(const OwnedBoard&) = delete;
    OwnedBoard& operator=(const OwnedBoard&) = delete;
    ~OwnedBoard() { SudokuBoard_destroy(board); }
};

// A null reason prints the usage alone, for a command line that merely lacks operands.
int usage_error(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "%s: %s\n", kProgram, why);
    }
    std::fputs(kUsage, stderr);
    return 1;
}

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

// A whole decimal number from `low` to `high`, digits only.
std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t low,
                                         std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars would take a leading minus sign, so the first character must be a digit. This
    // also refuses the empty value that "--depth=" gives.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Stopping before the end means trailing text, as in "12x", and a number beyond 64 bits comes
    // back as an error. Leading zeros pass: "007" is 7.
    if (error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Gives only the words; run_splitter uses the status itself as the exit status. With no default
// label, a compiler can warn when a new status lacks its text.
const char* load_failure(LoadStatus status) {
    switch (status) {
        case LoadStatus::cannot_read: return "cannot open or read the file";
        case LoadStatus::too_few_values:
            return "the file ends too early (fewer than 81 values, or the 81st value ends "
                   "the file)";
        case LoadStatus::bad_value: return "a value that is not a number from 0 to 9";
        case LoadStatus::repeated_clue: return "a clue repeated in a row, a column or a box";
        case LoadStatus::ok: break;
    }
    return "cannot be loaded";
}

// 3024 shrinks to 302, 30 and 3, which makes 4 digits; 0 counts as one digit.
std::int32_t digits(std::int64_t value) {
    std::int32_t count = 1;
    while (value >= 10) {
        value /= 10;
        count += 1;
    }
    return count;
}

// OUTDIR must be an empty folder, or missing (then it is made).
std::optional<std::string> prepare_outdir(const std::filesystem::path& dir) {
    std::error_code error;
    // Links are followed, so a link to an empty folder is accepted. If the path cannot be
    // examined, exists is false and control goes on to create_directories.
    const auto status = std::filesystem::status(dir, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status)) {
            return dir.string() + ": exists and is not a folder";
        }
        // is_empty also returns false when it fails, so the error code decides which of the two
        // messages applies.
        if (!std::filesystem::is_empty(dir, error) || error) {
            return dir.string() +
                   (error ? ": cannot be read: " + error.message() : std::string(": is not empty"));
        }
    } else if (!std::filesystem::create_directories(dir, error) || error) {
        return dir.string() + ": cannot be created: " + error.message();
    }
    // Creating files in a folder takes both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return dir.string() + ": cannot be written: " + std::strerror(errno);
    }
    return std::nullopt;
}

// The options of one run.
struct Options {
    // Unset differs from 0 here: a depth of 0 is a valid request, while leaving both this and
    // parts unset selects the default number of parts.
    std::optional<std::int64_t> depth;
    std::optional<std::int64_t> parts;
    std::int64_t max_parts = kDefaultMaxParts;
    const char* board = nullptr;
    const char* outdir = nullptr;
};

}  // namespace

// Scans in row-major order and stops at depth cells, or sooner when the board has fewer open ones.
// On side 9, index 13 is row 1, column 4, counted from 0.
std::vector<CellPosition> split_cells(const SudokuBoard& board, std::int32_t depth) {
    std::vector<CellPosition> cells;
    const std::int32_t n = board.size;
    for (std::int32_t i = 0; i < n * n && static_cast<std::int32_t>(cells.size()) < depth; ++i) {
        if (board.fixed[i] == 0) {
            cells.push_back(CellPosition{i / n, i % n});
        }
    }
    return cells;
}

// Runs the same walk that later writes the files, with a visitor that does nothing, so the count
// and the files follow the same rules.
std::int64_t count_parts(SudokuBoard& board, std::int32_t depth, std::int64_t limit) {
    return for_each_part(board, depth, limit, [](const SudokuBoard&) {});
}

// Tries depths from 0 upwards and stops at the first with enough parts. On an empty board the
// counts run 1, 9, 72, 504, 3024, so 1000 wanted parts give depth 4. The limit must be at least
// wanted, or a count cut off there could not reach it. If no depth suffices, the result holds the
// full depth with reached false.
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

bool write_board(const SudokuBoard& board, std::FILE* out) {
    const std::int32_t n = board.size;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            std::fprintf(out, c == 0 ? "%d" : " %d", static_cast<int>(board.cells[r * n + c]));
        }
        std::fputc('\n', out);
    }
    // Looks only at the stream's error flag; output still in the buffer can fail later, so the
    // caller must check the close as well.
    return std::ferror(out) == 0;
}

int run_splitter(int argc, char** argv) {
    Options options;
    bool only_operands = false;
    const char* operands[2] = {nullptr, nullptr};
    int operand_count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!only_operands && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (!only_operands && arg == "--") {
            only_operands = true;
            continue;
        }
        if (!only_operands && arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            const std::string_view name = arg.substr(0, equals);
            std::string_view value;
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (name == "--depth" || name == "--parts" || name == "--max-parts") {
                if (i + 1 >= argc) {
                    return usage_error((std::string(name) + " needs a value").c_str());
                }
                value = argv[++i];
            }
            if (name == "--depth") {
                options.depth = parse_number(value, 0, 81);
                if (!options.depth) {
                    return fail(SPLIT_EXIT_BAD_NUMBER, "--depth: '" + std::string(value) +
                                                           "' is not a number from 0 to 81");
                }
            } else if (name == "--parts" || name == "--max-parts") {
                const std::optional<std::int64_t> number =
                    parse_number(value, 1, kDefaultMaxParts * 1000);
                if (!number) {
                    return fail(SPLIT_EXIT_BAD_NUMBER,
                                std::string(name) + ": '" + std::string(value) +
                                    "' is not a number from 1 to 1000000000");
                }
                if (name == "--parts") {
                    options.parts = *number;
                } else {
                    options.max_parts = *number;
                }
            } else {
                return usage_error(("unknown option " + std::string(arg)).c_str());
            }
            continue;
        }
        if (operand_count == 2) {
            return usage_error("too many arguments");
        }
        operands[operand_count++] = argv[i];
    }
    if (operand_count != 2) {
        return usage_error(nullptr);
    }
    if (options.depth && options.parts) {
        return usage_error("--depth and --parts exclude each other");
    }
    options.board = operands[0];
    options.outdir = operands[1];

    // The optional lets construction sit inside the try block while the board lives on to the end
    // of the run.
    std::optional<OwnedBoard> owned;
    try {
        owned.emplace();
    } catch (const std::bad_alloc&) {
        return fail(SUDOKU_EXIT_NO_MEMORY, "no memory for the board");
    }
    SudokuBoard& board = owned->board;
    const LoadStatus status = SudokuBoard_read_file(board, options.board);
    if (status != LoadStatus::ok) {
        return fail(static_cast<int>(status),
                    std::string(options.board) + ": " + load_failure(status));
    }

    // Count first, so that nothing is written for a split that is refused.
    const std::int64_t limit = options.max_parts + 1;
    std::int32_t depth = 0;
    std::int64_t parts = 0;
    std::string note;
    if (options.depth) {
        depth = static_cast<std::int32_t>(*options.depth);
        parts = count_parts(board, depth, limit);
    } else {
        const std::int64_t wanted = options.parts.value_or(kDefaultParts);
        // Checked before any counting, which also keeps wanted below the limit that choose_depth
        // gets.
        if (wanted > options.max_parts) {
            return fail(SPLIT_EXIT_TOO_MANY, "--parts " + std::to_string(wanted) +
                                                 " is more than --max-parts " +
                                                 std::to_string(options.max_parts));
        }
        const DepthChoice choice = choose_depth(board, wanted, limit);
        depth = choice.depth;
        parts = choice.parts;
        if (!choice.reached) {
            note = " (the full depth: no depth gives " + std::to_string(wanted) + " parts)";
        }
    }
    if (parts > options.max_parts) {
        return fail(SPLIT_EXIT_TOO_MANY, "depth " + std::to_string(depth) + " gives more than " +
                                             std::to_string(options.max_parts) +
                                             " parts (raise --max-parts or lower the depth)");
    }

    const std::filesystem::path outdir(options.outdir);
    if (const std::optional<std::string> problem = prepare_outdir(outdir)) {
        return fail(SPLIT_EXIT_BAD_OUTDIR, *problem);
    }

    const std::filesystem::path manifest_path = outdir / "parts.tsv";
    const File manifest(std::fopen(manifest_path.c_str(), "w"));
    if (!manifest) {
        return fail(SPLIT_EXIT_WRITE_FAILED,
                    manifest_path.string() + ": cannot be written: " + std::strerror(errno));
    }
    // These must be the cells for_each_part fixes at this depth, since they head the manifest
    // columns and pick the values of each row.
    const std::vector<CellPosition> cells = split_cells(board, depth);
    std::fputs("part", manifest.get());
    for (const CellPosition& cell : cells) {
        // Positions are stored from 0 but named from 1: row 0, column 4 becomes r1c5.
        std::fprintf(manifest.get(), "\tr%dc%d", cell.row + 1, cell.col + 1);
    }
    std::fputc('\n', manifest.get());

    // Padding to the width of the last number makes names sort in numeric order: 3024 parts start
    // at part-0001.txt.
    const std::int32_t width = digits(parts);
    std::int64_t index = 0;
    std::string failed;
    const std::int32_t n = board.size;
    for_each_part(board, depth, parts, [&](const SudokuBoard& part) {
        // The visitor has no way to stop the walk, so after a failure the remaining calls return
        // at once and the first message is kept.
        if (!failed.empty()) {
            return;
        }
        index += 1;
        // At most 1000000000 parts pass the checks above, so the longest name takes 5 + 10 + 4
        // characters and the terminator, 20 in all.
        char name[32];
        std::snprintf(name, sizeof name, "part-%0*lld.txt", static_cast<int>(width),
                      static_cast<long long>(index));
        const std::filesystem::path path = outdir / name;
        File file(std::fopen(path.c_str(), "w"));
        bool written = file && write_board(part, file.get());
        // The close comes before the test of written, so it happens even after a failed write, and
        // it catches errors that show only when the buffer is emptied. release keeps the File from
        // closing it again.
        written = file && std::fclose(file.release()) == 0 && written;
        if (!written) {
            failed = path.string() + ": cannot be written: " + std::strerror(errno);
            return;
        }
        // The row follows a successful close, so the manifest names no part whose file failed.
        std::fputs(name, manifest.get());
        for (const CellPosition& cell : cells) {
            std::fprintf(manifest.get(), "\t%d",
                         static_cast<int>(part.cells[cell.row * n + cell.col]));
        }
        std::fputc('\n', manifest.get());
    });
    if (!failed.empty()) {
        return fail(SPLIT_EXIT_WRITE_FAILED, failed);
    }
    // The error flag stays set once raised, so this one check covers all the manifest writes
    // above; the close at scope exit reports nothing.
    if (std::fflush(manifest.get()) != 0 || std::ferror(manifest.get()) != 0) {
        return fail(SPLIT_EXIT_WRITE_FAILED, manifest_path.string() + ": cannot be written");
    }

    std::printf("%lld parts of depth %d written to %s%s\n", static_cast<long long>(parts),
                static_cast<int>(depth), options.outdir, note.c_str());
    // Flushed here so that a failed standard output still changes the exit status; the parts are
    // already on disk by then.
    if (std::fflush(stdout) != 0) {
        return SUDOKU_EXIT_OUTPUT_ERROR;
    }
    return 0;
}

}  // namespace sudoku::split
