// Order tables and bucket-sorted scenes, the primitive heap, and the
// projections custom model code uses.
#include <array>
#include <cmath>

#include "render/render_fixture.h"

namespace quon::test {
namespace {

using Lines = std::vector<std::string>;

// The index is the depth past min_z times buckets per unit, cut to a whole number and held within
// the table. With the fallback of 1000 a unit, 1.05f lies just under 1.05, so 49.99995 gives 49
// and not 50.
TEST(BucketIndex, DepthsPlaceAPrimitiveByTheTablesRule)
{
    struct Case {
        vx_scalar z0, z1, z2;
        vx_token type;
        vx_uint16 ot_type;
        vx_uint16 bucket;
    };
    // With 256 buckets from 1 to 10 there are 28.44 a unit: depth 3 gives 56.9, so 56, and depth 5
    // gives 113.8, so 113. The 99s stand in corners a line or point does not have and must not
    // affect the result. Infinite-looking depths end in the last bucket and NaN in the first.
    const Case cases[] = {
        {1, 1, 1, VXT_TRIANGLE, VX_OT_Z_AVERAGE, 0},
        {10, 10, 10, VXT_TRIANGLE, VX_OT_Z_AVERAGE, 255}, // 256 is one too many
        {0.5f, 0.2f, 0.9f, VXT_TRIANGLE, VX_OT_Z_MAX, 0}, // nearer than min_z
        {3, 5, 4, VXT_TRIANGLE, VX_OT_Z_MIN, 56},         // by 3
        {3, 5, 4, VXT_TRIANGLE, VX_OT_Z_MAX, 113},        // by 5
        {3, 5, 4, VXT_TRIANGLE, VX_OT_Z_AVERAGE, 85},     // by 4
        {3, 5, 4, VXT_TRIANGLE, 9, 56},                   // another type: z0
        {4, 2, 99, VXT_LINE, VX_OT_Z_AVERAGE, 56},        // by 3
        {4, 2, 99, VXT_LINE, VX_OT_Z_MIN, 28},
        {4, 2, 99, VXT_LINE, VX_OT_Z_MAX, 85},
        {3, 99, 99, VXT_POINT, VX_OT_Z_MAX, 56},
        {1e30f, 0, 0, VXT_POINT, VX_OT_Z_AVERAGE, 255},
        {NAN, 0, 0, VXT_POINT, VX_OT_Z_AVERAGE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.z2 << " type " << c.ot_type);
        EXPECT_EQ(VxPrimitiveBucketIndex(c.z0, c.z1, c.z2, c.type, 1, 10, 256, c.ot_type), c.bucket);
    }
    // A range too small to divide by counts 1000 buckets a unit.
    EXPECT_EQ(VxPrimitiveBucketIndex(1.05f, 0, 0, VXT_POINT, 1, 1.0005f, 256, VX_OT_Z_AVERAGE), 49);
    EXPECT_EQ(VxPrimitiveBucketIndex(5, 0, 0, VXT_POINT, 1, 10, 0, VX_OT_Z_AVERAGE), 0) << "no buckets";
}

// Has the renderer, the world and the primitive heap ready before the test body runs, so tests
// that must change the recorder before a renderer exists use RenderTest directly.
class OrderTableTest : public RenderTest {
protected:
    OrderTableTest()
    {
        BeginRenderer();
        World();
        EXPECT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
    }

    // The table travels in the actor's render data; a null one sends the model to the default
    // table. The model moves along z only, which sets its view depth.
    vx_actor *ModelIn(vx_order_table *ot, vx_scalar z = 0)
    {
        vx_actor *a = ModelActor(world, Model("m"));
        a->t.type = VX_TRANSFORM_TRANSLATION;
        a->t.t.translate.t = {0, 0, z};
        a->render_data = ot;
        return a;
    }

    // The sort_z given here lasts only while the flags hold no sort rule, since a scale update
    // otherwise replaces it.
    vx_order_table *Table(vx_uint16 size, vx_uint32 flags, vx_scalar sort_z)
    {
        vx_order_table *ot = VxOrderTableAllocate(size, flags, VX_OT_Z_AVERAGE);
        EXPECT_NE(ot, nullptr);
        ot->sort_z = sort_z;
        return ot;
    }

