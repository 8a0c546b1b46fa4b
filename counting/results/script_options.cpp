// count_results script-options: the command lines of the two counting
// scripts, read for them (see script_options.h).
#include "script_options.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <vector>

namespace sudoku::results {

namespace {

constexpr int SCRIPT_EXIT_USAGE = 2;

// A script's own options besides those both take.
struct Own {
    const char* name;
    const char* variable;
    bool takes_value;  // a number from 1 to 10^9; else a flag that sets it to 1
    const char* also;  // a variable set to 1 with it, or nullptr
    // Why a value this machine cannot take is refused ("" when it can), or
    // nullptr for none.
    std::string (*beyond)(const std::string& option, std::int64_t value) = nullptr;
};

// --jobs: GNU parallel's master holds about four descriptors a job, and a
// job a slot is all the suite starts; more than the open files it may have
// allow end in its file-handle warnings and a slow count.
std::string beyond_open_files(const std::string& option, std::int64_t value) {
    struct rlimit files {};
    const rlim_t most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? files.rlim_cur / 4
                            : rlim_t{4194304} / 4;
    return static_cast<rlim_t>(value) <= most
               ? std::string()
               : option + ": " + std::to_string(value) + " is more than this machine can run (at " +
                     "most " + std::to_string(most) +
                     ": a quarter of the open files a process may have)";
}

struct Script {
    const char* name;
    const char* usage;  // the usage lines, each ended by a line end
    std::vector<Own> own;
    std::map<std::string, std::string> defaults;  // of its own variables
    bool parallel = false;                        // its words after "--" are GNU parallel's
};

const Script SCRIPTS[] = {
    {"count-with-parallel",
     "Usage: count-with-parallel BOARD [--parts N] [--jobs J] [--per-job K] [--memory MIB] "
     "[--dir DIR] [--verify N] [--resume [--recount-host HOST]] [--no-estimate] "
     "[--engine band|plain] [-- MORE GNU PARALLEL OPTIONS]\n"
     "       count-with-parallel --status DIR\n",
     {{"jobs", "jobs", true, nullptr, beyond_open_files},
      {"per-job", "per_job", true, nullptr},
      {"resume-failed", "resume", false, nullptr}},  // the old name of --resume
     {{"jobs", ""}, {"per_job", ""}},
     true},
    {"count-with-slurm",
     "Usage: count-with-slurm BOARD [--parts N] [--tasks T] [--memory MIB] [--dir DIR] [--wait] "
     "[--wait-timeout S] [--verify N] [--resume [--recount-host NODE]] [--no-estimate] "
     "[--engine band|plain] [-- SBATCH OPTIONS]\n"
     "       count-with-slurm --status DIR\n",
     {{"tasks", "tasks", true, nullptr},
      {"wait", "wait", false, nullptr},
      {"wait-timeout", "wait_timeout", true, "wait"}},
     {{"tasks", ""}, {"wait", "0"}, {"wait_timeout", "300"}}},
};

// A refusal: the script's words, then (for a command line that is not one)
// its usage.
class Refusal {
public:
    explicit Refusal(const Script& script) : script_(script) {}
    int say(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n", script_.name, message.c_str());
        return SCRIPT_EXIT_USAGE;
    }
    int usage() const {
        std::fputs(script_.usage, stderr);
        return SCRIPT_EXIT_USAGE;
    }

private:
    const Script& script_;
};

// Whether `value` is a whole number from 1 to 10^9, as the scripts take
// them (no sign, no leading zero).
bool positive(const std::string& value) {
    static const std::regex digits("[1-9][0-9]{0,9}");
    return std::regex_match(value, digits) && std::stoll(value) <= 1000000000;
}

std::string not_a_number(const std::string& option, const std::string& value) {
    return option + ": '" + value + "' is not a number from 1 to 1000000000";
}

// The current folder as the shell names it ($PWD, when it is this folder),
// else as the system does.
std::string current_folder() {
    const char* pwd = std::getenv("PWD");
    struct stat named {};
    struct stat here {};
    if (pwd != nullptr && pwd[0] == '/' && stat(pwd, &named) == 0 && stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
        return pwd;
    }
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr && buffer.size() < (1U << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The folder of --dir or --status made absolute (a relative name from the
// current folder), without cd or $(...), which read "-" and "-x" as their
// own and drop trailing line ends. Nothing, the refusal said, for an empty
// name or one that leaves no room for the run's files within PATH_MAX.
std::optional<std::string> folder(const Refusal& refusal, const std::string& option,
                                  const std::string& name) {
    if (name.empty()) {
        refusal.say(option + ": the folder's name is empty");
        return std::nullopt;
    }
    const std::string dir = name[0] == '/' ? name : current_folder() + "/" + name;
    const long limit = pathconf("/", _PC_PATH_MAX);
    const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : 4096;
    if (dir.size() + 64 >= most) {
        refusal.say(option + ": the folder's path is " + std::to_string(dir.size()) +
                    " bytes long; at most " + std::to_string(most - 65) +
                    ": leave room for the run's files in it");
        return std::nullopt;
    }
    return dir;
}

// A command line as it is read: the variables so far, and what the
// options that need more than a word set aside until the end. Each step
// returns GO_ON, or the status the script ends with (its refusal said).
constexpr int GO_ON = -1;

class Reading {
public:
    explicit Reading(const Script& script)
        : script_(script), refusal_(script), set_(script.defaults) {
        for (const auto& [name, value] : std::map<std::string, std::string>{{"board", ""},
                                                                            {"parts", ""},
                                                                            {"dir", ""},
                                                                            {"dir_given", "0"},
                                                                            {"status_given", "0"},
                                                                            {"resume", "0"},
                                                                            {"recount_host", ""},
                                                                            {"recount_given", "0"},
                                                                            {"engine_name", ""},
                                                                            {"memory", ""},
                                                                            {"estimate", "1"},
                                                                            {"verify", ""}}) {
            set_[name] = value;
        }
    }

    // The words of the command line, one option (and its value) a step.
    int read(const std::vector<std::string>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const int status = step(args, i);
            if (status != GO_ON) {
                return status;
            }
        }
        return finish();
    }

    // The variables as shell assignments, for the script to eval.
    std::string assignments() const {
        std::string text;
        for (const auto& [name, value] : set_) {
            text += name + "=" + shell_quoted(value) + "\n";
        }
        text += array("extra", extra_);
        if (script_.parallel) {
            const ParallelWords words = read_parallel_words(extra_);
            text += "remote=" + std::to_string(int{words.remote}) +
                    " own_ssh=" + std::to_string(int{words.own_ssh}) +
                    " own_delay=" + std::to_string(int{words.own_delay}) +
                    " own_retries=" + std::to_string(int{words.own_retries}) + "\n";
            text += array("extra_here", words.here);
        }
        return text;
    }

private:
    // NAME=( WORDS ), each word quoted.
    static std::string array(const char* name, const std::vector<std::string>& words) {
        std::string text = std::string(name) + "=(";
        for (const std::string& word : words) {
            // (A piece at a time: g++ 12 sees a false overlap in
            // " " + std::string at -O3 on i686.)
            text += ' ';
            text += shell_quoted(word);
        }
        return text + " )\n";
    }

    // One option of args[i] (i moves past its value), or the board.
    int step(const std::vector<std::string>& args, std::size_t& i) {
        const std::string& option = args[i];
        const bool has_value = i + 1 < args.size();
        const std::string value = has_value ? args[i + 1] : std::string();
        const auto own = std::find_if(script_.own.begin(), script_.own.end(), [&](const Own& o) {
            return option == std::string("--") + o.name;
        });
        if (own != script_.own.end()) {
            return take_own(*own, option, has_value, value, i);
        }
        static const std::map<std::string, std::string> VALUED = {
            {"--parts", "parts"}, {"--dir", ""},          {"--status", ""}, {"--recount-host", ""},
            {"--verify", ""},     {"--memory", "memory"}, {"--engine", ""}};
        if (VALUED.count(option) != 0) {
            if (!has_value) {
                return refusal_.say(option + " needs a value (see --help)");
            }
            ++i;
        }
        if (option == "--parts" || option == "--memory") {
            if (!positive(value)) {
                return refusal_.say(not_a_number(option, value));
            }
            set_[VALUED.at(option)] = value;
        } else if (option == "--dir") {
            set_["dir_given"] = "1";
            dir_name_ = value;
        } else if (option == "--status") {
            set_["status_given"] = "1";
            status_dir_ = value;
        } else if (option == "--recount-host" || option == "--verify" || option == "--engine") {
            return take_checked(option, value);
        } else if (option == "--resume") {
            set_["resume"] = "1";
        } else if (option == "--no-estimate") {
            set_["estimate"] = "0";
        } else if (option == "--") {
            extra_.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            i = args.size();
        } else if (option.starts_with("-") && option != "-h" && option != "--help") {
            refusal_.say("unknown option " + option);
            return refusal_.usage();
        } else if (option.starts_with("-") || !set_["board"].empty()) {
            return refusal_.usage();  // --help, or a second board
        } else {
            set_["board"] = option;
        }
        return GO_ON;
    }

    // One of the script's own options.
    int take_own(const Own& own, const std::string& option, bool has_value,
                 const std::string& value, std::size_t& i) {
        if (!own.takes_value) {
            set_[own.variable] = "1";
            return GO_ON;
        }
        if (!has_value) {
            return refusal_.say(option + " needs a value (see --help)");
        }
        if (!positive(value)) {
            return refusal_.say(not_a_number(option, value));
        }
        if (own.beyond != nullptr) {
            if (const std::string why = own.beyond(option, std::stoll(value)); !why.empty()) {
                return refusal_.say(why);
            }
        }
        set_[own.variable] = value;
        if (own.also != nullptr) {
            set_[own.also] = "1";
        }
        ++i;
        return GO_ON;
    }

    // --recount-host, --verify and --engine, whose values have rules of
    // their own.
    int take_checked(const std::string& option, const std::string& value) {
        if (option == "--recount-host") {
            if (value.empty()) {
                return refusal_.say("--recount-host: the host's name is empty");
            }
            if (value.find_first_of("\t\n\r") != std::string::npos) {
                return refusal_.say("--recount-host: a host's name holds no tab or line end");
            }
            set_["recount_host"] = value;
            set_["recount_given"] = "1";
        } else if (option == "--verify") {
            if (value != "0" && !positive(value)) {
                return refusal_.say(not_a_number(option, value));
            }
            set_["verify"] = value;
        } else {
            if (value != "band" && value != "plain") {
                return refusal_.say("--engine: band or plain, not '" + value + "'");
            }
            set_["engine_name"] = value;
        }
        return GO_ON;
    }

    // The checks of the options together, and the defaults that depend on
    // them: 0, or the refusal's status.
    int finish() {
        // With the band engine the check parts guard the total (no part is
        // counted again unless asked); with the plain search, parts are.
        if (set_["verify"].empty()) {
            set_["verify"] =
                set_["engine_name"] == "plain" ? std::to_string(PLAIN_VERIFY_PARTS) : "0";
        }
        if (set_["dir_given"] == "1") {
            const std::optional<std::string> dir = folder(refusal_, "--dir", dir_name_);
            if (!dir) {
                return SCRIPT_EXIT_USAGE;
            }
            set_["dir"] = *dir;
        }
        if (set_["status_given"] == "1") {
            // (--status takes no board, and no count.)
            if (!set_["board"].empty()) {
                return refusal_.usage();
            }
            const std::optional<std::string> dir = folder(refusal_, "--status", status_dir_);
            if (!dir) {
                return SCRIPT_EXIT_USAGE;
            }
            set_["dir"] = *dir;
        } else if (set_["board"].empty()) {
            return refusal_.usage();
        } else if (set_["recount_given"] == "1" && set_["resume"] == "0") {
            return refusal_.say("--recount-host needs --resume (and the --dir of the run)");
        }
        return 0;
    }

    const Script& script_;
    const Refusal refusal_;
    std::map<std::string, std::string> set_;
    std::string dir_name_;
    std::string status_dir_;
    std::vector<std::string> extra_;
};

}  // namespace

ParallelWords read_parallel_words(const std::vector<std::string>& words) {
    ParallelWords read;
    // GNU parallel's options that name other machines: with their value as
    // the next word, or joined to it.
    static const std::vector<std::string> MACHINES = {"-S", "--sshlogin", "--slf",
                                                      "--sshloginfile"};
    const auto is = [](const std::string& word, const char* option) {
        return word == option || word.starts_with(std::string(option) + "=");
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool whole = std::find(MACHINES.begin(), MACHINES.end(), word) != MACHINES.end();
        const bool joined =
            !whole && (word.starts_with("-S") ||
                       std::any_of(MACHINES.begin() + 1, MACHINES.end(), [&](const std::string& m) {
                           return word.starts_with(m + "=");
                       }));
        if (whole || joined) {
            read.remote = true;
            i += whole ? 1 : 0;  // its value
            continue;
        }
        read.own_ssh = read.own_ssh || is(word, "--ssh");
        read.own_delay = read.own_delay || is(word, "--sshdelay");
        read.own_retries = read.own_retries || is(word, "--retries");
        read.here.push_back(word);
    }
    return read;
}

std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int script_options(int argc, char** argv) {
    const Script* script = nullptr;
    for (const Script& candidate : SCRIPTS) {
        if (argc >= 3 && std::string_view(argv[2]) == candidate.name) {
            script = &candidate;
        }
    }
    if (script == nullptr) {
        std::fputs("count_results: script-options: count-with-parallel or count-with-slurm\n",
                   stderr);
        return 1;
    }
    Reading reading(*script);
    if (const int status = reading.read(std::vector<std::string>(argv + 3, argv + argc))) {
        return status;
    }
    const std::string text = reading.assignments();
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace sudoku::results
