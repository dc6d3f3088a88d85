// Runs a program built by the project the way a user would.
#ifndef QUON_TESTS_RUN_PROGRAM_H
#define QUON_TESTS_RUN_PROGRAM_H

#include <filesystem>
#include <string>
#include <vector>

namespace quon::test {

// Runs args[0] with the arguments after it and waits for it; returns its exit
// status (-1 when it could not start or did not exit), with what it wrote to
// standard error, kept in the file stderr_path, in *err; with a stdout_path,
// what it wrote to standard output likewise in *out.
int RunProgram(std::vector<std::string> args, const std::filesystem::path &stderr_path, std::string *err,
               const std::filesystem::path &stdout_path = {}, std::string *out = nullptr);

} // namespace quon::test

#endif
