// Drawing a scene: its start, the walk with its transforms, culling, render
// styles, the render-bounds rectangle, lights, clip planes, environment.
#include <algorithm>
#include <cmath>

#include <pthread.h>

#include "render/render_fixture.h"

namespace quon::test {
namespace {

using Lines = std::vector<std::string>;

// Draws small worlds through a recording renderer and checks what the engine sent to it. The
// constructor starts that renderer and builds a world with a camera; a test then adds actors,
// draws one scene and reads the recorded calls from rec, the reported failures from diag and the
// engine's own state from v1db. The recording grows until it is cleared, so a test that counts or
// indexes calls has to clear it just before the scene it looks at. The custom model and rectangle
// callbacks are plain functions and pass their findings back through globals.
class SceneTest : public RenderTest {
protected:
    // The renderer runs before a test body begins, so a test about its absence has to end it
    // first.
    SceneTest()
    {
        BeginRenderer();
        World();
    }

    // Draws one depth-buffered scene without a depth buffer, with the recording emptied first so
    // that counts refer to this scene alone. Clearing keeps the answers given through
    // AnswerBounds, so tests may set these before the call.
    void Render()
    {
        rec.Clear();
        VxZbSceneRender(world, camera, colour, nullptr);
    }

    // The lines of one part's partSetMany calls with this index.
    Lines PartLines(const char *part, int index) const
    {
        // The closing space keeps index 1 from matching index 15: "partSetMany LIGHT 1 " is no
        // prefix of "partSetMany LIGHT 15 TYPE_T NONE".
        const std::string prefix = std::string("partSetMany ") + part + " " + std::to_string(index) + " ";
        Lines out;
        // rfind from position 0 can match at the start of the line and nowhere else, which makes
        // it a prefix test. What is left is the token and its value, such as "TYPE_T NONE".
        for (const std::string &l : rec.Lines({RECORDER_PART_SET_MANY}))
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l.substr(prefix.size()));
        return out;
    }

    // Counts recorded entries of one operation since the last clear.
    int Count(vx_uint32 op) const { return static_cast<int>(rec.Entries(op).size()); }
};

// Fixes the whole call sequence for a world with nothing to draw, then the values. The camera's
// own transform (z 5) is set as the model-to-view matrix and inverted inside the renderer, so
// models see z -5; the result is read back with partQueryBuffer for the engine's own use.
TEST_F(SceneTest, DepthBufferedSceneSetsTheViewAndEndsWithAFlush)
{
    vx_pixelmap *depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, 640, 480, nullptr, 0);
    rec.Clear();
    VxZbSceneRender(world, camera, colour, depth);
    EXPECT_EQ(Calls(), (Lines{
                           "partSet OUTPUT 0 COLOUR_BUFFER_O",
                           "partSet OUTPUT 0 DEPTH_BUFFER_O",
                           "partSet HIDDEN_SURFACE 0 TYPE_T",
                           "partSet MATRIX 0 VIEW_TO_SCREEN_M4_F",
                           "partSet MATRIX 0 VIEW_TO_SCREEN_HINT_T",
                           "partSet MATRIX 0 HITHER_Z_F",
                           "partSet MATRIX 0 YON_Z_F",
                           "partSet MATRIX 0 MODEL_TO_VIEW_M34_F",
                           "partSet MATRIX 0 MODEL_TO_VIEW_HINT_T",
                           "modelInvert",
                           "partQueryBuffer MATRIX 0 MODEL_TO_VIEW_M34_F",
                           "partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T",
                           "flush",
                       }));
    const Lines lines = rec.Lines();
    for (const char *l : {"partSet HIDDEN_SURFACE 0 TYPE_T NONE", "partSet MATRIX 0 VIEW_TO_SCREEN_HINT_T PERSPECTIVE",
                          "partSet MATRIX 0 HITHER_Z_F 1", "partSet MATRIX 0 YON_Z_F 10",
                          "partSet MATRIX 0 MODEL_TO_VIEW_M34_F (1 0 0 0 1 0 0 0 1 0 0 5)",
                          "partSet MATRIX 0 MODEL_TO_VIEW_HINT_T LENGTH_PRESERVING",
                          "partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T DONT_CARE"})
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), l) != lines.end()) << l;
    // Entry 1 is the second call of the list above, DEPTH_BUFFER_O. The index holds because the
    // recording was cleared right before the scene.
    EXPECT_EQ(rec.Entries()[1].value.o, depth);
    // The end of a scene has to reset these, since the adding functions and the next scene start
    // depend on knowing whether a scene is open.
    EXPECT_EQ(v1db.rendering, 0);
    EXPECT_EQ(v1db.render_world, nullptr);
    EXPECT_EQ(v1db.frame_order_table, nullptr);
    // A buffer with its origin at the top left corner.
    EXPECT_FLOAT_EQ(v1db.view_origin_x, -1.0f);
    EXPECT_FLOAT_EQ(v1db.view_origin_y, 1.0f);
    // Half of 640 by 480 gives the scales 320 and 240, and the offsets are those halves plus 0.5.
    // The y scale is negative because view y points up while rows count downwards.
    EXPECT_FLOAT_EQ(v1db.screen_x_offset, 320.5f);
    EXPECT_FLOAT_EQ(v1db.screen_x_scale, 320.0f);
    EXPECT_FLOAT_EQ(v1db.screen_y_offset, 240.5f);
    EXPECT_FLOAT_EQ(v1db.screen_y_scale, -240.0f);
}

