// Engine start and stop: order, repeated begins, and the default tables.
#include "support/engine_fixture.h"

namespace {

using quon::test::DiagCapture;
using quon::test::FwTest;

TEST(FwBegin, BeginTwiceAndEndWithoutBeginAreRefused)
{
    DiagCapture diag;
    EXPECT_EQ(VxEnd(), VXE_NOT_ACTIVE);
    EXPECT_EQ(VxBegin(), VXE_OK);
    EXPECT_EQ(VxBegin(), VXE_ALREADY_ACTIVE);
    EXPECT_EQ(VxFwBegin(), VXE_ALREADY_ACTIVE);
    EXPECT_EQ(VxEnd(), VXE_OK);
    EXPECT_EQ(VxEnd(), VXE_NOT_ACTIVE);
    EXPECT_EQ(VxFwEnd(), VXE_NOT_ACTIVE);
}

TEST(FwBegin, TablesSetBeforeBeginAreKeptAndTheNextBeginInstallsDefaults)
{
    // The table is static because the engine keeps the pointer it is given and does not copy the
    // table, as the check on fw.diag below shows.
    static constexpr vx_diaghandler quiet{"quiet", [](const char *) {}, [](const char *) {}};
    VxDiagHandlerSet(&quiet);
    {
        // The allocator lives in an inner block that closes only after VxEnd, so the engine has
        // stopped using its table before it is destroyed.
        quon::test::FailingAllocator counting;
        ASSERT_EQ(VxBegin(), VXE_OK);
        EXPECT_EQ(fw.diag, &quiet);
        EXPECT_STREQ(fw.mem->identifier, "failing");
        EXPECT_GT(counting.allocations(), 0);
        ASSERT_EQ(VxEnd(), VXE_OK);
        EXPECT_EQ(fw.mem, nullptr) << "the end zeroes the state";
        EXPECT_EQ(fw.diag, nullptr);
    }
    // The end cleared both table pointers, so this begin finds nothing set and installs its own;
    // the tables set for the first run do not carry over.
    ASSERT_EQ(VxBegin(), VXE_OK);
    EXPECT_STREQ(fw.diag->identifier, "Stdio DiagHandler");
    EXPECT_STREQ(fw.mem->identifier, "malloc");
    EXPECT_EQ(VxEnd(), VXE_OK);
}

TEST_F(FwTest, BeginBuildsTheAnchorClassesAndDeviceTable)
{
    EXPECT_EQ(fw.active, 1);
    ASSERT_NE(fw.res, nullptr);
    EXPECT_EQ(VxResClass(fw.res), VX_RES_ANCHOR);

    // A null pattern counts every class. The list below has exactly these 25 entries, so a class
    // added to the engine must be added here and to this number.
    EXPECT_EQ(VxResClassCount(nullptr), 25);
    static constexpr struct {
        int number;
        const char *identifier;
        int alignment;
    } kClasses[] = {
        {18, "REGISTRY", 0}, {22, "ANCHOR", 0}, {20, "RESOURCE_CLASS", 0}, {1, "SCRATCH,", 16},
        {17, "STRING", 1}, {21, "FILE", 0}, {23, "POOL", 16}, {30, "EXCEPTION_HANDLER", 0},
        {32, "TOKEN", 0}, {33, "TOKEN_MAP", 8}, {25, "DATAFILE", 0}, {37, "LEXER", 0},
        {38, "OBJECT_LIST", 0}, {39, "OBJECT_LIST_ENTRY", 0}, {128, "APPLICATION", 0},
        {26, "IMAGE", 0}, {27, "IMAGE_ARENA", 0}, {28, "IMAGE_SECTIONS", 0}, {29, "IMAGE_NAMES", 0},
        {34, "OBJECT", 16}, {35, "OBJECT_DATA", 16}, {36, "DRIVER", 0}, {41, "FMT_RESULTS", 0},
        {44, "TOKEN_VALUE", 0}, {45, "TOKEN_TEMPLATE", 0},
    };
    for (const auto &c : kClasses) {
        SCOPED_TRACE(c.identifier);
        // The index is addressed by class number, not by registration order. The search by name
        // further down must give the same pointer, so both ways in lead to one record.
        vx_resource_class *rc = fw.resource_class_index[c.number];
        ASSERT_NE(rc, nullptr);
        EXPECT_STREQ(rc->identifier, c.identifier);
        EXPECT_EQ(rc->alignment, c.alignment);
        EXPECT_EQ(VxResClassFind(c.identifier), rc);
    }
    // Registered in table order, so the registry lists the last one first.
    vx_resource_class *first[2];
    ASSERT_EQ(VxResClassFindMany(nullptr, first, 2), 2);
    EXPECT_STREQ(first[0]->identifier, "TOKEN_TEMPLATE");
    EXPECT_STREQ(first[1]->identifier, "TOKEN_VALUE");
    EXPECT_EQ(fw.resource_class_index[VX_RES_FREEING], nullptr);

    EXPECT_EQ(fw.ndev_slots, 16);
    ASSERT_NE(fw.dev_slots, nullptr);
    EXPECT_EQ(VxResClass(fw.dev_slots), VX_RES_DRIVER);
    EXPECT_TRUE(VxResIsChild(fw.res, fw.dev_slots));
    // Sixteen open-device records must fit, one for each slot counted in ndev_slots.
    EXPECT_GE(VxResSize(fw.dev_slots), 16 * sizeof(vx_open_device));
}

TEST_F(FwTest, ClassesCanBeAddedRemovedAndFoundThroughTheHook)
{
    // The index stores pointers to these very elements, as the check on entry 3 shows, so the
    // array is static and has to outlive its registration.
    static vx_resource_class extra[] = {
        {0, "PIXELMAP", 2, nullptr, 0},
        {0, "PIXELS", 3, nullptr, 32},
    };
    EXPECT_EQ(VxResClassAddMany(extra, 2), 2);
    EXPECT_EQ(VxResClassCount("PIXEL*"), 2);
    EXPECT_EQ(fw.resource_class_index[3], &extra[1]);
    EXPECT_EQ(VxResClassRemoveMany(extra, 2), 2);
    EXPECT_EQ(fw.resource_class_index[3], nullptr);
    EXPECT_EQ(VxResClassRemove(&extra[0]), nullptr) << "already removed";

    // Number 99 is never registered. The record can be reached only through the hook, so finding
    // it proves that the hook was asked.
    static vx_resource_class fallback{0, "FALLBACK", 99, nullptr, 0};
    // The lambda captures nothing, which lets it convert to a plain function pointer; it can still
    // name fallback because that is static. The call returns the hook it replaces, null here.
    vx_find_cbfn *old = VxResClassFindHook([](const char *) -> void * { return &fallback; });
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(VxResClassFind("NO_SUCH_CLASS"), &fallback);
    // Putting the old null hook back makes the unknown name fail again, and keeps the fallback out
    // of later lookups.
    VxResClassFindHook(old);
    EXPECT_EQ(VxResClassFind("NO_SUCH_CLASS"), nullptr);

    int seen = 0;
    // The callback returns 0 for each class, which lets the enumeration run on through all the
    // matches; the count travels through the untyped argument.
    EXPECT_EQ(VxResClassEnum("*OBJECT*", [](vx_resource_class *, void *arg) -> vx_uint32 {
                  ++*static_cast<int *>(arg);
                  return 0;
              }, &seen), 0u);
    EXPECT_EQ(seen, 4); // OBJECT, OBJECT_DATA, OBJECT_LIST, OBJECT_LIST_ENTRY
}

} // namespace
