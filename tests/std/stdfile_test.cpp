// "Standard IO" on real files: where names lead, case, modes and bad names.
#include <cstring>
#include <string>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::FwTest;
using quon::test::ScopedCwd;
using quon::test::TempRoot;

// The base class starts its framework session before root is built, so QUON_ROOT changes only
// after VxFwBegin. The tests therefore need each engine call to map names by the variable as it
// stands at that moment.
class StdFile : public FwTest {
protected:
    TempRoot root;

    // The whole file through the engine, or "<none>" when it does not open.
    std::string Slurp(const char *name)
    {
        // With no magic bytes, no identify function and no mode word, the name alone decides how
        // this open ends.
        vx_file *f = VxFileOpenRead(name, 0, nullptr, nullptr);
        if (f == nullptr)
            return "<none>";
        std::string text;
        // The int keeps EOF apart from the data: held in a signed char, a byte 0xff would compare
        // equal to -1 and end the loop early.
        for (int c; (c = VxFileGetChar(f)) != EOF;)
            text += static_cast<char>(c);
        VxFileClose(f);
        return text;
    }

    // True means only that the file opened. The tests that expect success read the contents back
    // with root.Read, which goes to the host file and not through the engine's name mapping.
    bool Put(const char *name, const char *text)
    {
        vx_file *f = VxFileOpenWrite(name, VX_FS_MODE_BINARY);
        if (f == nullptr)
            return false;
        VxFileWrite(text, 1, std::strlen(text), f);
        VxFileClose(f);
        return true;
    }
};

TEST_F(StdFile, DrivePathsLiveUnderTheRoot)
{
    // The files are planted by host path, so a wrong mapping in the engine cannot hide behind the
    // same mistake in the setup. No drive_e is made, which is why the e: name must fail.
    root.Write("drive_c/quon/data/bits.dat", "bits");
    root.Write("drive_d/checkme.pix", "check");
    root.Write("drive_c/quon/quon.txt", "rooted");
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"c:\\quon\\data\\bits.dat", "bits"},
        {"C:/quon/data/bits.dat", "bits"},
        {"c:\\\\quon\\.\\data\\\\bits.dat", "bits"},
        {"c:\\quon\\data\\..\\data\\bits.dat", "bits"},
        {"D:\\checkme.pix", "check"},
        {"\\quon\\quon.txt", "rooted"}, // a rooted name without a drive is on drive C
        {"e:\\checkme.pix", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Slurp returns a std::string, so this compares characters and not pointers.
        EXPECT_EQ(Slurp(c.name), c.text);
    }

    ASSERT_TRUE(Put("d:\\written.txt", "new"));
    EXPECT_EQ(root.Read("drive_d/written.txt"), "new");
    EXPECT_FALSE(Put("d:\\no such dir\\written.txt", "new")) << "directories are not made";
}