// The bucket-sorted form draws without a depth buffer, so the renderer must get an order table and
// a primitive heap before the first model.
TEST_F(SceneTest, BucketSortedSceneHandsOverTheDefaultTableAndTheHeap)
{
    char heap[256];
    ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
    // Moved from the fixture's value of 1, so that the table's min_z of 0.5 below can have come
    // from the camera alone.
    static_cast<vx_camera *>(camera->type_data)->hither_z = 0.5f;
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    const Lines lines = rec.Lines();
    const Lines start(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(start, (Lines{"partSet OUTPUT 0 COLOUR_BUFFER_O set", "partSet OUTPUT 0 DEPTH_BUFFER_O null",
                            "partSet HIDDEN_SURFACE 0 V1ORDER_TABLE_P set",
                            "partSet HIDDEN_SURFACE 0 V1PRIMITIVE_HEAP_P set",
                            "partSet HIDDEN_SURFACE 0 TYPE_T BUCKET_SORT"}));
    EXPECT_EQ(rec.Entries()[2].value.p, v1db.default_order_table);
    // The renderer gets the address of the heap fields in v1db, not the caller's buffer, so it
    // shares the engine's current heap position.
    EXPECT_EQ(rec.Entries()[3].value.p, &v1db.heap);
    // The world holds no model, so no primitive was taken and the current position is still the
    // start of the heap.
    EXPECT_EQ(v1db.heap_current, heap);
    // Unlike the depth-buffered scene, which leaves this null, the bucket-sorted one leaves its
    // table here after the end.
    EXPECT_EQ(v1db.frame_order_table, v1db.default_order_table);
    EXPECT_FLOAT_EQ(v1db.default_order_table->min_z, 0.5f);
    EXPECT_FLOAT_EQ(v1db.default_order_table->max_z, 10.0f);
    // The end names the colour buffer again before the flush.
    const Lines end(lines.end() - 2, lines.end());
    EXPECT_EQ(end, (Lines{"partSet OUTPUT 0 COLOUR_BUFFER_O set", "flush"}));
}

TEST_F(SceneTest, WithoutRendererNothingHappens)
{
    VxRendererEnd();
    // Ending the renderer records the release of its objects, so the clearing has to come after it
    // for the empty check to hold.
    rec.Clear();
    ModelActor(world, Model("box"));
    VxZbSceneRender(world, camera, colour, nullptr);
    VxZsSceneRender(world, camera, colour);
    EXPECT_TRUE(rec.Lines().empty());
    // Drawing without a renderer is a silent no-op: it reports no failure either.
    EXPECT_TRUE(diag.failures.empty());
}

// The world is given everything that would make another actor draw and move: the model type, a
// model and a translation of 100. A single draw and no matrix multiplication show that the walk
// starts with the world's children.
TEST_F(SceneTest, TheWorldsModelIsNotDrawnNorItsTransformApplied)
{
    world->type = VX_ACTOR_MODEL;
    world->model = Model("world");
    world->t.type = VX_TRANSFORM_TRANSLATION;
    world->t.t.translate.t = {100, 0, 0};
    vx_model *box = Model("box");
    vx_actor *a = ModelActor(world, box);
    // With an identity transform the child adds no multiplication itself, so a count above zero
    // would have to come from the world.
    a->t.type = VX_TRANSFORM_IDENTITY;
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].object, box->prepared);
    EXPECT_EQ(Count(RECORDER_MODEL_MUL), 0);
}

// The model drawn by a custom function: it reads the renderer's matrix as
// custom code does.
vx_matrix34 g_model_to_view;
// Globals, because a model's custom callback is a plain function pointer that cannot capture the
// test. They outlive a test, so the count is reset before the scene.
int g_custom_calls;
vx_token g_custom_on_screen;

// Queries the matrix from inside the walk, the moment at which the renderer holds the one for this
// model.
void CaptureModelToView(vx_actor *, vx_model *, vx_material *, vx_order_table *, vx_uint8, vx_token on_screen)
{
    g_custom_calls++;
    g_custom_on_screen = on_screen;
    EXPECT_EQ(VxModelToViewQuery(&g_model_to_view), VXE_OK);
}

// Three nested actors: the identity one causes no push, the translated and the scaled one cause a
// push and a multiplication apiece. The matrix seen by the custom model is compared with one built
// by hand, then the recorded calls are checked.
TEST_F(SceneTest, EachTransformThatIsNotIdentityPushesOnceAndMultipliesOnTheLeft)
{
    vx_actor *a = Actor(world);
    a->t.type = VX_TRANSFORM_IDENTITY;
    vx_actor *b = Translated(a, VX_ACTOR_NONE, 1, 0, 0);
    vx_model *custom = Model("custom");
    custom->flags = VX_MODF_CUSTOM;
    custom->custom = CaptureModelToView;
    vx_actor *c = ModelActor(b, custom);
    VxMatrix34Scale(&c->t.t.mat, 2, 2, 2); // a general matrix
    g_custom_calls = 0;
    Render();

    ASSERT_EQ(g_custom_calls, 1);
    vx_matrix34 world_to_view, want;
    VxMatrix34Translate(&world_to_view, 0, 0, -5);
    // Points are row vectors, so the innermost transform stands on the left. The point (1, 1, 1)
    // is scaled to (2, 2, 2), moved by the outer actor to (3, 2, 2) and by the view to (3, 2, -3).
    want = c->t.t.mat;
    VxMatrix34PostTranslate(&want, 1, 0, 0);
    VxMatrix34Mul(&want, &want, &world_to_view);
    ExpectMatrixNear(&g_model_to_view.m[0][0], want);

    EXPECT_EQ(rec.Lines({RECORDER_STATE_PUSH, RECORDER_STATE_POP}),
              (Lines{"statePush 0x2", "statePush 0x2", "statePop 0x2", "statePop 0x2"}));
    const auto muls = rec.Entries(RECORDER_MODEL_MUL);
    ASSERT_EQ(muls.size(), 2u);
    // A matrix is recorded as four rows of three, so f[9] to f[11] are the translation and f[0] is
    // the x scale.
    EXPECT_FLOAT_EQ(muls[0].f[9], 1.0f) << "the outer transform first";
    EXPECT_FLOAT_EQ(muls[1].f[0], 2.0f);
    // Lengths are kept down to the scaling matrix.
    Lines hints;
    // The hint is the last word of its line. One is sent with the view at the scene's start and
    // one with each of the two transforms.
    for (const std::string &l : rec.Lines({RECORDER_PART_SET}))
        if (l.find("MODEL_TO_VIEW_HINT_T") != std::string::npos)
            hints.push_back(l.substr(l.rfind(' ') + 1));
    // The translation keeps lengths, so the hint stays. Scaling by 2 ends that, and lighting code
    // could no longer rely on unit normals.
    EXPECT_EQ(hints, (Lines{"LENGTH_PRESERVING", "LENGTH_PRESERVING", "NONE"}));
}

// The walk needs no more of the program's stack for a deep tree than for a
// flat one, and past the 64 pushes the renderer's stack holds it keeps the
// matrices itself: the deep model and those drawn after it get theirs.
std::vector<vx_matrix34> g_matrices;

