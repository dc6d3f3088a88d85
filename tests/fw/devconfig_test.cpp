// Devices as the configuration names them: the driver list, the known
// devices with their arguments, the default device, and drivers found along
// the search path.
#include <filesystem>
#include <string>
#include <vector>

#include "fw/driver_session.h"

namespace {

using quon::test::Container;
using quon::test::DriverSession;
using quon::test::Identifier;
using quon::test::OpenDevices;
using quon::test::Query;
using quon::test::ShippedDriver;

// The width of the device's windowed mode, which its argument text sets.
vx_int32 WindowWidth(vx_device *dev)
{
    // It starts as null so that a lookup that fails gives -1, a width no test expects, instead of
    // a query on a null object.
    vx_object *mode = nullptr;
    EXPECT_EQ(Container(dev)->find(dev, &mode, VXT_OUTPUT_FACILITY, "Window", nullptr), VXE_OK);
    return mode ? Query(mode, VXT_WIDTH_I32).i32 : -1;
}

// The two lists mean the same. Entries are split at semicolons, empty ones and blanks around names
// are ignored, a driver that does not exist is passed over, and the arguments may follow a comma
// or a colon.
TEST(DriverList, LoadsEachNamedImageOnceWithItsArguments)
{
    for (const char *list : {"testdev;;testdisp,w=640", " testdev ; nosuchdriver ;  ; testdisp:w=640;"}) {
        SCOPED_TRACE(list);
        DriverSession s({{"VEXA_DRIVERS", list}});
        EXPECT_EQ(fw.drivers_loaded, 0) << "not before the first lookup";
        ASSERT_EQ(OpenDevices(), 2);
        vx_device *dev = nullptr;
        ASSERT_EQ(VxDevFind(&dev, "testdev"), VXE_OK);
        // No arguments were given for testdev, so this is its default width. The 640 below can
        // only come from the list.
        EXPECT_EQ(WindowWidth(dev), 320);
        ASSERT_EQ(VxDevFind(&dev, "testdisp"), VXE_OK);
        EXPECT_EQ(WindowWidth(dev), 640);
        EXPECT_NE(VxImageFind("testdev"), nullptr);
        EXPECT_NE(VxImageFind("testdisp"), nullptr);

        // With no name VxDevFind returns some open device, so the loop removes one after another
        // until none is left.
        while (VxDevFind(&dev, nullptr) == VXE_OK)
            VxDevRemove(dev);
        EXPECT_EQ(OpenDevices(), 0) << "the list is loaded once per start";
        EXPECT_EQ(VxImageFind("testdev"), nullptr);
    }
}

// The strings are copied because the enumeration closes the devices it opened, and the records are
// looked at only afterwards.
struct Enumerated {
    std::string identifier, creator, title, product, product_version;
    vx_uint32 version;
};
// Shared by both callbacks, which do not use their context argument, so each test clears it before
// every enumeration.
std::vector<Enumerated> g_enumerated;

vx_int32 RecordDevice(const char *identifier, vx_uint32 version, const char *creator, const char *title,
                      const char *product, const char *product_version, void *)
{
    g_enumerated.push_back({identifier, creator, title, product, product_version, version});
    vx_device *dev = nullptr;
    EXPECT_EQ(VxDevFind(&dev, identifier), VXE_OK) << "the device is open during its callback";
    return 0;
}

// Any result other than 0 ends the enumeration. The empty record only counts the call.
vx_int32 StopAtFirst(const char *, vx_uint32, const char *, const char *, const char *, const char *, void *)
{
    g_enumerated.push_back({});
    return 1;
}

// Devices are reported in the order of the list, without the empty entry and the driver that does
// not exist. Those opened just for the callback are closed again, so no device is open afterwards.
TEST(DeviceEnumeration, CallsBackForEachConfiguredDeviceAndClosesWhatItOpened)
{
    DriverSession s({{"VEXA_DEVICES", "testdisp,w=100;; nosuchdriver ;testdev"}});
    g_enumerated.clear();
    EXPECT_EQ(VxDevEnumConfigured(RecordDevice, nullptr), VXE_OK);
    ASSERT_EQ(g_enumerated.size(), 2u);
    EXPECT_EQ(g_enumerated[0].identifier, "testdisp");
    EXPECT_EQ(g_enumerated[0].title, "Test device testdisp");
    EXPECT_EQ(g_enumerated[0].creator, "quon tests");
    EXPECT_EQ(g_enumerated[0].product, "testdev");
    EXPECT_EQ(g_enumerated[0].product_version, "1.2");
    // The version number holds the major part in the high word and the minor part in the low one,
    // so 1.2 is 0x00010002.
    EXPECT_EQ(g_enumerated[0].version, 0x00010002u);
    EXPECT_EQ(g_enumerated[1].identifier, "testdev");
    EXPECT_EQ(OpenDevices(), 0);

    // An open device is used as it is and stays open.
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    g_enumerated.clear();
    EXPECT_EQ(VxDevEnumConfigured(RecordDevice, nullptr), VXE_OK);
    EXPECT_EQ(g_enumerated.size(), 2u);
    EXPECT_EQ(OpenDevices(), 1);

    g_enumerated.clear();
    // Stopping early is not an error: the enumeration still returns VXE_OK after its single call.
    EXPECT_EQ(VxDevEnumConfigured(StopAtFirst, nullptr), VXE_OK);
    EXPECT_EQ(g_enumerated.size(), 1u);
}

// VEXA_DEVICES is not set here, so the default device is the only one reported, and its arguments
// are not taken as part of its name.
TEST(DeviceEnumeration, FallsBackToTheDefaultDevice)
{
    DriverSession s({{"VEXA_DEFAULT_DEVICE", "testdisp,w=100"}});
    g_enumerated.clear();
    EXPECT_EQ(VxDevEnumConfigured(RecordDevice, nullptr), VXE_OK);
    ASSERT_EQ(g_enumerated.size(), 1u);
    EXPECT_EQ(g_enumerated[0].identifier, "testdisp");
}

// With no setup text the name comes from one setting and the arguments from the other. The entry
// is matched without regard to case, as TESTDISP supplies the 400 for testdisp.
TEST(DeviceStart, TakesTheDefaultDeviceAndItsConfiguredArguments)
{
    DriverSession s({{"VEXA_DEFAULT_DEVICE", "testdisp"}, {"VEXA_DEVICES", "testdev;TESTDISP,w=400"}});
    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBegin(&screen, nullptr), VXE_OK);
    EXPECT_EQ(Query(screen, VXT_WIDTH_I32).i32, 400) << "started with the arguments VEXA_DEVICES gives it";
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevFind(&dev, nullptr), VXE_OK);
    EXPECT_STREQ(Identifier(dev), "testdisp");
}

