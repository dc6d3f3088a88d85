// Engine files: the FILE resource over the installed file system.
#include <cstring>
#include <string>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::FwTest;
using quon::test::TempRoot;

class File : public FwTest {
protected:
    // Paths on drive c: are mapped to drive_c below the root, and the directory must exist before
    // a file can be created in it.
    void SetUp() override { std::filesystem::create_directories(root / "drive_c"); }
    TempRoot root;
};

TEST_F(File, WrittenThenReadBack)
{
    EXPECT_STREQ(fw.fsys->identifier, "Standard IO");
    EXPECT_EQ(VxFileAttributes(), 0x1Fu);

    vx_file *out = VxFileOpenWrite("c:\\out.txt", VX_FS_MODE_TEXT);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(VxResClass(out), VX_RES_FILE);
    // A new file is attached to the framework's own resource, so it is closed with the framework
    // unless it is closed or moved earlier.
    EXPECT_TRUE(VxResIsChild(fw.res, out));
    EXPECT_STREQ(out->name, "c:\\out.txt");
    EXPECT_EQ(out->writing, 1);
    EXPECT_EQ(out->mode, VX_FS_MODE_TEXT);
    VxFilePutLine("abc", out);
    VxFilePutChar('x', out);
    // Size comes before count, and the result is the number of items: three items of one byte.
    EXPECT_EQ(VxFileWrite("yz\n", 1, 3, out), 3u);
    EXPECT_EQ(VxFilePrintf(out, "%d-%s\n", 12, "ab"), 6);
    VxFilePutLine("", out);
    VxFilePutLine("0123456789", out);
    VxFileClose(out);
    EXPECT_EQ(root.Read("drive_c/out.txt"), "abc\nxyz\n12-ab\n\n0123456789\n");

    vx_file *in = VxFileOpenRead("c:\\out.txt", 0, nullptr, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->writing, 0);
    // Eight bytes hold seven characters and the terminator. The ten digits therefore arrive as 7
    // and then 3 characters.
    char line[8];
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 3);
    EXPECT_STREQ(line, "abc") << "the newline is removed";
    EXPECT_EQ(VxFileGetChar(in), 'x');
    // After 'x' has been read, skipping two bytes passes "yz" and stops at the newline.
    VxFileAdvance(2, in);
    EXPECT_EQ(VxFileGetChar(in), '\n');
    char bytes[5] = {};
    // Two items of two bytes take "12-a", which leaves "b" as the rest of the line for the next
    // call.
    EXPECT_EQ(VxFileRead(bytes, 2, 2, in), 2u);
    EXPECT_EQ(std::string(bytes, 4), "12-a");
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 1);
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 0) << "an empty line";
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 7) << "a long line comes in pieces";
    EXPECT_STREQ(line, "0123456");
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 3);
    // The last line has been read with its newline, but the end is only noticed by a read that
    // finds nothing. A length of 0 can mean an empty line or the end, so VxFileEof has to tell
    // them apart.
    EXPECT_FALSE(VxFileEof(in));
    EXPECT_EQ(VxFileGetLine(line, sizeof line, in), 0);
    EXPECT_TRUE(VxFileEof(in));
    EXPECT_EQ(VxFileGetChar(in), EOF);
    VxFileClose(in);

    EXPECT_EQ(VxFileOpenRead("c:\\missing.txt", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VxFileOpenRead(nullptr, 0, nullptr, nullptr), nullptr);
}

TEST_F(File, PrintfLongerThanTheScratchStringIsWrittenWhole)
{
    std::string text(3000, 'q');
    vx_file *out = VxFileOpenWrite("c:\\long.txt", VX_FS_MODE_BINARY);
    ASSERT_NE(out, nullptr);
    // 3000 characters and the two brackets make 3002; the scratch string's limit does not apply
    // here as it does to the log.
    EXPECT_EQ(VxFilePrintf(out, "<%s>", text.c_str()), 3002);
    VxFileClose(out);
    EXPECT_EQ(root.Read("drive_c/long.txt"), "<" + text + ">");
}

// Standard IO with its opens and closes counted.
int g_opens, g_closes;
// The table holds plain function pointers that carry no state, so the counters and the table to
// forward to are globals.
const vx_filesystem *g_standard;

// Only an open that succeeded is counted, so opens and closes can be compared.
void *CountedOpenWrite(const char *name, int mode)
{
    void *h = g_standard->open_write(name, mode);
    g_opens += h != nullptr;
    return h;
}

void CountedClose(void *h)
{
    g_closes++;
    g_standard->close(h);
}

// A file can be closed through this slot or through close; both count, whichever one the engine
// uses.
int CountedCloseWrite(void *h, vx_bool keep)
{
    g_closes++;
    return g_standard->close_write(h, keep);
}

