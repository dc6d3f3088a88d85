// Resources: sizes, alignment, the tree, free callbacks, dump, and allocator failures.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

// Checks the resource allocator through its public calls, starting from a running framework with
// three classes registered by SetUp. Two of the classes share RecordFree, which appends
// "class:size" to g_freed, so a test can assert which blocks were released and in what order; the
// third has no callback and asks for 32-byte alignment. Tests about memory behaviour swap in their
// own allocator, free what it handed out, and then restore the previous one. VxResSize gives the
// rounded user size, while the size passed to a callback also includes the 40-byte header.
constexpr vx_uint8 kClassA = 200, kClassB = 201, kClassAligned = 202;
std::vector<std::string> g_freed;

// The size covers header and rounded data: a 4-byte request arrives as 44, and a 10-byte one as 12
// + 40 = 52.
void RecordFree(void *res, vx_uint8 res_class, vx_uint32 size)
{
    g_freed.push_back(std::to_string(res_class) + ":" + std::to_string(size));
    // The class in the header is already overwritten when a callback runs, so callbacks must use
    // the res_class argument to learn what they are freeing.
    EXPECT_EQ(VxResClass(res), VX_RES_FREEING) << "marked while being freed";
}

class ResourceTest : public FwTest {
protected:
    void SetUp() override
    {
        // g_freed is global because the callback gets no user argument, so records left by an
        // earlier test have to be dropped here.
        g_freed.clear();
        VxResClassAdd(&a_);
        VxResClassAdd(&b_);
        VxResClassAdd(&aligned_);
    }

    vx_resource_class a_{0, "CLASS_A", kClassA, RecordFree, 0};
    vx_resource_class b_{0, "CLASS_B", kClassB, RecordFree, 0};
    vx_resource_class aligned_{0, "ALIGNED_32", kClassAligned, nullptr, 32};
};

TEST_F(ResourceTest, SizeIsRoundedZeroFilledAndClassed)
{
    auto *p = static_cast<unsigned char *>(VxResAllocate(nullptr, 10, VX_RES_STRING));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VxResSize(p), 12u);
    EXPECT_EQ(VxResClass(p), VX_RES_STRING);
    EXPECT_TRUE(VxResCheck(p));
    // The loop runs to 12, not 10, so the two bytes added by rounding must be zero as well.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(p[i], 0);
    VxResFree(p);

    // A zero-byte request still yields a real block, which has to be freed like the others.
    void *empty = VxResAllocate(nullptr, 0, VX_RES_ANCHOR);
    EXPECT_EQ(VxResSize(empty), 0u);
    VxResFree(empty);
}

TEST_F(ResourceTest, BlocksAreAlignedToTheirClass)
{
    // Sizes 0 to 49 pass through each remainder of the rounding to 4, so headers and padding are
    // tried with varied block lengths.
    for (int i = 0; i < 50; i++) {
        void *p = VxResAllocate(fw.res, i, kClassAligned);
        void *q = VxResAllocate(p, i, VX_RES_STRING);
        void *r = VxResAllocate(p, i, kClassA);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(void *), 0u);
        EXPECT_EQ(VxResClass(p), kClassAligned) << "the step back from an aligned block finds its header";
        EXPECT_EQ(VxResClass(q), VX_RES_STRING);
        EXPECT_TRUE(VxResIsChild(p, q) && VxResIsChild(p, r));
        EXPECT_EQ(VxResSize(p), (i + 3u) & ~3u);
        // This also releases q and r, which hang under p.
        VxResFree(p);
    }
}

// An allocator guaranteeing only pointer alignment, and one that lies about it.
size_t g_last_request;
// The 16 spare bytes make room for the 8-byte shift, and OffsetFree must undo that shift before
// calling free. The recorded size excludes them, so it is exactly what the resource code asked
// for.
void *OffsetAllocate(size_t size, vx_uint8)
{
    g_last_request = size;
    auto *raw = static_cast<unsigned char *>(std::malloc(size + 16));
    return raw + 8; // 8-aligned, never 16-aligned
}
void OffsetFree(void *block) { std::free(static_cast<unsigned char *>(block) - 8); }
size_t NoMemoryFigure(vx_uint8) { return 0; }
vx_int32 AlignEight(vx_uint8) { return 8; }
vx_int32 AlignSixteen(vx_uint8) { return 16; }