// "w=" in the argument text is the width; a pair of the list given replaces
// the text's pair of the same token.
TEST(DeviceStart, ListPairsReplaceThoseOfTheArgumentText)
{
    DriverSession s;
    struct Case {
        const char *setup;
        vx_int32 list_width; // 0: no list
        const char *mode;
        vx_int32 width;
    };
    // A width of 320 selects the windowed mode and 640 the 640x480x8 one. In the third case the
    // list's 640 wins over the text's 320, in the fourth it joins the text's 8 bits, and the last
    // shows that a comma with nothing after it counts as no arguments.
    const Case cases[] = {
        {"testdev,w=320", 0, "Window", 320},
        {"testdev, w=640", 0, "640x480x8", 640},
        {"testdev,w=320", 640, "640x480x8", 640},
        {"testdev,b=8", 640, "640x480x8", 640},
        {"testdev,", 0, "Window", 320},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        // The pair with token 0 ends the list. When a case has no list, null is passed instead,
        // since a width of 0 would count as a request.
        vx_token_value list[] = {{VXT_WIDTH_I32, {}}, {0, {}}};
        list[0].v.i32 = c.list_width;
        vx_pixelmap *screen = nullptr;
        ASSERT_EQ(VxDevBeginTV(&screen, c.setup, c.list_width ? list : nullptr), VXE_OK);
        EXPECT_STREQ(Identifier(Query(screen, VXT_OUTPUT_FACILITY_O).o), c.mode);
        EXPECT_EQ(Query(screen, VXT_WIDTH_I32).i32, c.width);
    }
    vx_pixelmap *screen = nullptr;
    EXPECT_EQ(VxDevBeginTV(&screen, "testdev,b=16,w=640", nullptr), VXE_FAIL) << "no 16-bit mode of that width";
    EXPECT_TRUE(s.diag.failures.empty());
}

