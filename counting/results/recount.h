// The programs count_results starts, without a shell (posix_spawn, their
// arguments as given): the recount of finish --verify (batch_solver reads
// a file of part lines and writes its result lines into another), and
// prepare's and task's programs.
#ifndef SUDOKU_RECOUNT_H
#define SUDOKU_RECOUNT_H

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sudoku::results {

// A descriptor closed when it goes (-1: none).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Runs PROGRAM with ARGUMENTS, its standard input the file `input` and its
// standard output appended to `output` (made afresh when `fresh`), its
// standard error this program's. Nothing when it ended with status 0; else
// why not ("status 3", "killed by signal 9 (KILL)", or why it could not
// start or its files be opened).
std::optional<std::string> run_recount(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::filesystem::path& input,
                                       const std::filesystem::path& output, bool fresh);

// Runs PROGRAM (a path, or a name looked for on the PATH) with ARGUMENTS
// (no shell), its standard input, output and
// error the three `descriptors` (this program's own where they are 0, 1
// and 2), and waits for it: its status as a shell gives it (128 + N for
// signal N), or -1 with the reason in `why` when it could not be started
// or waited for.
int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::array<int, 3>& descriptors, std::string& why);
// run_program in two steps, for a caller that reads the program's output
// while it runs: its pid (-1, why said, when it could not start), then its
// status once it has ended.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::array<int, 3>& descriptors, std::string& why);
int wait_program(pid_t pid, const std::string& program, std::string& why);
// run_program for a program's standard output, whole (at most `at_most`
// bytes kept, its last line ends dropped), its standard error `err` (-1:
// into the output, as it comes): its status, or -1 with the reason in `why`.
int output_of(const std::string& program, const std::vector<std::string>& arguments, int err,
              std::string& output, std::string& why, std::size_t at_most = 1 << 16);

}  // namespace sudoku::results

#endif  // SUDOKU_RECOUNT_H
