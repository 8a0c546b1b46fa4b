/*
 * Starts other programs with posix_spawn and gives back their status in shell form. start_program
 * and wait_program are the two halves: run_program joins them, run_recount opens the recount's
 * files and calls it, and output_of reads a pipe between the two. A failure to open, start or wait
 * comes back as a reason in words, with -1 where the result is a number. The descriptors opened
 * here are held in Descriptor, so each return closes them.
 */
#include "recount.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "atomic_file.h"
#include "program.h"
#include "regular_file.h"

namespace sudoku::results {

namespace {

// The recount's output: made afresh, or appended to.
int open_output(const std::filesystem::path& output, bool fresh, std::string& why) {
    if (!fresh) {
        return counting::open_for_append(output, why);
    }
    counting::File file = counting::create_afresh(output, why);
    // The caller gets a duplicate because `file` goes at the return; close-on-exec keeps it from
    // the child except where start_program puts it in place.
    return file ? fcntl(fileno(file.get()), F_DUPFD_CLOEXEC, 0) : -1;
}

}  // namespace

std::optional<std::string> run_recount(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::filesystem::path& input,
                                       const std::filesystem::path& output, bool fresh) {
    std::string why;
    counting::FileFault fault = counting::FileFault::none;
    const Descriptor in(counting::open_regular(input, O_RDONLY, why, fault));
    if (in.get() < 0) {
        return input.string() + ": " + why;
    }
    // Opened after the input, so that an input that cannot be read returns before a fresh output
    // is made.
    const Descriptor out(open_output(output, fresh, why));
    if (out.get() < 0) {
        return output.string() + ": cannot write: " + (why.empty() ? std::strerror(errno) : why);
    }
    const int status = run_program(program, arguments, {in.get(), out.get(), STDERR_FILENO}, why);
    if (status == 0) {
        return std::nullopt;
    }
    return status < 0 ? why : counting::describe_status(status);
}

pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::array<int, 3>& descriptors, std::string& why) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    // posix_spawn wants char* and the arguments are const, hence the copies; argv points into
    // them, so they must not change before the spawn.
    std::vector<std::string> copies = arguments;
    std::transform(copies.begin(), copies.end(), std::back_inserter(argv),
                   [](std::string& argument) { return argument.data(); });
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) {
        // A descriptor already in its place is inherited as it stands. The others are placed in
        // the order 0, 1, 2, so a source of 0 or 1 meant for a higher place may already have been
        // replaced.
        if (descriptors[fd] != fd) {
            posix_spawn_file_actions_adddup2(&actions, descriptors[fd], fd);
        }
    }
    pid_t pid = 0;
    // (A name without a / is looked for on the PATH, as a shell would.)
    const int started =
        program.find('/') == std::string::npos
            ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
            : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so `started`, not errno, holds the reason.
    if (started != 0) {
        why = program + " cannot be started: " + std::strerror(started);
        return -1;
    }
    return pid;
}

int wait_program(pid_t pid, const std::string& program, std::string& why) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            why = program + ": " + std::strerror(errno);
            return -1;
        }
    }
    // Signal 9 gives 137; an exit with status 3 gives 3.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::array<int, 3>& descriptors, std::string& why) {
    const pid_t pid = start_program(program, arguments, descriptors, why);
    return pid < 0 ? -1 : wait_program(pid, program, why);
}

int output_of(const std::string& program, const std::vector<std::string>& arguments, int err,
              std::string& output, std::string& why, std::size_t at_most) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    const Descriptor reader(ends[0]);
    pid_t pid = -1;
    {
        // This process's writing end must close before the read below, which would otherwise never
        // come to the end of the output.
        const Descriptor writer(ends[1]);
        pid = start_program(program, arguments,
                            {STDIN_FILENO, writer.get(), err < 0 ? writer.get() : err}, why);
    }
    if (pid < 0) {
        return -1;
    }
    // (Read to its end before the wait: a program whose output outgrew the
    // pipe would wait for it otherwise.)
    char buffer[4096];
    ssize_t got = 0;
    // What comes past at_most is still read and thrown away, so that the program can write on to
    // its end.
    while ((got = read(reader.get(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0 && output.size() < at_most) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    const int status = wait_program(pid, program, why);
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return status;
}

}  // namespace sudoku::results
