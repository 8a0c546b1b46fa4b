// The command line of the counting programs, on the model of coreutils: a
// table of options for each program and one parse loop (getopt_long: long
// options, unique abbreviations, operands anywhere, "--" ending the
// options). Every program also takes --help and --as NAME (the name its
// messages carry: a script that runs it passes its own, so that what the
// program says reaches the user as it is). A number's value is a whole
// decimal number within the row's bounds, refused in one form:
// "--NAME: 'TEXT' is not a number from LOW to HIGH".
#ifndef SUDOKU_COMMAND_LINE_H
#define SUDOKU_COMMAND_LINE_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program.h"

namespace sudoku::counting {

enum class Takes { nothing, text, number };

// An option of a program. `take` keeps its value in the program's options
// (the text as given, and the number for Takes::number); it returns why the
// value is refused, or "" when it is taken.
template <class Options>
struct OptionRow {
    const char* name;  // the long name, without "--"
    Takes takes = Takes::nothing;
    std::int64_t low = 0;  // a number's bounds
    std::int64_t high = 0;
    std::function<std::string(Options& options, const char* text, std::int64_t number)> take;
};

// The rows of the common kinds: a flag that sets a member to true, a
// number kept in a member (of any type a whole number converts to), a
// text kept in a member. `take` rows of their own serve the rest.
template <class Options, class Member>
OptionRow<Options> flag_row(const char* name, Member Options::*member) {
    return {name, Takes::nothing, 0, 0, [member](Options& o, const char*, std::int64_t) {
                o.*member = true;
                return std::string();
            }};
}
template <class Options, class Member>
OptionRow<Options> number_row(const char* name, std::int64_t low, std::int64_t high,
                              Member Options::*member) {
    return {name, Takes::number, low, high, [member](Options& o, const char*, std::int64_t n) {
                o.*member = static_cast<Member>(n);
                return std::string();
            }};
}
template <class Options, class Member>
OptionRow<Options> text_row(const char* name, Member Options::*member) {
    return {name, Takes::text, 0, 0, [member](Options& o, const char* text, std::int64_t) {
                o.*member = text;
                return std::string();
            }};
}

// An option of a table as its program's --help and manual page show it:
// the long name, without "--", and whether a value follows it.
struct OptionName {
    std::string_view name;
    bool takes_value;
};

// The options of `rows`, in the table's order; --help and --as, which the
// parse loop gives every program, are not rows and not among them.
template <class Options>
std::vector<OptionName> option_names(std::span<const OptionRow<Options>> rows) {
    std::vector<OptionName> names;
    names.reserve(rows.size());
    std::transform(rows.begin(), rows.end(), std::back_inserter(names),
                   [](const OptionRow<Options>& row) {
                       return OptionName{row.name, row.takes != Takes::nothing};
                   });
    return names;
}

// What the command line asked: the operands in order, or --help, or why
// it is refused (see help_or_refusal).
struct CommandLine {
    std::vector<const char*> operands;
    std::uint64_t given = 0;  // bit i: rows[i] was given
    bool help = false;
    std::string why;  // empty unless refused
};

// --help's text, or the usage error of a refused command line: the status
// to end with; nothing when the command line stands.
std::optional<int> help_or_refusal(const CommandLine& line, const Program& program,
                                   const char* help);

std::string not_a_number(std::string_view option, std::string_view text, std::int64_t low,
                         std::int64_t high);

namespace detail {

// The untyped loop under parse_command_line: `take(i, text)` takes the
// value of row i; `rows` gives each row's name and whether it has a value.
struct RowView {
    const char* name;
    bool has_value;
};
CommandLine parse_rows(int argc, char** argv, std::span<const RowView> rows, Program& program,
                       const std::function<std::string(std::size_t, const char*)>& take);

}  // namespace detail

// The options of `rows` into `options`; --as renames `program`.
template <class Options>
CommandLine parse_command_line(int argc, char** argv, std::span<const OptionRow<Options>> rows,
                               Options& options, Program& program) {
    std::vector<detail::RowView> views;
    views.reserve(rows.size());
    std::transform(rows.begin(), rows.end(), std::back_inserter(views),
                   [](const OptionRow<Options>& row) {
                       return detail::RowView{row.name, row.takes != Takes::nothing};
                   });
    return detail::parse_rows(
        argc, argv, views, program, [&](std::size_t i, const char* text) -> std::string {
            const OptionRow<Options>& row = rows[i];
            std::int64_t number = 0;
            if (row.takes == Takes::number) {
                const std::optional<std::int64_t> value = parse_number(text, row.low, row.high);
                if (!value) {
                    return not_a_number(std::string("--") + row.name, text, row.low, row.high);
                }
                number = *value;
            }
            return row.take(options, text, number);
        });
}

}  // namespace sudoku::counting

#endif  // SUDOKU_COMMAND_LINE_H