TEST_F(ResourceTest, PaddingFollowsTheAllocatorsAlignment)
{
    static constexpr vx_allocator eight{"eight", OffsetAllocate, OffsetFree, NoMemoryFigure, AlignEight};
    const vx_allocator *old = VxAllocatorSet(&eight);
    void *p = VxResAllocate(nullptr, 8, kClassAligned);
    // The worst case is a block starting on a 32-byte boundary: the header ends at 40 and the next
    // boundary is 64, which leaves a gap of 24.
    EXPECT_EQ(g_last_request, 40u + 8u + 24u) << "a 32-aligned class on an 8-aligned allocator pads 24";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(VxResClass(p), kClassAligned);
    VxResFree(p);
    // The old allocator returns only after p is freed, because p has to go back through
    // OffsetFree.
    VxAllocatorSet(old);

    // On the default 16-aligned allocator the 40-byte header ends 8-aligned,
    // so the worst case is 24 bytes of padding.
    quon::test::FailingAllocator counting;
    void *q = VxResAllocate(nullptr, 8, kClassAligned);
    EXPECT_EQ(counting.last_size(), 40u + 8u + 24u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
    VxResFree(q);
}

TEST_F(ResourceTest, AllocatorThatBreaksAlignmentIsReported)
{
    static constexpr vx_allocator liar{"liar", OffsetAllocate, OffsetFree, NoMemoryFigure, AlignSixteen};
    const vx_allocator *old = VxAllocatorSet(&liar);
    // The address is 8 past a multiple of 16 although AlignSixteen promises 16, and the caller
    // gets null instead of a misplaced block.
    EXPECT_EQ(VxResAllocate(nullptr, 8, kClassAligned), nullptr);
    VxAllocatorSet(old);
    EXPECT_TRUE(diag.Failed("ASSERTION FAILED resource:"));
    EXPECT_TRUE(diag.Failed("Failure: Memory allocator broke alignment"));
}

TEST_F(ResourceTest, AllocatorWithoutAlignCannotAllocateResources)
{
    static constexpr vx_allocator no_align{"no align", OffsetAllocate, OffsetFree, NoMemoryFigure, nullptr};
    const vx_allocator *old = VxAllocatorSet(&no_align);
    EXPECT_EQ(VxResAllocate(nullptr, 8, VX_RES_STRING), nullptr);
    VxAllocatorSet(old);
    // The check wants a nonzero power of two: 8 passes since 7 & 8 is 0, 12 would fail since 11 &
    // 12 is 8, and a missing align callback fails it too.
    EXPECT_TRUE(diag.Failed("\"malign && (((malign-1) & malign) == 0)\""));
}

TEST_F(ResourceTest, UnregisteredClassIsAnAssertion)
{
    EXPECT_EQ(VxResAllocate(nullptr, 8, 250), nullptr);
    EXPECT_TRUE(diag.Failed("\"fw.resource_class_index[r->class] != NULL\""));
}

TEST_F(ResourceTest, OversizedRequestsFailWithoutWrapping)
{
    // A block, header included, may span at most 0xffffff units of 4 bytes. One byte more than
    // kLargest rounds up to another unit and is refused.
    constexpr size_t kLargest = 0xffffffu * 4 - 40;
    EXPECT_EQ(VxResAllocate(nullptr, kLargest + 1, VX_RES_STRING), nullptr);
    EXPECT_EQ(VxResAllocate(nullptr, SIZE_MAX, VX_RES_STRING), nullptr);
    // With a 64-bit size_t this rounds to 2^64 - 40, and adding the 40-byte header would wrap to
    // exactly 0.
    EXPECT_EQ(VxResAllocate(nullptr, SIZE_MAX - 40, VX_RES_STRING), nullptr);
    void *largest = VxResAllocate(nullptr, kLargest, VX_RES_STRING);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(VxResSize(largest), kLargest);
    VxResFree(largest);
    // An oversized request is an ordinary null result, with no diagnostic.
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(ResourceTest, FailingAllocatorGivesNullWithoutCorruption)
{
    void *parent = VxResAllocate(fw.res, 4, kClassA);
    size_t before = VxResSizeTotal(fw.res);
    {
        quon::test::FailingAllocator failing(1);
        EXPECT_EQ(VxResAllocate(parent, 100, kClassB), nullptr);
        EXPECT_EQ(VxMemAllocate(100, kClassB), nullptr);
        EXPECT_EQ(VxMemCalloc(10, 10, kClassB), nullptr);
        EXPECT_EQ(VxResStrDup(parent, "text"), nullptr);
        // Refused attempts are counted too, so this shows that each of the four calls asked the
        // allocator once.
        EXPECT_EQ(failing.allocations(), 4);
    }
    // An unchanged total shows that no half-made child was linked under parent.
    EXPECT_EQ(VxResSizeTotal(fw.res), before);
    EXPECT_EQ(VxMemCalloc(SIZE_MAX / 2, 4, kClassB), nullptr) << "count times size overflows";
}

// The single-failure form refuses the Nth allocation alone and counts the
// blocks still held, which the sweeps read as leaks.
TEST_F(ResourceTest, FailingAllocatorCanFailOneAllocationOnly)
{
    quon::test::FailingAllocator failing;
    failing.FailOnly(2);
    void *first = VxResAllocate(fw.res, 8, kClassA);
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(failing.failed());
    EXPECT_EQ(VxResAllocate(fw.res, 8, kClassA), nullptr);
    EXPECT_TRUE(failing.failed());
    void *third = VxResAllocate(first, 8, kClassB);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(failing.live(), 2);
    // The third block is a child of first, so one call brings the live count from 2 to 0.
    VxResFree(first);
    EXPECT_EQ(failing.live(), 0);
    EXPECT_EQ(failing.allocations(), 3);
}

TEST_F(ResourceTest, CallbacksRunOnceParentFirstAndNotForTheTopUnderNoCallback)
{
    void *top = VxResAllocate(nullptr, 4, kClassA);
    void *child = VxResAllocate(top, 10, kClassB);
    VxResAllocate(child, 20, kClassA);
    VxResFree(top);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"200:44", "201:52", "200:60"}));

    g_freed.clear();
    top = VxResAllocate(nullptr, 4, kClassA);
    VxResAllocate(top, 10, kClassB);
    VxResFreeNoCallback(top);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"201:52"}));
}