TEST_F(StdFile, DotDotStopsAtTheDriveRoot)
{
    // In c:\quon\..\..\..\etc\passwd the first step up cancels quon and the other two stay at the
    // drive root, leaving drive_c/etc/passwd. No drive_c/quon exists here, so the steps must be
    // worked out on the name itself; the host would fail on the missing directory. The odd
    // contents tell this file from the host's own /etc/passwd.
    root.Write("drive_c/etc/passwd", "inside the root");
    root.Write("drive_c/secret.txt", "drive c");
    for (const char *name : {"c:\\..\\..\\etc\\passwd", "c:\\quon\\..\\..\\..\\etc\\passwd", "c:/../../../../etc/passwd",
                             "c:..\\etc\\passwd", "\\..\\..\\etc\\passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Slurp(name), "inside the root");
    }
    // The step up is dropped at drive D's root, so the name means drive_d/drive_c/secret.txt,
    // which does not exist.
    EXPECT_EQ(Slurp("d:\\..\\drive_c\\secret.txt"), "<none>") << "no step from one drive to another";

    ASSERT_TRUE(Put("c:\\..\\..\\escaped.txt", "x"));
    EXPECT_EQ(root.Read("drive_c/escaped.txt"), "x");
    // Two unchecked steps up from drive_c would land exactly here, in the directory that holds the
    // temporary root.
    EXPECT_FALSE(std::filesystem::exists(root.path().parent_path() / "escaped.txt"));
}

TEST_F(StdFile, RelativeAndPosixNamesPassUnchanged)
{
    root.Write("drive_c/quon/data/maps/screens/backscr.pix", "backdrop");
    root.Write("drive_c/dat/up.txt", "one up");
    ScopedCwd cwd(root / "drive_c/quon");
    EXPECT_EQ(Slurp("data\\maps\\screens\\backscr.pix"), "backdrop");
    EXPECT_EQ(Slurp("data/maps/screens/backscr.pix"), "backdrop");
    // One step up from drive_c/quon is still inside the drive, so nothing is held back.
    EXPECT_EQ(Slurp("..\\dat\\up.txt"), "one up");
    // A leading slash marks a host path and is left alone, unlike the leading backslash that means
    // the root of drive C.
    EXPECT_EQ(Slurp((root / "drive_c/dat/up.txt").c_str()), "one up");
    EXPECT_EQ(Slurp("data"), "<none>") << "a directory is not a file";
}

TEST_F(StdFile, RelativeNamesOnAMappedDriveStopAtItsRoot)
{
    // The same dat/f.txt exists beside the drives and on drive C, with different text, so the text
    // read shows where the steps up stopped. From drive_c/quon, ..\..\dat\f.txt reaches drive_c
    // with the first step and stays there with the second; unchecked, it would read the outer
    // file.
    root.Write("dat/f.txt", "beside the drives");
    root.Write("drive_c/dat/f.txt", "on drive c");
    root.Write("drive_c/quon/here.txt", "here");
    ScopedCwd cwd(root / "drive_c/quon");
    EXPECT_EQ(Slurp("..\\..\\dat\\f.txt"), "on drive c");
    EXPECT_EQ(Slurp("../../../../dat/f.txt"), "on drive c");
    EXPECT_EQ(Slurp("..\\quon\\.\\here.txt"), "here");
    EXPECT_EQ(Slurp((root / "dat/f.txt").c_str()), "beside the drives") << "absolute paths pass unchanged";
    ASSERT_TRUE(Put("..\\..\\..\\up.txt", "written"));
    EXPECT_EQ(root.Read("drive_c/up.txt"), "written");

    // Outside the drives, relative names keep their ordinary meaning.
    ScopedCwd outside(root / "dat");
    // From dat the step up reaches the temporary root itself, which a drive-bound name could not
    // do.
    EXPECT_EQ(Slurp("../drive_c/quon/here.txt"), "here");
    EXPECT_EQ(Slurp("f.txt"), "beside the drives");
}

TEST_F(StdFile, NamesMatchWithoutRegardToCase)
{
    root.Write("drive_c/quon/Data/Maps/Brick.TGA", "brick");
    EXPECT_EQ(Slurp("c:\\QUON\\data\\maps\\brick.tga"), "brick");
    // A name that merely begins like an existing one is no match.
    EXPECT_EQ(Slurp("c:\\quon\\data\\maps\\brick.tgax"), "<none>");
    ScopedCwd cwd(root / "drive_c/quon");
    EXPECT_EQ(Slurp("DATA\\MAPS\\BRICK.TGA"), "brick");

    // Writing goes to the file that is there under another case, and into
    // the directories that are; a new name is created as given.
    ASSERT_TRUE(Put("data\\maps\\BRICK.tga", "rewritten"));
    EXPECT_EQ(root.Read("drive_c/quon/Data/Maps/Brick.TGA"), "rewritten");
    // Reading the old file back is not enough: on a case-sensitive host a second file could have
    // appeared next to it.
    EXPECT_FALSE(std::filesystem::exists(root / "drive_c/quon/Data/Maps/BRICK.tga"));
    ASSERT_TRUE(Put("data\\maps\\New.pix", "new"));
    // The directories take the spelling found on disk, Data/Maps, while the last part keeps the
    // caller's spelling.
    EXPECT_EQ(root.Read("drive_c/quon/Data/Maps/New.pix"), "new");
}

// Programs that open a file with the C library find it where the engine does.
TEST_F(StdFile, HostPathsOfProgramNames)
{
    root.Write("drive_c/quon/fli/1-1anim/Voit01.VUE", "vue");
    char path[1024];
    ASSERT_TRUE(VxHostPathMap("c:\\quon\\fli\\1-1anim\\voit01.vue", path, sizeof path));
    EXPECT_EQ(path, (root / "drive_c/quon/fli/1-1anim/Voit01.VUE").string());
    // The mapping succeeds whether or not the file exists, so a program can use the result to
    // create one.
    ASSERT_TRUE(VxHostPathMap("c:\\quon\\missing.vue", path, sizeof path));
    EXPECT_EQ(path, (root / "drive_c/quon/missing.vue").string()) << "a missing file keeps its name";
    // Eight bytes hold seven characters and the terminator, less than the temporary directory's
    // name alone.
    EXPECT_FALSE(VxHostPathMap("c:\\quon\\fli\\1-1anim\\voit01.vue", path, 8)) << "does not fit";
}

TEST_F(StdFile, SeveralCaseVariantsChooseTheFirstByByteOrder)
{
    root.Write("drive_c/quon/readme.txt", "lower");
    root.Write("drive_c/quon/README.TXT", "upper");
    root.Write("drive_c/quon/ReadMe.txt", "mixed");
    EXPECT_EQ(Slurp("c:\\quon\\readme.txt"), "lower") << "an exact match first";
    // No file is spelled Readme.txt, so the order decides: all the candidates but readme.txt start
    // with R (0x52, before r at 0x72), and then E (0x45) comes before e (0x65), which puts
    // README.TXT ahead of ReadMe.txt. The result does not hang on the order in which the host
    // lists the directory.
    EXPECT_EQ(Slurp("c:\\quon\\Readme.txt"), "upper");
}

TEST_F(StdFile, MagicBytesChooseTheModeAndTheFileIsReopened)
{
    root.Write("drive_c/quon/model.dat", "*TXT\r\nline one\r\nline two\r\n");
    root.Write("drive_c/quon/model.bin", "\x12\x34\x56\x78\r\nrest");
    root.Write("drive_c/quon/short.dat", "*T");
    // Static, so that the lambda can count without capturing; only a lambda with no capture
    // converts to a plain function pointer.
    static int calls;
    auto identify = [](vx_uint8 *magics, vx_uint32 n) -> int {
        calls++;
        if (n == 4 && std::memcmp(magics, "*TXT", 4) == 0)
            return VX_FS_MODE_TEXT;
        if (n == 4 && std::memcmp(magics, "\x12\x34\x56\x78", 4) == 0)
            return VX_FS_MODE_BINARY;
        // A value that is none of the modes, for the bad.dat case below.
        if (n == 4 && std::memcmp(magics, "*BAD", 4) == 0)
            return 7;
        return VX_FS_MODE_UNKNOWN;
    };

    // The mode starts as the opposite of the expected answer, so an open that never stored one
    // would fail the check.
    int mode = VX_FS_MODE_BINARY;
    vx_file *f = VxFileOpenRead("c:\\quon\\model.dat", 4, identify, &mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mode, VX_FS_MODE_TEXT);
    EXPECT_EQ(f->mode, VX_FS_MODE_TEXT);
    char line[64];
    // Had reading gone on after the four magic bytes, the first line would be empty and the result
    // 0. The count leaves out the newline.
    EXPECT_EQ(VxFileGetLine(line, sizeof line, f), 4) << "read again from the start";
    EXPECT_STREQ(line, "*TXT");
    EXPECT_EQ(VxFileGetLine(line, sizeof line, f), 8) << "text mode reads CR LF as a newline";
    EXPECT_STREQ(line, "line one");
    VxFileClose(f);

    mode = VX_FS_MODE_TEXT;
    f = VxFileOpenRead("c:\\quon\\model.bin", 4, identify, &mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mode, VX_FS_MODE_BINARY);
    // Seven bytes cover the four magic bytes, CR, LF and the r of "rest"; a dropped CR would move
    // the r from index 6 to index 5.
    char bytes[7];
    EXPECT_EQ(VxFileRead(bytes, 1, sizeof bytes, f), sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes, "\x12\x34\x56\x78\r\nr", 7), 0) << "binary mode keeps every byte";
    VxFileClose(f);

    // Without a mode word the file's mode is not kept.
    f = VxFileOpenRead("c:\\quon\\model.dat", 4, identify, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, VX_FS_MODE_BINARY);
    VxFileClose(f);

    // With two bytes in the file and four asked for, the open ends before identify is called, so
    // the count stays 0 and the caller's mode is untouched.
    calls = 0;
    mode = VX_FS_MODE_TEXT;
    EXPECT_EQ(VxFileOpenRead("c:\\quon\\short.dat", 4, identify, &mode), nullptr) << "fewer bytes than asked";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(mode, VX_FS_MODE_TEXT);

    root.Write("drive_c/quon/unknown.dat", "????");
    EXPECT_EQ(VxFileOpenRead("c:\\quon\\unknown.dat", 4, identify, &mode), nullptr);
    // Here identify did run, and its answer is stored even though the open fails.
    EXPECT_EQ(mode, VX_FS_MODE_UNKNOWN);

    root.Write("drive_c/quon/bad.dat", "*BAD");
    EXPECT_EQ(VxFileOpenRead("c:\\quon\\bad.dat", 4, identify, &mode), nullptr);
    // The captured handler returns instead of exiting, so the call comes back with null and the
    // message can be checked.
    EXPECT_TRUE(diag.Failed("VxStdFileOpenRead: invalid open_mode 7"));

    // No identify function: the given mode stands.
    mode = VX_FS_MODE_TEXT;
    f = VxFileOpenRead("c:\\quon\\model.bin", 4, nullptr, &mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, VX_FS_MODE_TEXT);
    VxFileClose(f);
}

