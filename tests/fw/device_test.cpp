// Devices from real driver images: the open-device table, contained objects,
// mode queries and device starts.
#include <string>
#include <vector>

#include <vexa/pixelmap_device.h>

#include "fw/driver_session.h"

namespace {

using quon::test::Container;
using quon::test::DriverSession;
using quon::test::Identifier;
using quon::test::OpenDevices;
using quon::test::Query;
using quon::test::TestDriver;

TEST(Devices, AddFindAndRemoveReleaseTheImage)
{
    DriverSession s;
    vx_device *a = nullptr, *b = nullptr;
    // Both names lead to one loaded image, yet each add makes a device of its own, so the image
    // ends up with two references.
    ASSERT_EQ(VxDevAdd(&a, "testdev", nullptr), VXE_OK);
    ASSERT_EQ(VxDevAdd(&b, "testdev.dll", nullptr), VXE_OK);
    EXPECT_NE(a, b);
    EXPECT_STREQ(Identifier(a), "testdev");
    vx_image *image = VxImageFind("testdev");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ref_count, 2) << "one reference per device";

    vx_device *found = nullptr;
    // The pattern is matched without regard to case and "*" stands for any rest, so "TEST*" finds
    // "testdev".
    EXPECT_EQ(VxDevFind(&found, "TEST*"), VXE_OK);
    EXPECT_EQ(found, a) << "the first in table order";
    EXPECT_EQ(VxDevFind(&found, "other"), VXE_FAIL);
    EXPECT_EQ(OpenDevices(), 2);

    vx_device *many[2] = {};
    vx_int32 n = 0;
    // With room for one of the two devices the call still fills that place and sets n to what it
    // stored, 1. The containers' findMany differs here: its n counts every match.
    EXPECT_EQ(VxDevFindMany(many, &n, 1, nullptr), VXE_OVERFLOW);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(many[0], a);
    EXPECT_EQ(VxDevFindMany(many, &n, 2, nullptr), VXE_OK);
    EXPECT_EQ(n, 2);

    vx_device *same = nullptr;
    // Unlike VxDevAdd, which made a second device from the same driver above, this form returns
    // the device already open, and the table stays at two.
    EXPECT_EQ(VxDevCheckAdd(&same, "testdev", nullptr), VXE_OK);
    EXPECT_EQ(same, a) << "an open device is not added again";
    EXPECT_EQ(OpenDevices(), 2);

    // The first removal drops the references from 2 to 1 and the image stays loaded; the second
    // drops the last one and the image can no longer be found.
    EXPECT_EQ(VxDevRemove(a), VXE_OK);
    EXPECT_EQ(VxImageFind("testdev"), image);
    EXPECT_EQ(VxDevRemove(b), VXE_OK);
    EXPECT_EQ(VxImageFind("testdev"), nullptr);
    EXPECT_EQ(OpenDevices(), 0);
}

TEST(Devices, DriversThatDoNotStartAreLeftOutAndTheEngineGoesOn)
{
    DriverSession s;
    vx_device *dev = nullptr;
    EXPECT_EQ(VxDevAdd(&dev, "nosuchdriver", nullptr), VXE_FAIL);
    EXPECT_EQ(VxDevAdd(&dev, TestDriver("noentry").c_str(), nullptr), VXE_FAIL);
    EXPECT_EQ(VxImageFind("noentry"), nullptr) << "an image without the entry is released";
    // The third argument is handed to the driver as its setup text, and "fail" makes the test
    // driver refuse to start after its image was loaded.
    EXPECT_EQ(VxDevAdd(&dev, "testdev", "fail"), VXE_FAIL);
    EXPECT_EQ(VxImageFind("testdev"), nullptr) << "a device that does not start releases its image";
    EXPECT_EQ(OpenDevices(), 0);
    // A driver that cannot be opened is reported by the result code alone; nothing goes to the
    // failure handler, which would end the program if it were the default one.
    EXPECT_TRUE(s.diag.failures.empty());

    // The same driver starts normally straight after its refused start, so the failed attempt left
    // nothing behind that blocks it.
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    EXPECT_EQ(OpenDevices(), 1);
}