    // What the bucket format was given, in order.
    std::vector<std::pair<void *, vx_int32>> BucketDraws() const
    {
        // An entry's object is the address of the first bucket drawn and its index the number of
        // buckets, so a whole table shows as its start and its size, and a single bucket as its
        // own address and 1.
        std::vector<std::pair<void *, vx_int32>> out;
        for (const recorder_entry &e : rec.Entries(RECORDER_BUCKETS))
            out.emplace_back(e.object, e.index);
        return out;
    }

    alignas(16) char heap[256];
};

TEST_F(OrderTableTest, AllocateClearInsertAndFree)
{
    vx_order_table *ot = VxOrderTableAllocate(8, VX_OTF_SORT_MIN, VX_OT_Z_MAX);
    ASSERT_NE(ot, nullptr);
    EXPECT_EQ(VxResClass(ot), VX_RES_ORDER_TABLE);
    EXPECT_EQ(VxResClass(ot->table), VX_RES_ORDER_TABLE);
    EXPECT_TRUE(VxResIsChild(v1db.res, ot));
    EXPECT_EQ(ot->size, 8);
    EXPECT_EQ(ot->flags, VX_OTF_SORT_MIN);
    EXPECT_EQ(ot->type, VX_OT_Z_MAX);
    EXPECT_EQ(ot->next, nullptr);
    EXPECT_EQ(ot->visits, 0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ot->table[i], nullptr);

    // A primitive's first pointer is its link to the next one in the bucket. Inserting writes that
    // link, so the storage must outlive the table's use of it.
    void *prims[3][2] = {};
    for (auto &p : prims)
        VxOrderTableInsert(ot, p, 2);
    EXPECT_EQ(ot->table[2], prims[2]) << "the latest first";
    EXPECT_EQ(prims[2][0], prims[1]);
    EXPECT_EQ(prims[1][0], prims[0]);
    EXPECT_EQ(prims[0][0], nullptr);
    void *stray[2] = {};
    // Bucket 8 is one past the end of a table of 8 and must be reported, not stored.
    VxOrderTableInsert(ot, stray, 8);
    EXPECT_TRUE(diag.Failed("bucket < order_table->size"));
    VxOrderTableClear(ot);
    EXPECT_EQ(ot->table[2], nullptr);

    vx_actor *a = Actor(world);
    VxActorOrderTableSet(a, ot);
    EXPECT_EQ(VxActorOrderTableGet(a), ot);
    VxPrimaryOrderTableSet(ot);
    VxOrderTableFree(ot);
    EXPECT_EQ(v1db.primary_order_table, nullptr) << "a freed table is no longer primary";
}

TEST_F(OrderTableTest, ScaleUpdateFollowsTheSortFlags)
{
    struct Case {
        vx_uint32 flags;
        vx_scalar min_z, max_z, sort_z, scale;
    };
    // Eight buckets over a depth of 4 give a scale of 2, and the centre of 2 and 6 is 4. With both
    // the minimum and maximum flags set, the minimum wins.
    const Case cases[] = {
        {VX_OTF_SORT_MIN, 2, 6, 2, 2},
        {VX_OTF_SORT_MAX, 2, 6, 6, 2},
        {VX_OTF_SORT_CENTRE, 2, 6, 4, 2},
        {VX_OTF_SORT_MIN | VX_OTF_SORT_MAX, 2, 6, 2, 2},
        {0, 2, 6, 7, 2},               // the application's sort_z
        {VX_OTF_SORT_MAX, 2, 2.0005f, 2.0005f, 1000}, // no division by a range this small
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        vx_order_table *ot = Table(8, c.flags, 7);
        ot->min_z = c.min_z;
        ot->max_z = c.max_z;
        VxOrderTableScaleUpdate(ot);
        EXPECT_FLOAT_EQ(ot->sort_z, c.sort_z);
        EXPECT_FLOAT_EQ(ot->scale, c.scale);
    }
}

TEST_F(OrderTableTest, SceneListsTablesByDescendingSortZLaterEqualsAfter)
{
    // The walk meets first5, nine, then second5. Nine goes in ahead of first5, and second5, being
    // equal to first5, goes in behind it.
    vx_order_table *first5 = Table(4, 0, 5), *nine = Table(4, 0, 9), *second5 = Table(4, 0, 5);
    // Children are walked latest added first.
    ModelIn(second5);
    ModelIn(nine);
    ModelIn(first5);
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    const std::vector<std::pair<void *, vx_int32>> want = {
        {nine->table, 4}, {first5->table, 4}, {second5->table, 4}};
    EXPECT_EQ(BucketDraws(), want);
    EXPECT_EQ(v1db.order_table_list, nine);
    EXPECT_EQ(nine->next, first5);
    EXPECT_EQ(first5->next, second5);
    for (vx_order_table *ot : {first5, nine, second5})
        EXPECT_EQ(ot->visits, 0) << "drawn, so free for the next scene";
}

// Each list table is drawn right after the primary bucket whose depth slice
// holds its sort_z; farther buckets come first.
TEST_F(OrderTableTest, PrimaryTableIsInterleavedWithTheList)
{
    // Ten buckets over a depth of 10 make one unit each, so a sort_z of 5.5 falls in bucket 5 and
    // the list table is drawn between buckets 5 and 4. Empty buckets such as 8 are passed over
    // without a draw.
    vx_order_table *primary = Table(10, 0, 0);
    primary->min_z = 0;
    primary->max_z = 10;
    vx_order_table *list = Table(4, 0, 5.5f);
    VxPrimaryOrderTableSet(primary);
    ModelIn(primary);
    ModelIn(list);
    rec.Clear();
    VxZsSceneRenderBegin(world, camera, colour);
    VxZsSceneRenderAdd(world->children); // both models
    VxZsSceneRenderAdd(world->children->next);
    EXPECT_EQ(primary->visits, 1);
    EXPECT_EQ(v1db.order_table_list, list) << "the primary table is never listed";
    // A table starts a scene empty, so the primitives go in once the scene is under way and before
    // its end draws them.
    void *prims[4][2] = {};
    for (int i = 0; i < 4; i++)
        VxOrderTableInsert(primary, prims[i], std::array<vx_uint16, 4>{9, 5, 4, 0}[i]);
    EXPECT_EQ(VxZsSceneRenderEnd(), VXE_OK);

    const std::vector<std::pair<void *, vx_int32>> want = {
        {&primary->table[9], 1}, {&primary->table[5], 1}, {list->table, 4}, {&primary->table[4], 1},
        {&primary->table[0], 1}};
    EXPECT_EQ(BucketDraws(), want);
    EXPECT_EQ(primary->visits, 0);

    // A primary table nothing was drawn into leaves the plain drawing.
    vx_actor *into_primary = world->children->next;
    // The list's model was added last and heads the children, so the next child is the one drawn
    // into the primary table. Without it the primary table is not visited, and the list table is
    // drawn whole.
    VxActorRemove(into_primary);
    VxActorFree(into_primary);
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    EXPECT_EQ(BucketDraws(), (std::vector<std::pair<void *, vx_int32>>{{list->table, 4}}));

    // Setting null and clearing differ: null selects the default table as primary, while clearing
    // leaves no primary at all.
    VxPrimaryOrderTableSet(nullptr);
    EXPECT_EQ(v1db.primary_order_table, v1db.default_order_table);
    VxPrimaryOrderTableClear();
    EXPECT_EQ(v1db.primary_order_table, nullptr);
}

TEST_F(OrderTableTest, PrimaryTableWithoutBucketsIsNotInterleaved)
{
    // With no buckets there is nothing to place the list between, so the check is reported and the
    // list is drawn as if no primary were set.
    vx_order_table *empty = Table(0, 0, 0);
    vx_order_table *list = Table(4, 0, 1);
    VxPrimaryOrderTableSet(empty);
    ModelIn(empty);
    ModelIn(list);
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    EXPECT_TRUE(diag.Failed("\"v1db.primary_order_table->size>0\""));
    EXPECT_EQ(BucketDraws(), (std::vector<std::pair<void *, vx_int32>>{{list->table, 4}}));
}

// The visit count is 16 bits wide; a scene may draw more models than that
// into one table.
TEST_F(OrderTableTest, MoreModelsThanTheVisitCountHoldsGoIntoOneTable)
{
    // One more than 65536, so a plain 16-bit count would pass through 0 and end at 1. A table
    // whose count reads 0 looks unvisited, and would be emptied and listed a second time.
    constexpr size_t kModels = 65537;
    // A primitive takes two pointers, so this heap has exact room for one from each model. It
    // replaces the heap the fixture set up.
    std::vector<void *> big_heap(2 * kModels);
    ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, big_heap.data(), big_heap.size() * sizeof(void *)), VXE_OK);
    // Makes the recorder put a primitive into bucket 7 for a model drawn; the -1 further down
    // turns that off, so a later scene shows whether the bucket was emptied.
    rec->insert_bucket = 7;
    vx_model *model = Model("m");
    for (size_t i = 0; i < kModels; i++)
        ModelActor(world, model);
    VxZsSceneRender(world, camera, colour); // never returned when the count wrapped

