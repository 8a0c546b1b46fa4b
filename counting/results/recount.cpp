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
    std::vector<std::string> copies = arguments;
    std::transform(copies.begin(), copies.end(), std::back_inserter(argv),
                   [](std::string& argument) { return argument.data(); });
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) {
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
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::array<int, 3>& descriptors, std::string& why) {
    const pid_t pid = start_program(program, arguments, descriptors, why);
    return pid < 0 ? -1 : wait_program(pid, program, why);
}

}  // namespace sudoku::results
