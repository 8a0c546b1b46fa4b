// What count_results' actions share: the command's options and the run
// folder as they read it (its record, its split, its results). plan.cpp
// and finish.cpp are the two actions of a run; results.cpp the command
// line and drop.
#ifndef SUDOKU_RESULTS_FOLDER_H
#define SUDOKU_RESULTS_FOLDER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "estimate_record.h"
#include "part_check.h"
#include "part_line.h"
#include "planner.h"
#include "program.h"
#include "regular_file.h"
#include "split_record.h"
#include "tally.h"

namespace sudoku::results {

namespace fs = std::filesystem;

struct Options {
    std::string as = "count_results";
    std::string action;
    fs::path dir;
    std::uint64_t given = 0;  // the options given, as bits of Option
    // plan
    std::string board;
    bool tally = false;
    Grouping grouping;  // at most one of --slots, --per-job, --groups
    std::string out;
    std::string sizes;
    std::string queue;
    std::int64_t check_parts = 0;
    std::optional<std::uint64_t> check_seed;
    std::int64_t check_steps = 0;  // 0: for the run's time by its estimate
    // finish
    std::string id;
    std::int64_t verify = 0;
    std::optional<std::uint64_t> seed;
    std::string recount;
    std::int64_t threads = 0;
    std::int64_t plain_at_most = 10000000;
    bool by_estimate = false;
    // drop
    std::string host;
    // status (--running, --stopped: whether a run counts, as the caller
    // knows it; neither: while DIR/lock is held)
    std::optional<bool> running;
    bool no_time_left = false;
    bool line_only = false;
    // hold
    std::int64_t pid = 0;
    std::int64_t counted = 0;
    // end-run
    bool interrupted = false;
    // prepare's hosts
    std::int64_t hosts = 1;
    // open
    std::string engine;
    bool resume = false;
    bool look = false;
    // prepare (and --hosts, --per-job, --queue, --out,
    // --sizes, --board, --pid, --host, --recount, --verify, --plain-at-most)
    std::string splitter;
    std::string search;  // band or plain as given, "" for the default (band)
    bool no_estimate = false;
    std::string launcher;    // parallel or slurm
    std::int64_t cores = 1;  // the CPUs of its hosts, all told
    std::int64_t jobs = 0;   // given: GNU parallel's jobs at once a host
    std::int64_t tasks = 0;  // given: the tasks of a Slurm run's array
    std::int64_t parts = 0;  // given
    bool remote = false;
    bool from_path = false;
    std::string self;  // this program's path, as it was started
    // files: what each of `paths` must be (fresh, made, appendable, own)
    std::string file_use;
    std::vector<std::string> paths;  // (task: the engine's arguments)
    // task: the run whose group SLURM_ARRAY_TASK_ID it counts
    std::string run;
    // wait: the summing job, and the seconds squeue may stay silent;
    // status --queued: running while squeue shows jobs of DIR
    std::string job;
    std::int64_t timeout = 300;
    bool queued = false;
    bool band() const { return search.empty() || search == "band"; }
};

// The program, named as --as says; its messages and its failures.
counting::Program& program();
int fail(int status, const std::string& message);

// The actions of a run.
int plan(const Options& options);
int finish(const Options& options);
// finish, its words kept in DIR/total.txt or DIR/failed.txt (a Slurm run's
// summing job; its log DIR/logs/sum.out when SLURM_JOB_ID is set).
int finish_run(const Options& options);
// end-run: the end of a count-with-parallel run once GNU parallel has
// ended, its status the script's: --interrupted, the parts without a
// count said, with no total; else, while jobs of the run that outlived
// GNU parallel hold DIR/lock, no total either; else finish.
int end_run(const Options& options);
// The run folder checked, then made or taken for a run of --engine's
// (--resume: one it made), or with --look checked as a folder whose status
// is asked; RESULTS_EXIT_REFUSED, the reason said, when it cannot be used.
int open_action(const Options& options);
// files: each of options.paths as the run needs it before it writes there,
// by --use: "fresh", removed (a folder there is refused), so that a file
// made there with O_EXCL is the run's own; "made", a regular file of its
// own (one link, no symbolic link); "appendable" and "own", missing or a
// regular file of its own. Else RESULTS_EXIT_REFUSED, naming what is there.
int files_action(const Options& options);
// task: a task of a Slurm run's job array; jobs: the GNU parallel jobs
// that ended badly, from the job log (jobs.cpp).
int task_action(const Options& options);
int jobs_action(const Options& options);
// hosts: argv being "count_results hosts SCRIPT WORDS...", GNU parallel
// --nonall --tag WORDS (the script's options for it) runs nproc on every
// host it names; "HOSTS CORES" on standard output, their number and their
// cores in all. When one cannot be reached, the script's usage status
// (2), GNU parallel's first words said in the script's name.
int hosts_action(int argc, char** argv);

// plan's answer in `fields` (PLAN_FIELDS of them); its status.
int plan_fields(const Options& options, std::vector<std::string>& fields);
// drop: the result lines of options.host moved out of DIR's results;
// `dropped` says how many. 0, or the status of the failure it said.
int drop_results(const Options& options, std::int64_t& dropped);

// The status of a file of DIR that was not read (counting::read_regular):
// RESULTS_EXIT_REFUSED for what is not a regular file of its own or is too
// large, RESULTS_EXIT_UNREADABLE for what the system would not read.
int unread_status(const counting::FileText& file);

// The split's record as DIR holds it: the version its first line names
// (0: none), and the record when it is whole and of a version read here;
// or, when what is at its path is not a record file, why (`refused`).
struct RecordRead {
    int version = 0;
    std::optional<format::SplitRecord> record;
    std::string refused;
    bool other_version() const {
        return version != 0 &&
               (version < format::SPLIT_RECORD_OLDEST || version > format::SPLIT_RECORD_VERSION);
    }
};

// What the tally and the jobs need of each part of the split: its check
// and, when asked for, its part line. A shard's covers its "@" word.
struct SplitParts {
    std::vector<std::uint64_t> checks = std::vector<std::uint64_t>(1);  // from part 1
    std::string lines;
    bool with_lines = false;