// Appends one matrix per call, so the order of the vector is the order in which the walk reached
// the models. The element is made first so that the query can write straight into it.
void CollectModelToView(vx_actor *, vx_model *, vx_material *, vx_order_table *, vx_uint8, vx_token)
{
    g_matrices.emplace_back();
    EXPECT_EQ(VxModelToViewQuery(&g_matrices.back()), VXE_OK);
}

// On a thread whose stack a walk that recursed once per level would
// overrun.
void OnSmallStack(void (*fn)())
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 512 KiB shared by 100000 levels is about 5 bytes a level, less than a single return address,
    // so a walk with one call per level could not finish here.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function with one pointer argument. The lambda captures nothing
    // so that it converts to one, and the function to run travels as that argument.
    ASSERT_EQ(pthread_create(
                  &thread, &attr, [](void *f) -> void * { reinterpret_cast<void (*)()>(f)(); return nullptr; },
                  reinterpret_cast<void *>(fn)),
              0);
    // The caller reads what the thread wrote, so it must have ended before this returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Hold the scene's arguments for the function run on the small stack, which has to be free of
// captures.
vx_actor *g_world, *g_camera;
vx_pixelmap *g_colour;

// Puts custom models at the bottom of the chain, at level 70 and on a side branch of the world.
// Children added later are walked earlier, so the chain is followed to its end first; the other
// two then show that the matrices were restored on the way back up.
TEST_F(SceneTest, AChainOfAHundredThousandActorsIsDrawn)
{
    vx_model *custom = Model("custom");
    custom->flags = VX_MODF_CUSTOM;
    custom->custom = CollectModelToView;
    ModelActor(Translated(world, VX_ACTOR_NONE, 0, 2, 0), custom); // walked last
    vx_actor *a = world;
    for (int i = 1; i <= 100000; i++) {
        a = Translated(a, VX_ACTOR_NONE, 1, 0, 0);
        // Level 70 lies past the 64 pushes, so its matrix must come back from the walk's own store
        // and not from the renderer's stack.
        if (i == 70)
            ModelActor(a, custom); // walked after the rest of the chain
    }
    ModelActor(a, custom);
    g_world = world;
    g_camera = camera;
    g_colour = colour;
    g_matrices.clear();
    rec.Clear();
    OnSmallStack([] { VxZbSceneRender(g_world, g_camera, g_colour, nullptr); });

    ASSERT_EQ(g_matrices.size(), 3u);
    // In walk order: the chain's end, level 70, the side branch. Adding 1 up to 100000 is exact in
    // float, which holds whole numbers up to 2^24, so the length of the chain brings no rounding
    // error.
    const float xs[3] = {100000, 70, 0}, ys[3] = {0, 0, 2};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        vx_matrix34 want;
        VxMatrix34Translate(&want, xs[i], ys[i], -5);
        ExpectMatrixNear(&g_matrices[i].m[0][0], want);
    }
    EXPECT_TRUE(diag.failures.empty());

    // Once the walk has grown its stack, later scenes allocate nothing.
    FailingAllocator counting;
    // This second scene runs on the ordinary stack and walks the same tree, so the space grown
    // before is enough.
    Render();
    EXPECT_EQ(counting.allocations(), 0);
    // Three matrices from the first scene and three more from this one.
    EXPECT_EQ(g_matrices.size(), 6u);
}

// Custom code draws other models the way the walk does.
vx_model *g_inner;

// Hands on the on_screen token it was given, so the inner model is drawn according to the bounds
// answer for the outer one.
void DrawInner(vx_actor *a, vx_model *, vx_material *material, vx_order_table *, vx_uint8, vx_token on_screen)
{
    VxZbModelRender(a, g_inner, material, VX_RSTYLE_EDGES, on_screen, 1);
}

TEST_F(SceneTest, CustomModelsDrawThroughModelRender)
{
    vx_model *outer = Model("outer", {{-2, -2, -2}, {2, 2, 2}});
    outer->flags = VX_MODF_CUSTOM;
    outer->custom = DrawInner;
    g_inner = Model("inner");
    ModelActor(world, outer);
    // The recorder answers partial for bounds it was told nothing about, so the on-screen draw
    // expected below can only result from this accept being passed through the callback.
    rec.AnswerBounds(outer->bounds, VXT_ACCEPT);
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(FormatEntry(Draws()[0]), "renderOnScreen GEOMETRY_V1_MODEL LINE");
    EXPECT_EQ(Draws()[0].object, g_inner->prepared);
}

// The camera's topmost ancestor is a separate root, so no path leads from it to the world and no
// view matrix can be formed. The scene must also close itself, or the next start would find one
// still open.
TEST_F(SceneTest, CameraOutsideTheWorldFailsTheScene)
{
    vx_actor *elsewhere = Actor(nullptr);
    vx_actor *lost = Actor(elsewhere, VX_ACTOR_CAMERA);
    ModelActor(world, Model("box"));
    rec.Clear();
    VxZbSceneRender(world, lost, colour, nullptr);
    EXPECT_TRUE(diag.Failed("camera is not in world hierachy"));
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(v1db.rendering, 0);
}

// The world has depth 0, so the loop ends at a parent of depth VX_CAMERA_PATH_MAX and the camera
// lies one deeper. The start checks this before filling the fixed-size path, and no flush means
// that the scene was given up.
TEST_F(SceneTest, CameraDeeperThanThePathHoldsIsRefused)
{
    vx_actor *parent = world;
    for (int i = 0; i < VX_CAMERA_PATH_MAX; i++)
        parent = Actor(parent);
    vx_actor *deep = Actor(parent, VX_ACTOR_CAMERA);
    ASSERT_EQ(deep->depth, VX_CAMERA_PATH_MAX + 1);
    rec.Clear();
    VxZbSceneRender(world, deep, colour, nullptr);
    EXPECT_TRUE(diag.Failed("camera->depth < VX_CAMERA_PATH_MAX"));
    EXPECT_EQ(Count(RECORDER_FLUSH), 0);
}

