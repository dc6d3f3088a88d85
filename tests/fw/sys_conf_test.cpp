// The system configuration: where its values come from, and its functions.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::DiagCapture;
using quon::test::FwSession;
using quon::test::FwTest;
using quon::test::ScopedEnv;
using quon::test::TempRoot;

// Checks where the four configuration strings come from when the framework starts, and how they
// are set, queried and loaded afterwards. At start a value is looked for in the registry, then in
// the INI file, then in the environment, and path and device finally fall back to built-in
// defaults. The start tests must therefore prepare files and variables before they create an
// FwSession, while the later tests work on a framework that is already running. Config is the
// shared reader, turning a failed query into nullopt so that unset and set values compare in one
// expression.
constexpr char kDefaultPath[] =
    "dat;../dat;../../dat;../../../dat;../../../../dat;dll;../dll;../../dll;../../../dll;../../../../dll";

// A value, or nullopt when it is not set.
std::optional<std::string> Config(vx_token t)
{
    char buf[512];
    if (VxSystemConfigQueryString(t, buf, sizeof buf) != VXE_OK) {
        // The buffer is uninitialised on entry, so this also shows that a failed query writes the
        // terminator itself.
        EXPECT_STREQ(buf, "") << "an unset value reads as empty";
        return std::nullopt;
    }
    return std::string(buf);
}

TEST(SysConfStart, EachNameFromTheFirstSourceThatHasItLaterLinesWin)
{
    struct Scenario {
        const char *what;
        bool files;
        std::vector<std::pair<const char *, const char *>> env;
        // These are the values expected after start, with nullopt for one that no source supplies.
        std::optional<std::string> path, drivers, devices, device;
        size_t not_strings; // registry values of another type met on the way
    };
    const Scenario scenarios[] = {
        {"nothing anywhere: the two defaults", false, {}, kDefaultPath, std::nullopt, std::nullopt, "DDRAW", 0},
        {"registry, then INI",
         true,
         {},
         "c:\\quon\\dat;dll",      // registry
         "softrend;softprim",      // deleted from the registry, so the INI file's
         std::nullopt,             // a dword in the registry, empty in the INI file
         "ddraw,w=640 ; not a comment", // the INI file's VX_DEFAULT_DEVICE after the registry's VEXA_DOS_GFX
         2},
        {"environment",
         true,
         {{"VEXA_PATH", "env path"}, {"VX_DRIVERS", "env drivers"}, {"VEXA_DEVICES", "env devices"},
          {"VX_DEVICES", "env short devices"}, {"VEXA_DEFAULT_DEVICE", "env device"}},
         "c:\\quon\\dat;dll",          // the registry has the name: the environment is not asked
         "env drivers",                // line 3 after line 2
         "env short devices",          // line 5 after line 4
         "ddraw,w=640 ; not a comment", // line 8 after line 7
         2},
        {"environment alone",
         false,
         {{"VEXA_DRIVERS", "softrend;display,w=640"}, {"VEXA_DOS_GFX", "dos"}, {"VEXA_DEFAULT_DEVICE", "second"}},
         kDefaultPath,
         "softrend;display,w=640",
         std::nullopt,
         "second",
         0},
        {"empty values fall back to the defaults",
         false,
         {{"VEXA_PATH", ""}, {"VEXA_DEFAULT_DEVICE", ""}, {"VEXA_DEVICES", ""}},
         kDefaultPath,
         std::nullopt,
         "",
         "DDRAW",
         0},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        TempRoot root;
        if (s.files) {
            root.Copy("config/system.reg", "system.reg");
            root.Copy("config/vexa.ini", "drive_c/windows/vexa.ini");
        }
        // Declared before the session, so the variables stay in place until the session has ended
        // and are dropped before the next scenario begins.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto &[name, value] : s.env)
            env.push_back(std::make_unique<ScopedEnv>(name, value));

        // Start-up reads the sources, so the files and variables above must exist before this
        // line.
        FwSession session;
        EXPECT_EQ(Config(VXT_VEXA_PATH_STR), s.path);
        EXPECT_EQ(Config(VXT_VEXA_DRIVERS_STR), s.drivers);
        EXPECT_EQ(Config(VXT_VEXA_DEVICES_STR), s.devices);
        EXPECT_EQ(Config(VXT_DEFAULT_DEVICE_STR), s.device);
        size_t not_strings = 0;
        for (const auto &f : session.diag.failures)
            not_strings += f == "Failure: Registry entry type is not a string";
        EXPECT_EQ(not_strings, s.not_strings);
        // Together with the count above, this allows wrong-type reports and no other diagnostic.
        EXPECT_EQ(session.diag.failures.size(), s.not_strings);
    }
}