TEST(Devices, TableGrowsPastItsFirstSixteenSlots)
{
    DriverSession s;
    std::vector<vx_device *> devices(40);
    for (auto &d : devices)
        ASSERT_EQ(VxDevAdd(&d, "testdev", nullptr), VXE_OK);
    // The table grows in steps of sixteen: 40 devices need 16, 32 and then 48 slots. Doubling
    // would have given 64.
    EXPECT_EQ(fw.ndev_slots, 48);
    EXPECT_EQ(OpenDevices(), 40);
    EXPECT_EQ(VxImageFind("testdev")->ref_count, 40);
    // The devices were added to an empty table, so devices[3] sits in slot 3. Its removal leaves a
    // hole there, and the next add fills that hole instead of using slot 40.
    VxDevRemove(devices[3]);
    vx_device *d = nullptr;
    ASSERT_EQ(VxDevAdd(&d, "testdev", nullptr), VXE_OK);
    EXPECT_EQ(fw.dev_slots[3].device, d) << "the first free slot is taken";
}

TEST(Devices, EndClosesThemAll)
{
    {
        // Neither device is removed by the test, and dev is overwritten by the second add. Only
        // the session's destructor, through VxEnd, can close them when this inner scope ends.
        DriverSession s;
        vx_device *dev = nullptr;
        ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
        ASSERT_EQ(VxDevAdd(&dev, "testdisp", nullptr), VXE_OK);
    }
    // A second session is needed because the table and the image list can only be queried while
    // the engine runs.
    DriverSession again;
    EXPECT_EQ(OpenDevices(), 0);
    EXPECT_EQ(VxImageFind("testdev"), nullptr);
}

// The test device holds, in the order added: "Window", "640x480x8" and the
// renderer facility "Default-Renderer" with "Test-Format" in it.
TEST(Containers, FindReturnsTheEarliestAddedAndMatchesValues)
{
    DriverSession s;
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    auto *ops = Container(dev);

    vx_object *found = nullptr;
    // A null pattern and a null value list restrict nothing, so the type alone decides. Both
    // "Window" and the 640x480x8 mode are output facilities, and the earlier added one wins.
    ASSERT_EQ(ops->find(dev, &found, VXT_OUTPUT_FACILITY, nullptr, nullptr), VXE_OK);
    EXPECT_STREQ(Identifier(found), "Window");
    // Type 0 accepts objects of every type, which leaves the pattern to choose.
    ASSERT_EQ(ops->find(dev, &found, 0, "640*", nullptr), VXE_OK);
    EXPECT_STREQ(Identifier(found), "640x480x8");
    ASSERT_EQ(ops->find(dev, &found, VXT_RENDERER_FACILITY, nullptr, nullptr), VXE_OK);
    EXPECT_STREQ(Identifier(found), "Default-Renderer");
    // The conditions are combined: "Default-Renderer" fits the pattern but is no output facility,
    // so nothing is found.
    EXPECT_EQ(ops->find(dev, &found, VXT_OUTPUT_FACILITY, "Default*", nullptr), VXE_FAIL);

    // Values the facility knows must agree; a token it does not know passes.
    vx_token_value eight[] = {{VXT_PIXEL_BITS_I32, {}}, {VXT_WINDOW_HANDLE_H, {}}, {0, {}}};
    // The list ends at the entry whose token is 0. "Window" has 16 bits per pixel, so asking for 8
    // passes over it although it was added first, and 24 further down fits neither mode. The
    // window handle has no effect on the match.
    eight[0].v.i32 = 8;
    ASSERT_EQ(ops->find(dev, &found, VXT_OUTPUT_FACILITY, nullptr, eight), VXE_OK);
    EXPECT_STREQ(Identifier(found), "640x480x8");
    vx_int32 n = 0;
    EXPECT_EQ(ops->count(dev, &n, VXT_OUTPUT_FACILITY, nullptr, eight), VXE_OK);
    EXPECT_EQ(n, 1);
    eight[0].v.i32 = 24;
    EXPECT_EQ(ops->find(dev, &found, VXT_OUTPUT_FACILITY, nullptr, eight), VXE_FAIL);

    vx_object *two[2] = {};
    // Only one pointer is stored, but n still becomes 2, so a caller can learn the size it needs.
    // The order is also the reverse of find: findMany begins at the newest object, find returns
    // the oldest match.
    EXPECT_EQ(ops->findMany(dev, two, 1, &n, VXT_OUTPUT_FACILITY, nullptr, nullptr), VXE_OVERFLOW);
    EXPECT_EQ(n, 2) << "all are counted";
    EXPECT_STREQ(Identifier(two[0]), "640x480x8") << "list order: the newest first";
    // The three objects are the two modes and the renderer facility. "Test-Format" lies inside the
    // renderer and is not counted, since the count does not descend.
    EXPECT_EQ(ops->count(dev, &n, 0, nullptr, nullptr), VXE_OK);
    EXPECT_EQ(n, 3);
}