// The merged list has room for 63 pairs. The text fills 61, the width makes 62, the bits replace a
// pair already there, and the height makes 63. The window handle is one too many: it is reported
// and left out, but the device still starts.
TEST(DeviceStart, MergeBeyondSixtyThreePairsIsAFailure)
{
    DriverSession s;
    std::string setup = "testdev";
    for (int i = 0; i < 61; i++)
        setup += ",b=16";
    vx_token_value list[] = {{VXT_WIDTH_I32, {}}, {VXT_PIXEL_BITS_I32, {}}, {VXT_HEIGHT_I32, {}},
                             {VXT_WINDOW_HANDLE_H, {}}, {0, {}}};
    list[0].v.i32 = 320;
    list[1].v.i32 = 16;
    list[2].v.i32 = 200;
    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBeginTV(&screen, setup.c_str(), list), VXE_OK);
    ASSERT_EQ(s.diag.failures.size(), 1u) << "61 + 2 pairs fit, the third new one does not";
    EXPECT_EQ(s.diag.failures[0], "Failure: Too many token value pairs");
    // The height was the last pair to fit, so finding it in the screen shows that the pairs before
    // the limit were kept.
    EXPECT_EQ(Query(screen, VXT_HEIGHT_I32).i32, 200);
}

// The first directory of the path is never created, so the search must go on to the second, which
// is given without a closing backslash. The device is asked for as PathDev while the file name is
// in small letters.
TEST(SearchPath, FindsDriversWhereThePathSays)
{
    DriverSession s({{"VEXA_PATH", "c:\\nothing\\;c:\\quon\\dll"}});
    std::filesystem::create_directories(s.root / "drive_c/quon/dll");
    std::filesystem::copy_file(ShippedDriver("testdev"), s.root / "drive_c/quon/dll/pathdev.so");
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "PathDev", nullptr), VXE_OK);
    EXPECT_NE(VxImageFind("pathdev"), nullptr);
}

// The renderer asked for a fixed scalar type (the float one ships with the
// program): the typed driver is loaded first, and when it offers no typed
// facility the base name is looked for.
TEST(DefaultFacilities, TypedDriverIsLoadedFirst)
{
    DriverSession s({{"VEXA_PATH", "c:\\quon\\dll"}});
    std::filesystem::create_directories(s.root / "drive_c/quon/dll");
    // The test driver is copied under the typed name, so it is found there but offers only the
    // plain Default-Renderer. That one is accepted from the device already open, and softrend is
    // never loaded.
    std::filesystem::copy_file(ShippedDriver("testdev"), s.root / "drive_c/quon/dll/softrndx.so");
    vx_object *facility = nullptr;
    ASSERT_EQ(VxRendererFacilityFind(&facility, nullptr, VXT_FIXED), VXE_OK);
    EXPECT_STREQ(Identifier(facility), "Default-Renderer");
    EXPECT_NE(VxImageFind("softrndx"), nullptr);
    EXPECT_EQ(VxImageFind("softrend"), nullptr);
    EXPECT_EQ(OpenDevices(), 1);
}

} // namespace
