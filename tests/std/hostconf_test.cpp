// The registry file and INI files, read from real files in a temporary root.
#include <cstring>
#include <string>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::DiagCapture;
using quon::test::TempRoot;

constexpr char kKey[] = "SOFTWARE\\Meridane\\Vexa\\1.3.0";

// The outcome of one read, copied out of the buffer so that it outlives it. The length is an int
// so that it compares directly with a converted strlen.
struct Read {
    vx_error result;
    std::string text;
    int length;
};

// Calls read(buffer, &length) on a buffer of which only size bytes may be written.
template <typename Reader>
Read Reading(vx_uint32 size, Reader read)
{
    // The largest size used in this file is 256, which leaves at least 256 bytes behind it as a
    // guard area. The '#' fill reveals any write there.
    char buf[512];
    std::memset(buf, '#', sizeof buf);
    // Not a length any test expects, so a reader that fails without storing 0 is noticed.
    vx_uint16 length = 0xffff;
    vx_error e = read(buf, &length);
    for (size_t i = size; i < sizeof buf; i++)
        if (buf[i] != '#')
            ADD_FAILURE() << "byte " << i << " written past the given size";
    // The text is taken up to the first zero byte. The fill contains none, so a reader has to
    // terminate the buffer on failure as well.
    return {e, buf, length};
}

// A size of 256 is large enough for the values read here. Tests of the limit pass their own.
Read Registry(void *root, const char *key, const char *value, vx_uint32 size = 256)
{
    return Reading(size, [&](char *buf, vx_uint16 *length) {
        return VxHostRegistryRead(root, key, value, buf, size, length);
    });
}

// The same wrapper for INI files. The two readers treat a value that does not fit differently: the
// registry read fails, the INI read cuts.
Read Ini(const char *file, const char *section, const char *key, vx_uint32 size = 256)
{
    return Reading(size, [&](char *buf, vx_uint16 *length) {
        return VxHostIniRead(file, section, key, buf, size, length);
    });
}

// A new fixture object is built for each test, so files and captured messages do not carry over
// from one test to the next.
class RegistryFile : public ::testing::Test {
protected:
    TempRoot root;
    DiagCapture diag;
};

TEST_F(RegistryFile, StringValuesOfTheRightKeyAndRoot)
{
    root.Copy("config/system.reg", "system.reg");
    // A null root reads the same value as the local machine root, while the current user root has
    // its own. Key and value names match without regard to case, an empty value name asks for the
    // key's default value, and escaped quotes and backslashes arrive unescaped.
    struct Case {
        void *root;
        const char *key;
        const char *value;
        const char *text;
    } cases[] = {
        {nullptr, kKey, "VEXA_PATH", "c:\\quon\\dat;dll"},
        {VX_HKEY_LOCAL_MACHINE, "software\\meridane\\VEXA\\1.3.0", "vexa_path", "c:\\quon\\dat;dll"},
        {VX_HKEY_CURRENT_USER, kKey, "VEXA_PATH", "user path"},
        {nullptr, "SOFTWARE\\Meridane\\Vexa", "VEXA_PATH", "the key above the version"},
        {nullptr, kKey, "Quoted \"name\"", "say \"hi\" \\o/"},
        {nullptr, kKey, "", "the default value"},
        {nullptr, kKey, "VEXA_DOS_GFX", "second"}, // the file's later setting wins
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Read r = Registry(c.root, c.key, c.value);
        EXPECT_EQ(r.result, VXE_OK);
        EXPECT_EQ(r.text, c.text);
        // The length leaves out the terminator.
        EXPECT_EQ(r.length, static_cast<int>(std::strlen(c.text)));
    }
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_TRUE(diag.warnings.empty()) << "the multi-line hex value is read whole";
}

