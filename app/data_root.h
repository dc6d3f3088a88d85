// The data root the program's drives live in.
#ifndef QUON_APP_DATA_ROOT_H
#define QUON_APP_DATA_ROOT_H

#include <filesystem>
#include <optional>
#include <string>

namespace quon::shell {

// Where the root is; nullopt when no variable says.
std::optional<std::filesystem::path> DataRoot();
// Creates the root and the directories the game writes to, and installs the
// program's shipped files that are neither there nor installed before.
bool DataRootInstall(const std::filesystem::path &root, std::string *error);
// The game's working directory.
bool GameDirectoryEnter(const std::filesystem::path &root, std::string *error);

} // namespace quon::shell

#endif