TEST_F(SceneTest, ACameraDeepInTheWorldSeesThroughEveryAncestor)
{
    vx_actor *rig = Translated(world, VX_ACTOR_NONE, 0, 0, 3);
    vx_actor *arm = Translated(rig, VX_ACTOR_NONE, 0, 0, 2);
    VxActorRemove(camera);
    VxActorAdd(arm, camera);
    // With no transform of its own, the camera gets its whole offset from its ancestors: 3 + 2 =
    // 5, the same view as in the fixture's set-up.
    camera->t.type = VX_TRANSFORM_IDENTITY;
    Render();
    // Index 7 is the eighth partSet of a scene start: two for the output, one for hidden surfaces,
    // four for projection and depth limits, then this matrix.
    EXPECT_EQ(rec.Lines({RECORDER_PART_SET})[7], "partSet MATRIX 0 MODEL_TO_VIEW_M34_F (1 0 0 0 1 0 0 0 1 0 0 5)");
    // The path is indexed by depth, with the camera at 3. Entry 0 would be the world, whose
    // transform is not applied, so it stays null.
    EXPECT_EQ(v1db.camera_path[3].actor, camera);
    EXPECT_EQ(v1db.camera_path[2].actor, arm);
    EXPECT_EQ(v1db.camera_path[1].actor, rig);
    EXPECT_EQ(v1db.camera_path[0].actor, nullptr);
    EXPECT_EQ(v1db.view_class, VX_TRANSFORM_TRANSLATION);
}

// What a bounds-correct actor's answer and a model's own answer do to the
// model below it.
TEST_F(SceneTest, BoundsActorsPruneTheirSubtrees)
{
    // The two boxes differ because the recorder tells its answers apart by the bounds asked about.
    const vx_bounds3 region{{-5, -5, -5}, {5, 5, 5}};
    const vx_bounds3 box{{-1, -1, -1}, {1, 1, 1}};
    struct Case {
        vx_uint8 type;
        vx_token region_answer;
        vx_token model_answer;
        vx_uint32 draw; // 0: not drawn
        int bounds_tests;
    };
    // A reject on either type prunes the subtree after one test. Accept on the plain type still
    // tests the model, giving two tests. Accept on the correct type stands for the whole subtree:
    // the model is drawn on screen after one test, even though its own answer would be reject. A
    // partial answer leaves the decision to the model's own test.
    const Case cases[] = {
        {VX_ACTOR_BOUNDS, VXT_REJECT, VXT_ACCEPT, 0, 1},
        {VX_ACTOR_BOUNDS, VXT_ACCEPT, VXT_PARTIAL, RECORDER_RENDER, 2},
        {VX_ACTOR_BOUNDS_CORRECT, VXT_REJECT, VXT_ACCEPT, 0, 1},
        {VX_ACTOR_BOUNDS_CORRECT, VXT_ACCEPT, VXT_REJECT, RECORDER_RENDER_ON_SCREEN, 1},
        {VX_ACTOR_BOUNDS_CORRECT, VXT_PARTIAL, VXT_ACCEPT, RECORDER_RENDER_ON_SCREEN, 2},
        {VX_ACTOR_BOUNDS_CORRECT, VXT_PARTIAL, VXT_REJECT, 0, 2},
        {VX_ACTOR_BOUNDS_CORRECT, VXT_PARTIAL, VXT_PARTIAL, RECORDER_RENDER, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << VxTokenIdentifier(c.region_answer) << " "
                                        << VxTokenIdentifier(c.model_answer));
        vx_actor *bounds = Actor(world, c.type);
        *static_cast<vx_bounds3 *>(bounds->type_data) = region;
        // A plain actor in between shows that the answer is carried down through levels that have
        // no bounds.
        vx_actor *group = Actor(bounds);
        vx_model *model = Model("box", box);
        ModelActor(group, model);
        // Forgets the answers of the case before. All cases ask about the same two boxes, so old
        // answers would stand beside the new ones.
        rec->nbounds = 0;
        rec.AnswerBounds(region, c.region_answer);
        rec.AnswerBounds(box, c.model_answer);
        Render();
        EXPECT_EQ(Count(RECORDER_BOUNDS_TEST), c.bounds_tests);
        const auto draws = Draws();
        if (c.draw == 0) {
            EXPECT_TRUE(draws.empty());
        } else {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].op, c.draw);
            EXPECT_EQ(draws[0].object, model->prepared);
        }
        // Leaves the world empty for the next case, which expects at most one draw.
        VxActorRemove(bounds);
        VxActorFree(bounds);
    }
}

// The style of the nearest actor that has one, with its draw.
TEST_F(SceneTest, RenderStylesAreInheritedAndChooseTheDraw)
{
    // Six different distances from the origin, so that a mixed-up axis or side of the fitted box
    // shows in the numbers.
    const vx_bounds3 box{{-1, -2, -3}, {4, 5, 6}};
    struct Case {
        vx_uint8 parent, child;
        vx_token type; // 0: nothing drawn
        bool bounding_box;
    };
    // A child's own style replaces its parent's: faces below edges draw triangles, and a default
    // child takes the edges. NONE is the exception, for on a parent it hides the children whatever
    // style they have. The bounding styles follow the same inheritance but draw the box model.
    const Case cases[] = {
        {VX_RSTYLE_DEFAULT, VX_RSTYLE_DEFAULT, VXT_TRIANGLE, false},
        {VX_RSTYLE_EDGES, VX_RSTYLE_FACES, VXT_TRIANGLE, false},
        {VX_RSTYLE_EDGES, VX_RSTYLE_DEFAULT, VXT_LINE, false},
        {VX_RSTYLE_POINTS, VX_RSTYLE_DEFAULT, VXT_POINT, false},
        {VX_RSTYLE_NONE, VX_RSTYLE_FACES, 0, false},
        {VX_RSTYLE_DEFAULT, VX_RSTYLE_NONE, 0, false},
        {VX_RSTYLE_BOUNDING_POINTS, VX_RSTYLE_DEFAULT, VXT_POINT, true},
        {VX_RSTYLE_FACES, VX_RSTYLE_BOUNDING_EDGES, VXT_LINE, true},
        {VX_RSTYLE_BOUNDING_FACES, VX_RSTYLE_DEFAULT, VXT_TRIANGLE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.parent) << " " << int(c.child));
        vx_actor *parent = Actor(world);
        parent->render_style = c.parent;
        vx_model *model = Model("box", box);
        vx_actor *child = ModelActor(parent, model);
        child->render_style = c.child;
        Render();
        const auto draws = Draws();
        if (c.type == 0) {
            EXPECT_TRUE(draws.empty());
        } else {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].token, c.type);
            // A bounding style must draw a different object from the model's own block, and the
            // other styles exactly that block.
            EXPECT_EQ(draws[0].object != model->prepared, c.bounding_box);
            if (c.bounding_box) { // the box model, fitted to the model's bounds
                const auto *box_model = static_cast<const vx_prepared_model *>(draws[0].object);
                ASSERT_EQ(box_model->ngroups, 1);
                const vx_prepared_group &g = box_model->groups[0];
                EXPECT_EQ(g.nvertices, 8);
                EXPECT_EQ(g.nfaces, 12);
                // Twelve triangles on eight corners share 18 edges: the 12 of the box and one
                // diagonal on each of its six sides.
                EXPECT_EQ(g.nedges, 18);
                // Vertex 7 takes the maximum in x and z; vertex 2 takes the maximum in y and the
                // minimum in z.
                EXPECT_FLOAT_EQ(g.vertices[7].p.x, 4.0f);
                EXPECT_FLOAT_EQ(g.vertices[7].p.z, 6.0f);
                EXPECT_FLOAT_EQ(g.vertices[2].p.y, 5.0f);
                EXPECT_FLOAT_EQ(g.vertices[2].p.z, -3.0f);
                // The equation's w is the normal times a point of the face. On the +x side that is
                // 1 * 4 = 4, on the -x side -1 * -1 = 1, on the -z side -1 * -3 = 3.
                EXPECT_FLOAT_EQ(g.faces[0].eqn.w, 4.0f) << "+x face";
                EXPECT_FLOAT_EQ(g.faces[6].eqn.w, 1.0f) << "-x face";
                EXPECT_FLOAT_EQ(g.faces[11].eqn.z, -1.0f);
                EXPECT_FLOAT_EQ(g.faces[11].eqn.w, 3.0f) << "-z face";
            }
        }
        VxActorRemove(parent);
        VxActorFree(parent);
    }
}