    vx_order_table *ot = v1db.default_order_table;
    EXPECT_EQ(v1db.heap_current, big_heap.data() + big_heap.size()) << "every model drew";
    EXPECT_EQ(v1db.order_table_list, ot);
    EXPECT_EQ(ot->next, nullptr) << "listed once";
    EXPECT_EQ(ot->visits, 0);
    size_t held = 0;
    // The bound ends the walk even if the links form a ring; the count would then be kModels + 1
    // and fail the check.
    for (void **p = static_cast<void **>(ot->table[7]); p && held <= kModels; p = static_cast<void **>(p[0]))
        held++;
    EXPECT_EQ(held, kModels) << "nothing emptied the table in the middle of the scene";

    // The next scene starts from an empty table.
    rec.Clear();
    rec->insert_bucket = -1;
    VxZsSceneRender(world, camera, colour);
    EXPECT_EQ(ot->table[7], nullptr);
    EXPECT_EQ(ot->visits, 0);
}

// A table counted as visited is never listed again in that scene: a scene
// begun and not ended, or ended with the depth-buffered end, must not keep
// its tables out of the next one, whatever became of them in between.
TEST_F(OrderTableTest, TablesOfAnUnfinishedSceneJoinTheNext)
{
    vx_order_table *list = Table(4, 0, 1);
    vx_order_table *primary = Table(4, 0, 0);
    vx_order_table *freed = Table(4, 0, 2);
    ModelIn(list);
    ModelIn(primary);
    vx_actor *into_freed = ModelIn(freed);
    // The order of the passes matters: the first frees a table and its model, and the second runs
    // with the two that remain.
    for (const bool end_other_form : {false, true}) {
        SCOPED_TRACE(end_other_form ? "ended depth-buffered" : "never ended");
        VxPrimaryOrderTableSet(primary);
        VxZsSceneRenderBegin(world, camera, colour);
        VxZsSceneRenderAdd(world);
        EXPECT_EQ(list->visits, 1);
        EXPECT_EQ(primary->visits, 1);
        if (end_other_form) {
            EXPECT_EQ(VxZbSceneRenderEnd(), VXE_OK);
        } else {
            VxActorRemove(into_freed);
            VxActorFree(into_freed);
            VxOrderTableFree(freed); // listed in the scene left behind
        }
        // Without the primary role the table is listed like any other, behind the one with sort_z
        // 1 because its own is 0. Visits left over from the abandoned scene would keep both out.
        VxPrimaryOrderTableClear(); // the old primary is an ordinary table now
        rec.Clear();
        VxZsSceneRender(world, camera, colour);
        EXPECT_EQ(BucketDraws(), (std::vector<std::pair<void *, vx_int32>>{{list->table, 4}, {primary->table, 4}}));
    }
}

