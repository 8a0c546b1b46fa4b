// Internal preconditions of the solver.
//
// These checks guard invariants that no accepted board file can break, so
// they are never compiled out: NDEBUG (set by optimised builds) leaves them
// active. A failure names the source file, the line, the function and the
// failed expression on standard error and aborts the process.
#ifndef SUDOKU_ASSERT_H
#define SUDOKU_ASSERT_H

namespace sudoku {

[[noreturn]] void assertion_failed(const char* expression, const char* file, int line,
                                   const char* function) noexcept;

}  // namespace sudoku

#define SUDOKU_ASSERT(expression)        \
    ((expression) ? static_cast<void>(0) \
                  : ::sudoku::assertion_failed(#expression, __FILE__, __LINE__, __func__))

#endif  // SUDOKU_ASSERT_H
