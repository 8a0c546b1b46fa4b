// count_results, the counting scripts' helper: see results.h.
#include "results.h"

#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

#include "atomic_file.h"
#include "check_record.h"
#include "choice.h"
#include "command_line.h"
#include "estimate_record.h"
#include "layout.h"
#include "manifest.h"
#include "owned_board.h"
#include "part_check.h"
#include "part_line.h"
#include "part_name.h"
#include "prepare.h"
#include "program.h"
#include "random.h"
#include "recount.h"
#include "result_line.h"
#include "run_folder.h"
#include "script_options.h"
#include "sha256.h"
#include "slurm.h"
#include "split_record.h"
#include "status.h"

namespace sudoku::results {

namespace fs = std::filesystem;

// Picks the part lines that the tally has no count for, in the order of the input, and leaves
// their grouping and writing to write_groups. The lines are views into `input`, which must stay
// unchanged until write_groups returns.
std::optional<Pending> write_pending(const Tally& tally, std::string_view input,
                                     const Grouping& grouping, std::FILE* out, std::FILE* queue,
                                     const std::vector<std::string>& check_lines) {
    std::vector<std::string_view> lines;
    // The division is only a guess at the number of lines, to save reallocations: 16000 bytes
    // reserve 101 places, and shorter lines simply make the vector grow.
    lines.reserve(input.size() / 160 + 1);
    std::size_t pos = 0;
    while (pos < input.size()) {
        const std::string_view line = next_line(input, pos);
        const std::int64_t n = tally.index_of(format::part_line_name(line));
        // A line whose name gets index 0 stays pending like an uncounted part, so a line the tally
        // cannot place is handed out and not lost. The test for 0 comes first so that has_count is
        // asked only about a real index.
        if (n == 0 || !tally.has_count(n)) {
            lines.push_back(line);
        }
    }
    // Called even when no line is left, so that write_groups alone decides what an empty rest and
    // the check lines give.
    return write_groups(lines, grouping, out, queue, check_lines);
}

namespace {

// ---------------------------------------------------------------------------
// The command line: a table of options, a table of actions, one parse loop

// The options, in the order of OPTION_ROWS: bit i of Options::given is
// OPTION_ROWS[i].
enum Option : std::uint64_t {
    // The position of a bit is tied to the table only by its order: a row put in the middle of
    // OPTION_ROWS shifts each bit after it, and the masks of ACTION_ROWS then speak of other
    // options. A new option goes at the end of both.
    OPT_BOARD = 1U << 0,
    OPT_TALLY = 1U << 1,
    OPT_SLOTS = 1U << 2,
    OPT_PER_JOB = 1U << 3,
    OPT_GROUPS = 1U << 4,
    OPT_OUT = 1U << 5,
    OPT_SIZES = 1U << 6,
    OPT_QUEUE = 1U << 7,
    OPT_ID = 1U << 8,
    OPT_VERIFY = 1U << 9,
    OPT_SEED = 1U << 10,
    OPT_RECOUNT = 1U << 11,
    OPT_THREADS = 1U << 12,
    OPT_PLAIN_AT_MOST = 1U << 13,
    OPT_HOST = 1U << 14,
    OPT_CHECK_PARTS = 1U << 15,
    OPT_CHECK_SEED = 1U << 16,
    OPT_CHECK_STEPS = 1U << 17,
    OPT_BY_ESTIMATE = 1U << 18,
    OPT_RUNNING = 1U << 19,
    OPT_STOPPED = 1U << 20,
    OPT_NO_TIME_LEFT = 1U << 21,
    OPT_LINE = 1U << 22,
    OPT_PID = 1U << 23,
    OPT_COUNTED = 1U << 24,
    OPT_HOSTS = 1U << 25,
    OPT_ENGINE = 1U << 26,
    OPT_RESUME = 1U << 27,
    OPT_LOOK = 1U << 28,
    OPT_SPLITTER = 1U << 29,
    OPT_SEARCH = std::uint64_t{1} << 30,
    OPT_NO_ESTIMATE = std::uint64_t{1} << 31,
    // From here on the 1 must be 64 bits wide, since shifting a 32-bit unsigned by 32 or more is
    // undefined.
    OPT_LAUNCHER = std::uint64_t{1} << 32,
    OPT_PARTS = std::uint64_t{1} << 33,
    OPT_CORES = std::uint64_t{1} << 34,
    OPT_REMOTE = std::uint64_t{1} << 35,
    OPT_FROM_PATH = std::uint64_t{1} << 36,
    OPT_USE = std::uint64_t{1} << 37,
    OPT_RUN = std::uint64_t{1} << 38,
    OPT_JOBS = std::uint64_t{1} << 39,
    OPT_TASKS = std::uint64_t{1} << 40,
    OPT_JOB = std::uint64_t{1} << 41,
    OPT_TIMEOUT = std::uint64_t{1} << 42,
    OPT_QUEUED = std::uint64_t{1} << 43,
    // The last bit in use is 44, so a 64-bit mask has room for 19 options more.
    OPT_INTERRUPTED = std::uint64_t{1} << 44,
};

// The upper bound of the counts given on the command line. It fits a 32-bit int, and the product
// of two such counts, at most 10^18, still fits an int64.
constexpr std::int64_t COUNT_AT_MOST = 1000000000;

using counting::Takes;
using Row = counting::OptionRow<Options>;

// A row holds the name, what the option takes, the least and greatest number allowed (0, 0 where
// it takes none), and a setter that returns a reason, or an empty string when the value is good.
// The rows written out with a lambda set a member of `grouping`, give a flag a value of its own,
// or check a text; the rest name the field to fill.
const Row OPTION_ROWS[] = {
    counting::text_row("board", &Options::board),
    counting::flag_row("tally", &Options::tally),
    {"slots", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         // --slots, --per-job and --groups each fill their own member of `grouping`, and no setter
         // looks at the others; misfit refuses two of them together by their bits in `given`.
         o.grouping.slots = n;
         return std::string();
     }},
    {"per-job", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.grouping.per_job = n;
         return std::string();
     }},
    {"groups", Takes::number, 1, COUNT_AT_MOST,
     [](Options& o, const char*, std::int64_t n) {
         o.grouping.groups = n;
         return std::string();
     }},
    counting::text_row("out", &Options::out),
    counting::text_row("sizes", &Options::sizes),
    counting::text_row("queue", &Options::queue),
    counting::text_row("id", &Options::id),
    counting::number_row("verify", 0, COUNT_AT_MOST, &Options::verify),
    counting::number_row("seed", 0, INT64_MAX, &Options::seed),
    counting::text_row("recount", &Options::recount),
    counting::number_row("threads", 1, 256, &Options::threads),
    counting::number_row("plain-at-most", 0, INT64_MAX, &Options::plain_at_most),
    {"host", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         // drop compares this name with the host of a stored result line, and a tab or a line end
         // could not stand inside one field of such a line. An empty name passes here.
         o.host = t;
         return o.host.find_first_of("\t\n") == std::string::npos
                    ? std::string()
                    : std::string("--host: a host's name holds no tab or line end");
     }},
    counting::number_row("check-parts", 1, static_cast<std::int64_t>(format::CHECK_PARTS_AT_MOST),
                         &Options::check_parts),
    counting::number_row("check-seed", 0, INT64_MAX, &Options::check_seed),
    counting::number_row("check-steps", 1, INT64_MAX / 8, &Options::check_steps),
    counting::flag_row("by-estimate", &Options::by_estimate),
    {"running", Takes::nothing, 0, 0,
     [](Options& o, const char*, std::int64_t) {
         // --running and --stopped set the same field to opposite values, and with neither it
         // keeps its default. The last one given would win here, so misfit refuses the pair by
         // their bits.
         o.running = true;
         return std::string();
     }},
    {"stopped", Takes::nothing, 0, 0,
     [](Options& o, const char*, std::int64_t) {
         o.running = false;
         return std::string();
     }},
    counting::flag_row("no-time-left", &Options::no_time_left),
    counting::flag_row("line", &Options::line_only),
    counting::number_row("pid", 1, INT32_MAX, &Options::pid),
    counting::number_row("counted", 0, PARTS_AT_MOST, &Options::counted),
    counting::number_row("hosts", 1, COUNT_AT_MOST, &Options::hosts),
    {"engine", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         // Empty is tested on its own because find_first_of finds nothing wrong in an empty text.
         // Without a / the name stays a single path component.
         o.engine = t;
         return !o.engine.empty() && o.engine.find_first_of("\t\n/") == std::string::npos
                    ? std::string()
                    : std::string("--engine: a script's name, without a tab, a line end or a /");
     }},
    counting::flag_row("resume", &Options::resume),
    counting::flag_row("look", &Options::look),
    counting::text_row("splitter", &Options::splitter),
    {"search", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         // The value is stored before it is checked; that does no harm, since a reason returned
         // here ends the command line before an action runs.
         o.search = t;
         return o.search == "band" || o.search == "plain" ? std::string()
                                                          : std::string("--search: band or plain");
     }},
    counting::flag_row("no-estimate", &Options::no_estimate),
    {"launcher", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         o.launcher = t;
         return o.launcher == "parallel" || o.launcher == "slurm"
                    ? std::string()
                    : std::string("--launcher: parallel or slurm");
     }},
    counting::number_row("parts", 1, PARTS_AT_MOST, &Options::parts),
    counting::number_row("cores", 1, COUNT_AT_MOST, &Options::cores),
    counting::flag_row("remote", &Options::remote),
    counting::flag_row("from-path", &Options::from_path),
    {"use", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         // The four words are compared exactly, so another spelling or an empty text is refused
         // here and files_action sees only these.
         o.file_use = t;
         return o.file_use == "fresh" || o.file_use == "made" || o.file_use == "appendable" ||
                        o.file_use == "own"
                    ? std::string()
                    : std::string("--use: fresh, made, appendable or own");
     }},
    counting::text_row("run", &Options::run),
    counting::number_row("jobs", 1, COUNT_AT_MOST, &Options::jobs),
    counting::number_row("tasks", 1, COUNT_AT_MOST, &Options::tasks),
    {"job", Takes::text, 0, 0,
     [](Options& o, const char* t, std::int64_t) {
         // The number stays text, so its length is bounded in place of its value: at most 19
         // digits, and digits alone, which also refuses a sign or a space. The empty text needs
         // its own test, as it has no character that is not a digit.
         o.job = t;
         return !o.job.empty() && o.job.size() < 20 &&
                        o.job.find_first_not_of("0123456789") == std::string::npos
                    ? std::string()
                    : std::string("--job: a Slurm job's number");
     }},
    counting::number_row("timeout", 1, COUNT_AT_MOST, &Options::timeout),
    counting::flag_row("queued", &Options::queued),
    counting::flag_row("interrupted", &Options::interrupted),
};