TEST_F(ResourceTest, CallbackThatFreesItsOwnBlockHasNoEffect)
{
    static int calls;
    calls = 0;
    static vx_resource_class selfish{0, "SELFISH", 203, [](void *res, vx_uint8, vx_uint32) {
                                         ++calls;
                                         // The block is already marked as being freed, so this
                                         // inner call is ignored; otherwise the callback would be
                                         // entered again.
                                         VxResFree(res);
                                     }, 0};
    VxResClassAdd(&selfish);
    void *p = VxResAllocate(fw.res, 16, 203);
    VxResAllocate(p, 16, kClassA);
    VxResFree(p);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_freed.size(), 1u);
    VxResClassRemove(&selfish);
}

TEST_F(ResourceTest, TreeOperations)
{
    void *top = VxResAllocate(nullptr, 4, kClassA);
    void *c10 = VxResAllocate(top, 10, kClassB);
    void *c20 = VxResAllocate(top, 20, kClassB);
    // The total adds rounded user sizes without headers, which is why 10 counts as 12.
    EXPECT_EQ(VxResSizeTotal(top), 4u + 12u + 20u);
    EXPECT_TRUE(VxResIsChild(top, c10));
    EXPECT_FALSE(VxResIsChild(c10, top));

    std::vector<void *> order;
    // Returning 0 continues the walk; a nonzero result ends it and becomes the result of the
    // enumeration, as the 5 below shows.
    EXPECT_EQ(VxResChildEnum(top, [](void *res, void *arg) -> vx_uint32 {
                  static_cast<std::vector<void *> *>(arg)->push_back(res);
                  return 0;
              }, &order), 0u);
    EXPECT_EQ(order, (std::vector<void *>{c20, c10})) << "newest child first";
    EXPECT_EQ(VxResChildEnum(top, [](void *, void *) -> vx_uint32 { return 5; }, nullptr), 5u);

    // Move c10 under a new parent: freeing the old parent no longer frees it.
    void *other = VxResAllocate(nullptr, 0, kClassA);
    EXPECT_EQ(VxResAdd(other, c10), c10);
    EXPECT_FALSE(VxResIsChild(top, c10));
    EXPECT_TRUE(VxResIsChild(other, c10));
    g_freed.clear();
    VxResFree(top);
    // The 201:60 is c20, 20 + 40 bytes; c10 would have shown up as 201:52.
    EXPECT_EQ(g_freed, (std::vector<std::string>{"200:44", "201:60"}));
    EXPECT_TRUE(VxResCheck(c10));

    EXPECT_EQ(VxResRemove(c10), c10);
    EXPECT_FALSE(VxResIsChild(other, c10));
    VxResFree(other);
    EXPECT_TRUE(VxResCheck(c10)) << "a detached resource lives until freed explicitly";
    VxResFree(c10);

    char *s = VxResStrDup(nullptr, "hello");
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(VxResClass(s), VX_RES_STRING);
    VxResFree(s);
}

TEST_F(ResourceTest, DumpListsTheTreeDepthFirst)
{
    void *top = VxResAllocate(nullptr, 4, kClassA);
    void *child = VxResAllocate(top, 10, kClassB);
    VxResAllocate(child, 1, VX_RES_STRING);
    static vx_resource_class gone{0, "GONE", 204, nullptr, 0};
    VxResClassAdd(&gone);
    void *orphan = VxResAllocate(top, 8, 204);
    VxResAllocate(orphan, 8, kClassA);
    // Removing the class while its block is alive makes the dump meet an unknown number, 204,
    // printed as CC. The block's own child is then left out, giving four lines for five blocks.
    VxResClassRemove(&gone);

    std::vector<std::string> lines;
    int r = VxResDump(top, [](const char *line, void *arg) {
        static_cast<std::vector<std::string> *>(arg)->push_back(line);
        // The callback returns the running line count, and the dump hands back the last value, 4.
        return static_cast<int>(static_cast<std::vector<std::string> *>(arg)->size());
    }, &lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(r, 4);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("0x[0-9a-f]{8,} CLASS_A {13} 44")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  0x[0-9a-f]{8,} \\?\\?\\? \\(CC\\)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("  0x[0-9a-f]{8,} CLASS_B {13} 52")));
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("    0x[0-9a-f]{8,} STRING {14} 44")));
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%08lx ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(top)));
    EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << "the user pointer, in full";

    VxResClassAdd(&gone);
    VxResFree(top);
    VxResClassRemove(&gone);
}

} // namespace
