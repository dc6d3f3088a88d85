// The scratchpad and the scratch string.
#include <cstdlib>
#include <cstring>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

// Checks the single shared scratch block: it is handed to one user at a time, keeps its largest
// size until flushed, and refuses a second request or a flush while in use. Allocate and free must
// therefore alternate, and a flush has to wait for the free. The scratch string is tested
// separately in a fresh process.
TEST_F(FwTest, ScratchpadGrowsNeverShrinksAndIsOwnedByTheFramework)
{
    void *a = VxScratchAllocate(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(VxScratchInquire(), 100u);
    EXPECT_EQ(VxResClass(a), VX_RES_SCRATCH);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_TRUE(VxResIsChild(fw.res, a));
    VxScratchFree(a);

    void *b = VxScratchAllocate(50);
    EXPECT_EQ(b, a);
    EXPECT_EQ(VxScratchInquire(), 100u);
    // The last request is tracked apart from the capacity, which stays at 100.
    EXPECT_EQ(fw.scratch_last, 50u);
    VxScratchFree(b);

    void *c = VxScratchAllocate(1000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(VxScratchInquire(), 1000u);
    VxScratchFree(c);

    EXPECT_EQ(VxScratchFlush(), 0);
    EXPECT_EQ(VxScratchInquire(), 0u);
    EXPECT_EQ(fw.scratch_ptr, nullptr);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(FwTest, ScratchpadMisuseIsAFailure)
{
    void *a = VxScratchAllocate(10);
    EXPECT_EQ(VxScratchAllocate(10), nullptr) << "never handed to two users";
    EXPECT_TRUE(diag.Failed("Failure: Scratchpad not available"));
    EXPECT_EQ(VxScratchFlush(), 0);
    EXPECT_TRUE(diag.Failed("Failure: Scratchpad cannot be flushed while in use"));
    EXPECT_EQ(fw.scratch_ptr, a) << "the block in use survives the refused flush";
    VxScratchFree(a);
}

TEST(ScratchDeathTest, StringStartsAsScratchAndHolds512)
{
    // A fresh process, so no earlier test has written the string.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports both checks through its exit code, 3 for success and 4 for
    // failure.
    EXPECT_EXIT(std::exit(std::strcmp(VxScratchString(), "SCRATCH") == 0 && VxScratchStringSize() == 512 ? 3 : 4),
                testing::ExitedWithCode(3), "");
}

} // namespace
