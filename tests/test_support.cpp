/*
 * Gives the tests temporary files and directories, boards loaded through the real file reader, and
 * runs of built programs as child processes. A run sends the child's output into temporary files
 * and reads them back once the child has ended. In a cross build the emulator's words go in front
 * of the program, either directly in the argument list or through a small shell script when
 * another program does the starting. Temporary paths belong to the objects that made them and go
 * away with them, so a path must not be used after its object.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SUDOKU_TEST_EMULATOR
#define SUDOKU_TEST_EMULATOR ""
#endif

namespace sudoku_test {

TempFile::TempFile(std::string_view contents) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sudoku-test-XXXXXX").string();
    // mkstemp writes the chosen name over the X's, so it needs a writable buffer, and it creates
    // the file in the same step, so two tests cannot get the same one.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty
    // contents skip it and leave an empty file.
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written <= 0) {
            close(fd);
            throw std::runtime_error("cannot write a temporary file");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    close(fd);
    path_ = pattern;
}

TempFile::~TempFile() {
    std::filesystem::remove(path_);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sudoku-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed cleanup from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

LoadedBoard::LoadedBoard(std::int32_t size) {
    // The manager is constructed first because the board is handed its address.
    SolutionManager_construct(manager);
    SudokuBoard_construct(board, &manager, size);
}

LoadedBoard::~LoadedBoard() {
    SudokuBoard_destroy(board);
}

LoadStatus LoadedBoard::load_text(std::string_view values) {
    const TempFile file(std::string(values) + "\n");
    return SudokuBoard_read_file(board, file.path().c_str());
}

std::vector<std::int32_t> LoadedBoard::cells() const {
    // The braces pick the iterator-range constructor, as pointers do not convert to int32_t. The
    // result is a copy that later changes to the board do not touch.
    return {board.cells.get(), board.cells.get() + board.size * board.size};
}

std::vector<std::int32_t> LoadedBoard::fixed() const {
    return {board.fixed.get(), board.fixed.get() + board.size * board.size};
}

std::string empty_board_text(std::int32_t size) {
    std::string text;
    for (std::int32_t r = 0; r < size; ++r) {
        for (std::int32_t c = 0; c < size; ++c) {
            text += c == 0 ? "0" : " 0";
        }
        text += "\n";
    }
    return text;
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string regex_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::filesystem::path data_file(std::string_view name) {
    return std::filesystem::path(SUDOKU_TEST_DATA_DIR) / name;
}

std::filesystem::path example_file(std::string_view name) {
    return std::filesystem::path(SUDOKU_EXAMPLES_DIR) / name;
}

namespace {

// The emulator command of a cross build, its words joined by '|' (empty
// when native).
std::vector<std::string> emulator_command() {
    // For example, "emu|-L|/root dir" gives three words, the blank kept inside the last one.
    std::vector<std::string> words;
    std::string word;
    for (const char c : std::string_view(SUDOKU_TEST_EMULATOR)) {
        if (c == '|') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// WORD quoted for sh.
std::string sh_quoted(const std::string& word) {
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::filesystem::path program_for_spawn(const std::string& binary,
                                        const std::filesystem::path& dir) {
    const std::vector<std::string> emulator = emulator_command();
    if (emulator.empty()) {
        return binary;
    }
    // exec puts the emulator in the shell's place, so the caller sees its pid, exit status and
    // signals directly.
    std::string script = "#!/bin/sh\nexec";
    // (Appended a piece at a time: g++ 12 sees a false overlap in
    // " " + std::string at -O3 on i686.)
    for (const std::string& word : emulator) {
        script += ' ';
        script += sh_quoted(word);
    }
    script += ' ';
    script += sh_quoted(binary);
    script += " \"$@\"\n";
    // The script takes the binary's own file name, so dir must not be the folder the binary is in,
    // or the script would overwrite it.
    const std::filesystem::path path = dir / std::filesystem::path(binary).filename();
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options) {
    // Files rather than pipes: the child can write any amount without blocking while the parent
    // only waits.
    const TempFile out_file("");
    const TempFile err_file("");
    std::vector<std::string> argv_storage =
        options.native ? std::vector<std::string>() : emulator_command();
    argv_storage.push_back(binary);
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    // These pointers lead into argv_storage, which must not change from here until the exec.
    std::vector<char*> argv;
    for (std::string& a : argv_storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in =
            open(options.stdin_path != nullptr ? options.stdin_path : "/dev/null", O_RDONLY);
        // There is no O_CREAT, so a file named by the options must already exist.
        const int out =
            open(options.stdout_path != nullptr ? options.stdout_path : out_file.path().c_str(),
                 O_WRONLY | O_TRUNC);
        const int err = open(err_file.path().c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            // _exit leaves out the parent's exit handlers and the flushing of its copied stdio
            // buffers. 126 means the setup failed, 127 below that the exec did.
            _exit(126);
        }
        if (options.file_size_limit >= 0) {
            // SIGXFSZ as a user's shell leaves it: a program that writes
            // past the limit is killed unless it ignores the signal itself.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The order matters: groups and gid go first, since after setuid the process may no longer
        // change them. The output files are already open by now, and mkstemp made them for their
        // owner alone.
        if (options.as_nobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int wait_status = 0;
    // A failed fork or wait returns the default result, with status -1, which no program can exit
    // with.
    if (child < 0 || waitpid(child, &wait_status, 0) != child) {
        return result;
    }
    // A child ended by SIGABRT, signal 6, gives 134, as a shell would report it.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    // With stdout_path set the output went to that file, so out stays empty.
    result.out = read_file(out_file.path());
    result.err = read_file(err_file.path());
    return result;
}

}  // namespace sudoku_test