TEST_F(RegistryFile, MissingValuesKeysAndFilesFailQuietly)
{
    const struct {
        const char *key;
        const char *value;
    } missing[] = {
        {kKey, "NO_SUCH_VALUE"},
        {kKey, "VEXA_DRIVERS"},       // deleted further down the file
        {"SOFTWARE\\Meridane\\Old", "VEXA_PATH"},
        {"SOFTWARE\\Meridane\\Vexa\\1.3", "VEXA_PATH"}, // a prefix of a key is not the key
    };
    // The first pass runs before the file exists and the second after it has been copied in. Both
    // must fail in the same way, with empty text and length 0, and neither may log anything.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "no file" : "file");
        for (const auto &m : missing) {
            SCOPED_TRACE(m.value);
            Read r = Registry(nullptr, m.key, m.value);
            EXPECT_EQ(r.result, VXE_FAIL);
            EXPECT_EQ(r.text, "");
            EXPECT_EQ(r.length, 0);
        }
        root.Copy("config/system.reg", "system.reg");
    }
    EXPECT_EQ(Registry(reinterpret_cast<void *>(0x80000005u), kKey, "VEXA_PATH").result, VXE_FAIL)
        << "an unknown root";
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_TRUE(diag.warnings.empty());
}

TEST_F(RegistryFile, ValueOfAnotherTypeIsAFailure)
{
    root.Copy("config/system.reg", "system.reg");
    for (const char *value : {"VEXA_DEVICES", "VX_DEFAULT_DEVICE"}) {
        SCOPED_TRACE(value);
        // Cleared in each round, so the comparison below proves exactly one message per read.
        diag.failures.clear();
        Read r = Registry(nullptr, kKey, value);
        EXPECT_EQ(r.result, VXE_FAIL);
        EXPECT_EQ(r.length, 0);
        EXPECT_EQ(diag.failures, std::vector<std::string>{"Failure: Registry entry type is not a string"});
    }
}

TEST_F(RegistryFile, ValueLongerThanTheBufferIsNotCut)
{
    root.Copy("config/system.reg", "system.reg");
    // The value c:\quon\dat;dll has 15 characters. Size 8 leaves room for 7 and the terminator, so
    // the read fails with empty text; size 16 is the smallest that works.
    Read r = Registry(nullptr, kKey, "VEXA_PATH", 8);
    EXPECT_EQ(r.result, VXE_FAIL);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(diag.Warned("longer than 7 characters"));
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_PATH", 16).result, VXE_OK) << "15 characters and the end";
}

TEST_F(RegistryFile, EmptyGarbledAndDamagedFiles)
{
    root.Write("system.reg", "");
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_PATH").result, VXE_FAIL);
    EXPECT_TRUE(diag.warnings.empty()) << "an empty file holds no values";

    // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
    // the E would become part of it.
    std::string garbage = "\x7f" "ELF\x02\x01\x01";
    // The zero bytes are followed by a well-formed key and value. They must not be found, because
    // a first line that is not the header rejects the whole file.
    garbage += std::string(3000, '\0') + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Meridane\\Vexa\\1.3.0]\n\"VEXA_PATH\"=\"x\"\n";
    root.Write("system.reg", garbage);
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_PATH").result, VXE_FAIL);
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_DRIVERS").result, VXE_FAIL);
    // Two reads have been made by now, but the fault is logged only for the first.
    ASSERT_EQ(diag.warnings.size(), 1u) << "a faulty file is reported once";
    EXPECT_NE(diag.warnings[0].find("system.reg:1: not a REGEDIT4 file"), std::string::npos) << diag.warnings[0];

    // Faulty lines are reported and skipped; the rest of the file is read.
    diag.warnings.clear();
    root.Write("system.reg", "REGEDIT4\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Meridane\\Vexa\\1.3.0]\n"
                             "\"VEXA_DRIVERS\"=\"unterminated\n"
                             "\"VEXA_PATH\"=\"dat\"\n"
                             "\"VEXA_DEVICES\"=dword:xyz\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\n"
                             "\"VX_DEVICES\"=\"under a broken key\"\n"
                             "\"truncated");
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_PATH").text, "dat");
    EXPECT_EQ(Registry(nullptr, kKey, "VEXA_DRIVERS").result, VXE_FAIL);
    EXPECT_EQ(Registry(nullptr, kKey, "VX_DEVICES").result, VXE_FAIL);
    ASSERT_EQ(diag.warnings.size(), 1u);
    EXPECT_NE(diag.warnings[0].find("system.reg:3: unterminated text"), std::string::npos) << diag.warnings[0];
    EXPECT_TRUE(diag.failures.empty());
}