TEST_F(StdFile, BareNamesAreSearchedAlongThePath)
{
    // From the working directory quon/game, the entry dat means quon/game/dat and ../dat means
    // quon/dat. both.pix is in both with different text, to show which entry wins.
    root.Write("drive_c/quon/dat/only.pix", "in ../dat");
    root.Write("drive_c/quon/dat/both.pix", "in ../dat");
    root.Write("drive_c/quon/game/dat/both.pix", "in dat");
    root.Write("drive_c/quon/dat/sub/deep.pix", "deep");
    root.Write("drive_c/quon/dat/Mixed.TGA", "mixed");
    root.Write("drive_c/quon/game/here.pix", "here");
    ScopedCwd cwd(root / "drive_c/quon/game");

    // The default path: dat, then ../dat, ...
    EXPECT_EQ(Slurp("only.pix"), "in ../dat");
    EXPECT_EQ(Slurp("both.pix"), "in dat") << "the first entry that has it";
    EXPECT_EQ(Slurp("here.pix"), "here") << "the name where it stands comes first";
    EXPECT_EQ(Slurp("mixed.tga"), "mixed");
    // The file does exist as ../dat/sub/deep.pix, so a search would have found it. A drive prefix,
    // as in c:only.pix below, rules out the search as well.
    EXPECT_EQ(Slurp("sub\\deep.pix"), "<none>") << "a name with a directory is not searched";
    EXPECT_EQ(Slurp("sub/deep.pix"), "<none>");
    EXPECT_EQ(Slurp("c:only.pix"), "<none>");
    EXPECT_EQ(Slurp("nowhere.pix"), "<none>");

    // The magic bytes are read from, and the reopen goes to, the file found.
    int mode = VX_FS_MODE_BINARY;
    auto text = [](vx_uint8 *, vx_uint32) { return static_cast<int>(VX_FS_MODE_TEXT); };
    // The directory game holds no only.pix, so a reopen by the bare name would fail; the full
    // nine-character line below also shows that the two magic bytes are read again.
    vx_file *f = VxFileOpenRead("only.pix", 2, text, &mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mode, VX_FS_MODE_TEXT);
    char line[16];
    EXPECT_EQ(VxFileGetLine(line, sizeof line, f), 9);
    EXPECT_STREQ(line, "in ../dat");
    VxFileClose(f);
}

