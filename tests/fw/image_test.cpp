// Images: the core image's table, references to driver images loaded by the
// host loader, and the binding of their imports.
#include <cstring>
#include <string>

#include "fw/driver_session.h"

namespace {

using quon::test::DriverSession;
using quon::test::TestDriver;

// These tests open a DriverSession, then find, reference and dereference images and compare the
// tables, counts and recorded diagnostics that result. The core image supplies the fixed table
// that the lookup tests read. A driver image is loaded on its first reference, raises the counts
// of the images it imports from, and gives those counts back when its last user leaves. Image
// pointers hold only while the session lives, since the framework takes even its resident images
// with it. The death test starts the framework by itself, to meet the default failure handler.
TEST(CoreImage, ExportsItsTableInByteOrderWithOrdinalsFromOne)
{
    DriverSession s;
    vx_image *core = VxImageFind("VXCORE1");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->type, VX_IMAGE_RESIDENT);
    EXPECT_EQ(core->n_functions, 185u);
    EXPECT_EQ(core->n_names, 185u);
    EXPECT_EQ(core->ordinal_base, 1u);
    for (vx_uint32 i = 0; i < core->n_names; i++) {
        EXPECT_EQ(core->names[i][0], '_') << core->names[i];
        EXPECT_EQ(core->name_ordinals[i], i);
        if (i > 0) {
            // A strict less-than rules out duplicates as well as disorder. In byte order '_'
            // (0x5F) comes after the capitals, which is why "__VxUAssert" stands at the very end.
            EXPECT_LT(std::strcmp(core->names[i - 1], core->names[i]), 0) << core->names[i];
        }
    }
    EXPECT_STREQ(core->names[0], "_VxAbort");
    EXPECT_STREQ(core->names[184], "__VxUAssert");
    EXPECT_EQ(VxImageLookupOrdinal(core, 1), reinterpret_cast<void *>(&VxAbort));
    EXPECT_EQ(VxImageLookupOrdinal(core, 185), reinterpret_cast<void *>(&_VxUAssert));
    // With a base of 1 and 185 functions the valid ordinals are 1 to 185, so 0 and 186 are the
    // nearest misses on either side.
    EXPECT_EQ(VxImageLookupOrdinal(core, 0), nullptr);
    EXPECT_EQ(VxImageLookupOrdinal(core, 186), nullptr);
}

TEST(CoreImage, LooksNamesUpWithAndWithoutTheirUnderscore)
{
    DriverSession s;
    vx_image *core = VxImageFind("VXCORE1");
    ASSERT_NE(core, nullptr);
    auto *allocate = reinterpret_cast<void *>(&VxResAllocate);
    EXPECT_EQ(VxImageLookupName(core, "VxResAllocate", 0), allocate);
    EXPECT_EQ(VxImageLookupName(core, "_VxResAllocate", 0), allocate);
    // This function's own name begins with an underscore, so its table entry has two. A leading
    // underscore in the request therefore does not prove that the name is already in its exported
    // form.
    EXPECT_EQ(VxImageLookupName(core, "_VxAssert", 0), reinterpret_cast<void *>(&_VxAssert));
    EXPECT_EQ(VxImageLookupName(core, "__VxAssert", 0), reinterpret_cast<void *>(&_VxAssert));
    EXPECT_EQ(VxImageLookupName(core, "_M_vx_object_query", 0), reinterpret_cast<void *>(&_M_vx_object_query));
    EXPECT_EQ(VxImageLookupName(core, "_PRO", 0), reinterpret_cast<void *>(&_PRO));
    EXPECT_EQ(VxImageLookupName(core, "VxNoSuchFunction", 0), nullptr);
    EXPECT_EQ(VxImageLookupName(core, "", 0), nullptr);

    // A right hint is taken as it is; a wrong or too large one is no harm.
    vx_uint32 at = 0;
    while (at < core->n_names && std::strcmp(core->names[at], "_VxResAllocate") != 0)
        at++;
    // Reaching n_names would mean the name is absent, and the index could not serve as a right
    // hint below.
    ASSERT_LT(at, core->n_names);
    EXPECT_EQ(VxImageLookupName(core, "_VxResAllocate", at), allocate);
    // Another name sits at the next index, so a hint has to be compared before it is believed;
    // 100000 is past all 185 entries, so it has to be range-checked before the table is read.
    EXPECT_EQ(VxImageLookupName(core, "VxResAllocate", at + 1), allocate);
    EXPECT_EQ(VxImageLookupName(core, "VxResAllocate", 100000), allocate);
}

TEST(CoreImage, StaysThroughDereferenceAndGoesWithTheFramework)
{
    {
        DriverSession s;
        vx_image *core = VxImageReference("VXCORE1");
        ASSERT_EQ(core, VxImageFind("VXCORE1"));
        VxImageDereference(core);
        // This is one release more than the test took.
        VxImageDereference(core);
        EXPECT_EQ(VxImageFind("VXCORE1"), core) << "resident images are never unloaded";
    }
    EXPECT_EQ(VxImageFind("VXCORE1"), nullptr);
}