// Declared ahead because ACTION_ROWS needs its address and the definition comes further down.
int drop(const Options& options);

// An action: its name, the options it takes, those it needs, its handler.
struct ActionRow {
    const char* name;
    // A mask of OPT_ bits. `needed` must be a subset of it: an option needed but not allowed would
    // be refused when given and asked for when left out, so no command line could reach the
    // action.
    std::uint64_t allowed;
    std::uint64_t needed;
    // Called with options that have passed the masks and misfit; what it returns goes back through
    // Program::run as the exit status.
    int (*run)(const Options&);
};

// match_action finds the row by its name. The masks say only which options may or must appear;
// rules between two options are in misfit. An action with 0, 0 refuses each option of OPTION_ROWS.
// USAGE and HELP are plain text that nothing ties to these rows, so a change here needs the same
// change there.
const ActionRow ACTION_ROWS[] = {
    {"plan",
     OPT_BOARD | OPT_TALLY | OPT_SLOTS | OPT_PER_JOB | OPT_GROUPS | OPT_OUT | OPT_SIZES |
         OPT_QUEUE | OPT_CHECK_PARTS | OPT_CHECK_SEED | OPT_CHECK_STEPS,
     0, plan},
    {"finish",
     OPT_ID | OPT_VERIFY | OPT_SEED | OPT_RECOUNT | OPT_THREADS | OPT_PLAIN_AT_MOST |
         OPT_BY_ESTIMATE,
     OPT_ID, finish},
    {"finish-run", OPT_ID | OPT_VERIFY | OPT_SEED | OPT_RECOUNT | OPT_THREADS | OPT_PLAIN_AT_MOST,
     OPT_ID, finish_run},
    {"end-run", OPT_ID | OPT_VERIFY | OPT_SEED | OPT_RECOUNT | OPT_PLAIN_AT_MOST | OPT_INTERRUPTED,
     OPT_ID | OPT_RECOUNT, end_run},
    {"drop", OPT_HOST, OPT_HOST, drop},
    {"status", OPT_RUNNING | OPT_STOPPED | OPT_NO_TIME_LEFT | OPT_LINE | OPT_QUEUED, 0,
     status_action},
    {"hold", OPT_PID | OPT_COUNTED, OPT_PID | OPT_COUNTED, hold},
    {"holder", 0, 0, holder},
    {"open", OPT_ENGINE | OPT_RESUME | OPT_LOOK, OPT_ENGINE, open_action},
    {"prepare",
     OPT_BOARD | OPT_SPLITTER | OPT_RECOUNT | OPT_SEARCH | OPT_NO_ESTIMATE | OPT_LAUNCHER |
         OPT_CORES | OPT_HOSTS | OPT_JOBS | OPT_TASKS | OPT_PER_JOB | OPT_QUEUE | OPT_REMOTE |
         OPT_PARTS | OPT_OUT | OPT_SIZES | OPT_HOST | OPT_VERIFY | OPT_PLAIN_AT_MOST | OPT_PID |
         OPT_FROM_PATH,
     OPT_BOARD | OPT_SPLITTER | OPT_RECOUNT | OPT_OUT | OPT_PID | OPT_LAUNCHER | OPT_CORES,
     prepare},
    {"files", OPT_USE, OPT_USE, files_action},
    {"task", OPT_RUN | OPT_RECOUNT | OPT_ID, OPT_RUN | OPT_RECOUNT | OPT_ID, task_action},
    {"jobs", 0, 0, jobs_action},
    {"queued", 0, 0, queued_action},
    {"wait", OPT_JOB | OPT_TIMEOUT, OPT_JOB, wait_action},
};

