// level_bench: the real program opening a level through its automation,
// pinned to one CPU. Prints the processor time File/Open takes up to "Scene
// startup OK" (import, data files, textures and the console lines drawn
// meanwhile) and the frames per second with the level loaded, as opened and
// from inside it. Processor time, not the clock: the figures hold on a
// machine busy with other work.
//
// usage: level_bench [LEVEL.3ds [ROUNDS]]
// The level's textures are copied with it when they lie beside it.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs quon for the frames with the script; the processor time it used, in
// seconds, or -1 when it failed or did not get its level.
double Quon(const fs::path &root, int frames, const std::string &script, bool level)
{
    const fs::path script_file = root / "bench-script.txt", out = root / "bench-stdout.txt";
    std::ofstream(script_file) << script;
    std::vector<std::string> args{std::string(QUON_BIN_DIR) + "/quon", "--headless", "--frames",
                                  std::to_string(frames), "--script", script_file.string()};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root / "bench-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    if (level && text.str().find("Scene startup OK") == std::string::npos)
        return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path level = argc > 1 ? argv[1] : QUON_BENCH_SCENES "/level20k.3ds";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // Pinned to one CPU; quon inherits it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    const bool pinned = sched_setaffinity(0, sizeof one, &one) == 0;

    char root_name[] = "/tmp/level-bench-XXXXXX";
    if (mkdtemp(root_name) == nullptr) {
        std::perror("level_bench: temporary folder");
        return 1;
    }
    const fs::path root = root_name;
    setenv("QUON_ROOT", root_name, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path dir = root / "drive_c/quon/workdir/bench";
    fs::create_directories(dir);
    std::error_code ec;
    fs::copy_file(level, dir / level.filename(), ec);
    if (ec) {
        std::fprintf(stderr, "level_bench: %s: %s\n", level.c_str(), ec.message().c_str());
        return 1;
    }
    for (const auto &entry : fs::directory_iterator(level.parent_path()))
        if (entry.path().extension() == ".tga")
            fs::copy_file(entry.path(), dir / entry.path().filename(), ec);

    // File/Open at frame 2; the console has slid away 26 frames later. Both
    // buttons dragged up move the camera forward into the level.
    const std::string open = "2 dialog " + (dir / level.filename()).string() + "\n2 menu 57601\n";
    const std::string inside = open + "40 mouse 320 460\n41 button left down\n42 button right down\n"
                                      "43 mouse 320 130\n44 button left up\n45 button right up\n";
    constexpr int kShort = 100, kLong = 600;
    std::vector<double> startup, as_opened, from_inside;
    for (int round = 0; round < rounds; round++) {
        // Three frames with and without File/Open: the difference is the
        // load (and the one frame that draws the level).
        const double none = Quon(root, 3, "", false), loaded = Quon(root, 3, open, true);
        const double a = Quon(root, kShort, open, true), b = Quon(root, kLong, open, true);
        const double c = Quon(root, kShort, inside, true), d = Quon(root, kLong, inside, true);
        if (std::min({none, loaded, a, b, c, d}) < 0) {
            std::fprintf(stderr, "level_bench: a run of quon failed (see %s)\n", (root / "bench-stderr.txt").c_str());
            return 1;
        }
        startup.push_back((loaded - none) * 1000);
        // The frames the longer run draws more, in the time it takes more.
        as_opened.push_back((kLong - kShort) / (b - a));
        from_inside.push_back((kLong - kShort) / (d - c));
    }
    fs::remove_all(root, ec);
    std::printf("level_bench: %s, 640x480 RGB 565 headless, %s, medians of %d rounds\n",
                level.filename().c_str(), pinned ? "one CPU" : "not pinned", rounds);
    std::printf("  File/Open to \"Scene startup OK\": %8.1f ms of processor time (goal 50)\n", Median(startup));
    std::printf("  frames per second, as opened:     %8.1f (goal 150)\n", Median(as_opened));
    std::printf("  frames per second, from inside:   %8.1f\n", Median(from_inside));
    return 0;
}
