// Bucket-sorted drawing: primitives go into the order table's buckets by
// view depth, in the primitive heap, and the bucket format draws them back
// to front.
#include "render_fixture.h"

namespace quon::test {
namespace {

// Sets the renderer to bucket sorting, with an order table and primitive heap that are members
// here, so they outlive the renderer that RenderTest::TearDown frees.
class Buckets : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Perspective(90.0f, 1.0f, 101.0f);
        // Ten buckets over view depths 1 to 101 are 10 deep each: depth 15 gives (15 - 1) / 10 =
        // 1.4, so bucket 1.
        ot.table = heads;
        ot.size = 10;
        ot.min_z = 1.0f;
        ot.max_z = 101.0f;
        ot.type = VX_OT_Z_AVERAGE;
        ASSERT_EQ(PartSetP(VXT_OUTPUT, 0, VXT_DEPTH_BUFFER_O, nullptr), VXE_OK);
        // Replaces the VXT_NONE set by RenderTest::SetUp, under which primitives go straight to
        // the library.
        ASSERT_EQ(PartSetT(VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, VXT_BUCKET_SORT), VXE_OK);
        ASSERT_EQ(PartSetP(VXT_HIDDEN_SURFACE, 0, VXT_V1ORDER_TABLE_P, &ot), VXE_OK);
        ASSERT_EQ(PartSetP(VXT_HIDDEN_SURFACE, 0, VXT_V1PRIMITIVE_HEAP_P, &heap), VXE_OK);
    }

    // All three vertices share one depth, so their average is exactly -z and the bucket is easy to
    // work out.
    PreparedModel At(float z) { return Triangle(Vertex(-1, -1, z), Vertex(1, -1, z), Vertex(0, 1, z)); }

    vx_error DrawBuckets()
    {
        auto *f = reinterpret_cast<const vx_bucket_format_dispatch *>(buckets_format->dispatch);
        return f->render(buckets_format, renderer, heads, 10);
    }

    vx_order_table ot{};
    void *heads[10] = {};
    alignas(16) char block[4096];
    vx_prim_heap heap{block, sizeof block, block};
};

TEST_F(Buckets, SortedByDepthAndDrawnFarthestFirst)
{
    // Depths 15, 85 and 50 fall in buckets 1, 8 and 4. They are drawn in neither depth order, so
    // submission order cannot pass for sorting.
    auto near = At(-15), far = At(-85), middle = At(-50);
    ASSERT_EQ(Draw(near), VXE_OK);
    ASSERT_EQ(Draw(far), VXE_OK);
    ASSERT_EQ(Draw(middle), VXE_OK);
    // Recorded flushes first, so this also shows that a flush leaves the buckets alone.
    EXPECT_TRUE(Recorded().empty()) << "nothing drawn before the buckets are";
    EXPECT_GT(static_cast<char *>(heap.current), block);
    EXPECT_NE(heads[1], nullptr);
    EXPECT_NE(heads[4], nullptr);
    EXPECT_NE(heads[8], nullptr);

    ASSERT_EQ(DrawBuckets(), VXE_OK);
    auto prims = Recorded();
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[0].bucket, 8);
    EXPECT_EQ(prims[1].bucket, 4);
    EXPECT_EQ(prims[2].bucket, 1);
    EXPECT_EQ(prims[0].state.flags & (VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE), 0u);
}

// With an insert function the renderer links nothing itself: each
// primitive goes to the function with the three arguments.
TEST_F(Buckets, InsertFunctionTakesEachPrimitive)
{
    struct Seen {
        int calls = 0;
        void *arg2 = nullptr, *arg3 = nullptr;
    } seen;
    auto insert = [](void *primitive, void *arg1, void *arg2, void *arg3) {
        auto *s = static_cast<Seen *>(arg1);
        // Adds 1 for a real primitive and 0 for a null one.
        s->calls += primitive != nullptr;
        s->arg2 = arg2, s->arg3 = arg3;
    };
    // A lambda without captures converts to a plain function pointer, which the cast to void *
    // below needs.
    vx_prim_insert_cbfn *fn = insert;
    int a2 = 0, a3 = 0;
    // Four entries are filled; the fifth stays zero and ends the list.
    vx_token_value tv[5] = {};
    tv[0].t = VXT_V1INSERT_FUNCTION_P, tv[0].v.p = reinterpret_cast<void *>(fn);
    tv[1].t = VXT_V1INSERT_ARG1_P, tv[1].v.p = &seen;
    tv[2].t = VXT_V1INSERT_ARG2_P, tv[2].v.p = &a2;
    tv[3].t = VXT_V1INSERT_ARG3_P, tv[3].v.p = &a3;
    ASSERT_EQ(R()->partSetMany(renderer, VXT_HIDDEN_SURFACE, 0, tv, nullptr), VXE_OK);
    auto t = At(-20);
    ASSERT_EQ(Draw(t), VXE_OK);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.arg2, &a2);
    EXPECT_EQ(seen.arg3, &a3);
    // The order table from SetUp is still set, so empty heads show that the function took the
    // primitive instead.
    for (void *h : heads)
        EXPECT_EQ(h, nullptr);
}

} // namespace
} // namespace quon::test