// Given to the Program when it is made. The last two forms stand without --as because run_results
// takes them by their first argument, before the parse.
constexpr const char* USAGE =
    "Usage: count_results [--as NAME] plan DIR [--board BOARD | --tally]\n"
    "                     [--slots J [--queue QUEUE] | --per-job K | --groups G]\n"
    "                     [--out FILE [--check-parts K [--check-seed S]\n"
    "                     [--check-steps W]]] [--sizes FILE]\n"
    "       count_results [--as NAME] finish DIR --id ID [--by-estimate]\n"
    "                     [--recount BATCH_SOLVER [--threads T]] [--verify N [--seed S]\n"
    "                     [--plain-at-most C]]\n"
    "       count_results [--as NAME] finish-run DIR --id ID [--recount BATCH_SOLVER]\n"
    "                     [--verify N [--seed S] [--plain-at-most C]]\n"
    "       count_results [--as NAME] end-run DIR --id ID --recount BATCH_SOLVER\n"
    "                     [--interrupted] [--verify N [--seed S] [--plain-at-most C]]\n"
    "       count_results [--as NAME] drop DIR --host HOST\n"
    "       count_results [--as NAME] status DIR [--running | --stopped | --queued]\n"
    "                     [--no-time-left] [--line]\n"
    "       count_results [--as NAME] hold DIR --pid P --counted C 9>>DIR/lock\n"
    "       count_results [--as NAME] holder DIR\n"
    "       count_results [--as NAME] open DIR --engine SCRIPT [--resume | --look]\n"
    "       count_results [--as NAME] prepare DIR --board BOARD --splitter BOARD_SPLITTER\n"
    "                     --recount BATCH_SOLVER --out FILE --pid P --launcher parallel|slurm\n"
    "                     --cores C [--hosts H] [--jobs J | --tasks T] [--queue QUEUE]\n"
    "                     [--remote] [--per-job K] [--sizes FILE] [--search band|plain]\n"
    "                     [--no-estimate] [--parts N] [--host HOST]\n"
    "                     [--verify N [--plain-at-most C]] [--from-path] 9>>DIR/lock 3>FIELDS\n"
    "       count_results [--as NAME] files DIR --use fresh|made|appendable|own PATH...\n"
    "       count_results [--as NAME] task DIR --run RUN --recount BATCH_SOLVER --id ID\n"
    "                     [-- ENGINE OPTIONS]\n"
    "       count_results [--as NAME] jobs DIR\n"
    "       count_results [--as NAME] queued DIR\n"
    "       count_results [--as NAME] wait DIR --job SUM_JOB [--timeout S]\n"
    "       count_results script-options SCRIPT ARGUMENTS...\n"
    "       count_results hosts SCRIPT [GNU PARALLEL OPTIONS...]\n";