// The grouping actor has a model and a material but not the model type, so it only passes them
// down. The child has the type and neither of the two, and takes both.
TEST_F(SceneTest, AModelActorWithoutModelDrawsTheModelAboveIt)
{
    vx_actor *group = Actor(world);
    vx_model *above = Model("above");
    group->model = above;
    vx_material *paint = VxMaterialAllocate("paint");
    // Updating while the renderer runs is what makes the stored state; without it there would be
    // no state to recognise in the draw.
    VxMaterialUpdate(paint, VX_MATU_ALL);
    group->material = paint;
    ModelActor(group);
    Render();
    ASSERT_EQ(Draws().size(), 1u) << "the grouping actor itself draws nothing";
    EXPECT_EQ(Draws()[0].object, above->prepared);
    EXPECT_EQ(Draws()[0].state, paint->stored);
}

// Neither the actor nor anything above it has a model or a material, so both fall back to the
// renderer's defaults.
TEST_F(SceneTest, WithoutAnyModelTheDefaultCubeIsDrawn)
{
    ModelActor(Actor(world));
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_NE(v1db.default_model->prepared, nullptr) << "prepared when the renderer started";
    EXPECT_EQ(Draws()[0].object, v1db.default_model->prepared);
    EXPECT_EQ(Draws()[0].state, v1db.default_material->stored);
}

TEST_F(SceneTest, StoredGeometryIsDrawnInsteadOfThePreparedModel)
{
    vx_model *model = Model("stored");
    vx_object *stored = nullptr;
    // The stored geometry is made directly through the format's dispatch table, so this test does
    // not depend on the model update to create it.
    auto *format = reinterpret_cast<const vx_geometry_format_dispatch *>(v1db.format_model->dispatch);
    ASSERT_EQ(format->storedNew(v1db.format_model, v1db.renderer, &stored, model->prepared, VXT_TRIANGLE, nullptr),
              VXE_OK);
    model->stored = stored;
    // With the prepared block gone, the draw can come from the stored geometry alone, and the
    // model must not count as unprepared.
    model->prepared = nullptr;
    ModelActor(world, model);
    Render();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].object, stored);
    EXPECT_EQ(FormatEntry(Draws()[0]), "render GEOMETRY_STORED TRIANGLE");
    stored->dispatch->free(stored);
}

// Both failures are expected from one scene, so the first unprepared model must not stop the walk.
// A model without a name is reported as <NULL> and not read through a null pointer.
TEST_F(SceneTest, UnpreparedModelsFail)
{
    vx_model *named = Model("raw");
    named->prepared = nullptr;
    ModelActor(world, named);
    vx_model *nameless = Model(nullptr);
    nameless->prepared = nullptr;
    ModelActor(world, nameless);
    Render();
    EXPECT_TRUE(diag.Failed("Tried to render un-prepared model raw"));
    EXPECT_TRUE(diag.Failed("Tried to render un-prepared model <NULL>"));
    EXPECT_TRUE(Draws().empty());
}

TEST_F(SceneTest, SceneStartRefusesWhatItCannotDrawInto)
{
    // Gives the scenes something to draw, so that the absence of draws below means a refusal and
    // not an empty world.
    ModelActor(world, Model("box"));
    struct Case {
        vx_pixelmap *buffer;
        vx_actor *camera;
        const char *text;
    };
    // Half the size is taken in whole numbers, so a width or height of 1 gives 1 / 2 = 0, and the
    // scaling by that half would divide by zero.
    const Case cases[] = {
        {Buffer(1, 480), camera, "SetOrigin divide by zero error : VxIntToScalar(buffer->width/2) != 0"},
        {Buffer(640, 1), camera, "SetOrigin divide by zero error : VxIntToScalar(buffer->height/2) != 0"},
        {nullptr, camera, "buffer != NULL"},
        {colour, nullptr, "a != NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        rec.Clear();
        VxZbSceneRender(world, c.camera, c.buffer, nullptr);
        EXPECT_TRUE(diag.Failed(std::string("\"") + c.text + "\""));
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(Count(RECORDER_FLUSH), 0);
        // A refused start must not leave the scene open, otherwise the next case would run into it
        // instead of its own check.
        EXPECT_EQ(v1db.rendering, 0);
    }
}

// ---- Adding actors one by one ----

TEST_F(SceneTest, AddedActorsTakeWhatTheirAncestorsHoldAndTheirTransforms)
{
    // The leaf has no transform, style or model of its own, so whatever is drawn must come from
    // these two ancestors.
    vx_actor *outer = Translated(world, VX_ACTOR_NONE, 0, 0, -1);
    outer->render_style = VX_RSTYLE_EDGES;
    vx_actor *inner = Translated(outer, VX_ACTOR_NONE, 2, 0, 0);
    inner->render_style = VX_RSTYLE_POINTS; // the farther style wins
    vx_model *model = Model("above");
    inner->model = model;
    vx_actor *leaf = ModelActor(inner);
    leaf->t.type = VX_TRANSFORM_IDENTITY;

    rec.Clear();
    VxZbSceneRenderBegin(world, camera, colour, nullptr);
    // The style result differs from a full walk: here edges on the outer actor win over points on
    // the inner one, whereas the walk lets the nearer style replace the farther.
    VxZbSceneRenderAdd(leaf);
    EXPECT_EQ(VxZbSceneRenderEnd(), VXE_OK);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].object, model->prepared);
    EXPECT_EQ(Draws()[0].token, VXT_LINE);
    const auto muls = rec.Entries(RECORDER_MODEL_MUL);
    ASSERT_EQ(muls.size(), 1u) << "both ancestors in one matrix";
    // The translations (2, 0, 0) and (0, 0, -1) are joined to (2, 0, -1) before they reach the
    // renderer, so one push and one pop are enough.
    EXPECT_FLOAT_EQ(muls[0].f[9], 2.0f);
    EXPECT_FLOAT_EQ(muls[0].f[11], -1.0f);
    EXPECT_EQ(rec.Lines({RECORDER_STATE_PUSH, RECORDER_STATE_POP}), (Lines{"statePush 0x2", "statePop 0x2"}));

    // Outside a scene adding does nothing.
    rec.Clear();
    VxZbSceneRenderAdd(leaf);
    EXPECT_TRUE(rec.Lines().empty());
    // The end reports failure when no scene is open, so begin, add and end have to be paired in
    // that order.
    EXPECT_EQ(VxZbSceneRenderEnd(), VXE_FAIL);
}

