// count_results open: the run folder checked before anything in it is
// read, then made or taken for a run (see results.h).
//
// A run folder is its owner's alone. Whoever else can write it, or a folder
// in it, could forge results, write the total or replace what the run
// starts; whoever can write a folder above it that is not sticky can
// rename what that folder holds, and so put a run folder of theirs in the
// place of this one between two steps of the run; a link, a FIFO or a
// second name where the run keeps a file of its own would make the run read
// or write something else. Each is refused before anything is read,
// naming the path and what is there.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "folder.h"
#include "results.h"
#include "run_folder.h"

namespace sudoku::results {

namespace {

constexpr int OPEN_EXIT_REFUSED = RESULTS_EXIT_REFUSED;

// A mode's permission bits as stat(1) prints them ("%a": 755, 1777).
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string owner_name(uid_t uid) {
    if (const passwd* entry = getpwuid(uid)) {
        return entry->pw_name;
    }
    return "UNKNOWN";
}

// What is at `path`, in words: "a symbolic link", "a FIFO", "a folder",
// "a file with 2 links", "nothing", ...
std::string what_is(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 ? "nothing" : counting::what_is_there(st);
}

// Whether `path` is a regular file of its own: no link, no second name.
bool regular_of_its_own(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Each folder above the run folder `named` (and above it as it is once its
// links are resolved) that others can write and that is not sticky.
int refuse_open_ancestors(const fs::path& named) {
    std::string trimmed = named.string();
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::vector<std::string> paths{trimmed};
    std::error_code error;
    const fs::path real = fs::weakly_canonical(trimmed, error);
    if (!error) {
        paths.push_back(real.string());
    }
    for (std::string path : paths) {
        while (!path.empty() && path != "/") {
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
            // (A link is passed over: the folder it leads to is on the
            // resolved path, and the link changes only with its parent.)
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
                continue;
            }
            if ((st.st_mode & (S_ISVTX | S_IWOTH)) == S_IWOTH) {
                return fail(OPEN_EXIT_REFUSED,
                            path + ", a folder above " + named.string() +
                                ", can be written by others and is not sticky (mode " +
                                octal(st.st_mode) +
                                "): they could put a folder of theirs in the run folder's place;"
                                " count in a folder whose parents others cannot write (chmod o-w,"
                                " or +t)");
            }
        }
    }
    return 0;
}

// The run folder and its folders, where they are there: the folders
// themselves, written by their owner alone (this user or root).
int refuse_shared(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            std::error_code error;
            const fs::path to = fs::read_symlink(path, error);
            return fail(OPEN_EXIT_REFUSED, path.string() + " is a symbolic link (owner " +
                                               owner_name(st.st_uid) + ", to " + to.string() +
                                               "); a run folder and its folders must be the"
                                               " folders themselves");
        }
        if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & 022) != 0) {
            return fail(OPEN_EXIT_REFUSED,
                        path.string() + " can be written by others (owner " +
                            owner_name(st.st_uid) + ", mode " + octal(st.st_mode) +
                            "): a run folder must be written by its owner alone (chmod go-w,"
                            " as its owner)");
        }
    }
    return 0;
}

// The files the scripts keep in the folder: missing, or regular files of
// their own.
int refuse_odd(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_nlink == 1)) {
            return fail(OPEN_EXIT_REFUSED, path.string() + ": " + what_is(path) +
                                               " is there, where the run keeps a file of its"
                                               " own; remove it");
        }
    }
    return 0;
}

// The folder's maker, as DIR/engine names it ("" when none), its line end
// taken off.
std::string maker_of(const fs::path& dir) {
    const counting::FileText text = counting::read_regular(dir / format::RUN_ENGINE_NAME, 4096);
    std::string maker = text.read() ? text.text : "";
    while (!maker.empty() && maker.back() == '\n') {
        maker.pop_back();
    }
    return maker;
}

// DIR/engine made afresh, naming `engine`: whatever was there (a link put in
// its place) removed, then a new file of its own (O_EXCL).
int write_maker(const fs::path& dir, const std::string& engine) {
    const fs::path path = dir / format::RUN_ENGINE_NAME;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && unlink(path.c_str()) != 0) {
        return fail(OPEN_EXIT_REFUSED, path.string() + " cannot be made afresh");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const std::string line = engine + "\n";
    const bool written =
        fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) {
        close(fd);
    }
    return written ? 0 : fail(OPEN_EXIT_REFUSED, "cannot write in " + dir.string());
}

int make_folders(const std::vector<fs::path>& folders, const fs::path& dir) {
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return fail(OPEN_EXIT_REFUSED, "cannot write in " + dir.string());
        }
    }
    return 0;
}

// Whether DIR holds a whole split: an empty text when it does, else what
// to say, `none` unless what is at the record's path is no record file
// (a FIFO, a link), which is named.
std::string split_missing(const Options& options, const std::string& none) {
    const RecordRead read = read_record(options);
    const std::string why = no_split(options, read);
    return why.empty() ? why : read.refused.empty() ? none : why;
}

// What the folder holds besides nothing: its entries' names.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    std::transform(
        fs::directory_iterator(dir, error), fs::directory_iterator(), std::back_inserter(names),
        [](const fs::directory_entry& entry) { return entry.path().filename().string(); });
    return names;
}