class Counted {
public:
    // Setting null installs Standard IO and returns the table used before, which is kept for the
    // destructor. The standard table is then copied and three slots replaced, so all others work
    // as usual. g_standard must be set before the copy is installed, since the replacements
    // forward to it.
    Counted() : previous_(VxFilesystemSet(nullptr))
    {
        g_standard = fw.fsys;
        table_ = *fw.fsys;
        table_.identifier = "counted";
        table_.open_write = CountedOpenWrite;
        table_.close = CountedClose;
        table_.close_write = CountedCloseWrite;
        VxFilesystemSet(&table_);
        g_opens = g_closes = 0;
    }
    // The engine refers to table_ inside this object, so the earlier table must be back before the
    // object goes away.
    ~Counted() { VxFilesystemSet(previous_); }

private:
    const vx_filesystem *previous_;
    vx_filesystem table_;
};

TEST_F(File, FreeingTheResourceOrItsParentClosesTheFile)
{
    Counted counted;
    vx_file *a = VxFileOpenWrite("c:\\a.txt", VX_FS_MODE_BINARY);
    vx_file *b = VxFileOpenWrite("c:\\b.txt", VX_FS_MODE_BINARY);
    vx_file *c = VxFileOpenWrite("c:\\c.txt", VX_FS_MODE_BINARY);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(g_opens, 3);

    VxFileClose(a);
    EXPECT_EQ(g_closes, 1);
    void *owner = VxResAllocate(fw.res, 4, VX_RES_APPLICATION);
    // Moves b from the framework's resource to owner, so that freeing owner closes it without a
    // call to VxFileClose.
    VxResAdd(owner, b);
    VxResFree(owner);
    EXPECT_EQ(g_closes, 2);

    VxFilePutLine("still open", c);
    VxFwEnd(); // the end frees the anchor and so closes c
    EXPECT_EQ(g_closes, 3);
    EXPECT_EQ(root.Read("drive_c/c.txt"), "still open\n");
    // The framework is begun again because counted still has to put back the earlier table when
    // the test returns.
    VxFwBegin();
}

TEST_F(File, MissingTableSlotsAreBrokenInvariants)
{
    // Zero initialisation leaves every function slot null. The file is opened before this table is
    // installed, so that the later calls have a real file to work on.
    static vx_filesystem empty{};
    empty.identifier = "empty";
    vx_file *f = VxFileOpenWrite("c:\\f.txt", VX_FS_MODE_BINARY);
    ASSERT_NE(f, nullptr);
    const vx_filesystem *previous = VxFilesystemSet(&empty);
    char buf[4];
    EXPECT_EQ(VxFileOpenRead("c:\\f.txt", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(VxFileOpenWrite("c:\\g.txt", 0), nullptr);
    EXPECT_EQ(VxFileAttributes(), 0u);
    EXPECT_EQ(VxFileEof(f), 0);
    EXPECT_EQ(VxFileGetChar(f), EOF);
    VxFilePutChar('a', f);
    EXPECT_EQ(VxFileRead(buf, 1, 1, f), 0u);
    EXPECT_EQ(VxFileWrite(buf, 1, 1, f), 0u);
    EXPECT_EQ(VxFileGetLine(buf, sizeof buf, f), 0);
    VxFilePutLine("a", f);
    VxFileAdvance(1, f);
    // The handle is saved first because VxFileClose frees f, after which its fields cannot be
    // read.
    void *raw = f->raw_file;
    VxFileClose(f);
    previous->close(raw); // what the empty table could not
    // Each call above must have reported its own missing slot by name, and then returned a neutral
    // value such as 0, null or EOF.
    for (const char *slot : {"open_read", "open_write", "attributes", "eof", "getchr", "putchr", "read", "write",
                             "getline", "putline", "advance", "close"}) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(diag.Failed(std::string("ASSERTION FAILED file:")));
        EXPECT_TRUE(diag.Failed(std::string("\"fw.fsys->") + slot + " != NULL\""));
    }
    VxFilesystemSet(previous);

    // The working table is back, so the check that fails here is the one for a file without a
    // handle.
    vx_file closed{};
    EXPECT_EQ(VxFileGetLine(buf, sizeof buf, &closed), 0);
    EXPECT_TRUE(diag.Failed("\"((vx_file *)f)->raw_file\""));
}

TEST_F(File, WriteModeAndDefaultTable)
{
    EXPECT_EQ(fw.open_mode, 0);
    // The result is the mode that was set before, first 0 and then text.
    EXPECT_EQ(VxWriteModeSet(VX_FS_MODE_TEXT), 0);
    EXPECT_EQ(VxWriteModeSet(VX_FS_MODE_BINARY), VX_FS_MODE_TEXT);

    static vx_filesystem other{};
    other.identifier = "other";
    const vx_filesystem *standard = VxFilesystemSet(&other);
    EXPECT_STREQ(standard->identifier, "Standard IO");
    EXPECT_EQ(VxFilesystemSet(nullptr), &other);
    EXPECT_EQ(fw.fsys, standard) << "null re-installs Standard IO";
}

} // namespace