// Freed between two adds, a table is not drawn at the scene's end.
TEST_F(OrderTableTest, TableFreedInTheMiddleOfASceneIsLeftOut)
{
    // The table to be freed has the larger sort_z and would head the list, so freeing it must also
    // move the start of the list on to the kept one.
    vx_order_table *kept = Table(4, 0, 1), *freed = Table(4, 0, 2);
    ModelIn(kept);
    vx_actor *a = ModelIn(freed);
    VxZsSceneRenderBegin(world, camera, colour);
    VxZsSceneRenderAdd(a);
    VxZsSceneRenderAdd(world->children->next);
    VxOrderTableFree(freed);
    rec.Clear();
    EXPECT_EQ(VxZsSceneRenderEnd(), VXE_OK);
    EXPECT_EQ(BucketDraws(), (std::vector<std::pair<void *, vx_int32>>{{kept->table, 4}}));
}

// The range is the view depth the model's box spans: the camera is 5 units
// up z and the box reaches 1 unit either side of its centre.
TEST_F(OrderTableTest, RangeComesFromTheModelsBounds)
{
    // The model at -3 is 8 units from the camera and spans 7 to 9. Its centre is 8, and 16 buckets
    // over 2 units give a scale of 8.
    vx_order_table *each = Table(16, VX_OTF_RANGE_EACH_MODEL | VX_OTF_SORT_CENTRE, 0);
    ModelIn(each, -3);
    vx_order_table *once = Table(16, VX_OTF_RANGE_ONCE | VX_OTF_SORT_MAX, 0);
    // Starting values far outside the real depths show that the old range is replaced, not
    // widened. The model at -1 is 6 units away, giving 5 to 7.
    once->min_z = 100;
    once->max_z = 200;
    ModelIn(once, -1); // drawn second: the range is its
    ModelIn(once, -3);
    VxZsSceneRender(world, camera, colour);
    EXPECT_NEAR(each->min_z, 7, 1e-4);
    EXPECT_NEAR(each->max_z, 9, 1e-4);
    EXPECT_NEAR(each->sort_z, 8, 1e-4);
    EXPECT_NEAR(each->scale, 8, 1e-3);
    EXPECT_NEAR(once->min_z, 5, 1e-4);
    EXPECT_NEAR(once->max_z, 7, 1e-4);
    EXPECT_NEAR(once->sort_z, 7, 1e-4);
}