    void take(std::string_view name, const std::int32_t* cells, std::string_view spec = {}) {
        checks.push_back(counting::part_check(name, cells, 81, spec));
        if (with_lines) {
            format::append_part_line(lines, name, cells, spec);
        }
    }
};

// The results files of DIR, in name order, into `files`; 0, or the
// status of the failure that it said (a results file that is not a
// regular file: RESULTS_EXIT_REFUSED).
int results_files(const Options& options, std::vector<fs::path>& files);

// The command that resumes the run in DIR, for a failure that a resume
// mends: "SCRIPT BOARD --dir DIR --resume".
std::string resume_hint(const Options& options);

// TEXT on standard output, flushed; false when it did not get there.
bool print(const std::string& text);

// A file of DIR's split, and of its logs.
fs::path split_file(const Options& options, const char* name);
fs::path log_file(const Options& options, const char* name);

// TEXT written into a file made afresh; why not, when it was not.
std::optional<std::string> write_fresh(const fs::path& path, std::string_view text);

// PATH removed (a file of an earlier run, or a link, FIFO or device put in
// its place), so that a file made there with O_EXCL is the run's own; why
// not, when a folder is there or it cannot be removed.
std::optional<std::string> clear_for_fresh(const fs::path& path);

RecordRead read_record(const Options& options);

// Why DIR holds no split to count, or "" when `read` is one; and the
// status that says it.
std::string no_split(const Options& options, const RecordRead& read);
int no_split_status(const RecordRead& read);

// What plan checks of every folder with a split, figures asked for or
// not: the manifest and the results files are regular files of their own
// where they are there (opened, not read), so that a run is refused before
// it holds the folder. 0, or the status of the refusal that it said.
int check_files(const Options& options);

// The estimate's record of DIR, when one is there and whole; the status
// of a file there that is refused (said), else 0.
int read_estimate(const Options& options, std::optional<format::EstimateRecord>& estimate);

// plan: the split walked from `board` (its cells as loaded, before the
// layout), once; its rows must make the record's id, and so must the
// manifest as stored, which finish reads instead of walking again.
int walk_split(const Options& options, const format::SplitRecord& record,
               const std::array<std::int32_t, 81>& board, SplitParts& parts);

// finish: the parts as the manifest gives them, whose digest with the
// record's head must be ID, the id that plan checked.
int manifest_split(const Options& options, const format::SplitRecord& record, SplitParts& parts);

// The tally of every results file of DIR over the split's parts.
// The results of the run's check parts (by name and check) are kept apart.
int read_tally(const Options& options, const format::SplitRecord& record, SplitParts& parts,
               std::optional<Tally>& tally,
               const std::vector<std::pair<std::string, std::uint64_t>>& check_parts = {});

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_FOLDER_H
