// The host module loader on a real shared object.
#include <filesystem>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace {

using quon::test::DiagCapture;
using quon::test::TempRoot;

// Looks the symbol up afresh on each call and runs it. The result is -1 if it is not found, which
// cannot be confused with the module's answer of 42.
int CallAnswer(void *module)
{
    auto answer = reinterpret_cast<int (*)()>(VxHostModuleSymbol(module, "QuonTestModuleAnswer", 0));
    return answer ? answer() : -1;
}

TEST(HostModule, LoadsByPathAndDrivePathAndFindsSymbols)
{
    DiagCapture diag;
    TempRoot root;
    // copy_file does not create directories, so they have to exist first.
    std::filesystem::create_directories(root / "drive_c/quon/dll");
    std::filesystem::copy_file(QUON_TEST_MODULE, root / "drive_c/quon/dll/testdrv.so");

    void *by_path = VxHostModuleLoad(QUON_TEST_MODULE);
    ASSERT_NE(by_path, nullptr);
    EXPECT_EQ(CallAnswer(by_path), 42);
    EXPECT_EQ(VxHostModuleSymbol(by_path, "NoSuchSymbol", 0), nullptr);
    EXPECT_EQ(VxHostModuleOrdinal(by_path, 1), nullptr) << "no lookup by ordinal";

    void *by_drive = VxHostModuleLoad("C:\\Quon\\DLL\\TestDrv.so");
    ASSERT_NE(by_drive, nullptr) << "mapped and matched without regard to case";
    EXPECT_EQ(CallAnswer(by_drive), 42);

    // The call after the release would run unmapped code if this unloaded the module. Function
    // pointers taken from a module therefore stay usable.
    VxHostModuleRelease(by_drive);
    EXPECT_EQ(CallAnswer(by_drive), 42) << "modules stay loaded";
    EXPECT_TRUE(diag.warnings.empty());
}

TEST(HostModule, DriverNamesAreSearchedAlongThePathInLowerCase)
{
    TempRoot root;
    std::filesystem::create_directories(root / "drive_c/quon/Drivers");
    std::filesystem::copy_file(QUON_TEST_MODULE, root / "drive_c/quon/Drivers/testdrv.so");
    // The first entry does not exist, so the search has to go on to the second. Declared before
    // the session, the variable is restored only after the session has ended.
    quon::test::ScopedEnv path("VEXA_PATH", "c:\\nothing;c:\\quon\\drivers");
    quon::test::FwSession session;

    // The name is put in lower case and given the .so ending to find testdrv.so. The later call
    // shows that a name already ending in .so works too.
    void *module = VxHostModuleLoad("TestDrv");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CallAnswer(module), 42);
    EXPECT_NE(VxHostModuleLoad("testdrv.so"), nullptr);
    EXPECT_EQ(VxHostModuleLoad("OtherDrv"), nullptr);
    EXPECT_TRUE(session.diag.warnings.empty());
}

TEST(HostModule, TheDefaultSearchPathStaysOnTheGameDrive)
{
    // The data root one level down, so that the default path's entries
    // would reach beside it.
    TempRoot base;
    // From data/drive_c/quon, three steps up on the host lead to base, where dll/testdrv.so lies
    // as a decoy. On the drive the steps stop at its root, which gives data/drive_c/dll.
    const std::filesystem::path data = base / "data";
    quon::test::ScopedEnv root("QUON_ROOT", data.c_str());
    std::filesystem::create_directories(data / "drive_c/quon");
    std::filesystem::create_directories(base / "dll");
    std::filesystem::copy_file(QUON_TEST_MODULE, base / "dll/testdrv.so");
    quon::test::ScopedCwd cwd(data / "drive_c/quon");
    quon::test::FwSession session;

    // Only the decoy exists at this point. The same name is found once the right file is there, so
    // a failed search is not remembered.
    EXPECT_EQ(VxHostModuleLoad("testdrv"), nullptr) << "../../../dll leads outside the data root";
    std::filesystem::create_directories(data / "drive_c/dll");
    std::filesystem::copy_file(QUON_TEST_MODULE, data / "drive_c/dll/testdrv.so");
    void *module = VxHostModuleLoad("testdrv");
    ASSERT_NE(module, nullptr) << "../../../dll from c:\\quon is c:\\dll";
    EXPECT_EQ(CallAnswer(module), 42);
}

TEST(HostModule, MissingAndBrokenModules)
{
    DiagCapture diag;
    TempRoot root;
    // This file exists but cannot be loaded, which earns a warning, while the missing, empty and
    // null names above it return null silently.
    root.Write("drive_c/quon/dll/broken.so", "this is not a shared object");

    EXPECT_EQ(VxHostModuleLoad("c:\\quon\\dll\\nothing.so"), nullptr);
    EXPECT_EQ(VxHostModuleLoad("nothing"), nullptr);
    EXPECT_EQ(VxHostModuleLoad(""), nullptr);
    EXPECT_EQ(VxHostModuleLoad(nullptr), nullptr);
    EXPECT_TRUE(diag.warnings.empty()) << "a missing module is no fault";

    EXPECT_EQ(VxHostModuleLoad("c:\\quon\\dll\\broken.so"), nullptr);
    ASSERT_EQ(diag.warnings.size(), 1u);
    EXPECT_TRUE(diag.Warned("Could not load")) << diag.warnings[0];
    EXPECT_TRUE(diag.Warned("broken.so"));
}

} // namespace