// ---- The render-bounds rectangle ----

vx_int32 g_rect[4];
// Counts calls, so that a rectangle left over from an earlier case cannot pass for a new one.
int g_rect_calls;
vx_matrix4 *g_rect_model_to_screen;

// Copies the four numbers out of the engine's array during the call. The matrix is kept as a
// pointer because the test only compares its address.
void CaptureRectangle(vx_actor *, vx_model *, vx_material *, vx_order_table *, vx_uint8, vx_matrix4 *model_to_screen,
                      vx_int32 *bounds)
{
    g_rect_calls++;
    g_rect_model_to_screen = model_to_screen;
    std::copy(bounds, bounds + 4, g_rect);
}

TEST_F(SceneTest, RenderBoundsRectangleIsHeldToTheBufferAndMadeRelativeToItsOrigin)
{
    // The fixture's renderer is running, but that is not enough: the setter asks for the
    // depth-buffered start itself.
    EXPECT_EQ(VxZbSetRenderBoundsCallback(CaptureRectangle), nullptr);
    EXPECT_TRUE(diag.Failed("VxZbSetRenderBoundsCallback called before VxZbBegin"));
    ASSERT_EQ(VxZbBegin(VX_PMT_RGB_565, VX_PMT_DEPTH_16), VXE_OK);
    rec.Clear();
    EXPECT_EQ(VxZbSetRenderBoundsCallback(CaptureRectangle), nullptr);
    // Setting the callback also switches on the renderer's bounds tracking, without which the
    // queries after a draw would have nothing to report.
    EXPECT_EQ(rec.Lines(), Lines{"partSet ENABLE 0 BOUNDS_B 1"});
    ModelActor(world, Model("box"));

    struct Case {
        vx_int16 origin_x, origin_y;
        float min[2], max[2];
        std::vector<vx_int32> rect; // empty: no call
    };
    // Fractions are cut off (10.9 gives 10) and the result is held to 0..639 and 0..479. The
    // origin is then subtracted: 0 - 320 = -320 and 10 - 240 = -230. A minimum above the maximum
    // means that nothing was drawn, hence no call, while a box wholly outside collapses onto the
    // nearest edge. 1e30 does not fit an integer, so the limits must be applied before the
    // conversion.
    const Case cases[] = {
        {0, 0, {-20.7f, 10.9f}, {700.2f, 20.1f}, {0, 10, 639, 20}},
        {320, 240, {-20.7f, 10.9f}, {700.2f, 20.1f}, {-320, -230, 319, -220}},
        {0, 0, {100.0f, 10.0f}, {99.0f, 20.0f}, {}},
        {0, 0, {10.0f, 500.0f}, {20.0f, 900.0f}, {10, 479, 20, 479}},
        {0, 0, {-1e30f, -5.0f}, {1e30f, -1.0f}, {0, 0, 639, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin_x);
        colour->origin_x = c.origin_x;
        colour->origin_y = c.origin_y;
        // These are what the recorder answers when the engine asks for the screen bounds after the
        // draw.
        std::copy(c.min, c.min + 2, rec->screen_min);
        std::copy(c.max, c.max + 2, rec->screen_max);
        g_rect_calls = 0;
        Render();
        ASSERT_EQ(g_rect_calls, c.rect.empty() ? 0 : 1);
        if (!c.rect.empty()) {
            EXPECT_EQ(std::vector<vx_int32>(g_rect, g_rect + 4), c.rect);
            EXPECT_EQ(g_rect_model_to_screen, &v1db.model_to_screen);
        }
    }
    // The screen bounds are cleared before the draw and read after it.
    const Lines calls = Calls();
    const Lines around = {"stateDefault 0x20", "render GEOMETRY_V1_MODEL TRIANGLE", "partQueryMany BOUNDS 0 MIN_V2_F",
                          "partQueryMany BOUNDS 0 MAX_V2_F"};
    // search finds the four calls only as an unbroken run, so another call between the clearing,
    // the draw and the queries would fail here.
    EXPECT_NE(std::search(calls.begin(), calls.end(), around.begin(), around.end()), calls.end());

    VxZbSetRenderBoundsCallback(nullptr);
    EXPECT_TRUE(diag.Failed("\"new_cbfn != NULL\""));
    // The two forms keep separate records of their start: the depth-buffered one is running, yet
    // the bucket-sorted setter refuses.
    EXPECT_EQ(VxZsSetRenderBoundsCallback(CaptureRectangle), nullptr);
    EXPECT_TRUE(diag.Failed("VxZsSetRenderBoundsCallback called before VxZsBegin"));
    VxSetRenderBoundsCallback(nullptr);
}

TEST_F(SceneTest, BoundsInViewAsksTheRenderer)
{
    const vx_bounds3 box{{0, 0, 0}, {1, 1, 1}};
    rec.AnswerBounds(box, VXT_REJECT);
    EXPECT_EQ(VxBoundsInView(&box), vx_token{VXT_REJECT});
    // One coordinate differs, so the recorder does not recognise the box and gives its usual
    // partial. Both answers must come back unchanged.
    const vx_bounds3 other{{0, 0, 0}, {2, 1, 1}};
    EXPECT_EQ(VxBoundsInView(&other), vx_token{VXT_PARTIAL});
}

// ---- Lights, clip planes, environment ----

TEST_F(SceneTest, EnabledLightsAreSetInViewSpaceWithCompactIndices)
{
    auto at = [this](vx_actor *parent) { return Translated(parent, VX_ACTOR_LIGHT, 1, 2, 3); };
    vx_actor *point = Translated(world, VX_ACTOR_LIGHT, 1, 2, 3);
    VxLightEnable(point);
    vx_actor *ignored = Translated(world, VX_ACTOR_LIGHT, 0, 0, 0);
    // A type the set-up does not handle. Such a light is passed over without using up an index.
    static_cast<vx_light *>(ignored->type_data)->type = 3;
    VxLightEnable(ignored);
    // Enabled, but below a root of its own, so it has no position relative to this world.
    vx_actor *outside = Translated(Actor(nullptr), VX_ACTOR_LIGHT, 0, 0, 0);
    VxLightEnable(outside);
    vx_actor *direct = at(world);
    // The view flag is combined with the light's kind and selects the space its values are given
    // in.
    static_cast<vx_light *>(direct->type_data)->type = VX_LIGHT_DIRECT | VX_LIGHT_VIEW;
    VxLightEnable(direct);
    vx_actor *spot = at(world);
    static_cast<vx_light *>(spot->type_data)->type = VX_LIGHT_SPOT;
    VxLightEnable(spot);
    // Changed after enabling: the type is read from the actor's data when the scene is drawn, not
    // when the light is enabled.
    static_cast<vx_light *>(point->type_data)->type = VX_LIGHT_POINT;
    VxLightEnable(point); // once only

    Render();
    // The light stands at (1, 2, 3) and the camera at z 5, so in view space it is at (1, 2, 3 - 5)
    // = (1, 2, -2).
    EXPECT_EQ(PartLines("LIGHT", 0), (Lines{"COLOUR_RGB 0xffffff", "ATTENUATION_C_F 1", "ATTENUATION_L_F 0",
                                            "ATTENUATION_Q_F 0", "SPACE_T MODEL", "TYPE_T POINT",
                                            "POSITION_V3_F (1 2 -2)"}));
    // The direct light was enabled fourth but gets index 1, since the two before it were skipped.
    // It has a direction and no position; the spot light below sends both.
    EXPECT_EQ(PartLines("LIGHT", 1), (Lines{"COLOUR_RGB 0xffffff", "ATTENUATION_C_F 1", "ATTENUATION_L_F 0",
                                            "ATTENUATION_Q_F 0", "SPACE_T VIEW", "TYPE_T DIRECT",
                                            "DIRECTION_V3_F (0 0 1)"}));
    EXPECT_EQ(PartLines("LIGHT", 2), (Lines{"COLOUR_RGB 0xffffff", "ATTENUATION_C_F 1", "ATTENUATION_L_F 0",
                                            "ATTENUATION_Q_F 0", "SPACE_T MODEL", "TYPE_T SPOT",
                                            "POSITION_V3_F (1 2 -2)", "DIRECTION_V3_F (0 0 1)",
                                            "SPOT_OUTER_F 0.96594", "SPOT_INNER_F 0.98482"}));
    EXPECT_TRUE(PartLines("LIGHT", 3).empty()) << "type 3 and the light outside the world take no index";
    EXPECT_EQ(v1db.light_high_water, 3);

    VxLightDisable(direct);
    VxLightDisable(spot);
    Render();
    EXPECT_EQ(PartLines("LIGHT", 0).size(), 7u);
    // The renderer keeps its lights from one scene to the next, so slots that were in use and are
    // now free must be switched off. The high-water mark tells how far to go, which is why it
    // stays at 3.
    EXPECT_EQ(PartLines("LIGHT", 1), Lines{"TYPE_T NONE"});
    EXPECT_EQ(PartLines("LIGHT", 2), Lines{"TYPE_T NONE"});
    EXPECT_EQ(v1db.light_high_water, 3);

    point->type_data = nullptr; // the record stays the actor's child
    // An enabled light that has lost its data is reported and skipped, and its old slot is
    // switched off like that of a disabled light.
    Render();
    EXPECT_TRUE(diag.Failed("\"Invalid light data : light != NULL\""));
    EXPECT_EQ(PartLines("LIGHT", 0), Lines{"TYPE_T NONE"});
}

TEST_F(SceneTest, SetupsCalledAloneCheckTheirArguments)
{
    const vx_matrix34 m{};
    const vx_matrix4 m4{};
    // With a light enabled, a set-up that missed its null check would have something to send, and
    // the last check would see it.
    VxLightEnable(Actor(world, VX_ACTOR_LIGHT));
    rec.Clear();
    // One argument is null in each of these calls, so every failure text can be traced to a single
    // check.
    VxSetupLights(nullptr, &m, 0);
    VxSetupLights(world, nullptr, 0);
    VxSetupClipPlanes(nullptr, &m, 0, &m4);
    VxSetupClipPlanes(world, nullptr, 0, &m4);
    VxSetupClipPlanes(world, &m, 0, nullptr);
    VxSetupEnvironment(nullptr, &m, 0);
    VxSetupEnvironment(world, nullptr, 0);
    for (const char *text : {"VxSetupLights NULL pointer to actor : world != NULL",
                             "VxSetupLights NULL pointer : world_to_view != NULL",
                             "VxSetupClipPlanes NULL pointer to actor : world != NULL",
                             "VxSetupClipPlanes NULL pointer : world_to_view != NULL",
                             "VxSetupClipPlanes NULL pointer : view_to_screen != NULL",
                             "VxSetupEnvironment NULL pointer to actor : world != NULL",
                             "VxSetupEnvironment NULL pointer : world_to_view != NULL"})
        EXPECT_TRUE(diag.Failed(std::string("\"") + text + "\"")) << text;
    EXPECT_TRUE(rec.Lines().empty());
}

// The renderer is given indices 0 to 15. The seventeenth light is refused when it is enabled,
// before the scene, and the sixteen already accepted are still drawn with.
TEST_F(SceneTest, SeventeenthLightIsOneTooMany)
{
    for (int i = 0; i < 17; i++)
        VxLightEnable(Actor(world, VX_ACTOR_LIGHT));
    EXPECT_TRUE(diag.Failed("too many enabled lights"));
    Render();
    EXPECT_FALSE(PartLines("LIGHT", 15).empty());
    EXPECT_TRUE(PartLines("LIGHT", 16).empty());
}

// A plane maps into screen space so that it holds exactly the images of
// the points on it: for homogeneous screen points X = x M P, p' . X = p . x.
TEST_F(SceneTest, ClipPlanesAreHandedOverInScreenSpace)
{
    // Moved in x and z, so that an error in the order of the plane's and the camera's transforms
    // changes the result.
    vx_actor *plane = Translated(world, VX_ACTOR_CLIP_PLANE, 0.5f, 0, -2);
    static_cast<vx_plane *>(plane->type_data)->eqn = {0, 0.6f, 0.8f, -0.25f};
    VxClipPlaneEnable(plane);
    Render();
    const Lines lines = PartLines("CLIP", 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "TYPE_T PLANE");
    float clip[4] = {};
    vx_matrix4 view_to_screen{};
    // Takes the numbers from the entries, because the text lines are rounded. The projection is
    // the one this very scene set, so plane and matrix belong together.
    for (const recorder_entry &e : rec.Entries()) {
        if (e.part == VXT_CLIP && e.token == VXT_PLANE_V4_F)
            std::copy(e.f, e.f + 4, clip);
        if (e.token == VXT_VIEW_TO_SCREEN_M4_F)
            std::copy(e.f, e.f + 16, &view_to_screen.m[0][0]);
    }

    const vx_vector3 points[] = {{0, 0, 0}, {1, -2, 0.3f}, {0.2f, 0.5f, -1}};
    for (const vx_vector3 &x : points) {
        // Actor space to view space: the plane actor's translation, then the camera's.
        const vx_vector3 view{x.x + 0.5f, x.y, x.z - 2 - 5};
        // Stays homogeneous, without a division by w, since the equality holds for the undivided
        // coordinates.
        vx_vector4 screen;
        VxMatrix4ApplyP(&screen, &view, &view_to_screen);
        const float got = clip[0] * screen.x + clip[1] * screen.y + clip[2] * screen.z + clip[3] * screen.w;
        // For the point (1, -2, 0.3) this is -1.2 + 0.24 - 0.25 = -1.21; the same point has view
        // position (1.5, -2, -6.7), and its screen image must give that value with the plane
        // handed over.
        const float want = 0.6f * x.y + 0.8f * x.z - 0.25f;
        EXPECT_NEAR(got, want, 1e-4f);
    }

    VxClipPlaneDisable(plane);
    Render();
    EXPECT_EQ(PartLines("CLIP", 0), Lines{"TYPE_T NONE"});
}

TEST_F(SceneTest, EnvironmentMatrixFollowsTheEnvironmentActor)
{
    // Draws a scene and keeps the calls about the environment, so that a missing matrix shows as
    // well as a wrong one.
    auto environment = [this]() -> Lines {
        Render();
        Lines out;
        for (const std::string &l : rec.Lines({RECORDER_PART_SET}))
            if (l.find("ENVIRONMENT") != std::string::npos)
                out.push_back(l);
        return out;
    };
    EXPECT_EQ(environment(), Lines{"partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T DONT_CARE"});
    // With the world as environment the matrix leads from view to world space, which is the
    // camera's transform with z 5. An environment actor at x 1 then shifts the result by -1 in x.
    VxEnvironmentSet(world);
    EXPECT_EQ(environment(), (Lines{"partSet MATRIX 0 VIEW_TO_ENVIRONMENT_M34_F (1 0 0 0 1 0 0 0 1 0 0 5)",
                                    "partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T NONE"}));
    VxEnvironmentSet(Translated(world, VX_ACTOR_NONE, 1, 0, 0));
    EXPECT_EQ(environment(), (Lines{"partSet MATRIX 0 VIEW_TO_ENVIRONMENT_M34_F (1 0 0 0 1 0 0 0 1 -1 0 5)",
                                    "partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T NONE"}));
    EXPECT_NE(VxEnvironmentSet(Actor(nullptr)), nullptr);
    // An environment actor outside the world counts as none: no matrix is sent, and the hint is
    // set back so that the renderer does not go on using the last one.
    EXPECT_EQ(environment(), Lines{"partSet MATRIX 0 VIEW_TO_ENVIRONMENT_HINT_T DONT_CARE"});
}

// Scenes are drawn every frame: the walk, lights and planes allocate nothing.
TEST_F(SceneTest, DrawingASceneAllocatesNothing)
{
    char heap[1024];
    ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
    // Together these actors reach the bounds test, the fitted box model, a light, a clip plane and
    // an order table of the group's own, the places where a scene might want memory.
    vx_actor *group = Translated(world, VX_ACTOR_BOUNDS_CORRECT, 1, 0, 0);
    ModelActor(group, Model("a"));
    ModelActor(Translated(world, VX_ACTOR_NONE, 0, 1, 0), Model("b"))->render_style = VX_RSTYLE_BOUNDING_EDGES;
    VxLightEnable(Translated(world, VX_ACTOR_LIGHT, 0, 0, 1));
    VxClipPlaneEnable(Translated(world, VX_ACTOR_CLIP_PLANE, 0, 0, -1));
    vx_order_table *ot = VxOrderTableAllocate(16, VX_OTF_RANGE_EACH_MODEL | VX_OTF_SORT_CENTRE, VX_OT_Z_AVERAGE);
    group->render_data = ot;
    VxZbSceneRender(world, camera, colour, nullptr); // the enabled tables exist now

    FailingAllocator counting;
    // Both forms are drawn under the counting allocator, as they prepare their output and hidden
    // surfaces differently.
    VxZbSceneRender(world, camera, colour, nullptr);
    VxZsSceneRender(world, camera, colour);
    EXPECT_EQ(counting.allocations(), 0);
    // Makes sure that the zero above was reached by scenes that really drew.
    EXPECT_FALSE(Draws().empty());
}

} // namespace
} // namespace quon::test
