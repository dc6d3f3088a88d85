// Associative arrays: insertion order, owned string copies, growth.
#include <cstring>
#include <string>

#include "support/engine_fixture.h"

namespace {

using quon::test::FailingAllocator;
using quon::test::FwTest;

using AssocArrayTest = FwTest;

vx_value Int(vx_int32 i)
{
    vx_value v{};
    v.i32 = i;
    return v;
}

vx_value Text(const char *text)
{
    vx_value v{};
    v.cstr = text;
    return v;
}

// Strings the array owns: its class-17 children.
int OwnedStrings(vx_associative_array *array)
{
    int n = 0;
    // The callback is a plain function pointer and cannot capture, so the count travels through
    // the argument. Returning 0 lets the enumeration go on to the next child.
    VxResChildEnum(array, [](void *res, void *arg) -> vx_uint32 {
        if (VxResClass(res) == VX_RES_STRING)
            ++*static_cast<int *>(arg);
        return 0;
    }, &n);
    return n;
}

TEST_F(AssocArrayTest, SetsReplaceAndQueriesFindByToken)
{
    vx_associative_array *array = VxAssociativeArrayAllocate();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(VxResClass(array), VX_RES_SCRATCH);
    EXPECT_EQ(array->max_elements, 10);
    // The first table has the class SCRATCH; once it has grown it is an APPLICATION block, as
    // GrowsTenPairsAtATime checks.
    EXPECT_EQ(VxResClass(array->tv), VX_RES_SCRATCH);

    vx_value v{};
    EXPECT_EQ(VxAssociativeArrayQuery(array, VXT_WIDTH_I32, &v), VXE_FAIL);
    EXPECT_EQ(VxAssociativeArraySetEntry(array, VXT_WIDTH_I32, Int(640)), VXE_OK);
    EXPECT_EQ(VxAssociativeArraySetEntry(array, VXT_HEIGHT_I32, Int(480)), VXE_OK);
    // The third set finds the width again and replaces its value in place: the count stays 2 and
    // the width keeps slot 0, so 640 is gone and 800 is found.
    EXPECT_EQ(VxAssociativeArraySetEntry(array, VXT_WIDTH_I32, Int(800)), VXE_OK);
    EXPECT_EQ(array->num_elements, 2);
    EXPECT_EQ(array->tv[0].t, static_cast<vx_token>(VXT_WIDTH_I32)) << "insertion order";
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_WIDTH_I32, &v), VXE_OK);
    EXPECT_EQ(v.i32, 800);
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_HEIGHT_I32, &v), VXE_OK);
    EXPECT_EQ(v.i32, 480);
}

TEST_F(AssocArrayTest, StringValuesAreCopiesAndOnlyTheLastIsKept)
{
    vx_associative_array *array = VxAssociativeArrayAllocate();
    char path[] = "dat;../dat";
    ASSERT_EQ(VxAssociativeArraySetEntry(array, VXT_VEXA_PATH_STR, Text(path)), VXE_OK);
    // Changing the caller's buffer after the set shows whether the array kept the pointer or a
    // copy; the query below must still give the text with its first 'd'.
    path[0] = 'X';
    ASSERT_EQ(VxAssociativeArraySetEntry(array, VXT_VEXA_DRIVERS_STR, Text("softrend")), VXE_OK);
    // Replacing a string must also release the copy it replaces: one path and one driver make 2
    // owned strings, where a leftover "softrend" would make 3.
    ASSERT_EQ(VxAssociativeArraySetEntry(array, VXT_VEXA_DRIVERS_STR, Text("mmx_prmf")), VXE_OK);
    EXPECT_EQ(OwnedStrings(array), 2);

    vx_value v{};
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_VEXA_PATH_STR, &v), VXE_OK);
    EXPECT_STREQ(v.cstr, "dat;../dat");
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_VEXA_DRIVERS_STR, &v), VXE_OK);
    EXPECT_STREQ(v.cstr, "mmx_prmf");

    // Setting null drops the old driver copy and makes no new one, which leaves the path as the
    // one owned string.
    ASSERT_EQ(VxAssociativeArraySetEntry(array, VXT_VEXA_DRIVERS_STR, Text(nullptr)), VXE_OK);
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_VEXA_DRIVERS_STR, &v), VXE_OK);
    EXPECT_EQ(v.cstr, nullptr) << "null stays null";
    EXPECT_EQ(OwnedStrings(array), 1);

    // A constant string is not a STRING: it is stored as given.
    static const char kTitle[] = "title";
    ASSERT_EQ(VxAssociativeArraySetEntry(array, VXT_TITLE_CSTR, Text(kTitle)), VXE_OK);
    ASSERT_EQ(VxAssociativeArrayQuery(array, VXT_TITLE_CSTR, &v), VXE_OK);
    // This compares addresses, not text: the very pointer that was given must come back.
    EXPECT_EQ(v.cstr, kTitle);
}