TEST_F(StdFile, PathEntriesAreJoinedLikeWindowsNames)
{
    root.Write("drive_c/assets/tex.pix", "assets");
    root.Write("drive_d/tex2.pix", "drive d");
    root.Write("drive_c/quon/game/tex3.pix", "bare");
    ScopedCwd cwd(root / "drive_c/quon/game");
    struct Case {
        const char *path;
        const char *name;
        const char *text;
    } cases[] = {
        {"c:\\assets\\", "tex.pix", "assets"}, // no '/' after a backslash
        {"c:\\assets", "tex.pix", "assets"},
        {"c:/nothing;c:/assets/", "tex.pix", "assets"},
        {"d:", "tex2.pix", "drive d"},         // nor after a drive
        {"c:/nothing", "tex3.pix", "bare"},    // where it stands comes first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Every case sets the whole path anew, so an entry from an earlier case cannot supply the
        // file.
        ASSERT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, c.path), VXE_OK);
        EXPECT_EQ(Slurp(c.name), c.text);
    }

    // An empty entry tries the bare name, in the working directory.
    root.Write("drive_c/tex4.pix", "empty entry");
    // The working directory moves to where tex4.pix lies, and neither c:\nothing nor c:\assets
    // holds that name.
    ScopedCwd elsewhere(root / "drive_c");
    ASSERT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, "c:\\nothing;;c:\\assets"), VXE_OK);
    EXPECT_EQ(Slurp("tex4.pix"), "empty entry");
    ASSERT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, "c:\\nothing"), VXE_OK);
    EXPECT_EQ(Slurp("tex4.pix"), "empty entry") << "found where it stands";
}