TEST(SysConfStart, TheArrayBelongsToTheFramework)
{
    FwSession session;
    ASSERT_NE(fw.sys_config, nullptr);
    // As a child of fw.res the array is released with the framework's resource tree and needs no
    // free of its own.
    EXPECT_TRUE(VxResIsChild(fw.res, fw.sys_config));
}

using SysConf = FwTest;

TEST_F(SysConf, SetAndQuery)
{
    EXPECT_EQ(VxSystemConfigSetString(VXT_VEXA_DRIVERS_STR, "first"), VXE_OK);
    EXPECT_EQ(VxSystemConfigSetString(VXT_VEXA_DRIVERS_STR, "softrend"), VXE_OK);
    EXPECT_EQ(Config(VXT_VEXA_DRIVERS_STR), "softrend");

    // The filler has no terminator, so the string comparison below depends on the query writing
    // one. Four bytes hold "sof" and the zero, and cutting the text short still counts as success.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(VxSystemConfigQueryString(VXT_VEXA_DRIVERS_STR, small, sizeof small), VXE_OK);
    EXPECT_STREQ(small, "sof");

    std::string text = "given";
    VxSystemConfigSetString(VXT_VEXA_DEVICES_STR, text.c_str());
    // Changing the source after the call would show through if the configuration had kept the
    // caller's pointer.
    text = "changed";
    EXPECT_EQ(Config(VXT_VEXA_DEVICES_STR), "given") << "a copy is kept";
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(SysConf, OnlyTheFourTokensAreConfiguration)
{
    EXPECT_EQ(VxSystemConfigSetString(VXT_WIDTH_I32, "640"), VXE_FAIL);
    // The buffer starts non-empty to show that a rejected token still clears it.
    char buf[8] = "x";
    EXPECT_EQ(VxSystemConfigQueryString(VXT_REGISTRY_STR, buf, sizeof buf), VXE_FAIL);
    EXPECT_STREQ(buf, "");
    // One identical message for each of the two rejected calls, and nothing else.
    EXPECT_EQ(diag.failures, (std::vector<std::string>(2, "Failure: Not a valid system configuration token.\n")));

    diag.failures.clear();
    EXPECT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, nullptr), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED sys_conf:"));
    EXPECT_TRUE(diag.Failed("\"string\""));
    // The refused null left the earlier value in place.
    EXPECT_EQ(Config(VXT_VEXA_PATH_STR), kDefaultPath);
}

class SysConfLoad : public FwTest {
protected:
    // The root is empty until a test body writes to it, which is after the framework has started,
    // so these files reach the configuration only through VxSystemConfigLoad.
    TempRoot root;
};

