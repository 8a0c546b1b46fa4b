// What the counting programs say of their options, held against their
// option tables (each program's OPTION_ROWS, through its option_names()):
// every option of a table is named in the program's --help, in its manual
// page's SYNOPSIS and as an entry of its OPTIONS, and no option that the
// table lacks is named there. The counting scripts have no table: their
// usage line is held against their manual pages in the same way, and
// against what their own parse loops take. The pages are read from man/ as
// written (troff), made text here by the few rules that they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "command_line.h"
#include "estimate.h"
#include "results.h"
#include "split.h"
#include "test_support.h"

using sudoku::counting::OptionName;
using sudoku_test::RunResult;

namespace {

// What a text may show beyond a program's table, in one place:
//  - --help and --as: the parse loop gives them to every program
//    (counting/shared/command_line.cpp); they are no row of a table. --as
//    is the name a script gives the program it runs, and only the usage of
//    the scripts' helper, count_results, names it.
//  - aliases: --resume-failed, count-with-parallel's old name of --resume.
//  - after a lone "--" (up to the "]" that closes it, or the line's end):
//    the options that the scripts pass on to GNU parallel or to sbatch,
//    theirs and not the suite's; named_options passes them over.
const std::set<std::string, std::less<>> EXEMPT = {"help", "as", "resume-failed"};

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// An option a text names, and whether a value follows it there (a word
// that starts with a letter or a digit: "--depth D", "--engine band|plain",
// "--tag=TEXT"; not "--stream]", "--resume (or ..." nor "--x | --y").
struct Shown {
    std::string name;
    bool with_value;
};

// The options a text names ("--name", "--name=value"), in order, except
// those after a lone "--" (see EXEMPT).
std::vector<Shown> named_options(std::string_view text) {
    std::vector<Shown> shown;
    std::size_t i = 0;
    while ((i = text.find("--", i)) != std::string_view::npos) {
        const bool starts_word = i == 0 || !is_name_char(text[i - 1]);
        std::size_t end = i + 2;
        if (!starts_word) {
            i = end;
            continue;
        }
        if (end == text.size() || text[end] == ' ' || text[end] == ']' || text[end] == '\n') {
            i = std::min(text.find_first_of("]\n", end), text.size());
            continue;
        }
        while (end < text.size() && is_name_char(text[end])) {
            ++end;
        }
        if (end > i + 2 && text[i + 2] >= 'a' && text[i + 2] <= 'z') {
            std::size_t value = end;
            if (value < text.size() && text[value] == '=') {
                ++value;
            } else {
                while (value < text.size() && text[value] == ' ') {
                    ++value;
                }
            }
            const bool with_value = value > end && value < text.size() &&
                                    std::isalnum(static_cast<unsigned char>(text[value])) != 0;
            shown.push_back({std::string(text.substr(i + 2, end - i - 2)), with_value});
        }
        i = end;
    }
    return shown;
}

std::set<std::string, std::less<>> names_of(const std::vector<Shown>& shown) {
    std::set<std::string, std::less<>> names;
    for (const Shown& option : shown) {
        names.insert(option.name);
    }
    return names;
}

// The options of `want` that `shown` lacks, and those of `shown` that are
// neither in `want` nor exempt, as a failure says them; "" when none.
std::string mismatch(const std::set<std::string, std::less<>>& want,
                     const std::set<std::string, std::less<>>& shown) {
    std::string missing;
    std::string beyond;
    for (const std::string& name : want) {
        if (!shown.contains(name)) {
            missing += " --" + name;
        }
    }
    for (const std::string& name : shown) {
        if (!want.contains(name) && !EXEMPT.contains(name)) {
            beyond += " --" + name;
        }
    }
    std::string why;
    if (!missing.empty()) {
        why += "not named:" + missing + "\n";
    }
    if (!beyond.empty()) {
        why += "named, but not an option:" + beyond + "\n";
    }
    return why;
}

// ---------------------------------------------------------------------------
// Manual pages as text

// The macro of a troff line ("B", "RB", "TP"; "" for a line of text).
std::string_view macro_of(std::string_view line) {
    if (line.empty() || line[0] != '.') {
        return "";
    }
    const std::size_t end = line.find(' ');
    return line.substr(1, end == std::string_view::npos ? line.size() - 1 : end - 1);
}

// A macro line's arguments: words split at blanks, a quoted one whole.
std::vector<std::string> arguments_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = line.find(' ');
    while (i != std::string_view::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            word = line.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t space = std::min(line.find(' ', i), line.size());
            word = line.substr(i, space - i);
            i = space;
        }
        words.push_back(word);
    }
    return words;
}