TEST_F(StdFile, OverlongNamesAreRefusedWithAMessage)
{
    std::string name = "c:\\" + std::string(597, 'a');
    ASSERT_EQ(name.size(), 600u);
    EXPECT_EQ(VxFileOpenRead(name.c_str(), 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VxFileOpenWrite(name.c_str(), VX_FS_MODE_BINARY), nullptr);
    EXPECT_TRUE(diag.Warned("File name too long (600 characters)"));

    // 511 characters are taken (here the host refuses a component that long).
    std::string longest = "c:\\" + std::string(508, 'b');
    // The two refused opens above left their warnings here; without clearing them the emptiness
    // check would fail.
    diag.warnings.clear();
    EXPECT_EQ(VxFileOpenRead(longest.c_str(), 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(diag.warnings.empty());

    // Under a long root the mapped name no longer fits: refused, not cut.
    std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f');
    // The root grows by 602 characters (three parts of 200 and two slashes), split so that each
    // part stays within the usual 255-byte limit of a host file name.
    std::filesystem::create_directories(root / deep);
    // Overrides the value set by TempRoot until the test ends, and is undone before root's own
    // guard is.
    quon::test::ScopedEnv long_root("QUON_ROOT", (root / deep).c_str());
    // At 3 + 250 + 1 + 250 = 504 characters the name passes the 511 limit by itself, so only the
    // mapped length can cause the refusal.
    std::string inside = "c:\\" + std::string(250, 'g') + "\\" + std::string(250, 'h');
    EXPECT_EQ(VxFileOpenWrite(inside.c_str(), VX_FS_MODE_BINARY), nullptr);
    // A name cut to fit could have created a file under the wrong name; an empty directory rules
    // that out.
    EXPECT_TRUE(std::filesystem::is_empty(root / deep));
}

} // namespace