TEST_F(SysConfLoad, FromTheRegistry)
{
    root.Write("system.reg", "REGEDIT4\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Mine]\n"
                             "\"VEXA_PATH\"=\"p\"\n\"VEXA_DRIVERS\"=\"d\"\n\"VEXA_DEVICES\"=\"v\"\n"
                             "\"VEXA_DOS_GFX\"=\"g\"\n\"VX_DEFAULT_DEVICE\"=\"x\"\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Mine]\n"
                             "\"VEXA_PATH\"=\"machine p\"\n\"VEXA_DRIVERS\"=\"machine d\"\n"
                             "\"VEXA_DOS_GFX\"=\"machine g\"\n");
    EXPECT_EQ(VxSystemConfigLoad(VXT_REGISTRY_STR, "Software\\Mine", VX_HKEY_CURRENT_USER), VXE_OK);
    EXPECT_EQ(Config(VXT_VEXA_PATH_STR), "p");
    EXPECT_EQ(Config(VXT_VEXA_DRIVERS_STR), "d");
    EXPECT_EQ(Config(VXT_VEXA_DEVICES_STR), "v");
    // Both VEXA_DOS_GFX and VX_DEFAULT_DEVICE feed this value, and the second one wins over "g".
    EXPECT_EQ(Config(VXT_DEFAULT_DEVICE_STR), "x");

    // The first missing value ends the load; what was read stays.
    EXPECT_EQ(VxSystemConfigLoad(VXT_REGISTRY_STR, "Software\\Mine", nullptr), VXE_FAIL);
    EXPECT_EQ(Config(VXT_VEXA_PATH_STR), "machine p");
    EXPECT_EQ(Config(VXT_VEXA_DRIVERS_STR), "machine d");
    // Still the value of the first load, so a failed load is not rolled back and can leave a mix
    // of two sources.
    EXPECT_EQ(Config(VXT_VEXA_DEVICES_STR), "v");
    EXPECT_EQ(Config(VXT_DEFAULT_DEVICE_STR), "x") << "not reached";
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(SysConfLoad, FromAnIniFile)
{
    root.Write("drive_c/quon/game.ini", "[Game]\nVEXA_DRIVERS=softrend\nVX_DEFAULT_DEVICE=display\n"
                                        "VEXA_DEVICES=\n[Nothing]\n; just this\n");
    // The section name matches [Game] in another case. Unlike the registry load, this one succeeds
    // although VEXA_PATH is missing, and it goes on past names it does not find.
    EXPECT_EQ(VxSystemConfigLoad(VXT_INI_STR, "c:\\quon\\game.ini", const_cast<char *>("game")), VXE_OK);
    EXPECT_EQ(Config(VXT_VEXA_DRIVERS_STR), "softrend");
    EXPECT_EQ(Config(VXT_DEFAULT_DEVICE_STR), "display");
    EXPECT_EQ(Config(VXT_VEXA_DEVICES_STR), std::nullopt) << "an empty key is absent";
    EXPECT_EQ(Config(VXT_VEXA_PATH_STR), kDefaultPath);

    // A section that exists but holds just a comment fails in the same way as one that does not
    // exist.
    for (const char *section : {"Nothing", "Missing"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(VxSystemConfigLoad(VXT_INI_STR, "c:\\quon\\game.ini", const_cast<char *>(section)), VXE_FAIL);
    }
    // There is no default section: a null name fails, and without a diagnostic.
    EXPECT_EQ(VxSystemConfigLoad(VXT_INI_STR, "c:\\quon\\game.ini", nullptr), VXE_FAIL);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(SysConfLoad, BadRequests)
{
    EXPECT_EQ(VxSystemConfigLoad(VXT_VEXA_PATH_STR, "x", nullptr), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("Failure: Invalid system config load token. Must be REGISTRY or INI"));
    EXPECT_EQ(VxSystemConfigLoad(VXT_INI_STR, nullptr, nullptr), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("\"Param1\""));
}

TEST(SysConfNotStarted, QueriesAreBrokenInvariants)
{
    // Diagnostics are captured without starting a session, so fw.sys_config is not set when the
    // calls arrive.
    DiagCapture diag;
    char buf[8];
    EXPECT_EQ(VxSystemConfigQueryString(VXT_VEXA_PATH_STR, buf, sizeof buf), VXE_FAIL);
    EXPECT_EQ(VxSystemConfigSetString(VXT_VEXA_PATH_STR, "x"), VXE_FAIL);
    // Each call reports once and returns a failure instead of following the null array.
    EXPECT_EQ(diag.failures.size(), 2u);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED sys_conf:"));
    EXPECT_TRUE(diag.Failed("\"fw.sys_config\""));
}

} // namespace
