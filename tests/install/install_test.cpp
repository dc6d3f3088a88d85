// The tree `cmake --install` makes (DESTDIR, prefix /usr), used as a user
// would: the program run from elsewhere with a data root of its own, a level
// opened through the automation and from the command line, every program's
// --help and --version, the desktop entry, and a program built against the
// installed sonx through pkg-config.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "quon/version.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

const fs::path kStage = QUON_STAGE_DIR;
const fs::path kPrefix = kStage / "usr";
const fs::path kBin = kPrefix / "bin";
const fs::path kLibDir = kPrefix / QUON_INSTALL_LIBDIR;

constexpr const char *kPrograms[] = {"quon", "scene2dat", "3ds2dat", "datafile", "mklevel", "pm2png", "sonxplay"};

// Frames from the start until a level opened at frame 1 is drawn with the
// console gone, and from File/Open on a settled game likewise.
constexpr int kOpenedAtStart = 30;
constexpr int kLoaded = 26;

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string Slurp(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// No QUON_ROOT: the installed program makes its data root below a fresh
// XDG_DATA_HOME, as on a user's first start. It runs from another directory
// than its own and than the build's, and finds its libraries only in the
// installed tree.
class InstalledTest : public GameProgramTest {
protected:
    ScopedEnv no_root{"QUON_ROOT", nullptr};
    ScopedEnv xdg{"XDG_DATA_HOME", (root / "xdg").c_str()};
    ScopedEnv libraries{"LD_LIBRARY_PATH", kLibDir.c_str()};

    fs::path DataRoot() const { return root / "xdg/quon"; }

    Outcome Installed(std::vector<std::string> args)
    {
        args.insert(args.begin(), (kBin / "quon").string());
        Outcome r;
        r.status = RunProgram(args, root / "stderr.txt", &r.err, root / "stdout.txt", &r.out);
        return r;
    }

    // What a program prints on standard output, with its exit status.
    int Output(std::vector<std::string> args, std::string *out)
    {
        std::string err;
        const int status = RunProgram(std::move(args), root / "err.txt", &err, root / "out.txt", out);
        if (status != 0)
            *out += err;
        return status;
    }
};

TEST_F(InstalledTest, RunsFromElsewhereWithAFreshDataRootAndOpensTheSampleLevel)
{
    fs::create_directories(root / "elsewhere");
    const ScopedCwd cwd(root / "elsewhere");
    Script s(kSettled);
    s.Open(DataRoot() / "drive_c/quon/workdir/room.3ds").Wait(kLoaded).Shot(Shot("level_room"));
    const Outcome r = Installed({"--headless", "--frames", std::to_string(s.frame() + 1), "--script",
                                 root.Write("script.txt", s.text()).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    // The shipped files came from the installed tree into the new root.
    EXPECT_TRUE(fs::is_regular_file(DataRoot() / "drive_c/quon/winstd.pal"));
    EXPECT_TRUE(fs::is_regular_file(DataRoot() / ".installed"));
    ExpectReference("level_room");
}

TEST_F(InstalledTest, OpensTheSceneNamedOnItsCommandLine)
{
    // A name relative to where it is started, here the installed sample.
    const ScopedCwd cwd(kPrefix / "share/quon/root/drive_c/quon");
    const Outcome r = Installed({"--headless", "--frames", std::to_string(kOpenedAtStart), "--shot",
                                 std::to_string(kOpenedAtStart) + ":" + Shot("level_room").string(),
                                 "workdir/room.3ds"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Loading level '" + (kPrefix / "share/quon/root/drive_c/quon/workdir/room.3ds").string()))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    ExpectReference("level_room");
}

TEST_F(InstalledTest, EveryProgramAnswersHelpAndVersionAndHasAManualPage)
{
    for (const char *program : kPrograms) {
        const std::string path = (kBin / program).string();
        std::string out;
        EXPECT_EQ(Output({path, "--help"}, &out), 0) << program << ": " << out;
        EXPECT_TRUE(out.starts_with("usage: ") || out.starts_with("Usage: ")) << program << ": " << out;
        EXPECT_EQ(Output({path, "--version"}, &out), 0) << program << ": " << out;
        EXPECT_EQ(out, std::string(program) + " (quon) " QUON_VERSION "\n");
        EXPECT_TRUE(fs::is_regular_file(kPrefix / "share/man/man1" / (std::string(program) + ".1.gz"))) << program;
        // Nothing points back into the build.
        ASSERT_EQ(Output({QUON_READELF, "-d", path}, &out), 0) << out;
        EXPECT_FALSE(Has(out, "RPATH") || Has(out, "RUNPATH")) << program << ":\n" << out;
    }
    for (const char *driver : {"ddraw", "memory", "softrndf", "softprmf", "mmx_prmf"})
        EXPECT_TRUE(fs::is_regular_file(kPrefix / "lib/quon/drivers" / (std::string(driver) + ".so"))) << driver;
}

TEST_F(InstalledTest, DesktopEntryIsValidAndNamesTheInstalledProgramAndIcon)
{
    const fs::path entry = kPrefix / "share/applications/quon.desktop";
    std::string out;
    ASSERT_TRUE(fs::path(QUON_DESKTOP_FILE_VALIDATE).is_absolute()) << "desktop-file-validate is not installed";
    EXPECT_EQ(Output({QUON_DESKTOP_FILE_VALIDATE, entry.string()}, &out), 0) << out;
    EXPECT_FALSE(Has(out, "error")) << out;
    const std::string text = Slurp(entry);
    EXPECT_TRUE(Has(text, "\nExec=quon %f\n")) << text;
    EXPECT_TRUE(fs::is_regular_file(kBin / "quon"));
    EXPECT_TRUE(Has(text, "\nIcon=quon\n")) << text;
    EXPECT_TRUE(fs::is_regular_file(kPrefix / "share/icons/hicolor/scalable/apps/quon.svg"));
    EXPECT_TRUE(Has(text, "\nMimeType=image/x-3ds;\n")) << text;
}

TEST_F(InstalledTest, ProgramBuildsAgainstSonxThroughPkgConfigAndRuns)
{
    const ScopedEnv sysroot("PKG_CONFIG_SYSROOT_DIR", kStage.c_str());
    const ScopedEnv libdir("PKG_CONFIG_LIBDIR", (kLibDir / "pkgconfig").c_str());
    const ScopedEnv audio_out("SDL_AUDIODRIVER", "dummy");
    std::string out;
    ASSERT_EQ(Output({"/bin/sh", "-c", "pkg-config --modversion sonx"}, &out), 0) << out;
    EXPECT_EQ(out, "1.0.0\n");

    const fs::path source = root.Write("play.c", R"(#include <stdio.h>
#include <sonx/sonx.h>
int main(int argc, char **argv)
{
    (void)argc;
    if (!InitialiseSound(0))
        return 3;
    int missing = LoadSample("no such file.wav");
    int slot = LoadSample(argv[1]);
    int channel = PlaySample(slot, 0);
    printf("missing %d slot %d playing %d\n", missing, slot, channel >= 0);
    ShutdownSound();
    return 0;
}
)");
    const fs::path program = root / "play";
    ASSERT_EQ(Output({"/bin/sh", "-c",
                      std::string(QUON_C_COMPILER) + " " QUON_SANITIZE_FLAGS " " + source.string() + " -o " +
                          program.string() + " $(pkg-config --cflags --libs sonx)"},
                     &out),
              0)
        << out;
    ASSERT_EQ(Output({program.string(), std::string(QUON_TEST_DATA_DIR) + "/wav/ramp_wave.wav"}, &out), 0) << out;
    EXPECT_EQ(out, "missing -2 slot 0 playing 1\n");
}

} // namespace
} // namespace quon::test