TEST(Containers, ContainedLookupsSpanTheOpenDevices)
{
    DriverSession s;
    vx_device *a = nullptr, *b = nullptr;
    ASSERT_EQ(VxDevAdd(&a, "testdev", nullptr), VXE_OK);
    ASSERT_EQ(VxDevAdd(&b, "testdisp", nullptr), VXE_OK);

    vx_object *found = nullptr;
    ASSERT_EQ(VxDevContainedFind(&found, VXT_OUTPUT_FACILITY, "640*", nullptr), VXE_OK);
    // An object's own table can name the device it belongs to, which shows that the match came
    // from the first device and not from testdisp.
    EXPECT_EQ(Container(found)->device(found), a);
    EXPECT_EQ(VxDevContainedFind(&found, VXT_GEOMETRY_V1_MODEL, nullptr, nullptr), VXE_FAIL)
        << "only the devices' own objects";

    vx_int32 n = 0;
    EXPECT_EQ(VxDevContainedCount(&n, VXT_OUTPUT_FACILITY, nullptr, nullptr), VXE_OK);
    // Two output facilities come from each device, so the total is 4; an array of three overflows
    // and one of four is just enough.
    EXPECT_EQ(n, 4);
    vx_object *modes[4] = {};
    EXPECT_EQ(VxDevContainedFindMany(modes, 3, &n, VXT_OUTPUT_FACILITY, nullptr, nullptr), VXE_OVERFLOW);
    EXPECT_EQ(VxDevContainedFindMany(modes, 4, &n, VXT_OUTPUT_FACILITY, nullptr, nullptr), VXE_OK);
    EXPECT_EQ(n, 4);
    // Results are grouped by device in table order: places 0 and 1 belong to testdev, so place 2
    // is the first from testdisp.
    EXPECT_EQ(Container(modes[2])->device(modes[2]), b);
}

