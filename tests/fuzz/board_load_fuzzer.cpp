// libFuzzer target over the board loader. A rejected file only ends the
// fuzzed call: the target drives the loader that returns its status, not
// the one that ends the process.
//
// Every input is checked twice: the board left behind must be what its
// status promises, and, unless the input holds a numeral too long for
// "%d" to convert reliably, the status must be the one that a loader
// reading with fscanf("%d") reaches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sudoku.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

bool has_long_numeral(const std::uint8_t* data, std::size_t size) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0;
        if (run >= 10) {
            return true;
        }
    }
    return false;
}

bool units_repeat(const std::int32_t* cells) {
    for (int unit = 0; unit < 27; ++unit) {
        bool seen[10] = {};
        for (int k = 0; k < 9; ++k) {
            int index = 0;
            if (unit < 9) {
                index = unit * 9 + k;
            } else if (unit < 18) {
                index = k * 9 + (unit - 9);
            } else {
                const int box = unit - 18;
                index = (box / 3 * 3 + k / 3) * 9 + box % 3 * 3 + k % 3;
            }
            const std::int32_t v = cells[index];
            if (v != 0 && seen[v]) {
                return true;
            }
            seen[v] = true;
        }
    }
    return false;
}

// A stream over the input. A zero-length memory stream cannot be opened,
// so an empty input becomes a one-byte stream already read to its end.
std::FILE* open_input(const std::uint8_t* data, std::size_t size) {
    static char nothing = '\0';
    if (size == 0) {
        std::FILE* in = fmemopen(&nothing, 1, "r");
        if (in != nullptr) {
            std::fgetc(in);
        }
        return in;
    }
    return fmemopen(const_cast<std::uint8_t*>(data), size, "r");
}

// The loader read literally with fscanf("%d"), a matching failure counting
// as a bad value.
LoadStatus reference_status(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = open_input(data, size);
    require(in != nullptr, "fmemopen");
    std::int32_t cells[81] = {};
    LoadStatus status = LoadStatus::ok;
    for (int i = 0; i < 81 && status == LoadStatus::ok; ++i) {
        int value = 0;
        const int converted = std::fscanf(in, "%d", &value);
        if (std::feof(in)) {
            status = LoadStatus::too_few_values;
        } else if (converted != 1 || value < 0 || value > 9) {
            status = LoadStatus::bad_value;
        } else {
            cells[i] = value;
        }
    }
    std::fclose(in);
    if (status == LoadStatus::ok && units_repeat(cells)) {
        status = LoadStatus::repeated_clue;
    }
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SolutionManager manager;
    SudokuBoard board;
    SudokuBoard_construct(board, &manager, 9);
    // Known contents, so that what a failure leaves behind can be checked.
    for (int i = 0; i < 81; ++i) {
        board.cells[i] = 7;
        board.fixed[i] = 1;
    }
    manager.solution_count = 42;

    std::FILE* in = open_input(data, size);
    require(in != nullptr, "fmemopen");
    const LoadStatus status = SudokuBoard_read_stream(board, in);
    std::fclose(in);

    require(manager.solution_count == 0, "count reset by every read");
    std::int32_t clues = 0;
    for (int i = 0; i < 81; ++i) {
        clues += board.cells[i] != 0 ? 1 : 0;
    }
    switch (status) {
        case LoadStatus::ok:
            for (int i = 0; i < 81; ++i) {
                require(board.cells[i] >= 0 && board.cells[i] <= 9, "value range");
                require(board.fixed[i] == (board.cells[i] != 0 ? 1 : 0), "fixed flags");
            }
            require(board.filled == clues, "filled counts the clues");
            require(!units_repeat(board.cells.get()), "no repeated clue");
            break;
        case LoadStatus::bad_value:
        case LoadStatus::repeated_clue:
            for (int i = 0; i < 81; ++i) {
                require(board.cells[i] == 0 && board.fixed[i] == 0, "board cleared");
            }
            require(board.filled == 0, "filled cleared");
            break;
        case LoadStatus::too_few_values: break;
        case LoadStatus::cannot_read: require(false, "a memory stream is always readable"); break;
    }
    if (!has_long_numeral(data, size)) {
        require(status == reference_status(data, size), "status as read with %d");
    }
    SudokuBoard_destroy(board);
    return 0;
}
