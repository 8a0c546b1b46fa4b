// The command lines of count-with-parallel and count-with-slurm, read here
// for them: the options both take, each script's own, the board and what
// follows "--" (GNU parallel's or sbatch's options, passed on as they are).
// count_results script-options SCRIPT ARGUMENTS... prints, for the script
// to eval, its variables as shell assignments, every value in single
// quotes (nothing of the command line is ever read as shell code); or, for
// a bad command line, says why and the script's usage on standard error
// and ends with the scripts' usage status, 2.
#ifndef SUDOKU_RESULTS_SCRIPT_OPTIONS_H
#define SUDOKU_RESULTS_SCRIPT_OPTIONS_H

#include <string>
#include <string_view>
#include <vector>

namespace sudoku::results {

// With the plain search, parts counted again before the total (--verify;
// with the band engine the check parts guard it, and --verify is 0 unless
// given): a few milliseconds each, and the walks of the split they need
// some 0.3 s at 10^5 parts, whatever their number. A hundred catch a host
// whose counts are wrong on a hundredth of the parts 63 times in 100, on a
// tenth of them all but 3 times in 100000.
inline constexpr int PLAIN_VERIFY_PARTS = 100;

// What count-with-parallel's words for GNU parallel (after "--") say:
// whether jobs run on other machines (an sshlogin is given, in any of its
// forms: GNU parallel reads it), whether the user chose the ssh command,
// its delay or the retries, and the words for the one job on this machine,
// every option that names other machines left out.
struct ParallelWords {
    bool remote = false;
    bool own_ssh = false;
    bool own_delay = false;
    bool own_retries = false;
    std::vector<std::string> here;
};
ParallelWords read_parallel_words(const std::vector<std::string>& words);

// `text` as one word of the shell, in single quotes.
std::string shell_quoted(std::string_view text);

// script-options: argv[2] names the script, argv[3...] are its arguments.
int script_options(int argc, char** argv);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_SCRIPT_OPTIONS_H
