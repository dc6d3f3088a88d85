// Files the real program cannot write: a folder where the file goes, a disk
// that fills part way, a place nothing can be made in. Each save says so,
// the program goes on, and no file that was there is replaced by a part.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "program_fixture.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

constexpr int kLoaded = 26;
// Above what the program prints, below the frame and the level's models.
constexpr rlim_t kSmallDisk = 16 * 1024;
// Below the level's text actor file and models, above its material script.
constexpr rlim_t kSmallerDisk = 8 * 1024;
// Nothing can be created below it, whoever runs the test.
const fs::path kNowhere = "/proc/quon-cannot-be-made";

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string Bytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string();
}

// Every regular file below dir by its relative name, with its bytes.
std::map<std::string, std::string> Tree(const fs::path &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).generic_string()] = Bytes(e.path());
    return files;
}

// What a save or an install left beside its target, anywhere below dir.
bool LeftOvers(const fs::path &dir)
{
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".vx-", 0) == 0 || name.rfind(".quon-", 0) == 0)
            return true;
    }
    return false;
}

class FileFailureTest : public GameProgramTest {
protected:
    void SetUp() override
    {
        const Outcome r = Run(1);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path Data(const std::string &name) const { return root / "drive_c/quon/data" / name; }
};

TEST_F(FileFailureTest, AFrameThatCannotBeSavedIsSaidAndWhatWasThereStays)
{
    Script s(kSettled);
    s.Key("E").Wait(5).Key("A").Wait(2);
    const fs::path snapshot = root / "drive_c/quon.pix";
    struct Case {
        const char *name;
        rlim_t limit; // 0: none
        bool folder;
    } const cases[] = {{"a folder in its place", 0, true}, {"a disk that fills", kSmallDisk, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(snapshot);
        const std::string good(4000, 'g');
        if (c.folder)
            fs::create_directories(snapshot / "kept");
        else
            root.Write("drive_c/quon.pix", good);
        Outcome r;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            r = Run(s.frame() + 1, s);
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Could not save 'c:\\quon.pix'\n")) << r.out;
        if (c.folder)
            EXPECT_TRUE(fs::is_directory(snapshot / "kept"));
        else
            EXPECT_TRUE(Bytes(snapshot) == good) << "the file that was there changed";
        EXPECT_FALSE(LeftOvers(root / "drive_c"));
    }
}

// Files that cannot be written leave the level as imported: the files there
// are another level's (or parts of this one's) and are not read back.
TEST_F(FileFailureTest, LevelDataFilesThatCannotBeWrittenLeaveTheLevelAsImported)
{
    const fs::path room = root / "drive_c/quon/workdir/room.3ds";
    const fs::path other = root.Copy("3ds/fels.3ds", "drive_c/quon/workdir/fels.3ds");
    const char *const files[] = {"mat.scp", "bits.act", "act.txt", "bits.dat", "matafter.scp", "pix.pix"};

    Script alone(kSettled);
    alone.Open(room).Wait(kLoaded);
    ASSERT_EQ(Run(alone.frame() + 1, alone).status, 0);
    std::map<std::string, std::string> room_files;
    for (const char *f : files)
        room_files[f] = Bytes(Data(f));

    // A shot is a file too: none is taken on the small disk.
    struct Case {
        const char *name;
        rlim_t limit;
        const char *folder; // a folder where this file goes
        const char *said;
    } const cases[] = {
        {"a disk that fills", kSmallerDisk, nullptr, "Could not save 'c:\\quon\\data\\bits.dat'\n"},
        {"a folder in its place", 0, "bits.dat", "Could not save 'c:\\quon\\data\\bits.dat'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script first(kSettled);
        first.Open(other).Wait(kLoaded);
        ASSERT_EQ(Run(first.frame() + 1, first).status, 0);
        std::map<std::string, std::string> before;
        for (const char *f : files)
            before[f] = Bytes(Data(f));
        if (c.folder) {
            fs::remove(Data(c.folder));
            fs::create_directories(Data(c.folder) / "kept");
        }

        Script s(kSettled);
        s.Open(room).Wait(kLoaded);
        if (!c.limit)
            s.Shot(Shot("level_room_as_imported"));
        Outcome r;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            r = Run(s.frame() + 1, s);
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, c.said)) << r.out;
        EXPECT_TRUE(Has(r.out, "Scene startup OK\n")) << r.out;
        if (!c.limit)
            ExpectReference("level_room_as_imported");
        // Each file is whole: the other level's, or this one's where its
        // save went through.
        for (const char *f : files) {
            if (c.folder && std::string(f) == c.folder)
                continue;
            const std::string now = Bytes(Data(f));
            EXPECT_TRUE(now == before[f] || now == room_files[f]) << f;
        }
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(Data(c.folder) / "kept"));
            fs::remove_all(Data(c.folder));
        }
        EXPECT_FALSE(LeftOvers(root / "drive_c/quon/data"));
    }
}

// The first start in a place nothing can be made in says where and why; on
// a disk that fills, each shipped file is installed whole or not at all, and
// the next start installs the rest; a file the user has stays.
TEST_F(GameProgramTest, FirstStartInstallsWholeFilesOrSaysWhyNot)
{
    {
        ScopedEnv nowhere("QUON_ROOT", kNowhere.c_str());
        const Outcome r = Run(1);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Has(r.err, "quon: data root: cannot install " + (kNowhere / "drive_c/quon/data").string() + ": "))
            << r.err;
        EXPECT_TRUE(Has(r.err, "cannot enter it")) << r.err;
    }

    std::map<std::string, std::string> shipped = Tree(QUON_SHIP_DIR);
    // A file of the user's where a shipped one goes is theirs.
    const std::string own = "[user's own]\n";
    root.Write("drive_c/quon/workdir/crate.tga", own);
    shipped["drive_c/quon/workdir/crate.tga"] = own;
    Outcome r;
    {
        FileSizeLimit limit(kSmallDisk);
        r = Run(1);
    }
    EXPECT_TRUE(Has(r.err, "/drive_c/quon/winsh8.tab: File too large\n")) << r.err;
    const std::map<std::string, std::string> first = Tree(root.path());
    int missing = 0;
    for (const auto &[name, bytes] : shipped) {
        const auto it = first.find(name);
        if (it == first.end())
            missing++;
        else
            EXPECT_TRUE(it->second == bytes) << name << " is not the shipped file";
    }
    EXPECT_GT(missing, 0);
    EXPECT_FALSE(LeftOvers(root.path()));

    ASSERT_EQ(Run(1).status, 0);
    const std::map<std::string, std::string> next = Tree(root.path());
    for (const auto &[name, bytes] : shipped) {
        const auto it = next.find(name);
        ASSERT_NE(it, next.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " is not the shipped file";
    }
}

} // namespace
} // namespace quon::test