// The renderer takes primitives from the heap the application gave; each
// scene starts the heap over.
TEST_F(OrderTableTest, PrimitiveHeapIsUsedFromItsStartEveryScene)
{
    rec->insert_bucket = 3;
    ModelIn(nullptr);
    ModelIn(nullptr); // both into the default table
    for (int scene = 0; scene < 2; scene++) {
        rec.Clear();
        VxZsSceneRender(world, camera, colour);
        // Two primitives of two pointers each. If the second scene carried on from the first, the
        // heap would stand at eight pointers instead.
        EXPECT_EQ(v1db.heap_current, heap + 4 * sizeof(void *));
        const auto prims = rec.Entries(RECORDER_PRIMITIVE);
        ASSERT_EQ(prims.size(), 2u);
        EXPECT_EQ(prims[0].object, heap + 2 * sizeof(void *)) << "the latest first";
        EXPECT_EQ(prims[0].index, 3);
        EXPECT_EQ(prims[1].object, heap);
    }
    // A heap with room for one primitive gets one.
    ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, 2 * sizeof(void *)), VXE_OK);
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    EXPECT_EQ(rec.Entries(RECORDER_PRIMITIVE).size(), 1u);
}

// Does nothing, because the tests compare only its address.
void Insert(void *, vx_actor *, vx_model *, vx_material *) {}

TEST_F(OrderTableTest, PrimitiveCallbackGoesWithEachModelDrawnIntoATable)
{
    EXPECT_EQ(VxZsSetPrimitiveCallback(Insert), nullptr);
    vx_actor *a = ModelIn(Table(4, 0, 1));
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    std::vector<void *> values;
    // The callback, actor, model and material arrive as separate entries in this order. The model
    // has no material of its own, so the default one is passed.
    for (const recorder_entry &e : rec.Entries(RECORDER_PART_SET_MANY))
        if (e.part == VXT_HIDDEN_SURFACE)
            values.push_back(e.value.p);
    const std::vector<void *> want = {reinterpret_cast<void *>(Insert), a, a->model, v1db.default_material};
    EXPECT_EQ(values, want);
    EXPECT_EQ(VxZsSetPrimitiveCallback(nullptr), Insert);

    // A depth-buffered scene ignores order tables.
    rec.Clear();
    VxZbSceneRender(world, camera, colour, nullptr);
    for (const recorder_entry &e : rec.Entries(RECORDER_PART_SET))
        EXPECT_NE(e.token, vx_token{VXT_V1ORDER_TABLE_P});
}

TEST_F(RenderTest, RendererWithoutBucketFormatFailsTheBucketSortedEnd)
{
    // What the renderer hides has to be chosen before it is made, which is why this test starts
    // the renderer itself.
    rec->hide = RECORDER_HIDE_BUCKETS;
    BeginRenderer();
    char heap[64];
    VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap);
    World();
    ModelActor(world, Model("m"));
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    EXPECT_TRUE(diag.Failed("Renderer does not support buckets"));
    EXPECT_EQ(rec.Lines({RECORDER_FLUSH}), Lines{"flush"}) << "the scene still ends";
}

// ---- Projections for custom model code ----
//
// The camera keeps the identity as its projection, so screen space is view
// space with w = 1.