// The same set-up as RegistryFile, under its own name because the test framework groups tests by
// fixture.
class IniFile : public ::testing::Test {
protected:
    TempRoot root;
    DiagCapture diag;
};

TEST_F(IniFile, KeysOfTheSectionFromTheWindowsDirectory)
{
    // Stored in lower case, asked for as the program spells it.
    root.Copy("config/vexa.ini", "drive_c/windows/vexa.ini");
    // Unlike the registry, a missing key or section is a success with empty text, so the result
    // cannot be told from an empty value. Sections of the same name are searched as one, and a
    // semicolon inside a value is kept as text.
    struct Case {
        const char *section;
        const char *key;
        const char *text;
    } cases[] = {
        {"Vexa", "VEXA_PATH", "dat;../dat"},
        {"vexa", "VEXA_DRIVERS", "softrend;softprim"},
        {"Vexa", "VX_DEFAULT_DEVICE", "ddraw,w=640 ; not a comment"},
        {"Other", "VEXA_PATH", "from another section"},
        {"Vexa", "VEXA_DOS_GFX", "in the second section of that name"},
        {"Vexa", "VEXA_DEVICES", ""},
        {"Vexa", "NO_SUCH_KEY", ""},
        {"Vexa", "a line without an equals sign", ""},
        {"Missing", "VEXA_PATH", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Read r = Ini("Vexa.ini", c.section, c.key);
        EXPECT_EQ(r.result, VXE_OK);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.length, static_cast<int>(std::strlen(c.text)));
    }
    // Size 4 takes three characters and the terminator from dat;../dat.
    EXPECT_EQ(Ini("Vexa.ini", "Vexa", "VEXA_PATH", 4).text, "dat") << "cut to the buffer";
    EXPECT_EQ(Ini("NoSuch.ini", "Vexa", "VEXA_PATH").text, "");

    EXPECT_TRUE(VxHostIniSectionTest("Vexa.ini", "vexa"));
    EXPECT_TRUE(VxHostIniSectionTest("Vexa.ini", "Other"));
    // Empty gets the same answer as a section or a file that is not there, so false does not say
    // which it was.
    EXPECT_FALSE(VxHostIniSectionTest("Vexa.ini", "Empty"));
    EXPECT_FALSE(VxHostIniSectionTest("Vexa.ini", "Missing"));
    EXPECT_FALSE(VxHostIniSectionTest("NoSuch.ini", "Vexa"));
    EXPECT_TRUE(diag.warnings.empty());
}

TEST_F(IniFile, NameWithADirectoryIsMapped)
{
    root.Copy("config/vexa.ini", "drive_c/quon/My Settings.ini");
    // The drive path is mapped to drive_c and matched without regard to case. The next line gives
    // the host's own path to the same file, which must work unmapped.
    EXPECT_EQ(Ini("c:\\quon\\my settings.ini", "Vexa", "VEXA_PATH").text, "dat;../dat");
    EXPECT_EQ(Ini((root / "drive_c/quon/My Settings.ini").c_str(), "Vexa", "VEXA_PATH").text, "dat;../dat");
}

TEST_F(IniFile, VeryLongLinesAreCutAndTheRestIsRead)
{
    std::string long_value(10000, 'x');
    // After the long value come a line of 10000 opening brackets that never close and a last line
    // of equals signs with no line end. Neither may hide VEXA_DRIVERS, and the rest of a long line
    // must not be taken for a new one. The carriage returns must not end up in the values.
    root.Write("drive_c/windows/Vexa.ini", "[Vexa]\r\nVEXA_PATH=" + long_value + "\r\nVEXA_DRIVERS=after\r\n" +
                                               std::string(10000, '[') + "\r\n[Vexa]\r\n" + std::string(10000, '='));
    Read r = Ini("Vexa.ini", "Vexa", "VEXA_PATH");
    // 255 is the default buffer size of 256 less the terminator.
    EXPECT_EQ(r.text, std::string(255, 'x'));
    EXPECT_EQ(r.length, 255);
    EXPECT_EQ(Ini("Vexa.ini", "Vexa", "VEXA_DRIVERS").text, "after");
    EXPECT_TRUE(diag.warnings.empty());
}

} // namespace
