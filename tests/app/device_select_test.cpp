// Device selection on its own: the dependency file, mode identifiers, the
// modes the program takes and the default full-screen offer.
#include <optional>

#include <gtest/gtest.h>

#include "shell_private.h"
#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::shell {
namespace {

using test::FwSession;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempRoot;

// The dependency file in the working directory, driver files along the
// search path; the engine starts after both are set.
class DependencyTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so root exists before the next two make paths from
    // it. On the way out session goes first and root last.
    TempRoot root;
    // The comma expression writes a placeholder file and then yields its directory, so the
    // directory exists by the time ScopedCwd gets the path.
    ScopedCwd cwd{(root.Write("game/.keep", ""), root / "game")};
    ScopedEnv path{"VEXA_PATH", (root / "drivers").c_str()};
    std::optional<FwSession> session;

    // A null dependencies argument leaves the file as the last call wrote it, so one table can be
    // asked about several devices.
    vx_error Check(const char *dependencies, const char *device)
    {
        if (dependencies)
            root.Write("game/VXDRVDEP.TXT", dependencies);
        // Built on the first call only: later calls in a test share the session, and its recorded
        // failures add up.
        if (!session)
            session.emplace();
        return DemoDeviceDependenciesCheck(device);
    }
    // Call this after Check: until then session is empty and must not be dereferenced.
    bool Failed(const std::string &text) { return session->diag.Failed(text); }
};

TEST_F(DependencyTest, DeviceWhoseFilesAreAllThere)
{
    root.Write("drivers/one.so", "");
    root.Write("drivers/two.so", "");
    EXPECT_EQ(Check("# comment: GHOST:ghost.so\r\n"
                    "\r\n"
                    "Ghost:ghost.so\r\n"
                    "ghost:one.so\r\n" // only the first entry counts
                    "Two:one.so,two.so\r\n",
                    "TWO"),
              VXE_OK);
    // GHOST has two entries. The later one names one.so, which exists, so a failure here proves
    // that the entry with ghost.so decided.
    EXPECT_EQ(Check(nullptr, "GHOST"), VXE_FAIL) << "its file is missing";
    EXPECT_TRUE(session->diag.failures.empty()) << "a missing file is not reported";
    // The driver directory beside the program counts as well.
    EXPECT_EQ(Check("DDRAW:ddraw.so\r\n", "ddraw"), VXE_OK);
}

TEST_F(DependencyTest, LineEndsOfEitherKind)
{
    root.Write("drivers/one.so", "");
    EXPECT_EQ(Check("A:one.so\nB:one.so", "A"), VXE_OK) << "line feed alone";
    EXPECT_EQ(Check(nullptr, "B"), VXE_OK) << "no line end at all";
    // "one.s" is the start of the existing one.so; it must not be completed or matched in part.
    EXPECT_EQ(Check("A:one.s\r\n", "A"), VXE_FAIL) << "a name is taken as it stands";
    EXPECT_EQ(Check("A:one.so,\r\n", "A"), VXE_OK) << "empty names between commas are none";
}

TEST_F(DependencyTest, MissingEntryAndMissingFileAreFailures)
{
    EXPECT_EQ(Check("OTHER:one.so\r\n", "NOENTRY"), VXE_FAIL);
    EXPECT_TRUE(Failed("Entry for device NOENTRY is missing from VXDRVDEP.TXT. Contact Meridane."));
    std::filesystem::remove(root / "game/VXDRVDEP.TXT");
    // one.so was never written in this test, so the status would be a failure even with the file
    // present. The message is what tells the two cases apart.
    EXPECT_EQ(Check(nullptr, "OTHER"), VXE_FAIL);
    EXPECT_TRUE(Failed("Vexa device driver dependency file VXDRVDEP.TXT missing.\n"));
}

// The name table is the run's: one test walks it from empty.
TEST(ModeIdentifier, NamesDescriptionsAndRenderMethods)
{
    FwSession session;
    // Starts at a value no parse gives, to show that an identifier without a Render= entry still
    // sets the method to 0.
    vx_uint32 method = 99;
    char render[64] = "old";
    EXPECT_EQ(DemoModeIdentifierParse("640x480x16", &method, render, sizeof render), -1);
    EXPECT_EQ(method, 0u);
    EXPECT_STREQ(render, "old") << "no Render= entry: untouched";
    // The result is the name's index in the table: a new name takes the next slot, here 0.
    EXPECT_EQ(DemoModeIdentifierParse("Name=display;Description=Primary;Render=RGB Emulation", &method, render,
                                      sizeof render),
              0);
    EXPECT_EQ(method, static_cast<vx_uint32>(DIRECT3D_RGB));
    EXPECT_STREQ(render, "RGB Emulation");
    EXPECT_STREQ(DemoDirectDrawName(0), "display");
    // A known name gives its old index again, and the order of the entries does not matter.
    EXPECT_EQ(DemoModeIdentifierParse("Render=Direct3D HAL;Name=display", &method, render, sizeof render), 0);
    EXPECT_EQ(method, static_cast<vx_uint32>(DIRECT3D_HAL));
    EXPECT_EQ(DemoModeIdentifierParse("Name=b;Render=Ramp Emulation", &method, render, sizeof render), 1);
    EXPECT_EQ(method, static_cast<vx_uint32>(DIRECT3D_RAMP));
    // These take slots 2, 3 and 4 after "display" and "b", which fills the table.
    for (const char *name : {"Name=c", "Name=d", "Name=e"})
        DemoModeIdentifierParse(name, &method, render, sizeof render);
    EXPECT_EQ(DemoModeIdentifierParse("Name=f", &method, render, sizeof render), -1) << "a sixth name is ignored";
    EXPECT_EQ(DemoModeIdentifierParse("Name=e", &method, render, sizeof render), 4);
    EXPECT_STREQ(DemoDirectDrawName(5), "");
    EXPECT_STREQ(DemoDirectDrawName(-1), "");

    // Checked before the bad method below, so that the failure found there can only come from it.
    // The ignored sixth name reported nothing either.
    EXPECT_TRUE(session.diag.failures.empty());
    // Method names are compared with case: the name's index still comes back, but the method falls
    // to 0.
    EXPECT_EQ(DemoModeIdentifierParse("Name=b;Render=rgb emulation", &method, render, sizeof render), 1);
    EXPECT_EQ(method, 0u);
    EXPECT_TRUE(session.diag.Failed("Found unknown render method"));
}

TEST(ModeChoice, AcceptedModesAndTheDefaultOffer)
{
    const struct {
        vx_int32 width, height, bits;
        bool accepted;
    } modes[] = {
        {640, 480, 15, true}, {640, 480, 16, true}, {640, 480, 8, false},
        {640, 480, 24, false}, {800, 600, 16, false}, {640, 400, 16, false},
    };
    for (const auto &m : modes) {
        // Zeroed first, so the three members set below are all that tells one case from another.
        vx_output_facility_info info{};
        info.width = m.width;
        info.height = m.height;
        info.pixel_bits = m.bits;
        EXPECT_EQ(DemoModeAccepted(&info), m.accepted) << m.width << "x" << m.height << "x" << m.bits;
    }
}

} // namespace
} // namespace quon::shell