// Printed for --help only, by run_results; a usage error does not pass it on.
constexpr const char* HELP =
    "\n"
    "plan: prints, each ended by NUL, the split folder, its stream, the results\n"
    "  folder, the results files' suffix, the folder of dropped results, the\n"
    "  estimate's record, the split record's version and the split's id, the\n"
    "  estimated seconds on the slots and the estimate's exact count (or -);\n"
    "  with --board (the split checked against BOARD and walked) or --tally\n"
    "  (the record's own board), the parts counted, failed and without a\n"
    "  result; with --out, how many part lines still to count went to FILE,\n"
    "  grouped for J slots (half of them in QUEUE), in groups of K or in G\n"
    "  groups. --sizes FILE: \"LINES GROUPS PARTS QUEUED\" there. With\n"
    "  --check-parts, K check parts (sub-boards that the plain search counts\n"
    "  in at most W steps, chosen with seed S) end the groups, one a group,\n"
    "  and are kept in DIR/checks; then the fields end with their number.\n"
    "finish: the split checked against ID; the check parts counted by the\n"
    "  jobs (or by the estimate, --by-estimate, whose exact count is then the\n"
    "  total; or here by BATCH_SOLVER where neither did) against the plain\n"
    "  search's count here; N parts with a count (chosen with seed S, else one\n"
    "  said) counted again by BATCH_SOLVER, the least of them with its plain\n"
    "  search too when it has at most C completions; and the total:\n"
    "  \"T solutions found.\", kept in DIR/total. Fails (17), naming the parts\n"
    "  and hosts, when a count differs or a part has no count.\n"
    "finish-run: finish, the total line kept in DIR/total.txt, or the reasons\n"
    "  for none in DIR/failed.txt (a Slurm run's summing job; under Slurm its\n"
    "  log is DIR/logs/sum.out).\n"
    "end-run: a GNU parallel run's end, its status the script's: with\n"
    "  --interrupted, the parts that have no count said; else, while\n"
    "  jobs of the run that outlived GNU parallel hold DIR/lock, no total\n"
    "  either; else finish.\n"
    "drop: moves the result lines of HOST to DIR/dropped/, prints how many.\n"
    "status: the run's end if it has one, then \"C of N parts counted, F failed,\n"
    "  P pending\" while a run counts (--running; --stopped: none; neither:\n"
    "  while DIR/lock is held), else \"..., M missing\", the time since the run\n"
    "  started and the time left (none with --no-time-left), then the\n"
    "  programs of the run; --line: the status line only. --queued: running\n"
    "  while squeue shows a job of DIR/jobs.\n"
    "hold: DIR/lock, open on descriptor 9 (the script's, held for the whole\n"
    "  run), checked to be that file and locked, then the record of a run that\n"
    "  begins now written there (process P on this machine, C parts counted);\n"
    "  status 19, naming the run that holds it, when another does.\n"
    "holder: the run that DIR/lock names, in words, and whether it is alive.\n"
    "open: DIR (an absolute path) checked before it is read: no folder above it\n"
    "  that others can write and is not sticky, DIR and its folders written by\n"
    "  their owner alone, no link, FIFO or second name at DIR/engine or\n"
    "  DIR/lock; then made for a run of SCRIPT (DIR/engine names it), or taken\n"
    "  as it is when it holds only a split made beforehand, or with --resume\n"
    "  when SCRIPT made it; --look: checked only, for the status of a count of\n"
    "  SCRIPT with a whole split. Status 18, with the reason, when it cannot\n"
    "  be used.\n"
    "prepare: a run between hold and its jobs, on H hosts of C cores in all (GNU\n"
    "  parallel's, or Slurm's nodes): the programs named in DIR/logs/programs,\n"
    "  BOARD's estimate (unless --no-estimate), the jobs at once (J a host, or\n"
    "  the engine's) or the tasks (T, or the engine's), the parts (N, or the\n"
    "  band engine's choice, or the plain search's default), the split made\n"
    "  where DIR holds none, the results of HOST dropped, the part lines still\n"
    "  to count in FILE grouped for the jobs (here: their slots sharing QUEUE;\n"
    "  --remote: the chosen groups), the parts counted recorded in the lock; a\n"
    "  board that the estimate counted exactly gets its total here. Its status\n"
    "  is the script's; \"ID TODO PARTS GROUPS WHERE JOBS\" on descriptor 3,\n"
    "  WHERE being here (one job on this machine), hosts, or done (the total\n"
    "  printed), JOBS the jobs a host (- for GNU parallel's own).\n"
    "files: each PATH as the run needs it: fresh, removed (so that a file made\n"
    "  there with O_EXCL is the run's); made, a regular file of one link;\n"
    "  appendable or own, missing or such a file. Status 18, naming what is\n"
    "  there, when one is not.\n"
    "task: task SLURM_ARRAY_TASK_ID = K of a Slurm run: BATCH_SOLVER over group K\n"
    "  of DIR/runs/RUN.lines, its results in DIR/results/RUN-task-K.tsv and,\n"
    "  after the node's name, in its log DIR/logs/task-K.out.\n"
    "jobs: the jobs of DIR/logs/joblog (GNU parallel's) that ended by a signal or\n"
    "  with a status other than 0 and 12, each said on standard error.\n"
    "queued: status 7, naming them, while squeue shows jobs of DIR/jobs (a\n"
    "  Slurm run's), or when it cannot say.\n"
    "wait: waits while squeue shows jobs of DIR/jobs, the status line on\n"
    "  standard error meanwhile, then prints DIR/total.txt, or shows\n"
    "  DIR/failed.txt and ends with status 1; status 8 once squeue has not\n"
    "  answered for S seconds (300 by default).\n"
    "script-options: the command line of SCRIPT (count-with-parallel or\n"
    "  count-with-slurm) as shell assignments of its variables, for it to eval;\n"
    "  status 2, the reason and its usage said, for a bad one.\n"
    "hosts: \"HOSTS CORES\", the hosts that GNU parallel reaches with the options\n"
    "  given, each asked once for its cores; status 2, said as SCRIPT, when one\n"
    "  cannot be reached.\n";

}  // namespace

