// The jobs of a run as count_results sees them: `task`, one task of a Slurm
// run's job array (count-with-slurm), started by sbatch through
// DIR/exec.sh, which only execs its arguments; `jobs`, the ends of the
// jobs that GNU parallel ran (count-with-parallel), from its job log; and
// `hosts`, the hosts that GNU parallel reaches, before a run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "folder.h"
#include "prepare.h"
#include "program.h"
#include "recount.h"
#include "regular_file.h"
#include "run_folder.h"

namespace sudoku::results {

namespace {

// The node's name as Slurm gives it, else the host's.
std::string node_name() {
    if (const char* named = std::getenv("SLURMD_NODENAME"); named != nullptr && *named != '\0') {
        return named;
    }
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// All of `text` written to `fd`.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// batch_solver's result lines, each after the node's name and a tab, into
// standard output (the task's log) as they come.
bool relay(int from, const std::string& node) {
    std::string pending;
    char buffer[4096];
    ssize_t got = 0;
    bool written = true;
    while ((got = read(from, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        pending.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        std::size_t end = 0;
        std::size_t start = 0;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            written =
                write_all(STDOUT_FILENO, node + "\t" + pending.substr(start, end + 1 - start)) &&
                written;
            start = end + 1;
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) {
        written = write_all(STDOUT_FILENO, node + "\t" + pending + "\n") && written;
    }
    return written;
}

}  // namespace

// Task SLURM_ARRAY_TASK_ID = k of the run RUN: batch_solver (--recount)
// over group k of the run's input DIR/runs/RUN.lines, its result lines
// stored in DIR/results/RUN-task-k.tsv (batch_solver's --results) and, after
// the node's name, in the task's log DIR/logs/task-k.out, which the task
// writes itself (sbatch's --output reads % and \ in a path as its own
// patterns, so a folder named with them cannot be given to it whole). The
// log and the input are regular files of their own, or the task fails: a
// FIFO never holds it, a second name never carries its lines elsewhere.
int task_action(const Options& options) {
    const char* number = std::getenv("SLURM_ARRAY_TASK_ID");
    static const std::regex digits("[0-9]{1,9}");
    static const std::regex run_name("[0-9]+-[0-9]+");
    if (number == nullptr || !std::regex_match(number, digits)) {
        return fail(1, "task: SLURM_ARRAY_TASK_ID is not a task's number");
    }
    if (!std::regex_match(options.run, run_name)) {
        return fail(1, "task: --run: '" + options.run + "' is not a run's name");
    }
    const std::string k = number;
    const std::string node = node_name();
    const fs::path log = log_file(options, ("task-" + k + ".out").c_str());
    std::string why;
    const int out = counting::open_for_append(log, why);
    if (out < 0) {
        return fail(1, log.string() + ": " + why);
    }
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(out);
    const fs::path lines = options.dir / "runs" / (options.run + ".lines");
    counting::FileFault fault = counting::FileFault::none;
    const int in = counting::open_regular(lines, O_RDONLY, why, fault);
    if (in < 0) {
        return fail(1, lines.string() + ": not a regular file of its own (" + why + ")");
    }
    write_all(STDOUT_FILENO, "task " + k + " of run " + options.run + " on " + node + "\n");
    std::vector<std::string> arguments = options.paths;  // the engine's, after "--"
    const fs::path results = options.dir / format::RUN_RESULTS_FOLDER /
                             (options.run + "-task-" + k + format::RUN_RESULTS_SUFFIX);
    arguments.insert(arguments.end(), {"--group", k, "--tag", options.id, "--with-check", "--host",
                                       node, "--results", results.string()});
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return fail(1, std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    const pid_t pid = start_program(options.recount, arguments, {in, ends[1], STDERR_FILENO}, why);
    close(ends[1]);
    close(in);
    const bool relayed = pid >= 0 && relay(ends[0], node);
    close(ends[0]);
    if (pid < 0) {
        return fail(1, why);
    }
    const int status = wait_program(pid, options.recount, why);
    if (status != 0) {
        return fail(
            1, options.recount + ": " + (status < 0 ? why : counting::describe_status(status)));
    }
    return relayed ? 0 : fail(1, log.string() + ": cannot be written");
}

// jobs: each job of DIR/logs/joblog (GNU parallel's --joblog: a header,
// then a line a job, tab-separated: its number, host, start, run time,
// bytes sent and received, exit status, signal, command) that ended by a
// signal or with a status other than 0 and BATCH_EXIT_SOME_FAILED (12:
// parts that failed, which the tally names), said. A job log that is not
// a regular file of its own is said and not read.
int jobs_action(const Options& options) {
    const fs::path log = log_file(options, "joblog");
    const counting::FileText text = counting::read_regular(log, std::uint64_t{1} << 30);
    if (!text.read()) {
        if (text.fault != counting::FileFault::missing) {
            program().say(log.string() +
                          " is not a regular file of its own, not the job log; "
                          "the jobs' ends are not read");
        }
        return 0;
    }
    std::size_t pos = text.text.find('\n');  // past the header
    while (pos != std::string::npos && pos + 1 < text.text.size()) {
        const std::size_t start = pos + 1;
        pos = text.text.find('\n', start);
        const std::string line =
            text.text.substr(start, pos == std::string::npos ? pos : pos - start);
        std::vector<std::string> fields;
        for (std::size_t from = 0, tab = 0; tab != std::string::npos; from = tab + 1) {
            tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        }
        if (fields.size() < 8) {
            continue;
        }
        const int exit = std::atoi(fields[6].c_str());
        const int signal = std::atoi(fields[7].c_str());
        if (signal != 0 || (exit != 0 && exit != 12)) {
            program().say("job " + fields[0] + " ended: " +
                          counting::describe_status(signal != 0 ? 128 + signal : exit));
        }
    }
    return 0;
}

int hosts_action(int argc, char** argv) {
    // (argv: count_results hosts SCRIPT WORDS...)
    const std::string script = argc > 2 ? argv[2] : "count_results";
    std::vector<std::string> arguments = {"--nonall", "--tag"};
    arguments.insert(arguments.end(), argv + std::min(argc, 3), argv + argc);
    arguments.emplace_back("nproc");
    std::string text;
    std::string why;
    // (GNU parallel's words, its errors too, in the order it said them.)
    const int status = output_of("parallel", arguments, -1, text, why, 1 << 20);
    // A host's line: its name, a tab, its cores.
    std::int64_t hosts = 0;
    std::int64_t cores = 0;
    static const std::regex host_line("[^\t]*\t([0-9]{1,9})");
    std::string first_lines;
    std::size_t pos = 0;
    for (int n = 0; pos < text.size(); ++n) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (n < 3) {
            first_lines += line + " ";
        }
        std::smatch match;
        if (std::regex_match(line, match, host_line)) {
            ++hosts;
            cores += std::stoll(match[1].str());
        }
    }
    if (status != 0 || hosts == 0) {
        std::fprintf(
            stderr, "%s: the hosts could not all be reached through GNU parallel (%s): %s\n",
            script.c_str(), status < 0 ? why.c_str() : counting::describe_status(status).c_str(),
            first_lines.c_str());
        return RUN_EXIT_USAGE;
    }
    return std::printf("%lld %lld\n", static_cast<long long>(hosts),
                       static_cast<long long>(cores)) > 0 &&
                   std::fflush(stdout) == 0
               ? 0
               : counting::PROGRAM_EXIT_OUTPUT;
}

}  // namespace sudoku::results