// Troff's escapes as they print: "\-" a hyphen, "\fB" and the other font
// changes nothing, "\(em" and the other named characters a blank, "\e" a
// backslash.
std::string printed(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'f') {
            ++i;
        } else if (next == '(') {
            i += 2;
            out += ' ';
        } else if (next == 'e') {
            out += '\\';
        } else if (next != '&') {
            out += next;
        }
    }
    return out;
}

// One line of a page as text: the words of a font macro (those that
// alternate fonts, .BR and the like, joined as they are; .B and .I
// joined by blanks), or the line itself; nothing for any other macro.
std::string text_of(std::string_view line) {
    const std::string_view macro = macro_of(line);
    if (macro.empty()) {
        return printed(line);
    }
    static const std::set<std::string_view> alternating = {"BR", "RB", "BI", "IB", "IR", "RI"};
    static const std::set<std::string_view> single = {"B", "I", "SM", "SB"};
    const bool alternates = alternating.contains(macro);
    if (!alternates && !single.contains(macro)) {
        return "";
    }
    std::string joined;
    for (const std::string& word : arguments_of(line)) {
        if (!alternates && !joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    return printed(joined);
}

// What the tests read of a manual page.
struct ManPage {
    std::string synopsis;              // its SYNOPSIS, a line of text each form (.br)
    std::vector<std::string> entries;  // the tag of each entry (.TP) of its OPTIONS
};

ManPage read_man_page(const std::string& name) {
    const std::string text =
        sudoku_test::read_file(std::filesystem::path(SUDOKU_SOURCE_DIR) / "man" / name);
    ManPage page;
    std::string section;
    bool tag_next = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        const std::string_view macro = macro_of(line);
        if (macro == "SH") {
            const std::vector<std::string> words = arguments_of(line);
            section = words.empty() ? "" : words[0];
            continue;
        }
        if (section == "SYNOPSIS") {
            const std::string words = text_of(line);
            if (macro == "br") {
                page.synopsis += '\n';
            } else if (!words.empty()) {
                page.synopsis +=
                    (page.synopsis.empty() || page.synopsis.back() == '\n') ? words : ' ' + words;
            }
        } else if (section == "OPTIONS") {
            if (macro == "TP") {
                tag_next = true;
            } else if (tag_next && !line.empty()) {
                page.entries.push_back(text_of(line));
                tag_next = false;
            }
        }
    }
    return page;
}

// Each option of the entries' tags, by how many entries it heads.
std::vector<Shown> entry_options(const ManPage& page) {
    std::vector<Shown> shown;
    for (const std::string& tag : page.entries) {
        const std::vector<Shown> in_tag = named_options(tag);
        shown.insert(shown.end(), in_tag.begin(), in_tag.end());
    }
    return shown;
}

// The options that head more than one entry.
std::string repeated(const std::vector<Shown>& shown) {
    std::string twice;
    std::set<std::string, std::less<>> seen;
    for (const Shown& option : shown) {
        if (!seen.insert(option.name).second) {
            twice += " --" + option.name;
        }
    }
    return twice;
}

// The options of the table that take a value but are shown without one.
std::string without_value(const std::vector<OptionName>& table, const std::vector<Shown>& shown) {
    std::string missing;
    for (const OptionName& option : table) {
        const auto it = std::find_if(shown.begin(), shown.end(),
                                     [&](const Shown& s) { return s.name == option.name; });
        if (option.takes_value && it != shown.end() && !it->with_value) {
            missing += " --" + std::string(option.name);
        }
    }
    return missing;
}

// ---------------------------------------------------------------------------
// The scanners on small fixtures: each form the pages and the help use

struct ScanCase {
    const char* name;
    const char* line;  // troff, or text
    std::vector<std::string> options;
    std::vector<bool> with_value;
};
SUDOKU_TEST_CASE_NAME(ScanCase)

class OptionScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(OptionScan, FindsTheOptionsOfALine) {
    const ScanCase& c = GetParam();
    const std::vector<Shown> shown = named_options(text_of(c.line));
    std::vector<std::string> names;
    std::vector<bool> values;
    for (const Shown& option : shown) {
        names.push_back(option.name);
        values.push_back(option.with_value);
    }
    EXPECT_EQ(names, c.options) << "text: '" << text_of(c.line) << "'";
    EXPECT_EQ(values, c.with_value) << "text: '" << text_of(c.line) << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OptionScan,
    ::testing::Values(
        ScanCase{"AlternatingFonts", R"(.RB [ \-\-engine " band" | plain ])", {"engine"}, {true}},
        ScanCase{"AFlagInBrackets", R"(.RB [ \-\-engine\-layout ])", {"engine-layout"}, {false}},
        ScanCase{"AValueInItalics", R"(.BI \-\-tag " text")", {"tag"}, {true}},
        ScanCase{"AnAlias",
                 R"(.BR \-\-resume " (or " \-\-resume\-failed ))",
                 {"resume", "resume-failed"},
                 {false, false}},
        ScanCase{"AFontEscape", R"(.BI \-\-engine " band" \fR|\fPplain)", {"engine"}, {true}},
        ScanCase{"AnotherProgramsOptionsAfterALoneDashDash",
                 "[--dir DIR] [-- --sshlogin 16/host1] [--wait]",
                 {"dir", "wait"},
                 {true, false}},
        ScanCase{"AnEqualsSign", "--tag=TEXT --stream", {"tag", "stream"}, {true, false}},
        ScanCase{"NoOptionInsideAWord", "count-with-parallel a--b --x", {"x"}, {false}},
        ScanCase{"AnAlternative", "[--depth D | --parts N]", {"depth", "parts"}, {true, true}}),
    sudoku_test::case_name);

// ---------------------------------------------------------------------------
// The programs

struct ProgramCase {
    const char* name;
    const char* path;
    const char* page;  // its manual page in man/, or nullptr
    std::vector<OptionName> (*table)();
};
SUDOKU_TEST_CASE_NAME(ProgramCase)

const std::vector<ProgramCase> PROGRAMS = {
    {"batch_solver", BATCH_SOLVER_PATH, "batch_solver.1", sudoku::batch::option_names},
    {"board_splitter", BOARD_SPLITTER_PATH, "board_splitter.1.in", sudoku::split::option_names},
    {"board_estimate", BOARD_ESTIMATE_PATH, "board_estimate.1", sudoku::estimate::option_names},
    // The scripts' helper: no manual page, only its --help.
    {"count_results", COUNT_RESULTS_PATH, nullptr, sudoku::results::option_names},
};

std::vector<ProgramCase> programs_with_a_page() {
    std::vector<ProgramCase> with_page;
    std::copy_if(PROGRAMS.begin(), PROGRAMS.end(), std::back_inserter(with_page),
                 [](const ProgramCase& c) { return c.page != nullptr; });
    return with_page;
}

std::set<std::string, std::less<>> table_names(const ProgramCase& c) {
    std::set<std::string, std::less<>> names;
    for (const OptionName& option : c.table()) {
        names.emplace(option.name);
    }
    return names;
}

class OptionTable : public ::testing::TestWithParam<ProgramCase> {};

// The usage at the head of --help names every option of the table, each
// that takes a value with one; nothing in --help names another.
TEST_P(OptionTable, HelpNamesEveryOptionAndNoOther) {
    const ProgramCase& c = GetParam();
    const RunResult run = sudoku_test::run_program(c.path, {"--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string usage = run.out.substr(0, run.out.find("\n\n"));
    const std::vector<Shown> in_usage = named_options(usage);
    const std::set<std::string, std::less<>> table = table_names(c);
    EXPECT_EQ(mismatch(table, names_of(in_usage)), "") << "the usage of --help:\n" << usage;
    EXPECT_EQ(mismatch(table, names_of(named_options(run.out))), "") << "the whole of --help:\n"
                                                                     << run.out;
    EXPECT_EQ(without_value(c.table(), in_usage), "")
        << "taking a value, but shown without one in:\n"
        << usage;
}

INSTANTIATE_TEST_SUITE_P(Programs, OptionTable, ::testing::ValuesIn(PROGRAMS),
                         sudoku_test::case_name);

class ManualPage : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ManualPage, SynopsisNamesEveryOptionAndNoOther) {
    const ProgramCase& c = GetParam();
    const ManPage page = read_man_page(c.page);
    ASSERT_FALSE(page.synopsis.empty()) << c.page << " has no SYNOPSIS";
    const std::vector<Shown> shown = named_options(page.synopsis);
    EXPECT_EQ(mismatch(table_names(c), names_of(shown)), "") << c.page << ", SYNOPSIS:\n"
                                                             << page.synopsis;
    EXPECT_EQ(without_value(c.table(), shown), "")
        << "taking a value, but shown without one in the SYNOPSIS of " << c.page << ":\n"
        << page.synopsis;
}

// Every option of the table heads one entry of OPTIONS, and no entry is of
// another.
TEST_P(ManualPage, OptionsHaveAnEntryForEveryOptionAndNoOther) {
    const ProgramCase& c = GetParam();
    const ManPage page = read_man_page(c.page);
    ASSERT_FALSE(page.entries.empty()) << c.page << " has no entries under OPTIONS";
    const std::vector<Shown> shown = entry_options(page);
    std::string tags;
    for (const std::string& tag : page.entries) {
        tags += "  " + tag + "\n";
    }
    EXPECT_EQ(mismatch(table_names(c), names_of(shown)), "")
        << c.page << ", the entries of OPTIONS:\n"
        << tags;
    EXPECT_EQ(repeated(shown), "") << c.page << ": options with more than one entry:\n" << tags;
    EXPECT_EQ(without_value(c.table(), shown), "")
        << "taking a value, but its entry in " << c.page << " shows none:\n"
        << tags;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, ::testing::ValuesIn(programs_with_a_page()),
                         sudoku_test::case_name);

// ---------------------------------------------------------------------------
// The scripts: their usage against their pages and their parse loops

struct ScriptCase {
    const char* name;
    const char* script;  // in counting/scripts/
    const char* page;    // in man/
};
SUDOKU_TEST_CASE_NAME(ScriptCase)

const ScriptCase SCRIPTS[] = {
    {"count_with_parallel", "count-with-parallel.sh", "count-with-parallel.1"},
    {"count_with_slurm", "count-with-slurm.sh", "count-with-slurm.1"},
};

// The script run by this machine's bash with ARGUMENTS, its programs in
// SUDOKU_BIN_DIR (count_results reads its command line; in a cross build
// each is started through the emulator). It stops at its command line.
RunResult run_script(const ScriptCase& c, std::vector<std::string> arguments) {
    const std::filesystem::path script =
        std::filesystem::path(SUDOKU_SOURCE_DIR) / "counting" / "scripts" / c.script;
    const sudoku_test::TempDir bin;
    for (const char* program : {COUNT_RESULTS_PATH, BATCH_SOLVER_PATH, BOARD_SPLITTER_PATH}) {
        const std::filesystem::path spawned = sudoku_test::program_for_spawn(program, bin.path());
        const std::filesystem::path named = bin.path() / spawned.filename();
        if (spawned != named) {
            std::filesystem::create_symlink(spawned, named);
        }
    }
    arguments.insert(arguments.begin(),
                     {"SUDOKU_BIN_DIR=" + bin.path().string(), "bash", script.string()});
    return sudoku_test::run_program("env", arguments, {.native = true});
}

// The script's usage, as --help prints it (on standard error, status 2).
std::string usage_of(const ScriptCase& c) {
    const RunResult run = run_script(c, {"--help"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("Usage: "), std::string::npos) << run.err;
    return run.err;
}

class ScriptUsage : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptUsage, SynopsisNamesTheOptionsOfTheUsage) {
    const ScriptCase& c = GetParam();
    const std::string usage = usage_of(c);
    const ManPage page = read_man_page(c.page);
    EXPECT_EQ(mismatch(names_of(named_options(usage)), names_of(named_options(page.synopsis))), "")
        << "the usage:\n"
        << usage << c.page << ", SYNOPSIS:\n"
        << page.synopsis;
}

TEST_P(ScriptUsage, OptionsHaveAnEntryForEveryOptionOfTheUsage) {
    const ScriptCase& c = GetParam();
    const std::string usage = usage_of(c);
    const ManPage page = read_man_page(c.page);
    const std::vector<Shown> shown = entry_options(page);
    std::string tags;
    for (const std::string& tag : page.entries) {
        tags += "  " + tag + "\n";
    }
    EXPECT_EQ(mismatch(names_of(named_options(usage)), names_of(shown)), "")
        << "the usage:\n"
        << usage << c.page << ", the entries of OPTIONS:\n"
        << tags;
    EXPECT_EQ(repeated(shown), "") << c.page << ": options with more than one entry:\n" << tags;
}

// Every option of the usage is one that the script's parse loop takes:
// alone, each is refused for a missing value or a missing board, never as
// an unknown option, as a made-up one is.
TEST_P(ScriptUsage, ItsParseLoopTakesEveryOptionOfTheUsage) {
    const ScriptCase& c = GetParam();
    const RunResult unknown = run_script(c, {"--no-such-option"});
    ASSERT_NE(unknown.err.find("unknown option --no-such-option"), std::string::npos)
        << "the script no longer says 'unknown option', which this test looks for:\n"
        << unknown.err;
    for (const std::string& name : names_of(named_options(usage_of(c)))) {
        const RunResult run = run_script(c, {"--" + name});
        EXPECT_EQ(run.status, 2) << "--" << name << ":\n" << run.err;
        EXPECT_EQ(run.err.find("unknown option"), std::string::npos)
            << "--" << name << " is in the usage, but the script does not take it:\n"
            << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptUsage, ::testing::ValuesIn(SCRIPTS),
                         sudoku_test::case_name);

}  // namespace