counting::Program& program() {
    // Made at the first call and shared from then on, so that the parse, fail and the help speak
    // through the same object. It is handed out by a reference that can be changed, since
    // parse_command_line works on it too.
    static counting::Program named("count_results", USAGE);
    return named;
}

int fail(int status, const std::string& message) {
    // The result is an int so that a handler can say the reason and end in one step, as in `return
    // fail(status, why)`.
    return program().fail(status, message);
}

namespace {

// Why the options do not fit together beyond the action's table; empty
// when they do.
std::string misfit(const Options& options) {
    // The bits of the grouping options that were given, kept because the test on --board below
    // asks for them again.
    const std::uint64_t grouped = options.given & (OPT_SLOTS | OPT_PER_JOB | OPT_GROUPS);
    // x & (x - 1) clears the lowest set bit, so anything left means two or more options. --slots
    // with --groups is 4 + 16 = 20, and 20 & 19 = 16 is refused; --slots alone gives 4 & 3 = 0,
    // and none gives 0.
    if ((grouped & (grouped - 1)) != 0) {
        return "--slots, --per-job and --groups: one of them";
    }
    // Only for plan: prepare takes --queue as well, but has no --slots to go with it.
    if ((options.given & OPT_QUEUE) != 0 && (options.given & OPT_SLOTS) == 0 &&
        options.action == "plan") {
        return "--queue goes with --slots";
    }
    // Comparing with the whole mask, not with 0, is what asks for both bits at once.
    if ((options.given & (OPT_BOARD | OPT_TALLY)) == (OPT_BOARD | OPT_TALLY)) {
        return "--board and --tally: one of them";
    }
    // --tally does not stand in for --board here: `plan DIR --tally --out FILE` is refused. The
    // test is limited to plan because prepare has --board among its needed options.
    if ((options.given & (OPT_OUT | OPT_SIZES | grouped)) != 0 &&
        (options.given & OPT_BOARD) == 0 && options.action == "plan") {
        return "--out, --sizes and the grouping need --board: the part lines are the board's";
    }
    // The same test for more than one bit as for the grouping; --queued lies at bit 43, so `told`
    // must stay 64 bits wide.
    if (const std::uint64_t told = options.given & (OPT_RUNNING | OPT_STOPPED | OPT_QUEUED);
        (told & (told - 1)) != 0) {
        return "--running, --stopped and --queued: one of them";
    }
    if ((options.given & (OPT_JOBS | OPT_TASKS)) == (OPT_JOBS | OPT_TASKS)) {
        return "--jobs and --tasks: one of them";
    }
    if (options.resume && options.look) {
        return "--resume and --look: one of them";
    }
    // --verify 0 asks for no recount and passes without a program. An empty --recount counts as
    // none, which the bit in `given` would not show.
    if (options.verify > 0 && options.recount.empty()) {
        return "--verify needs --recount BATCH_SOLVER";
    }
    // With the next test and the one on --board this makes a chain for plan: a seed or a step
    // bound needs --check-parts, that needs --out, and --out needs --board.
    if ((options.given & (OPT_CHECK_SEED | OPT_CHECK_STEPS)) != 0 &&
        (options.given & OPT_CHECK_PARTS) == 0) {
        return "--check-seed and --check-steps go with --check-parts";
    }
    if ((options.given & OPT_CHECK_PARTS) != 0 && (options.given & OPT_OUT) == 0) {
        return "--check-parts needs --out: the check parts go to the jobs";
    }
    return "";
}

// The action's row, and the options checked against it.
const ActionRow* match_action(const Options& options, std::string& why) {
    // The name must match a row exactly. The row that matches decides the result, so the loop goes
    // on only past other names.
    for (const ActionRow& action : ACTION_ROWS) {
        if (options.action != action.name) {
            continue;
        }
        for (std::size_t i = 0; i < std::size(OPTION_ROWS); ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            // Set only for an option that was given and is missing from the action's mask. `drop
            // DIR --slots 4` has bit 2 set, which is not in OPT_HOST, and ends with "--slots does
            // not go with drop".
            if ((options.given & bit & ~action.allowed) != 0) {
                why = std::string("--") + OPTION_ROWS[i].name + " does not go with " + action.name;
                return nullptr;
            }
            // The reverse case, needed but not given. Options are looked at in table order, so
            // with several mistakes the one earliest in OPTION_ROWS is named.
            if ((action.needed & bit & ~options.given) != 0) {
                why = std::string(action.name) + " needs --" + OPTION_ROWS[i].name;
                return nullptr;
            }
        }
        // Comes after both masks, so misfit can count on the needed options being there.
        why = misfit(options);
        return why.empty() ? &action : nullptr;
    }
    // An unknown action must leave a reason: null with an empty `why` would be taken for --help.
    why = "unknown action " + options.action;
    return nullptr;
}

// The command line: the action's row, or nothing with the reason in `why`
// ("" for --help).
const ActionRow* parse_options(int argc, char** argv, Options& options, std::string& why) {
    const counting::CommandLine line =
        counting::parse_command_line<Options>(argc, argv, OPTION_ROWS, options, program());
    // Read after the parse, which is handed program() and so may have changed its name.
    options.as = program().name();
    // argc can be 0 when a process is started with an empty argument list.
    options.self = argc > 0 ? argv[0] : "count_results";
    options.given = line.given;
    why = line.why;
    // Left before the operands are looked at, so that --help needs no action and no DIR. `why`
    // stays empty for it, which is how run_results tells it from an error.
    if (line.help || !why.empty()) {
        return nullptr;
    }
    // (files takes paths after DIR; task, the engine's arguments.)
    const bool paths = !line.operands.empty() && (std::string_view(line.operands[0]) == "files" ||
                                                  std::string_view(line.operands[0]) == "task");
    // `plan DIR x` has three operands and is refused, while `files DIR --use fresh a b` has four
    // and leaves a and b as paths. With no operand at all `paths` is false, its test for empty
    // coming before operands[0] is read.
    if (line.operands.size() < 2 || (line.operands.size() > 2 && !paths)) {
        why = line.operands.size() < 2 ? "an action and DIR are needed"
                                       : "one action and one DIR only";
        return nullptr;
    }
    options.action = line.operands[0];
    options.dir = line.operands[1];
    // At least two operands are certain here, so begin() + 2 is at most the end, and the list is
    // empty for the actions that take no paths.
    options.paths.assign(line.operands.begin() + 2, line.operands.end());
    return match_action(options, why);
}

// ---------------------------------------------------------------------------
// drop

// Whether a stored result line was written by HOST.
bool written_by(std::string_view line, std::string_view host) {
    // A line that cannot be parsed belongs to no host, so drop_results keeps it where it is. The
    // host must be equal as a whole; part of a name does not match.
    const std::optional<format::ResultLine> result = format::parse_result_line(line);
    return result && result->host == host;
}

// Appends `text` to `path` and makes it durable; on any failure, the
// path and the reason.
std::optional<std::string> append_durably(const fs::path& path, std::string_view text) {
    // Used by drop_results before it takes the same lines out of the results, so success must mean
    // that the text is on disk.
    std::string why;
    const int fd = counting::open_for_append(path, why);
    if (fd < 0) {
        return path.string() + ": cannot be appended to: " + why;
    }
    // One write for the whole text: a short one, as on a full disk, counts as a failure, and fsync
    // is then not tried. Part of the text may stay in the file, but its lines are still in the
    // results.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        fsync(fd) == 0;
    // close stands first so that the || cannot skip it, and the descriptor is closed whether or
    // not the write went well.
    if (close(fd) != 0 || !written) {
        return path.string() + ": cannot be appended to: " + std::strerror(errno);
    }
    return std::nullopt;
}

// Only the action's shell: the work is in drop_results, which prints no number and hands it back
// in `dropped`.
int drop(const Options& options) {
    std::int64_t dropped = 0;
    if (const int status = drop_results(options, dropped)) {
        return status;
    }
    // The lines have moved by now; a failure to print changes the status but brings none of them
    // back.
    return print(std::to_string(dropped) + "\n")
               ? 0
               : fail(counting::PROGRAM_EXIT_OUTPUT, "cannot write the number dropped");
}

}  // namespace