TEST_F(AssocArrayTest, GrowsTenPairsAtATime)
{
    vx_associative_array *array = VxAssociativeArrayAllocate();
    // Room goes from 10 to 20 at the 11th entry and to 30 at the 21st, so 25 entries pass through
    // two growths.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(VxAssociativeArraySetEntry(array, 100 + i, Int(i * 3)), VXE_OK);
    EXPECT_EQ(array->num_elements, 25);
    EXPECT_EQ(array->max_elements, 30);
    EXPECT_EQ(VxResClass(array->tv), VX_RES_APPLICATION);
    EXPECT_TRUE(VxResIsChild(array, array->tv));
    // Reading all the entries back shows that those set before each growth were carried into the
    // larger table.
    for (int i = 0; i < 25; ++i) {
        vx_value v{};
        ASSERT_EQ(VxAssociativeArrayQuery(array, 100 + i, &v), VXE_OK);
        EXPECT_EQ(v.i32, i * 3);
    }
}

TEST_F(AssocArrayTest, FailedGrowthKeepsWhatWasThere)
{
    vx_associative_array *array = VxAssociativeArrayAllocate();
    for (int i = 0; i < 10; ++i)
        VxAssociativeArraySetEntry(array, 100 + i, Int(i));
    {
        // Ten entries fill the first room exactly, so a new token has to grow the table and meets
        // the failure. Token 105 is already there and only has its value overwritten.
        FailingAllocator failing(1);
        EXPECT_EQ(VxAssociativeArraySetEntry(array, 200, Int(1)), VXE_FAIL);
        EXPECT_EQ(VxAssociativeArraySetEntry(array, VXT_VEXA_PATH_STR, Text("x")), VXE_FAIL);
        EXPECT_EQ(VxAssociativeArraySetEntry(array, 105, Int(55)), VXE_OK) << "a replace needs no room";
    }
    EXPECT_EQ(array->num_elements, 10);
    vx_value v{};
    // The failed set must leave no half-made entry behind: token 200 stays unknown and the count
    // stays 10.
    EXPECT_EQ(VxAssociativeArrayQuery(array, 200, &v), VXE_FAIL);
    ASSERT_EQ(VxAssociativeArrayQuery(array, 105, &v), VXE_OK);
    EXPECT_EQ(v.i32, 55);
}

TEST_F(AssocArrayTest, NullArraysAreReported)
{
    vx_value v{};
    EXPECT_EQ(VxAssociativeArrayQuery(nullptr, VXT_WIDTH_I32, &v), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED assocarr:"));
    EXPECT_TRUE(diag.Failed("\"pArray\""));
    // All its members are zero, so the array pointer passes the first check and the null table is
    // what gets reported.
    vx_associative_array hollow{};
    EXPECT_EQ(VxAssociativeArraySetEntry(&hollow, VXT_WIDTH_I32, v), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("\"pArray->tv\""));
}

} // namespace
