// The data root: $QUON_ROOT, else $XDG_DATA_HOME/quon, else
// ~/.local/share/quon. A start installs what the program ships into it
// (drives as drive_c, drive_d, ...) without touching a file the user has,
// and runs the game in its directory, drive C's quon.
#include "data_root.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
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

// Written beside the target and renamed over it once whole, so that a
// write that fails part way leaves no partial file for the next start to
// take for the user's.
bool WriteBeside(const fs::path &target, const std::string &bytes, std::error_code *ec)
{
    const fs::path temp = target.parent_path() / (".quon-" + std::to_string(getpid()) + ".tmp");
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *ec = std::error_code(errno, std::generic_category());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    int saved = errno;
    ok = ok && fsync(fileno(f)) == 0;
    saved = ok ? 0 : (saved ? saved : errno);
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        std::remove(temp.c_str());
        *ec = std::error_code(saved ? saved : EIO, std::generic_category());
    }
    return ok;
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

void DataRootInstall(const fs::path &root, std::vector<std::string> *problems)
{
    std::error_code ec;
    for (const char *dir : {"drive_c/quon/data", "drive_c/windows", "drive_d"}) {
        fs::create_directories(root / dir, ec);
        if (ec)
            problems->push_back((root / dir).string() + ": " + ec.message());
    }
    const fs::path shipped = ProgramDirectory() / "../share/quon/root";
    std::vector<std::string> installed;
    {
        std::ifstream in(root / kInstalledList);
        for (std::string line; std::getline(in, line);)
            installed.push_back(line);
    }
    const std::set<std::string> before(installed.begin(), installed.end());
    if (!fs::is_directory(shipped, ec))
        return;
    for (auto it = fs::recursive_directory_iterator(shipped, ec); !ec && it != fs::end(it); it.increment(ec)) {
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec))
            continue;
        const std::string relative = fs::relative(it->path(), shipped, file_ec).generic_string();
        if (file_ec || before.count(relative))
            continue;
        const fs::path target = root / relative;
        // A file the user has is theirs; a file that could not be put in
        // place is tried again at the next start.
        if (!fs::exists(target, file_ec) && !file_ec) {
            fs::create_directories(target.parent_path(), file_ec);
            if (!file_ec) {
                std::ifstream in(it->path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                if (!in)
                    file_ec = std::make_error_code(std::errc::io_error);
                else
                    WriteBeside(target, bytes.str(), &file_ec);
            }
        }
        if (file_ec)
            problems->push_back(target.string() + ": " + file_ec.message());
        else
            installed.push_back(relative);
    }
    if (installed.size() == before.size())
        return;
    std::string list;
    for (const std::string &line : installed)
        list += line + '\n';
    if (!WriteBeside(root / kInstalledList, list, &ec))
        problems->push_back((root / kInstalledList).string() + ": " + ec.message());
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