// drop: the result lines of options.host move out of DIR/results (into
// DIR/dropped/, which no tally reads), so that its parts are counted again.
// The dropped lines are kept first; then each file is replaced whole
// (written beside it, renamed), so that a crash leaves every line at least
// once.
int drop_results(const Options& options, std::int64_t& dropped) {
    // Set again here, so a caller's old value does not count. It is raised before a file's lines
    // are moved, so it holds only when the status returned is 0.
    dropped = 0;
    std::vector<fs::path> files;
    if (const int status = results_files(options, files)) {
        return status;
    }
    // (The bound of a results file is the split's: without a whole record
    // there is nothing to drop from.)
    const RecordRead read = read_record(options);
    // The test also guards read.record, whose number of parts bounds the reads below.
    if (const std::string why = no_split(options, read); !why.empty()) {
        return fail(no_split_status(read), why);
    }
    std::error_code code;
    // The code is not looked at: where the folder could not be made, append_durably cannot open
    // its file there and gives the reason. The folder is made even if no line turns out to be the
    // host's.
    fs::create_directories(options.dir / format::RUN_DROPPED_FOLDER, code);
    for (const fs::path& file : files) {
        // Each file is read whole and later replaced whole, so nothing may append to it in
        // between: a line added after this read would not be in `kept`.
        const counting::FileText text =
            counting::read_regular(file, format::results_bytes_at_most(read.record->parts));
        if (!text.read()) {
            return fail(unread_status(text), text.why);
        }
        std::string kept;
        std::string gone;
        std::size_t pos = 0;
        const std::string_view view = text.text;
        while (pos < view.size()) {
            const std::size_t start = pos;
            const std::string_view line = next_line(view, pos);
            // Each line goes to exactly one of the two texts, so together they hold the whole
            // file, and the lines keep their order within each.
            std::string& to = written_by(line, options.host) ? gone : kept;
            // The piece is cut from `view`, not taken from `line`, so that it keeps its line end.
            // For "a\nb", of 3 bytes, the first piece is "a\n"; after the second, pos lies past 3,
            // so the length is cut to 3 - 2 = 1 and the missing line end is added below.
            to.append(view.substr(start, std::min(pos, view.size()) - start));
            if (pos > view.size()) {
                to += '\n';  // a last line without its end
            }
        }
        // A file without a line of this host is left untouched, neither rewritten nor given a
        // dropped file.
        if (gone.empty()) {
            continue;
        }
        // Each piece ends with a line end by now, so counting them counts lines. These are lines
        // and not parts: two results of the same part count twice.
        dropped += static_cast<std::int64_t>(std::count(gone.begin(), gone.end(), '\n'));
        // A dropped file that is not a regular file of its own (a link, a
        // second name of a file elsewhere) is refused, naming it; the
        // results are then as they were.
        if (const std::optional<std::string> why =
                append_durably(options.dir / format::RUN_DROPPED_FOLDER / file.filename(), gone)) {
            // Files handled before this one stay done. Calling again takes up the rest, since
            // their lines of this host are gone and they are passed over.
            return fail(counting::PROGRAM_EXIT_OUTPUT, *why);
        }
        // A crash just before this leaves the lines in both places, and the next drop appends them
        // a second time to the dropped file. When each line was the host's, `kept` is empty and
        // the file is replaced by an empty text.
        if (const std::optional<std::string> why = counting::write_atomically(file, kept)) {
            return fail(counting::PROGRAM_EXIT_OUTPUT,
                        file.string() + ": cannot be rewritten: " + *why);
        }
    }
    return 0;
}

int run_results(int argc, char** argv) {
    // Taken before the parse because what follows are another script's arguments, which
    // OPTION_ROWS would refuse or misread. It must be the very first argument.
    if (argc >= 2 && std::string_view(argv[1]) == "script-options") {
        return script_options(argc, argv);
    }
    // The options of GNU parallel after it are not in OPTION_ROWS either, so they too must go past
    // the parse untouched.
    if (argc >= 2 && std::string_view(argv[1]) == "hosts") {
        return hosts_action(argc, argv);
    }
    Options options;
    std::string why;
    const ActionRow* const action = parse_options(argc, argv, options, why);
    if (action == nullptr) {
        // A null action has two meanings, told apart by `why`: empty for --help, else a mistake to
        // be said.
        return why.empty() ? program().help(HELP) : program().usage_error(why);
    }
    // Reached only once the command line is accepted as a whole, so a bad option ends the program
    // before a handler has touched DIR.
    return program().run([&] { return action->run(options); });
}

std::vector<counting::OptionName> option_names() {
    // OPTION_ROWS is local to this source, so other code gets the names through here, drawn from
    // the same table that the parse uses.
    return counting::option_names<Options>(OPTION_ROWS);
}

}  // namespace sudoku::results
