// A Slurm run's jobs as squeue shows them: see slurm.h.
#include "slurm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "atomic_file.h"
#include "folder.h"
#include "prepare.h"
#include "recount.h"
#include "regular_file.h"
#include "status.h"

namespace sudoku::results {

namespace {

// DIR/jobs holds a few ids a run; what goes on past this is no such file.
constexpr std::uint64_t JOBS_BYTES_AT_MOST = 1 << 20;

// The first line of `text`, or `otherwise` when it has none.
std::string first_line(const std::string& text, const std::string& otherwise) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? otherwise : line;
}

// squeue's lines (job id, array job id, state, reason), its words on
// standard error in `err`; false, with why in `words`, when it failed.
bool run_squeue(const Options& options, std::string& lines, std::string& words) {
    const fs::path err_path = log_file(options, "squeue.err");
    std::string why;
    const counting::File err = counting::create_afresh(err_path, why);
    if (!err) {
        words = err_path.string() + ": " + why;
        return false;
    }
    // (A cluster's queue: a line a job, some 40 bytes each.)
    const int status = output_of("squeue", {"-h", "-a", "-o", "%F %A %T %r"}, fileno(err.get()),
                                 lines, why, std::size_t{1} << 28);
    if (status == 0) {
        return true;
    }
    const counting::FileText said = counting::read_regular(err_path, 1 << 16);
    words = first_line(said.read() ? said.text : std::string(),
                       status < 0 ? why : "squeue: " + counting::describe_status(status));
    return false;
}

}  // namespace

SlurmQueue ask_squeue(const Options& options) {
    SlurmQueue queue;
    const fs::path jobs_path = options.dir / "jobs";
    const counting::FileText jobs = counting::read_regular(jobs_path, JOBS_BYTES_AT_MOST);
    if (!jobs.read() && jobs.fault != counting::FileFault::missing) {
        queue.refused = fail(RUN_EXIT_USAGE, jobs_path.string() + ": " + jobs.why);
        return queue;
    }
    std::vector<std::string> mine;
    std::istringstream named(jobs.read() ? jobs.text : std::string());
    for (std::string line; std::getline(named, line);) {
        if (const std::string id = line.substr(0, line.find(' ')); !id.empty()) {
            mine.push_back(id);
        }
    }
    if (mine.empty()) {
        return queue;
    }
    std::string lines;
    queue.answered = run_squeue(options, lines, queue.words);
    if (!queue.answered) {
        return queue;
    }
    // A job of DIR is queued while squeue shows it, or an array task of it.
    std::set<std::string> shown;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string id;
        std::string array;
        std::string state;
        std::string reason;
        words >> id >> array >> state;
        std::getline(words >> std::ws, reason);
        const bool of_dir = std::find(mine.begin(), mine.end(), id) != mine.end() ||
                            std::find(mine.begin(), mine.end(), array) != mine.end();
        shown.insert(id);
        shown.insert(array);
        // (After a node is lost, Slurm holds requeued jobs a while: their
        // parts have no time left that can be told.)
        if (of_dir && state == "PENDING" &&
            (reason.find("Held") != std::string::npos ||
             reason.find("Requeue") != std::string::npos ||
             reason.find("BeginTime") != std::string::npos)) {
            ++queue.held;
        }
    }
    for (const std::string& id : mine) {
        if (shown.count(id) != 0) {
            queue.queued.push_back(id);
        }
    }
    return queue;
}

int queued_action(const Options& options) {
    const SlurmQueue queue = ask_squeue(options);
    if (queue.refused != 0) {
        return queue.refused;
    }
    if (!queue.answered) {
        return fail(RUN_EXIT_IN_USE, "squeue cannot say whether jobs of " + options.dir.string() +
                                         " are still queued: " + queue.words);
    }
    if (queue.queued.empty()) {
        return 0;
    }
    std::string ids;
    for (const std::string& id : queue.queued) {
        ids += (ids.empty() ? "" : " ") + id;
    }
    return fail(RUN_EXIT_IN_USE, options.dir.string() + " is in use by Slurm jobs still queued: " +
                                     ids + " (wait for them, or scancel them, then resume)");
}

int wait_action(const Options& options) {
    using Clock = std::chrono::steady_clock;
    const std::string dir = options.dir.string();
    const std::string resume = resume_hint(options);
    program().say("summing job " + options.job + "; waiting for it");
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const std::int64_t every = terminal ? 2 : 10;
    const std::string ending = terminal ? "\033[K\r" : "\n";
    const Clock::time_point began = Clock::now();
    const auto seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    };
    std::int64_t answered = 0;
    std::int64_t line_due = 0;
    bool quiet = false;
    std::string words;
    for (;;) {
        // A squeue that cannot answer for a while (the controller
        // restarting) is waited out, and said on the status line from the
        // first failed poll on; after --timeout seconds without an answer,
        // given up.
        const bool was_quiet = quiet;
        const SlurmQueue queue = ask_squeue(options);
        if (queue.refused != 0) {
            return queue.refused;
        }
        quiet = !queue.answered;
        if (queue.answered) {
            answered = seconds();
            if (queue.queued.empty()) {
                break;
            }
        } else {
            words = queue.words;
        }
        const std::int64_t silent = seconds() - answered;
        if (seconds() >= line_due || (quiet && !was_quiet)) {
            Options asked = options;
            asked.running = true;
            asked.line_only = true;
            asked.no_time_left = queue.held > 0;
            std::string line;
            // (status_text says why on standard error when it cannot.)
            if (status_text(asked, line) != 0 || line.empty()) {
                line = "no figures: the results of " + dir + " cannot be read now";
            } else {
                line.pop_back();  // its line end
            }
            if (queue.held > 0) {
                line += "; " + std::to_string(queue.held) +
                        " jobs held or requeued (no time left can be told)";
            }
            if (quiet) {
                line += "; squeue has not answered for " + std::to_string(silent) + "s";
            }
            std::fputs((line + ending).c_str(), stderr);
            std::fflush(stderr);
            line_due = seconds() + every;
        }
        if (silent >= options.timeout) {
            if (terminal) {
                std::fputs("\033[K", stderr);
            }
            std::string why = "squeue has not answered for " + std::to_string(silent) + "s (";
            why += words;
            why += "); whether the jobs of " + dir + " still run is not known here. See: ";
            why += options.as + " --status " + dir + "; once they have ended: ";
            why += resume;
            return fail(RUN_EXIT_NO_ANSWER, why);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (terminal) {
        std::fputs("\033[K", stderr);
    }
    const counting::FileText total = counting::read_regular(options.dir / "total.txt", 1 << 16);
    if (total.read()) {
        return print(total.text) ? 0
                                 : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the total");
    }
    const counting::FileText failed =
        counting::read_regular(options.dir / "failed.txt", std::uint64_t{1} << 24);
    if (failed.read()) {
        std::fputs(failed.text.c_str(), stderr);
    } else {
        program().say("the summing job " + options.job + " ended and wrote no total");
    }
    return fail(RUN_EXIT_NO_TOTAL, "once mended, resume with: " + resume);
}

}  // namespace sudoku::results
