// count_results finish-run: the summing job of a Slurm run, one call of
// this program (sbatch runs it through DIR/exec.sh, which only execs its
// arguments). finish's words are kept: its total line becomes DIR/total.txt
// (written beside it, then renamed into place), its reasons for none
// DIR/failed.txt; either way they also reach standard error, which under
// Slurm is the job's log, DIR/logs/sum.out, opened here.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "atomic_file.h"
#include "folder.h"
#include "prepare.h"
#include "recount.h"
#include "results.h"
#include "run_folder.h"

namespace sudoku::results {

namespace {

// Descriptor `fd` takes the place of `target` (1 or 2) until the end of
// the scope, which puts the old one back.
class Redirect {
public:
    Redirect(int fd, int target) : target_(target), saved_(dup(target)) {
        std::fflush(target == 1 ? stdout : stderr);
        dup2(fd, target);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    ~Redirect() {
        std::fflush(target_ == 1 ? stdout : stderr);
        if (saved_ >= 0) {
            dup2(saved_, target_);
            close(saved_);
        }
    }

private:
    int target_;
    int saved_;
};

// The text of a file this action has just written, or "" when it cannot
// be read back.
std::string text_of(const fs::path& path) {
    const counting::FileText file = counting::read_regular(path, 1 << 24);
    return file.read() ? file.text : std::string();
}

// Under Slurm, standard output and error go to DIR/logs/sum.out, appended
// to, and only when it is a regular file of its own; false when it is not.
bool log_under_slurm(const Options& options) {
    if (std::getenv("SLURM_JOB_ID") == nullptr) {
        return true;
    }
    std::string why;
    const int fd = counting::open_for_append(log_file(options, "sum.out"), why);
    if (fd < 0) {
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    return true;
}

}  // namespace

int finish_run(const Options& options) {
    if (!log_under_slurm(options)) {
        return RESULTS_EXIT_REFUSED;
    }
    const fs::path total = options.dir / format::RUN_TOTAL_TEXT;
    const fs::path failed = options.dir / format::RUN_FAILED_TEXT;
    const fs::path partial = options.dir / "total.tmp";
    const fs::path words = log_file(options, "finish.err");
    std::error_code gone;
    fs::remove(failed, gone);
    std::string why;
    counting::File out = counting::create_afresh(partial, why);
    if (!out) {
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write " + partial.string() + ": " + why);
    }
    counting::File err = counting::create_afresh(words, why);
    if (!err) {
        fs::remove(partial, gone);
        return fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write " + words.string() + ": " + why);
    }
    int status = 0;
    {
        const Redirect to_total(fileno(out.get()), 1);
        const Redirect to_words(fileno(err.get()), 2);
        status = finish(options);
    }
    const bool closed = std::fclose(out.release()) == 0 && std::fclose(err.release()) == 0;
    const std::string said = text_of(words);
    if (status == 0 && closed) {
        fs::rename(partial, total, gone);
        if (!gone) {
            std::fputs(said.c_str(), stderr);
            return 0;
        }
        std::fputs(said.c_str(), stderr);
        return fail(counting::PROGRAM_EXIT_OUTPUT,
                    "cannot put " + total.string() + " in place: " + gone.message());
    }
    fs::remove(partial, gone);
    if (const std::optional<std::string> not_written = write_fresh(failed, said)) {
        std::fputs(said.c_str(), stderr);
        return fail(counting::PROGRAM_EXIT_OUTPUT, *not_written);
    }
    std::fputs(said.c_str(), stderr);
    return RESULTS_EXIT_NO_TOTAL;
}

namespace {

// Whether what the run started still holds DIR/lock: the lock taken on a
// descriptor opened anew (`held`, kept for what follows), which fails
// while a job that inherited the run's lives. A lock file that is not the
// regular file of one name that the run held is not waited on.
bool jobs_outlived(const Options& options, int& held) {
    const fs::path path = options.dir / format::RUN_LOCK_NAME;
    held = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (held < 0 || fstat(held, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
        return false;
    }
    return flock(held, LOCK_EX | LOCK_NB) != 0;
}

}  // namespace

int end_run(const Options& options) {
    const std::string resume = "resume with: " + resume_hint(options);
    if (options.interrupted) {
        // (plan's words, the failed parts, go to DIR/logs/plan.err.)
        Options tallied = options;
        tallied.tally = true;
        std::vector<std::string> fields(PLAN_FIELDS);
        std::string why;
        const int words = counting::open_for_append(log_file(options, "plan.err"), why);
        int status = 1;
        if (words >= 0) {
            const Redirect to_words(words, 2);
            status = plan_fields(tallied, fields);
        }
        const Descriptor closed(words);
        const std::string left = status != 0 ? "some"
                                             : std::to_string(std::stoll(fields[PLAN_FAILED]) +
                                                              std::stoll(fields[PLAN_MISSING])) +
                                                   " of " +
                                                   std::to_string(std::stoll(fields[PLAN_COUNTED]) +
                                                                  std::stoll(fields[PLAN_FAILED]) +
                                                                  std::stoll(fields[PLAN_MISSING]));
        return fail(RUN_EXIT_NO_TOTAL, "interrupted: " + left + " parts have no count; " + resume);
    }
    // Jobs that outlived GNU parallel (killed) still count and hold the
    // folder: no sum yet, and no resume until they end.
    int held = -1;
    const bool outlived = jobs_outlived(options, held);
    const Descriptor lock(held);
    if (outlived) {
        return fail(RUN_EXIT_NO_TOTAL, "jobs of this run are still running (they hold " +
                                           (options.dir / format::RUN_LOCK_NAME).string() +
                                           "); once they have ended, " + resume);
    }
    const int status = finish(options);
    if (status == 0) {
        return 0;
    }
    return fail(status == RESULTS_EXIT_MISMATCH ? RUN_EXIT_OTHER_BOARD
                : status == RESULTS_EXIT_NO_RECORD || status == RESULTS_EXIT_OTHER_VERSION ||
                        status == RESULTS_EXIT_REFUSED
                    ? RUN_EXIT_USAGE
                    : RUN_EXIT_NO_TOTAL,
                "once mended, " + resume);
}

}  // namespace sudoku::results