TEST(Containers, ObjectsAreRemovedAndFreedByMatch)
{
    DriverSession s;
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    auto *ops = Container(dev);
    // The total covers the device together with what is allocated under it, so freeing a contained
    // facility must make it smaller.
    size_t before = VxResSizeTotal(dev);

    EXPECT_EQ(VxObjectContainerFree(dev, VXT_OUTPUT_FACILITY, "Win*", nullptr), VXE_OK);
    vx_int32 n = 0;
    ops->count(dev, &n, VXT_OUTPUT_FACILITY, nullptr, nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_LT(VxResSizeTotal(dev), before) << "the facility is freed, not only unlisted";

    vx_object *mode = nullptr;
    // The front of the list is the newest object, here the renderer, which was added last.
    ASSERT_EQ(ops->removeFront(dev, &mode), VXE_OK);
    EXPECT_STREQ(Identifier(mode), "Default-Renderer");
    EXPECT_EQ(ops->remove(dev, mode), VXE_FAIL) << "no longer listed";
    // An object taken off the list is still alive and can be listed again; removal alone does not
    // free it.
    EXPECT_EQ(ops->addFront(dev, mode), VXE_OK);
    EXPECT_EQ(ops->remove(dev, mode), VXE_OK);
    // This takes the 640x480x8 mode, the last object left. The next call finds an empty list,
    // fails and sets its output to null.
    ASSERT_EQ(ops->removeFront(dev, &mode), VXE_OK);
    EXPECT_EQ(ops->removeFront(dev, &mode), VXE_FAIL);
    EXPECT_EQ(mode, nullptr);
}

// The mode callback is a plain function, so what it sees is gathered in these globals. Each query
// must be preceded by clearing both, or results of an earlier one would remain.
std::vector<std::string> g_modes;
std::vector<vx_output_facility_info> g_infos;

// The record is copied because it is only lent for the call. The argument is tested for null and
// never read, so any non-null pointer asks for the stop.
vx_int32 RecordMode(const char *identifier, vx_output_facility_info *info, void *arg)
{
    g_modes.emplace_back(identifier ? identifier : "(null)");
    g_infos.push_back(*info);
    return arg != nullptr; // stop after the first when asked
}

TEST(Modes, AreQueriedFromADeviceLoadedForTheCall)
{
    DriverSession s;
    g_modes.clear();
    g_infos.clear();
    // No device is open, so the query loads testdev, reports its modes and removes it again, image
    // included.
    ASSERT_EQ(VxDevModeQuery("testdev", RecordMode, nullptr), VXE_OK);
    EXPECT_EQ(OpenDevices(), 0) << "removed again";
    EXPECT_EQ(VxImageFind("testdev"), nullptr);
    // Modes are reported newest first, as findMany lists them, so index 0 is the 640x480x8 mode
    // and index 1 the window.
    ASSERT_EQ(g_modes, (std::vector<std::string>{"640x480x8", "Window"}));
    // These references point into g_infos and must not be used after it is cleared below.
    const vx_output_facility_info &full = g_infos[0], &window = g_infos[1];
    EXPECT_EQ(full.width, 640);
    EXPECT_EQ(full.height, 480);
    EXPECT_EQ(full.pixel_bits, 8);
    EXPECT_EQ(full.pixel_type, 3);
    EXPECT_EQ(full.indexed, 1);
    EXPECT_EQ(full.fullscreen, 1);
    // A value the facility does not answer reads as 0, so 0 here cannot be told from a real answer
    // of zero.
    EXPECT_EQ(full.width_min, 0) << "not answered";
    EXPECT_EQ(window.width, 320);
    EXPECT_EQ(window.pixel_bits, 16);
    EXPECT_EQ(window.fullscreen, 0);

    vx_device *dev = nullptr;
    // Opened beforehand to show the other path: the query uses the open device and must not remove
    // it afterwards.
    ASSERT_EQ(VxDevAdd(&dev, "testdisp", "w=512"), VXE_OK);
    g_modes.clear();
    g_infos.clear();
    int stop = 1;
    ASSERT_EQ(VxDevModeQuery("testdisp", RecordMode, &stop), VXE_OK);
    EXPECT_EQ(g_modes.size(), 1u) << "a non-zero result stops";
    EXPECT_EQ(OpenDevices(), 1) << "an open device stays open";
    EXPECT_EQ(VxDevModeQuery("nosuchdriver", RecordMode, nullptr), VXE_FAIL);
}

TEST(DeviceStart, StarInUsesTheFirstFacilityOfAnyOpenDevice)
{
    DriverSession s;
    vx_device *a = nullptr, *b = nullptr;
    ASSERT_EQ(VxDevAdd(&a, "testdev", nullptr), VXE_OK);
    ASSERT_EQ(VxDevAdd(&b, "testdisp", nullptr), VXE_OK);
    // A star, a star between spaces and an empty setup all mean the same. Each pass starts another
    // screen while the earlier ones still exist, and the last one started is what
    // VxDevLastBeginQuery returns.
    for (const char *setup : {"*", " * ", ""}) {
        vx_pixelmap *screen = nullptr;
        ASSERT_EQ(VxDevBegin(&screen, setup), VXE_OK) << setup;
        // The screen can be asked which output facility it was started from; "Window" is the
        // oldest in the first device.
        auto *mode = static_cast<vx_object *>(Query(screen, VXT_OUTPUT_FACILITY_O).o);
        EXPECT_STREQ(Identifier(mode), "Window");
        EXPECT_EQ(Container(screen)->device(reinterpret_cast<vx_object *>(screen)), a);
        EXPECT_EQ(VxDevLastBeginQuery(), screen);
    }
}

TEST(DeviceStart, ByNameLoadsTheDeviceAndPicksTheModeByValues)
{
    DriverSession s;
    vx_pixelmap *screen = nullptr;
    // The spaces around the name are dropped, and the pairs end at the token 0. The device was not
    // open before: the start loads it and leaves it open, and 8 bits per pixel selects the mode
    // 640 wide.
    ASSERT_EQ(VxDevBeginVar(&screen, " testdisp ", VXT_PIXEL_BITS_I32, 8, VXT_WINDOW_HANDLE_H, nullptr, 0),
              VXE_OK);
    EXPECT_EQ(OpenDevices(), 1);
    EXPECT_EQ(Query(screen, VXT_WIDTH_I32).i32, 640);
    EXPECT_STREQ(Identifier(Container(screen)->device(reinterpret_cast<vx_object *>(screen))), "testdisp");

    EXPECT_EQ(VxDevBeginVar(&screen, "testdisp", VXT_PIXEL_BITS_I32, 24, 0), VXE_FAIL) << "no such mode";
    EXPECT_EQ(VxDevBegin(&screen, "nosuchdriver"), VXE_FAIL);

    // The screen goes with its device.
    vx_device *dev = nullptr;
    // The start handed back only the screen, so the device has to be looked up by name before it
    // can be removed.
    ASSERT_EQ(VxDevFind(&dev, "testdisp"), VXE_OK);
    VxDevRemove(dev);
    // Removing the device frees its screen, and the record of the last start must be cleared with
    // it or it would point at freed memory.
    EXPECT_EQ(VxDevLastBeginQuery(), nullptr);
}

TEST(DeviceStart, SixtyFourthPairIsTooMany)
{
    DriverSession s;
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    vx_pixelmap *screen = nullptr;
// A pair is a token and its value, so this makes eight pairs. The handles only take up room; they
// do not affect which mode is chosen.
#define VX_HANDLES_8                                                                                     \
    VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr,             \
        VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr,         \
        VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr
// Seven times eight pairs gives 56.
#define VX_HANDLES_56 VX_HANDLES_8, VX_HANDLES_8, VX_HANDLES_8, VX_HANDLES_8, VX_HANDLES_8, VX_HANDLES_8, VX_HANDLES_8
    // 56 pairs, six more handles and the width make 63. The width comes last, so a screen 640 wide
    // proves that the final pair was still read.
    ASSERT_EQ(VxDevBeginVar(&screen, "testdev", VX_HANDLES_56, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H,
                            nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H,
                            nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WIDTH_I32, 640, 0),
              VXE_OK);
    EXPECT_TRUE(s.diag.failures.empty()) << "63 pairs fit";
    EXPECT_EQ(Query(screen, VXT_WIDTH_I32).i32, 640);

    // One more handle moves the width to place 64. The start still succeeds, but reports one
    // failure and goes on without the width, so it falls back to the first facility, the window
    // 320 wide.
    ASSERT_EQ(VxDevBeginVar(&screen, "testdev", VX_HANDLES_56, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H,
                            nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H,
                            nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WINDOW_HANDLE_H, nullptr, VXT_WIDTH_I32, 640, 0),
              VXE_OK);
    ASSERT_EQ(s.diag.failures.size(), 1u);
    EXPECT_EQ(s.diag.failures[0], "Failure: Too many token value pairs");
    EXPECT_EQ(Query(screen, VXT_WIDTH_I32).i32, 320) << "the 64th pair and those after it are dropped";
#undef VX_HANDLES_56
#undef VX_HANDLES_8
}

TEST(DeviceStart, OldSingleDeviceForms)
{
    DriverSession s;
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    // The old form returns the screen itself, and null on failure, in place of a result code.
    vx_pixelmap *screen = VxDevBeginOld("testdev");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(VxDevLastBeginQuery(), screen);
    // Only one screen may be active in the old form, so a second start is refused until
    // VxDevEndOld has run.
    EXPECT_EQ(VxDevBeginOld("testdev"), nullptr);
    EXPECT_TRUE(s.diag.Failed("Device already active"));
    VxDevEndOld();
    EXPECT_EQ(VxDevLastBeginQuery(), nullptr);
    // The active screen was ended above, so this start gets as far as loading the driver and fails
    // there.
    EXPECT_EQ(VxDevBeginOld("nosuchdriver"), nullptr);
    EXPECT_TRUE(s.diag.Failed("Could not start driver"));
}

// The test device's screens are pixelmaps in memory of its own device; an
// indexed one has a colour table the single-device palette forms reach.
TEST(DeviceStart, ScreensArePixelmapsWithAColourTableWhenIndexed)
{
    DriverSession s;
    // The palette is one pixel wide and 256 high: entry i is the pixel at x 0, y i. Multiplying i
    // by 0x010101 puts it in all three colour bytes, so entry 4 is 0x040404.
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    ASSERT_NE(palette, nullptr);
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(palette, 0, i, static_cast<vx_uint32>(i * 0x010101));

    // The text after the comma goes to the driver as its setup, here choosing 8 bits per pixel.
    // The device need not be open beforehand.
    vx_pixelmap *screen = VxDevBeginOld("testdev,b=8");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type, VX_PMT_INDEX_8);
    EXPECT_EQ(screen->width, 640);
    EXPECT_EQ(screen->height, 480);
    // One byte per pixel and no padding: 640 pixels take 640 bytes.
    EXPECT_EQ(screen->row_bytes, 640);
    EXPECT_EQ(Query(screen, VXT_PIXEL_TYPE_U8).u8, VX_PMT_INDEX_8);

    // Drawn on like memory; a back buffer matched to it is memory, and
    // presenting it crosses from the memory device to the screen's.
    ASSERT_EQ(VxPixelmapRectangleFill(screen, 1, 2, 3, 4, 7), VXE_OK);
    EXPECT_EQ(VxPixelmapPixelGet(screen, 3, 5), 7u);
    EXPECT_EQ(VxPixelmapPixelGet(screen, 4, 5), 0u);
    vx_pixelmap *back = VxPixelmapMatch(screen, VX_MATCH_OFFSCREEN);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, VX_PMT_INDEX_8);
    EXPECT_EQ(back->width, 640);
    EXPECT_EQ(back->height, 480);
    ASSERT_EQ(VxPixelmapFill(back, 9), VXE_OK);
    // The whole back buffer is copied: pixel 3, 5 changes from 7 to 9, and the far corner 639, 479
    // is reached too.
    ASSERT_EQ(VxPixelmapDoubleBuffer(screen, back), VXE_OK);
    EXPECT_EQ(VxPixelmapPixelGet(screen, 3, 5), 9u);
    EXPECT_EQ(VxPixelmapPixelGet(screen, 639, 479), 9u);

    auto *clut = static_cast<vx_object *>(Query(screen, VXT_CLUT_O).o);
    ASSERT_NE(clut, nullptr);
    auto *table = reinterpret_cast<const vx_device_clut_dispatch *>(clut->dispatch);
    // Neither palette call names a screen; they act on the active one. The single entry must be
    // set second, since loading the palette replaces all 256.
    VxDevPaletteSetOld(palette);
    VxDevPaletteSetEntryOld(5, 0xFF00FF);
    vx_uint32 entries[4] = {};
    // Four entries from index 3 are 3, 4, 5 and 6, so the changed entry 5 appears third between
    // untouched greys.
    ASSERT_EQ(table->entryQueryMany(clut, entries, 3, 4), VXE_OK);
    EXPECT_EQ(std::vector<vx_uint32>(entries, entries + 4),
              (std::vector<vx_uint32>{0x030303, 0x040404, 0xFF00FF, 0x060606}));
    vx_uint32 last = 0;
    ASSERT_EQ(table->entryQuery(clut, &last, 255), VXE_OK);
    EXPECT_EQ(last, 0xFFFFFFu);
    // Seven entries from 250 would end at 256, one past the last index 255, so the range is
    // refused.
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(screen, 250, 7, entries), VXE_FAIL) << "past the last entry";

    VxDevEndOld();
    EXPECT_EQ(VxDevLastBeginQuery(), nullptr);

    // A screen of a mode that is not indexed has no colour table.
    screen = VxDevBeginOld("testdev");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type, VX_PMT_RGB_565);
    EXPECT_EQ(Query(screen, VXT_CLUT_O).o, nullptr);
    // Without a colour table the palette calls have nothing to change, yet they report no failure
    // and the entry call returns success. Callers need not check the mode first.
    VxDevPaletteSetOld(palette);
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(screen, 0, 4, entries), VXE_OK);
    VxDevEndOld();

    // The back buffer is memory and not part of the screen it was matched to, so it outlives that
    // screen and is freed by the test.
    VxPixelmapFree(back);
    VxPixelmapFree(palette);
    EXPECT_TRUE(s.diag.failures.empty());
}

TEST(DefaultFacilities, AreFoundInTheDestinationOrTheOpenDevices)
{
    DriverSession s;
    vx_device *dev = nullptr;
    ASSERT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK);
    vx_object *renderers = nullptr;
    // A null destination sends the search to the open devices.
    ASSERT_EQ(VxRendererFacilityFind(&renderers, nullptr, 0), VXE_OK);
    EXPECT_STREQ(Identifier(renderers), "Default-Renderer");

    vx_object *format = nullptr;
    // The format facility lies inside the renderer, so the renderer found above is passed in as
    // the place to search.
    ASSERT_EQ(VxFormatFacilityFind(&format, nullptr, renderers, VXT_FLOAT, VXT_GEOMETRY_V1_MODEL), VXE_OK);
    EXPECT_STREQ(Identifier(format), "Test-Format");

    vx_object *primitives = nullptr;
    EXPECT_EQ(VxPrimitiveLibraryFind(&primitives, nullptr, VXT_FIXED), VXE_FAIL);
    EXPECT_EQ(OpenDevices(), 1) << "no primitive driver could be loaded";
}

} // namespace
