#include "script_options.h"

#include <sys/stat.h>
#include <unistd.h>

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
};

struct Script {
    const char* name;
    const char* usage;  // the usage lines, each ended by a line end
    std::vector<Own> own;
    std::map<std::string, std::string> defaults;  // of its own variables
};

const Script SCRIPTS[] = {
    {"count-with-parallel",
     "Usage: count-with-parallel BOARD [--parts N] [--jobs J] [--per-job K] [--memory MIB] "
     "[--dir DIR] [--verify N] [--resume [--recount-host HOST]] [--no-estimate] "
     "[--engine band|plain] [-- MORE GNU PARALLEL OPTIONS]\n"
     "       count-with-parallel --status DIR\n",
     {{"jobs", "jobs", true, nullptr},
      {"per-job", "per_job", true, nullptr},
      {"resume-failed", "resume", false, nullptr}},  // the old name of --resume
     {{"jobs", ""}, {"per_job", ""}}},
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

}  // namespace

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
    const Refusal refusal(*script);
    std::map<std::string, std::string> set = script->defaults;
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
        set[name] = value;
    }
    std::string dir_name;
    std::string status_dir;
    std::vector<std::string> extra;
    const std::vector<std::string> args(argv + 3, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool has_value = i + 1 < args.size();
        const std::string value = has_value ? args[i + 1] : std::string();
        bool taken = false;
        for (const Own& own : script->own) {
            if (option != std::string("--") + own.name) {
                continue;
            }
            taken = true;
            if (!own.takes_value) {
                set[own.variable] = "1";
                break;
            }
            if (!has_value) {
                return refusal.say(option + " needs a value (see --help)");
            }
            if (!positive(value)) {
                return refusal.say(not_a_number(option, value));
            }
            set[own.variable] = value;
            if (own.also != nullptr) {
                set[own.also] = "1";
            }
            ++i;
            break;
        }
        if (taken) {
            continue;
        }
        static const std::map<std::string, std::string> VALUED = {
            {"--parts", "parts"}, {"--dir", ""},          {"--status", ""}, {"--recount-host", ""},
            {"--verify", ""},     {"--memory", "memory"}, {"--engine", ""}};
        if (VALUED.count(option) != 0) {
            if (!has_value) {
                return refusal.say(option + " needs a value (see --help)");
            }
            ++i;
        }
        if (option == "--parts" || option == "--memory") {
            if (!positive(value)) {
                return refusal.say(not_a_number(option, value));
            }
            set[VALUED.at(option)] = value;
        } else if (option == "--dir") {
            set["dir_given"] = "1";
            dir_name = value;
        } else if (option == "--status") {
            set["status_given"] = "1";
            status_dir = value;
        } else if (option == "--recount-host") {
            if (value.empty()) {
                return refusal.say("--recount-host: the host's name is empty");
            }
            if (value.find_first_of("\t\n\r") != std::string::npos) {
                return refusal.say("--recount-host: a host's name holds no tab or line end");
            }
            set["recount_host"] = value;
            set["recount_given"] = "1";
        } else if (option == "--verify") {
            if (value != "0" && !positive(value)) {
                return refusal.say(not_a_number(option, value));
            }
            set["verify"] = value;
        } else if (option == "--engine") {
            if (value != "band" && value != "plain") {
                return refusal.say("--engine: band or plain, not '" + value + "'");
            }
            set["engine_name"] = value;
        } else if (option == "--resume") {
            set["resume"] = "1";
        } else if (option == "--no-estimate") {
            set["estimate"] = "0";
        } else if (option == "--") {
            extra.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (option.starts_with("-") && option != "-h" && option != "--help") {
            refusal.say("unknown option " + option);
            return refusal.usage();
        } else if (option.starts_with("-") || !set["board"].empty()) {
            return refusal.usage();  // --help, or a second board
        } else {
            set["board"] = option;
        }
    }
    // With the band engine the check parts guard the total (no part is
    // counted again unless asked); with the plain search, parts are.
    if (set["verify"].empty()) {
        set["verify"] = set["engine_name"] == "plain" ? std::to_string(PLAIN_VERIFY_PARTS) : "0";
    }
    if (set["dir_given"] == "1") {
        const std::optional<std::string> dir = folder(refusal, "--dir", dir_name);
        if (!dir) {
            return SCRIPT_EXIT_USAGE;
        }
        set["dir"] = *dir;
    }
    if (set["status_given"] == "1") {
        // (--status takes no board, and no count.)
        if (!set["board"].empty()) {
            return refusal.usage();
        }
        const std::optional<std::string> dir = folder(refusal, "--status", status_dir);
        if (!dir) {
            return SCRIPT_EXIT_USAGE;
        }
        set["dir"] = *dir;
    } else if (set["board"].empty()) {
        return refusal.usage();
    } else if (set["recount_given"] == "1" && set["resume"] == "0") {
        return refusal.say("--recount-host needs --resume (and the --dir of the run)");
    }
    std::string text;
    for (const auto& [name, value] : set) {
        text += name + "=" + shell_quoted(value) + "\n";
    }
    text += "extra=(";
    for (const std::string& word : extra) {
        text += " " + shell_quoted(word);
    }
    text += " )\n";
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace sudoku::results
