/*
 * Starts a program with its output sent to files, waits for it to end and then reads the files
 * back. Since the output goes to files and not pipes, the child cannot stall on a full pipe while
 * the parent waits.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char **environ;

namespace quon::test {

namespace {

std::string Slurp(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int RunProgram(std::vector<std::string> args, const std::filesystem::path &stderr_path, std::string *err,
               const std::filesystem::path &stdout_path, std::string *out)
{
    // The pointers lead into args, which is this function's own copy and stays unchanged until the
    // spawn.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Without a path the child shares the caller's standard output.
    if (!stdout_path.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    *err = Slurp(stderr_path);
    if (out && !stdout_path.empty())
        *out = Slurp(stdout_path);
    // A program ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace quon::test
