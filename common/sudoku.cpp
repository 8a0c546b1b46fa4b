#include "sudoku.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <new>
#include <string_view>

#include "backtrack.h"
#include "sudoku_assert.h"

namespace sudoku {

void assertion_failed(const char* expression, const char* file, int line,
                      const char* function) noexcept {
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace sudoku

// ---------------------------------------------------------------------------
// Solution manager

void SolutionManager_construct(SolutionManager& manager) {
    manager.solution_count = 0;
    Timer_initialize(manager.timer);
    // In parallel_solver the lock is a std::mutex: it is ready, unlocked and
    // with default attributes, as soon as the record exists.
}

namespace {

[[gnu::cold, gnu::noinline]] void print_progress(SolutionManager& manager) {
    const std::int64_t elapsed_ms = Timer_time(manager.timer);
    const double rate =
        static_cast<double>(manager.solution_count) / (static_cast<double>(elapsed_ms) / 1000.0);
    std::printf("\r%lli solutions found (%.1f sols/s)",
                static_cast<long long>(manager.solution_count), rate);
    std::fflush(stdout);
}

}  // namespace

void SolutionManager_new_solution(SolutionManager& manager) {
#if SUDOKU_PARALLEL
    const std::lock_guard<std::mutex> guard(manager.lock);
#endif
    manager.solution_count += 1;
    if (manager.solution_count % 100000 == 0) {
        print_progress(manager);
    }
}

// ---------------------------------------------------------------------------
// Board record

void CellArrayDeleter::operator()(std::int32_t* cells) const noexcept {
    ::operator delete[](cells, std::align_val_t{SUDOKU_CACHE_LINE});
}

namespace {

sudoku::allocation_seam::Gate allocation_gate = nullptr;

// A cell array of its own cache lines: the search writes the cells of a
// board at every step, and boards of different threads must not share a
// line.
CellArray allocate_cells(std::int32_t size) {
    const std::size_t count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    std::size_t bytes = count * sizeof(std::int32_t);
    bytes = (bytes + SUDOKU_CACHE_LINE - 1) / SUDOKU_CACHE_LINE * SUDOKU_CACHE_LINE;
    if (allocation_gate != nullptr && !allocation_gate()) {
        throw std::bad_alloc();
    }
    void* storage = ::operator new[](bytes, std::align_val_t{SUDOKU_CACHE_LINE});
    return CellArray(static_cast<std::int32_t*>(storage));
}

}  // namespace

void sudoku::allocation_seam::set_gate(Gate gate) {
    allocation_gate = gate;
}

void SudokuBoard_construct(SudokuBoard& board, SolutionManager* my_manager, std::int32_t size) {
    // The assertion message quotes the expression as written here.
    SUDOKU_ASSERT(my_manager != NULL);  // NOLINT(modernize-use-nullptr)
    board.box_size = box_side_for(size);
    board.size = size;
    board.my_manager = my_manager;
    board.filled = 0;
    board.cells = allocate_cells(size);
    board.fixed = allocate_cells(size);
}

void SudokuBoard_destroy(SudokuBoard& board) {
    board.cells.reset();
    board.fixed.reset();
}

void SudokuBoard_display(const SudokuBoard& board, std::FILE* out) {
    const std::int32_t n = board.size;
    std::fputs("SudokuBoard\n", out);
    std::fputs("-----------\n", out);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            std::fprintf(out, "  %d", static_cast<int>(board.cells[r * n + c]));
        }
        std::fputs("\n\n", out);
    }
}

// ---------------------------------------------------------------------------
// Board file

namespace {

enum class TokenKind { number, not_a_number, end_of_file, read_error };

struct Token {
    TokenKind kind;
    std::int64_t value;  // clamped to just outside the 32-bit range
};

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Where the loader's characters come from: a stdio stream, or text in
// memory read as if it were a file that ends with it.
struct StreamSource {
    std::FILE* in;
    int get() { return std::getc(in); }
    void unget(int c) { std::ungetc(c, in); }
    bool failed() const { return std::ferror(in) != 0; }
};

struct TextSource {
    std::string_view text;
    std::size_t position = 0;
    int get() {
        if (position >= text.size()) {
            return EOF;
        }
        return static_cast<unsigned char>(text[position++]);
    }
    void unget(int) { position -= 1; }
    bool failed() const { return false; }
};

// Reads one decimal integer the way "%d" does: white space skipped, an
// optional sign, then digits, which are always decimal. Like "%d" it reads
// one character past the digits to see where they end, so a numeral that
// ends the file reports the end of file even though it was read in full.
// A numeral beyond the 32-bit range is clamped (and so rejected later)
// rather than overflowing.
template <class Source>
Token read_decimal(Source& in) {
    int c = in.get();
    while (is_space(c)) {
        c = in.get();
    }
    const auto end_or_error = [&in]() {
        return Token{in.failed() ? TokenKind::read_error : TokenKind::end_of_file, 0};
    };
    if (c == EOF) {
        return end_or_error();
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.get();
    }
    if (!is_digit(c)) {
        if (c == EOF) {
            return end_or_error();
        }
        in.unget(c);
        return Token{TokenKind::not_a_number, 0};
    }
    constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 2;
    std::int64_t magnitude = 0;
    while (is_digit(c)) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
        c = in.get();
    }
    if (c == EOF) {
        return end_or_error();
    }
    in.unget(c);
    return Token{TokenKind::number, negative ? -magnitude : magnitude};
}