struct Projected {
    vx_uint32 outcodes[6];
    vx_vector3 screens[6];
    vx_uint32 array_codes[2];
    vx_vector3 array_screens[2];
    vx_vector2 origin;
    vx_bool origin_in_front;
    vx_bool valid_before, valid_after;
} g_projected;

// Runs in the middle of a scene in place of the model's own drawing. The callback has no parameter
// for the test's data, so results leave through the global. The valid flag is read on both sides
// of the first projections, as the matrix they need is worked out on demand.
void ProjectPoints(vx_actor *, vx_model *, vx_material *, vx_order_table *, vx_uint8, vx_token)
{
    Projected &p = g_projected;
    p.valid_before = v1db.model_to_screen_valid;
    const vx_vector3 points[6] = {{0.5f, 0.25f, 0.5f}, {2, 0, 0}, {-1.5f, 0, 0}, {0, 1, 0}, {0, 0, -2}, {2, 2, 0}};
    for (int i = 0; i < 6; i++)
        p.outcodes[i] = VxPointProjectClipped(&p.screens[i], &points[i]);
    p.valid_after = v1db.model_to_screen_valid;
    const vx_vector3 right[2] = {{3, 0, 0}, {2, 0.5f, 0}};
    VxPointsProjectClipped(p.array_screens, p.array_codes, right, 2);
    p.origin_in_front = VxOriginProject(&p.origin);
}

TEST_F(OrderTableTest, ProjectionsGiveOutcodesAndPixels)
{
    static_cast<vx_camera *>(camera->type_data)->type = VX_CAMERA_PERSPECTIVE_OLD;
    camera->t.type = VX_TRANSFORM_IDENTITY;
    vx_model *custom = Model("custom");
    custom->flags = VX_MODF_CUSTOM;
    custom->custom = ProjectPoints;
    vx_actor *a = ModelActor(world, custom);
    a->t.type = VX_TRANSFORM_TRANSLATION;
    a->t.t.translate.t = {0, 0, 0.25f};
    g_projected = {};
    // A mark no real projection here would give, so an unwritten screen point can be told from a
    // written one.
    for (vx_vector3 &s : g_projected.array_screens)
        s = {-7, -7, -7};
    VxZbSceneRender(world, camera, colour, nullptr);

    const Projected &p = g_projected;
    EXPECT_EQ(p.valid_before, 0) << "cleared before each model";
    EXPECT_EQ(p.valid_after, 1);
    // The low half has a bit for each side the point lies outside, and the high half is 0x0FFF
    // with the same bits cleared. Point 5 is past x and y, so 2 and 4 make 6 and the high half is
    // 0x0FF9. Point 3 has y exactly 1 and already counts as outside.
    const vx_uint32 want[6] = {0x0FFF0000, 0x0FFD0002, 0x0FFE0001, 0x0FFB0004, 0x0FDF0020, 0x0FF90006};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(p.outcodes[i], want[i]) << "point " << i;
    // Half of 640 by 480 scales the point about the middle: x is 480.5 and y, which grows
    // downwards on screen, is 180.5. The depth is 0.5 plus the model's 0.25.
    EXPECT_FLOAT_EQ(p.screens[0].x, 0.5f * 320 + 320.5f);
    EXPECT_FLOAT_EQ(p.screens[0].y, 0.25f * -240 + 240.5f);
    EXPECT_FLOAT_EQ(p.screens[0].z, 0.75f * -32767);
    EXPECT_EQ(p.array_codes[0], 0x0FFD0002u);
    EXPECT_EQ(p.array_codes[1], 0x0FFD0002u) << "each point starts over";
    EXPECT_FLOAT_EQ(p.array_screens[1].x, -7) << "outside points are not written";
    EXPECT_FLOAT_EQ(p.origin.x, 320.5f);
    EXPECT_FLOAT_EQ(p.origin.y, 240.5f);
    EXPECT_EQ(p.origin_in_front, 1) << "z 0.25";
}

TEST_F(OrderTableTest, MatrixQueriesNeedARenderer)
{
    // Ends the renderer the fixture started, while the scene database stays up, so the query has
    // to fail on the missing renderer alone.
    VxRendererEnd();
    vx_matrix34 m;
    EXPECT_EQ(VxModelToViewQuery(&m), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("\"v1db.renderer\""));
}

} // namespace
} // namespace quon::test