TEST(DriverImage, IsCountedAcrossUsersUnderAnyOfItsNames)
{
    DriverSession s;
    vx_image *image = VxImageReference("testdev");
    ASSERT_NE(image, nullptr) << "found beside the program without an extension";
    EXPECT_EQ(image->type, VX_IMAGE_HOST);
    EXPECT_STREQ(image->identifier, "testdev");
    EXPECT_EQ(image->ref_count, 1);
    EXPECT_NE(VxImageLookupName(image, "VxDrv1Begin", 0), nullptr);
    // Ordinal 1 is valid in the core image, but this host image answers by name only.
    EXPECT_EQ(VxImageLookupOrdinal(image, 1), nullptr);

    // Neither case nor extension tells these names apart: each returns the loaded image and adds
    // one user, 1 + 4 = 5.
    for (const char *other : {"testdev.dll", "TESTDEV.VDD", "TestDev", "testdev.so"})
        EXPECT_EQ(VxImageReference(other), image) << other;
    EXPECT_EQ(image->ref_count, 5);

    for (int users = 5; users > 1; users--)
        VxImageDereference(image);
    EXPECT_EQ(VxImageFind("testdev"), image) << "one user is left";
    // The last user leaves here, so the image pointer must not be read again; the check below goes
    // by name.
    VxImageDereference(image);
    EXPECT_EQ(VxImageFind("testdev"), nullptr);

    vx_image *again = VxImageReference("testdev.so");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ref_count, 1);
    VxImageDereference(again);
    EXPECT_TRUE(s.diag.failures.empty());
}

TEST(DriverImage, ImportsAreBoundAndReferenceTheirImages)
{
    DriverSession s;
    vx_image *core = VxImageFind("VXCORE1");
    vx_image *host = VxImageFind("VXHOST1");
    vx_image *pmap = VxImageFind("VXPMAP1");
    ASSERT_TRUE(core && host && pmap);
    // Others may already hold these images, so the test keeps the counts from before the load and
    // compares differences.
    vx_int32 core_refs = core->ref_count, host_refs = host->ref_count, pmap_refs = pmap->ref_count;

    vx_image *image = VxImageReference("testdev");
    ASSERT_NE(image, nullptr);
    // This must be fatal, because the next lines index the first three imports.
    ASSERT_EQ(image->n_imports, 3) << "one reference per image imported from";
    EXPECT_EQ(image->imports[0], core);
    EXPECT_EQ(image->imports[1], host);
    EXPECT_EQ(image->imports[2], pmap);
    EXPECT_EQ(core->ref_count, core_refs + 1);
    EXPECT_EQ(host->ref_count, host_refs + 1);
    EXPECT_EQ(pmap->ref_count, pmap_refs + 1);

    VxImageDereference(image);
    EXPECT_EQ(core->ref_count, core_refs);
    EXPECT_EQ(host->ref_count, host_refs);
    EXPECT_EQ(pmap->ref_count, pmap_refs);
}

TEST(DriverImage, MissingAndOverlongNamesGiveNothing)
{
    DriverSession s;
    EXPECT_EQ(VxImageReference("nosuchdriver"), nullptr);
    EXPECT_EQ(VxImageReference("nosuchdriver.dll"), nullptr);
    // Empty, null and 600-character names end as quietly as a missing file does, with no failure
    // or warning recorded.
    EXPECT_EQ(VxImageReference(""), nullptr);
    EXPECT_EQ(VxImageReference(nullptr), nullptr);
    EXPECT_EQ(VxImageReference(std::string(600, 'a').c_str()), nullptr);
    EXPECT_TRUE(s.diag.failures.empty());
    EXPECT_TRUE(s.diag.warnings.empty()) << "a missing file is no fault";
}

// With a handler that returns, a driver whose imports cannot be bound is not
// loaded, and what the attempt took is given back.
TEST(DriverImage, UnresolvableImportsFailTheLoadAndLeakNothing)
{
    struct Case {
        const char *driver;
        const char *message;
    };
    // The first driver asks an existing image for a symbol it lacks; the second asks for an image
    // that cannot be had.
    const Case cases[] = {
        {"badsym", "Failure: Could not resolve imported symbol VXCORE1:VxNoSuchFunction (7)"},
        {"badimg", "Failure: Could not reference image VXNONE1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        // A new session for each row keeps the failure count of one true for that row alone.
        DriverSession s;
        vx_image *core = VxImageFind("VXCORE1");
        vx_image *host = VxImageFind("VXHOST1");
        vx_int32 core_refs = core->ref_count, host_refs = host->ref_count;
        // Measured once the session is up, so that anything the failed load leaves behind shows as
        // a difference.
        size_t held = VxResSizeTotal(fw.res);

        EXPECT_EQ(VxImageReference(TestDriver(c.driver).c_str()), nullptr);
        ASSERT_EQ(s.diag.failures.size(), 1u);
        EXPECT_EQ(s.diag.failures[0], c.message);
        EXPECT_EQ(VxImageFind(c.driver), nullptr);
        EXPECT_EQ(core->ref_count, core_refs);
        EXPECT_EQ(host->ref_count, host_refs);
        EXPECT_EQ(VxResSizeTotal(fw.res), held);

        vx_device *dev = nullptr;
        // The same load now fails by way of a device, and a good driver must still open in the
        // same session.
        EXPECT_EQ(VxDevAdd(&dev, TestDriver(c.driver).c_str(), nullptr), VXE_FAIL);
        EXPECT_EQ(VxDevAdd(&dev, "testdev", nullptr), VXE_OK) << "the engine goes on";
    }
}

TEST(DriverImageDeathTest, UnresolvableImportEndsTheProgramUnderTheDefaultHandler)
{
    // In this style the child runs the test program afresh instead of going on from a fork of the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the reference returned, the child would exit with 0 rather than 10 and the test would
    // fail. The message is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            VxBegin();
            VxImageReference(TestDriver("badsym").c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(10), "Could not resolve imported symbol VXCORE1:VxNoSuchFunction \\(7\\)");
}

} // namespace
