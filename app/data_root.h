// The data root the program's drives live in.
#ifndef QUON_APP_DATA_ROOT_H
#define QUON_APP_DATA_ROOT_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quon::shell {

// Where the root is; nullopt when no variable says.
std::optional<std::filesystem::path> DataRoot();
// Creates the root and the directories the game writes to, and installs the
// program's shipped files that are neither there nor installed before; what
// could not be made is said in problems, and the rest goes on.
void DataRootInstall(const std::filesystem::path &root, std::vector<std::string> *problems);
// The game's working directory.
bool GameDirectoryEnter(const std::filesystem::path &root, std::string *error);

} // namespace quon::shell

#endif