void clear_board(SudokuBoard& board) {
    const std::int32_t count = board.size * board.size;
    for (std::int32_t i = 0; i < count; ++i) {
        board.cells[i] = 0;
        board.fixed[i] = 0;
    }
    board.filled = 0;
}

// Flags one per value; a repeat in the cells visited so far is reported.
class RepeatFinder {
public:
    explicit RepeatFinder(std::int32_t size) : size_(size) {}

    void clear() {
        for (std::int32_t v = 0; v < size_; ++v) {
            seen_[static_cast<std::size_t>(v)] = 0;
        }
    }

    // Returns true when the value was already seen since the last clear.
    bool repeats(std::int32_t value) {
        if (value == 0) {
            return false;
        }
        std::int32_t& flag = seen_[static_cast<std::size_t>(value - 1)];
        if (flag != 0) {
            return true;
        }
        flag = 1;
        return false;
    }

private:
    std::int32_t size_;
    std::array<std::int32_t, SUDOKU_MAX_SIDE> seen_{};
};

bool has_repeated_clue(const SudokuBoard& board) {
    const std::int32_t n = board.size;
    const std::int32_t b = board.box_size;
    RepeatFinder finder(n);
    for (std::int32_t r = 0; r < n; ++r) {
        finder.clear();
        for (std::int32_t c = 0; c < n; ++c) {
            if (finder.repeats(board.cells[r * n + c])) {
                return true;
            }
        }
    }
    for (std::int32_t c = 0; c < n; ++c) {
        finder.clear();
        for (std::int32_t r = 0; r < n; ++r) {
            if (finder.repeats(board.cells[r * n + c])) {
                return true;
            }
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        finder.clear();
        const std::int32_t r0 = (k / b) * b;
        const std::int32_t c0 = (k % b) * b;
        for (std::int32_t r = r0; r < r0 + b; ++r) {
            for (std::int32_t c = c0; c < c0 + b; ++c) {
                if (finder.repeats(board.cells[r * n + c])) {
                    return true;
                }
            }
        }
    }
    return false;
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

namespace {

template <class Source>
LoadStatus read_board(SudokuBoard& board, Source& in) {
    const std::int32_t n = board.size;

    board.my_manager->solution_count = 0;
    board.filled = 0;
    for (std::int32_t i = 0; i < n * n; ++i) {
        const Token token = read_decimal(in);
        if (token.kind == TokenKind::read_error) {
            return LoadStatus::cannot_read;
        }
        if (token.kind == TokenKind::end_of_file) {
            return LoadStatus::too_few_values;
        }
        if (token.kind == TokenKind::not_a_number || token.value < 0 || token.value > n) {
            clear_board(board);
            return LoadStatus::bad_value;
        }
        const auto value = static_cast<std::int32_t>(token.value);
        board.cells[i] = value;
        board.fixed[i] = value == 0 ? 0 : 1;
        board.filled += value == 0 ? 0 : 1;
    }
    if (has_repeated_clue(board)) {
        clear_board(board);
        return LoadStatus::repeated_clue;
    }
    return LoadStatus::ok;
}

}  // namespace

LoadStatus SudokuBoard_read_stream(SudokuBoard& board, std::FILE* in) {
    const std::int32_t n = board.size;
    SUDOKU_ASSERT(board.box_size * board.box_size == n);
    StreamSource source{in};
    return read_board(board, source);
}

LoadStatus SudokuBoard_read_text(SudokuBoard& board, std::string_view text, std::size_t& used) {
    const std::int32_t n = board.size;
    SUDOKU_ASSERT(board.box_size * board.box_size == n);
    TextSource source{text};
    const LoadStatus status = read_board(board, source);
    used = source.position;
    return status;
}

LoadStatus SudokuBoard_read_file(SudokuBoard& board, const char* path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        return LoadStatus::cannot_read;
    }
    return SudokuBoard_read_stream(board, file.get());
}

void SudokuBoard_load(SudokuBoard& board, const char* path) {
    const LoadStatus status = SudokuBoard_read_file(board, path);
    if (status != LoadStatus::ok) {
        std::exit(static_cast<int>(status));
    }
}

// ---------------------------------------------------------------------------
// Search helpers

std::optional<CellPosition> first_open_cell(const SudokuBoard& board) {
    const std::int32_t n = board.size;
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            if (board.fixed[i * n + j] == 0) {
                return CellPosition{i, j};
            }
        }
    }
    return std::nullopt;
}

bool check_placement(const SudokuBoard& board, std::int32_t row, std::int32_t col) {
    return sudoku::with_side(board.size, [&](auto side) {
        return sudoku::check_placement<side()>(board.cells.get(), row, col);
    });
}

CellPosition find_next(const SudokuBoard& board, std::int32_t row, std::int32_t col) {
    return sudoku::with_side(board.size, [&](auto side) {
        return sudoku::find_next<side()>(board.fixed.get(), row, col);
    });
}
