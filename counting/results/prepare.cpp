// prepare: everything a run does between holding its folder and starting
// its jobs, in one call, so that the two scripts share it and none of its
// rules is written in shell (see prepare.h).
#include "prepare.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <system_error>

#include "atomic_file.h"
#include "choice.h"
#include "cpus.h"
#include "estimate_record.h"
#include "folder.h"
#include "program.h"
#include "recount.h"
#include "results.h"
#include "run_folder.h"
#include "sha256.h"
#include "status.h"

namespace sudoku::results {

namespace {

// A run's failure, said: the script ends with STATUS.
int stop(int status, const std::string& message) {
    return fail(status, message);
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// A file of the run made afresh and open for writing (its descriptor
// closed on exec), or -1 with the run stopped, said.
int fresh_descriptor(const fs::path& path, int& status) {
    std::string why;
    counting::File file = counting::create_afresh(path, why);
    if (!file) {
        status = stop(RUN_EXIT_USAGE, path.string() + " cannot be made afresh: " + why);
        return -1;
    }
    return fcntl(fileno(file.get()), F_DUPFD_CLOEXEC, 0);
}

// Each PATH ("" for none) cleared for a file of the run made afresh
// (clear_for_fresh); the run is stopped, said, when one cannot be.
int remove_fresh(std::initializer_list<fs::path> paths) {
    std::optional<std::string> why;
    const bool refused = std::any_of(paths.begin(), paths.end(), [&](const fs::path& path) {
        why = path.empty() ? std::nullopt : clear_for_fresh(path);
        return why.has_value();
    });
    return refused ? stop(RUN_EXIT_USAGE, *why) : 0;
}

// The SHA-256 of a program's file, or "-" when it cannot be read.
std::string file_digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "-";
    }
    counting::Sha256 digest;
    std::array<char, 1 << 16> buffer{};
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    return digest.hex_digest();
}

// board_estimate beside board_splitter, or "" when it is not there.
std::string estimator_of(const Options& options) {
    const fs::path beside = fs::path(options.splitter).parent_path() / "board_estimate";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : std::string();
}

// DIR/logs/programs: "NAME PATH DIGEST" for each program of the run.
int name_programs(const Options& options) {
    const fs::path log = log_file(options, format::RUN_PROGRAMS);
    std::string text;
    for (const std::string& path :
         {options.splitter, options.recount, options.self, estimator_of(options)}) {
        if (!path.empty()) {
            text +=
                fs::path(path).filename().string() + " " + path + " " + file_digest(path) + "\n";
        }
    }
    if (write_fresh(log, text)) {
        return stop(RUN_EXIT_USAGE, "cannot write " + log.string());
    }
    if (options.from_path) {
        program().say(
            "programs from the PATH (neither SUDOKU_BIN_DIR nor a build beside the "
            "script): " +
            options.recount + ", " + options.splitter + "; their digests are in " + log.string());
    }
    return 0;
}

// A board that is not a regular file (a pipe, a FIFO) can be read once
// only, and the run reads it again before the sum: it is read once, into
// DIR/logs/board, and the run uses that copy. (A board that is missing, a
// folder or unreadable is left to the splitter, which says why.)
int keep_board(Options& options) {
    std::error_code code;
    const fs::file_status status = fs::status(options.board, code);
    if (code || !fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status)) {
        return 0;
    }
    const fs::path copy = log_file(options, "board");
    const Descriptor in(open(options.board.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (in.get() >= 0 && (got = read(in.get(), buffer, sizeof buffer)) > 0 &&
           text.size() <= BOARD_BYTES_AT_MOST) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (in.get() < 0 || got < 0 || text.size() > BOARD_BYTES_AT_MOST) {
        return stop(RUN_EXIT_SPLIT, options.board + " cannot be read");
    }
    if (const int refused = remove_fresh({copy})) {
        return refused;
    }
    if (write_fresh(copy, text)) {
        return stop(RUN_EXIT_SPLIT, options.board + " cannot be read");
    }
    program().say(options.board + " is not a regular file: it is read once, into " + copy.string());
    options.board = copy.string();
    return 0;
}

// The jobs of a run by its launcher's rules, from what the script found
// (--cores: the CPUs of its hosts, all told; --hosts) and what it was
// given (--jobs, --tasks); `here`, the CPUs this program may use.
// - GNU parallel: a job of the band engine counts on every CPU of its host,
//   so a host runs one at a time; the plain search counts a part on one
//   thread, a job a CPU here (on other machines, GNU parallel's own: a job
//   a CPU of each). PARTS_A_SLOT parts a slot.
// - Slurm: a task of the band engine has its node to itself (--exclusive),
//   its tasks as chosen (a group a node); the plain search's, TASKS_A_CPU a
//   CPU of the cluster. PARTS_A_TASK parts a task.
// The band engine's estimate is told for this machine's CPUs, which stand
// for a host's; the plain search's for the slots.
Launch launch_of(const Options& options, std::int64_t here) {
    Launch launch;
    if (options.launcher == "slurm") {
        launch.slots = options.hosts;
        launch.tasks = options.tasks;
        if (!options.band() && launch.tasks == 0) {
            launch.tasks = std::min(options.cores * TASKS_A_CPU, TASKS_AT_MOST);
        }
        launch.estimate_slots = options.band() ? here : std::min(launch.tasks, options.cores);
        launch.parts_default =
            std::min(std::max<std::int64_t>(launch.tasks, 1) * PARTS_A_TASK, DEFAULT_PARTS_AT_MOST);
        return launch;
    }
    launch.jobs = options.jobs > 0 ? options.jobs : options.band() ? 1 : options.remote ? 0 : here;
    launch.slots = launch.jobs > 0 ? launch.jobs * options.hosts : options.cores;
    launch.estimate_slots = options.band() ? here : launch.slots;
    launch.parts_default = std::min(launch.slots * PARTS_A_SLOT, DEFAULT_PARTS_AT_MOST);
    return launch;
}

// board_estimate's short estimate on the run's slots, said on one line, its
// record kept in DIR (where choose, status and finish find it); an
// estimate that cannot be made is said and left out. Sets `ran` when it
// was made.
int run_estimate(const Options& options, const Launch& launch, bool& ran) {
    ran = false;
    const fs::path record = options.dir / format::RUN_ESTIMATE_NAME;
    const fs::path words = log_file(options, "estimate.err");
    if (const int refused = remove_fresh({record, words})) {
        return refused;
    }
    if (options.no_estimate) {
        return 0;
    }
    const std::string estimator = estimator_of(options);
    if (estimator.empty()) {
        program().say("no estimate: board_estimate not found beside " + options.splitter);
        return 0;
    }
    std::vector<std::string> arguments{"--as",
                                       options.as,
                                       "--brief",
                                       "--seconds",
                                       ESTIMATE_SECONDS,
                                       "--slots",
                                       std::to_string(launch.estimate_slots)};
    if (!options.search.empty()) {
        arguments.insert(arguments.end(), {"--engine", options.search});
    }
    arguments.insert(arguments.end(), {"--record", record.string()});
    if (options.band()) {
        arguments.insert(arguments.end(), {"--check-parts", std::to_string(RUN_CHECK_PARTS)});
    }
    arguments.insert(arguments.end(), {"--", options.board});
    int status = 0;
    const Descriptor err(fresh_descriptor(words, status));
    if (err.get() < 0) {
        return status;
    }
    std::string line;
    std::string why;
    const int ended = output_of(estimator, arguments, err.get(), line, why);
    if (ended < 0) {
        program().say(why);
    }
    if (ended == 0) {
        ran = true;
        program().say("estimate: " + line);
    } else if (ended >= 0 && (ended < 2 || ended > 5)) {
        // (2 to 5: the board cannot be loaded, which the split says.) Its own
        // words follow, as it said them.
        program().say("no estimate (" + counting::describe_status(ended) + "):");
        const counting::FileText said = counting::read_regular(words, 1 << 20);
        std::fputs(said.text.c_str(), stderr);
    }
    return 0;
}

// The plan's fields of DIR as it is now, into `fields`; its status.
int plan_now(const Options& options, std::vector<std::string>& fields) {
    Options asked;
    asked.as = options.as;
    asked.dir = options.dir;
    fields.assign(PLAN_FIELDS, std::string());
    return plan_fields(asked, fields);
}

// The split: a folder without a whole one gets a new one of the board, in
// the parts chosen; a record of another version is refused.
int make_split(const Options& options, std::int64_t parts) {
    std::vector<std::string> fields;
    const int planned = plan_now(options, fields);
    if (planned == RESULTS_EXIT_OTHER_VERSION) {
        return stop(RUN_EXIT_USAGE,
                    options.dir.string() + " was made by another version of " + options.as +
                        " (its record is of version " + fields[PLAN_VERSION] +
                        ", which this one does not read) and cannot be resumed; start a new run "
                        "in a new folder: " +
                        options.as + " BOARD --dir NEWDIR");
    }
    if (!fields[PLAN_ID].empty()) {
        return 0;
    }
    // New, or a split cut short: (again) from the start. The results of a
    // split made again of the same board keep their id and count.
    const fs::path split = options.dir / format::RUN_SPLIT_FOLDER;
    std::error_code code;
    if (fs::exists(fs::symlink_status(split, code))) {
        program().say("the split in " + split.string() + " is not whole; splitting again");
    }
    fs::remove_all(split, code);
    // With the band engine the board is cut into shards of the engine's
    // first-band states (or, where its first band has few, by its cells as
    // the engine fills it), so that the parts of a job share its tables.
    std::vector<std::string> arguments{"--as", options.as, "--stream", "--parts",
                                       std::to_string(parts)};
    if (options.band()) {
        arguments.insert(arguments.end(), {"--engine", "band"});
    }
    arguments.insert(arguments.end(), {"--", options.board, split.string()});
    std::string why;
    const int status =
        run_program(options.splitter, arguments, {STDIN_FILENO, STDERR_FILENO, STDERR_FILENO}, why);
    if (status == 0) {
        return 0;
    }
    return stop(RUN_EXIT_SPLIT, "the board could not be split (board_splitter " +
                                    (status < 0 ? why : counting::describe_status(status)) +
                                    "); once mended: " + resume_hint(options));
}

// --recount-host HOST: the results that HOST wrote leave DIR/results
// (kept in DIR/dropped/), so that its parts count as never counted.
int drop_host(const Options& options) {
    if (options.host.empty()) {
        return 0;
    }
    std::int64_t dropped = 0;
    if (drop_results(options, dropped) != 0) {
        return stop(RUN_EXIT_USAGE, "the results of " + options.host + " could not be dropped");
    }
    if (dropped == 0) {
        return stop(RUN_EXIT_USAGE, "--recount-host: " + options.host +
                                        " counted none of the parts in " + options.dir.string() +
                                        " (a host is named as its results name it: see --status)");
    }
    program().say(std::to_string(dropped) + " " + plural(dropped, "result", "results") + " of " +
                  options.host + " dropped (kept in " +
                  (options.dir / format::RUN_DROPPED_FOLDER).string() +
                  "); its parts are counted again");
    return 0;
}

// The script's status for a status of plan's.
int run_status_of_plan(int status) {
    switch (status) {
        case 0: return 0;
        case RESULTS_EXIT_MISMATCH: return RUN_EXIT_OTHER_BOARD;
        case RESULTS_EXIT_NO_RECORD:
        case RESULTS_EXIT_OTHER_VERSION:
        case RESULTS_EXIT_REFUSED: return RUN_EXIT_USAGE;
        case counting::PROGRAM_EXIT_OUTPUT:
        case RESULTS_EXIT_UNREADABLE: return RUN_EXIT_NO_TOTAL;
        default: return RUN_EXIT_SPLIT;
    }
}

// The part lines still to count, from the split's record checked against
// the board and walked there (never from the part files), grouped for the
// jobs into --out; the run's record in the lock then names the parts
// counted when it began.
int plan_jobs(const Options& options, const Grouping& grouping, bool queued, Prepared& prepared) {
    if (const int refused = remove_fresh({options.queue, options.sizes})) {
        return refused;
    }
    Options asked;
    asked.as = options.as;
    asked.dir = options.dir;
    asked.board = options.board;
    asked.out = options.out;
    asked.sizes = options.sizes;
    asked.grouping = grouping;
    if (queued) {
        asked.queue = options.queue;
    }
    if (options.band()) {
        // Check parts end the jobs' groups: sub-boards that the plain
        // search counts again before the total.
        asked.check_parts = RUN_CHECK_PARTS;
    }
    std::vector<std::string> fields(PLAN_FIELDS);
    if (const int status = run_status_of_plan(plan_fields(asked, fields))) {
        return status;
    }
    const std::int64_t counted = std::stoll(fields[PLAN_COUNTED]);
    prepared.id = fields[PLAN_ID];
    prepared.todo = std::stoll(fields[PLAN_FAILED]) + std::stoll(fields[PLAN_MISSING]);
    prepared.parts = counted + prepared.todo;
    Options held = options;
    held.counted = counted;
    if (const int status = hold(held)) {
        return status == RESULTS_EXIT_IN_USE ? RUN_EXIT_IN_USE : RUN_EXIT_USAGE;
    }
    program().say("counting " + std::to_string(prepared.todo) + " of " +
                  std::to_string(prepared.parts) + " parts");
    return 0;
}

// With the plain search, under --verify, the estimate's exact count
// against the plain search's here; past --plain-at-most completions that
// is said instead. A count that differs refuses the total.
int verify_exact(const Options& options, const std::string& count) {
    if (options.verify == 0) {
        return 0;
    }
    if (count.size() > 18 || std::stoll(count) > options.plain_at_most) {
        program().say("not recounted with the plain search: " + count + " solutions is more than " +
                      std::to_string(options.plain_at_most) +
                      " (count with --no-estimate --parts N for that check)");
        return 0;
    }
    std::string line;
    std::string why;
    const int counted = output_of(options.recount, {"--engine", "plain", "--", options.board},
                                  STDERR_FILENO, line, why);
    if (counted != 0) {
        if (counted < 0) {
            program().say(why);
        }
        return stop(RUN_EXIT_NO_TOTAL,
                    "the board could not be counted again here with the plain search");
    }
    const std::string plain = line.substr(line.rfind('\t') + 1);
    if (plain != count) {
        return stop(RUN_EXIT_NO_TOTAL, "the estimate counted " + count + " " +
                                           (count == "1" ? "solution" : "solutions") +
                                           ", the plain search " + plain + " here: no total");
    }
    program().say("recounted with the plain search here: " + plain + ", the same");
    return 0;
}

// A board that the estimate counted exactly needs no job: with the band
// engine its count stands once its counts of the check parts agree with
// the plain search's (finish --by-estimate); with the plain search,
// --verify recounts it here. The total is printed; `done` then.
int exact_by_estimate(const Options& options, const Prepared& prepared, bool& done) {
    done = false;
    std::vector<std::string> fields;
    plan_now(options, fields);
    const std::string& count = fields[PLAN_ESTIMATE_COUNT];
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    program().say("counted exactly by the estimate's search before any job: no jobs");
    if (!options.band()) {
        if (const int status = verify_exact(options, count)) {
            return status;
        }
    }
    Options finishing;
    finishing.as = options.as;
    finishing.dir = options.dir;
    finishing.id = prepared.id;
    finishing.by_estimate = true;
    finishing.recount = options.recount;
    const int status = finish(finishing);
    if (status != 0) {
        return stop(status == RESULTS_EXIT_MISMATCH ? RUN_EXIT_OTHER_BOARD : RUN_EXIT_NO_TOTAL,
                    "once mended, resume with: " + resume_hint(options));
    }
    done = true;
    return 0;
}

// The choice of parts and groups of a count by the band engine, once the
// estimate is made (choice.h); said where nothing else would say it.
Choice choose_run(const Options& options, const Launch& launch) {
    Choice choice;
    if (!options.band()) {
        return choice;
    }
    ChoiceInput input;
    input.hosts = options.hosts;
    input.slots = launch.slots;
    input.parts_given = options.parts > 0;
    input.split_made = read_record(options).record.has_value();
    std::optional<format::EstimateRecord> estimate;
    if (read_estimate(options, estimate) == 0 && estimate) {
        if (estimate->exact || estimate->time.mean > estimate->time.low) {
            input.seconds_on_one_core = estimate->time.mean;
        } else {
            input.more_than_on_one_core = estimate->time.low;
        }
    }
    input.cores_here = counting::usable_cpus();
    choice = choose(input);
    if (!choice.said.empty()) {
        program().say(choice.said);
    }
    return choice;
}

// How the jobs take the lines: --per-job K; else on this machine (the jobs
// here, or the one job of a quick board) their slots with the queue they
// share (`queued`); else a group a task; else the band engine's groups as
// chosen, or the plain search's for the slots.
Grouping grouping_of(const Options& options, const Launch& launch, const Choice& choice,
                     bool& queued) {
    Grouping grouping;
    queued = false;
    if (options.grouping.per_job > 0) {
        grouping.per_job = options.grouping.per_job;
    } else if (!options.queue.empty() && (!options.remote || choice.one_here)) {
        grouping.slots = choice.one_here ? 1 : launch.slots;
        queued = true;
    } else if (launch.tasks > 0) {
        grouping.groups = launch.tasks;
    } else if (choice.groups > 0) {
        grouping.groups = choice.groups;
    } else {
        grouping.slots = launch.slots;
    }
    return grouping;
}

// A Slurm run's own files beside the jobs' input: DIR/exec.sh, through
// which sbatch starts its tasks and its summing job (it only execs its
// arguments: nothing of the folder or of the command line is read by a
// shell), made afresh; and the logs that slurmstepd opens for them,
// appended to, each missing or a regular file of its own. The tasks are
// at most the groups that hold parts.
int slurm_files(const Options& options, Prepared& prepared) {
    if (prepared.todo > 0) {
        prepared.groups = std::min(prepared.groups, prepared.todo);
    }
    if (const std::optional<std::string> why =
            write_fresh(options.dir / "exec.sh",
                        "#!/bin/sh\n# A Slurm job of this folder: its arguments are the "
                        "command.\nexec \"$@\"\n")) {
        return stop(RUN_EXIT_USAGE, *why);
    }
    Options logs = options;
    logs.file_use = "appendable";
    logs.paths = {log_file(options, "sum.out").string()};
    for (std::int64_t k = 0; k < prepared.groups; ++k) {
        logs.paths.push_back(log_file(options, ("task-" + std::to_string(k) + ".out").c_str()));
    }
    return files_action(logs) == 0 ? 0 : RUN_EXIT_USAGE;
}

int prepare_steps(Options options, Prepared& prepared) {
    // (The lock and the fields' descriptor stay with this program: the
    // programs it starts get neither.)
    fcntl(9, F_SETFD, FD_CLOEXEC);
    fcntl(FIELDS_DESCRIPTOR, F_SETFD, FD_CLOEXEC);
    if (const int status = name_programs(options)) {
        return status;
    }
    if (const int status = keep_board(options)) {
        return status;
    }
    Launch launch = launch_of(options, counting::usable_cpus());
    bool estimated = false;
    if (const int status = run_estimate(options, launch, estimated)) {
        return status;
    }
    const Choice choice = choose_run(options, launch);
    prepared.one_here = choice.one_here;
    if (choice.one_here) {
        launch.jobs = 1;
    }
    if (options.launcher == "slurm" && launch.tasks == 0) {
        launch.tasks = choice.groups;  // a task a group
    }
    prepared.jobs = launch.jobs;
    prepared.groups = options.launcher == "slurm" ? launch.tasks : choice.groups;
    const std::int64_t parts =
        options.parts > 0 ? options.parts : choice.parts.value_or(launch.parts_default);
    if (const int status = make_split(options, parts)) {
        return status;
    }
    if (const int status = drop_host(options)) {
        return status;
    }
    bool queued = false;
    const Grouping grouping = grouping_of(options, launch, choice, queued);
    if (const int status = plan_jobs(options, grouping, queued, prepared)) {
        return status;
    }
    if (options.launcher == "slurm") {
        if (const int status = slurm_files(options, prepared)) {
            return status;
        }
    }
    return estimated ? exact_by_estimate(options, prepared, prepared.done) : 0;
}

}  // namespace

int prepare(const Options& options) {
    Prepared prepared;
    const int status = prepare_steps(options, prepared);
    if (status != 0) {
        return status;
    }
    const std::string fields =
        prepared.id + " " + std::to_string(prepared.todo) + " " + std::to_string(prepared.parts) +
        " " + std::to_string(prepared.groups) + " " +
        (prepared.done       ? "done"
         : prepared.one_here ? "here"
                             : "hosts") +
        " " + (prepared.jobs > 0 ? std::to_string(prepared.jobs) : "-") + "\n";
    if (write(FIELDS_DESCRIPTOR, fields.data(), fields.size()) !=
        static_cast<ssize_t>(fields.size())) {
        return stop(RUN_EXIT_USAGE, "cannot write the prepared run's fields on descriptor 3");
    }
    return 0;
}

}  // namespace sudoku::results