// The checks of a folder before it is read, in the order a reader meets
// them: above it, the folder itself, its folders, its own files.
int check_folder(const Options& options) {
    const fs::path& dir = options.dir;
    if (const int status = refuse_open_ancestors(dir)) {
        return status;
    }
    if (const int status = refuse_shared({dir})) {
        return status;
    }
    if (const int status = refuse_shared(
            {dir / format::RUN_SPLIT_FOLDER, dir / format::RUN_RESULTS_FOLDER,
             dir / format::RUN_LOGS_FOLDER, dir / "runs", dir / format::RUN_DROPPED_FOLDER})) {
        return status;
    }
    if (const int status =
            refuse_odd({dir / format::RUN_ENGINE_NAME, dir / format::RUN_LOCK_NAME})) {
        return status;
    }
    // (The files the plan reads first, refused by name before anything is
    // made: the estimate, the manifest, the results files.)
    std::optional<format::EstimateRecord> estimate;
    return read_estimate(options, estimate) != 0 || check_files(options) != 0 ? OPEN_EXIT_REFUSED
                                                                              : 0;
}

// --look: a folder whose status is asked, which must hold a count of the
// engine with a whole split.
int look(const Options& options) {
    const fs::path& dir = options.dir;
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        return fail(OPEN_EXIT_REFUSED, dir.string() + ": no such folder");
    }
    if (const int status = check_folder(options)) {
        return status;
    }
    if (!regular_of_its_own(dir / format::RUN_ENGINE_NAME) || maker_of(dir) != options.engine) {
        return fail(OPEN_EXIT_REFUSED, dir.string() + " holds no count of " + options.engine);
    }
    const std::string missing = split_missing(options, dir.string() + " holds no whole split yet");
    return missing.empty() ? 0 : fail(OPEN_EXIT_REFUSED, missing);
}

}  // namespace

int open_action(const Options& options) {
    const fs::path& dir = options.dir;
    if (!dir.is_absolute()) {
        return fail(OPEN_EXIT_REFUSED, dir.string() + ": not an absolute path");
    }
    if (options.look) {
        return look(options);
    }
    std::error_code error;
    const bool there = fs::exists(dir, error);
    if (there && !fs::is_directory(dir, error)) {
        return fail(OPEN_EXIT_REFUSED, dir.string() + " exists and is not a folder");
    }
    if (const int status = check_folder(options)) {
        return status;
    }
    const std::string maker = maker_of(dir);
    const fs::path split = dir / format::RUN_SPLIT_FOLDER;
    const std::vector<std::string> entries = there ? entries_of(dir) : std::vector<std::string>{};
    if (!maker.empty() && maker != options.engine) {
        return fail(OPEN_EXIT_REFUSED,
                    dir.string() + " was made by " + maker + "; count it with " + maker);
    }
    if (maker.empty() && !entries.empty()) {
        // A split made beforehand, and nothing else.
        if (entries != std::vector<std::string>{format::RUN_SPLIT_FOLDER}) {
            return fail(OPEN_EXIT_REFUSED,
                        dir.string() + " is not empty, and no count was started there");
        }
        const std::string missing = split_missing(
            options, split.string() +
                         " holds no whole split (cut short, or made by an earlier version);"
                         " make a new one: board_splitter BOARD " +
                         split.string() + ", in a new folder");
        if (!missing.empty()) {
            return fail(OPEN_EXIT_REFUSED, missing);
        }
        program().say("counting the split in " + split.string());
    } else if (!maker.empty() && !options.resume) {
        return fail(OPEN_EXIT_REFUSED, dir.string() + " holds a count already; to count what it" +
                                           " lacks: " + options.engine + " BOARD --dir " +
                                           dir.string() + " --resume");
    } else if (maker.empty()) {
        if (options.resume) {
            return fail(OPEN_EXIT_REFUSED, dir.string() + " holds no count to resume");
        }
        std::error_code made;
        fs::create_directories(dir, made);
        if (made) {
            return fail(OPEN_EXIT_REFUSED, "cannot make " + dir.string());
        }
        program().say("parts, results and logs in " + dir.string());
    }
    if (maker.empty()) {
        if (const int status = write_maker(dir, options.engine)) {
            return status;
        }
        if (!regular_of_its_own(dir / format::RUN_ENGINE_NAME)) {
            return fail(OPEN_EXIT_REFUSED, (dir / format::RUN_ENGINE_NAME).string() + ": " +
                                               what_is(dir / format::RUN_ENGINE_NAME) +
                                               " is there, where the run has just made a file of"
                                               " its own");
        }
    }
    return make_folders({dir / format::RUN_RESULTS_FOLDER, dir / format::RUN_LOGS_FOLDER}, dir);
}

int files_action(const Options& options) {
    for (const std::string& named : options.paths) {
        const fs::path path = named;
        struct stat st {};
        const bool there = lstat(path.c_str(), &st) == 0;
        const bool own = there && S_ISREG(st.st_mode) && st.st_nlink == 1;
        if (options.file_use == "fresh") {
            if (const std::optional<std::string> why = clear_for_fresh(path)) {
                return fail(OPEN_EXIT_REFUSED, *why);
            }
        } else if (options.file_use == "made" && !own) {
            return fail(OPEN_EXIT_REFUSED,
                        named + ": " + what_is(path) +
                            " is there, where the run has just made a file of its own");
        } else if (options.file_use != "made" && there && !own) {
            return fail(OPEN_EXIT_REFUSED,
                        named + ": " + what_is(path) + " is there, where the run " +
                            (options.file_use == "appendable" ? "appends to a file"
                                                              : "keeps a file of its own") +
                            "; remove it");
        }
    }
    return 0;
}

}  // namespace sudoku::results
