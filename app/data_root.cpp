// The data root: $QUON_ROOT, else $XDG_DATA_HOME/quon, else
// ~/.local/share/quon. A start installs what the program ships into it
// (drives as drive_c, drive_d, ...) without touching a file the user has,
// and runs the game in its directory, drive C's quon.
#include "data_root.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quon::shell {

namespace {

// Files installed once are not installed again: a shipped file the user
// removed stays removed.
constexpr char kInstalledList[] = ".installed";

fs::path ProgramDirectory()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

std::optional<fs::path> DataRoot()
{
    const char *root = std::getenv("QUON_ROOT");
    const char *xdg = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    if (root && root[0])
        return fs::path(root);
    if (xdg && xdg[0] == '/')
        return fs::path(xdg) / "quon";
    if (home && home[0])
        return fs::path(home) / ".local/share/quon";
    return std::nullopt;
}

bool DataRootInstall(const fs::path &root, std::string *error)
{
    std::error_code ec;
    for (const char *dir : {"drive_c/quon/data", "drive_c/windows", "drive_d"}) {
        fs::create_directories(root / dir, ec);
        if (ec) {
            *error = (root / dir).string() + ": " + ec.message();
            return false;
        }
    }
    const fs::path shipped = ProgramDirectory() / "../share/quon/root";
    std::set<std::string> installed;
    {
        std::ifstream in(root / kInstalledList);
        for (std::string line; std::getline(in, line);)
            installed.insert(line);
    }
    std::ofstream list(root / kInstalledList, std::ios::app);
    if (fs::is_directory(shipped, ec)) {
        for (auto it = fs::recursive_directory_iterator(shipped, ec); !ec && it != fs::end(it); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            const std::string relative = fs::relative(it->path(), shipped, ec).generic_string();
            if (ec || installed.count(relative))
                continue;
            const fs::path target = root / relative;
            std::error_code exists_ec;
            if (!fs::exists(target, exists_ec)) {
                fs::create_directories(target.parent_path(), ec);
                fs::copy_file(it->path(), target, ec);
                if (ec) {
                    *error = target.string() + ": " + ec.message();
                    return false;
                }
            }
            list << relative << '\n';
        }
    }
    return true;
}

bool GameDirectoryEnter(const fs::path &root, std::string *error)
{
    const fs::path game = root / "drive_c/quon";
    if (chdir(game.c_str()) != 0) {
        *error = game.string() + ": cannot enter it";
        return false;
    }
    return true;
}

} // namespace quon::shell
