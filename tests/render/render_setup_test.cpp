// The renderer's start and end, and the renderer objects made from
// materials, maps and tables.
#include <algorithm>
#include <set>

#include "render/render_fixture.h"

namespace quon::test {
namespace {

using Lines = std::vector<std::string>;

// Follows the renderer through its start and end, and the objects it makes for materials, maps,
// tables and models in between. The fixture starts no renderer, because many tests need objects
// that exist before one does; a test calls BeginRenderer, VxRendererBegin or one of the two form
// starts when it is ready. The helpers build small resources, and the recorder tells what was
// made, updated and freed, in which order, and through stored_live and renderers how much is still
// alive.
class RendererSetupTest : public RenderTest {
protected:
    // One triangle of the material, its arrays kept so that each renderer
    // start prepares it again.
    vx_model *Triangle(const char *name, vx_material *material)
    {
        // Vertex 0 and the face's first index keep what the allocation gives them; the other two
        // corners are set so that the triangle has an area.
        vx_model *m = VxModelAllocate(name, 3, 1);
        m->vertices[1].p = {1, 0, 0};
        m->vertices[2].p = {0, 1, 0};
        m->faces[0].vertices[1] = 1;
        m->faces[0].vertices[2] = 2;
        m->faces[0].material = material;
        // Keeps vertices and faces after preparation. Tests about models that lose their arrays
        // overwrite this flag before the model is added or updated.
        m->flags = VX_MODF_KEEP_DATA;
        return m;
    }

    // A pixelmap registered as a map or table.
    vx_pixelmap *Pixelmap(const char *name)
    {
        // Adding is left to the caller, which lets some tests use a pixelmap that the engine's
        // registry does not know.
        vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
        // The copy of the name is allocated under the pixelmap, so it is released together with
        // it.
        pm->identifier = VxResStrDup(pm, name);
        return pm;
    }

    // The lines of the material update calls from the last statePush on.
    Lines MaterialLines(vx_material *m, vx_uint16 flags)
    {
        // Without this, calls from the renderer's start or an earlier update would stand in front
        // of the ones wanted.
        rec.Clear();
        VxMaterialUpdate(m, flags);
        return rec.Lines();
    }
};

// Only the pairs of one part from a material update.
Lines PartLines(const Lines &lines, const std::string &prefix)
{
    // The prefix is cut off, so it has to include the space before the token, as in "partSetMany
    // PRIMITIVE 0 ".
    Lines out;
    for (const std::string &l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l.substr(prefix.size()));
    return out;
}

// Compares whole lines, value included, so that "BLEND_B 0" does not pass for "BLEND_B 1".
bool Has(const Lines &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Objects are registered first and the renderer is started afterwards. The order matters because
// later kinds refer to earlier ones: a material's state holds buffers of maps and tables, and a
// model's groups hold the states of materials.
TEST_F(RendererSetupTest, StartFindsTheFormatsAndPreparesDefaultsThenTablesMapsMaterialsModelsInOrder)
{
    vx_pixelmap *table = VxTableAdd(Pixelmap("shade"));
    vx_pixelmap *map = VxMapAdd(Pixelmap("brick"));
    vx_material *material = VxMaterialAdd(VxMaterialAllocate("wall"));
    vx_model *model = VxModelAdd(Triangle("tri", material));
    EXPECT_EQ(material->stored, nullptr) << "no renderer yet";
    // Preparing a model needs no renderer, but its groups have no material state to point to until
    // one runs.
    ASSERT_NE(model->prepared, nullptr);
    EXPECT_EQ(model->prepared->groups[0].stored, nullptr);

    ASSERT_EQ(VxRendererBegin(nullptr, rec.NewRenderer()), VXE_OK);
    ASSERT_NE(VxRendererQuery(), nullptr);
    EXPECT_STREQ(ObjectName(v1db.format_model), "Recording-Model");
    EXPECT_STREQ(ObjectName(v1db.format_buckets), "Recording-Buckets");
    EXPECT_STREQ(ObjectName(v1db.format_lighting), "Recording-Lighting");
    EXPECT_NE(v1db.default_order_table, nullptr);
    EXPECT_EQ(v1db.default_order_table->size, 256);
    EXPECT_EQ(v1db.primary_order_table, nullptr);

    // Each renderer object made, in the order they were made.
    std::vector<void *> made;
    // Making one object can leave several entries, one per token: a buffer has PREFER_SHARE_B and
    // CAN_SHARE_B. Neighbouring entries with the same object are therefore counted once.
    for (const recorder_entry &e : rec.Entries())
        if ((e.op == RECORDER_STATE_STORED_NEW || e.op == RECORDER_BUFFER_STORED_NEW) &&
            (made.empty() || made.back() != e.object))
            made.push_back(e.object);
    // A stored state is recorded as the new object itself, a buffer by the pixelmap it is made
    // from, hence the mixture of pointers here.
    const std::vector<void *> want = {v1db.default_material->stored, table, map, material->stored};
    EXPECT_EQ(made, want);
    // Models come after materials: the prepared group holds the new state.
    ASSERT_NE(model->prepared, nullptr);
    // Had the models been prepared before the materials, this pointer would still be null and the
    // model would be drawn without its material.
    EXPECT_EQ(model->prepared->groups[0].stored, material->stored);
    EXPECT_NE(v1db.default_model->prepared, nullptr);
    EXPECT_EQ(table->stored_buffer != nullptr && map->stored_buffer != nullptr, true);
    // A table is made with the use UNKNOWN and a map as COLOUR_MAP_O, which also shows that the
    // table came first.
    EXPECT_EQ(rec.Lines({RECORDER_BUFFER_STORED_NEW}),
              (Lines{"bufferStoredNew UNKNOWN PREFER_SHARE_B 0", "bufferStoredNew UNKNOWN CAN_SHARE_B 1",
                     "bufferStoredNew COLOUR_MAP_O PREFER_SHARE_B 0", "bufferStoredNew COLOUR_MAP_O CAN_SHARE_B 1"}));
}

TEST_F(RendererSetupTest, EndReleasesEveryRendererObjectBeforeTheRenderer)
{
    vx_pixelmap *table = VxTableAdd(Pixelmap("shade"));
    vx_pixelmap *map = VxMapAdd(Pixelmap("brick"));
    vx_material *material = VxMaterialAdd(VxMaterialAllocate("wall"));
    vx_model *model = VxModelAdd(Triangle("tri", material));
    BeginRenderer();
    vx_object *renderer = VxRendererQuery();
    // Collected before the end, which sets these fields to null. The renderer stands last, since
    // the objects it made must be gone before it is.
    const std::vector<void *> want = {table->stored_buffer, map->stored_buffer, material->stored,
                                      v1db.default_material->stored, renderer};

    ASSERT_EQ(VxRendererEnd(), VXE_OK);
    std::vector<void *> freed;
    // The list is in the order of release, so the comparison checks the order as well as
    // completeness.
    for (const recorder_entry &e : rec.Entries(RECORDER_FREE))
        freed.push_back(e.object);
    EXPECT_EQ(freed, want);
    EXPECT_EQ(rec->renderers, 0);
    EXPECT_EQ(rec->stored_live, 0);
    EXPECT_EQ(table->stored_buffer, nullptr);
    EXPECT_EQ(material->stored, nullptr);
    // This model kept its arrays, so its block can be dropped and built again at the next start.
    EXPECT_EQ(model->prepared, nullptr);
    EXPECT_EQ(v1db.default_model->prepared, nullptr);
    EXPECT_EQ(VxRendererQuery(), nullptr);
    EXPECT_EQ(v1db.format_model, nullptr);
    EXPECT_EQ(v1db.default_order_table, nullptr);

    EXPECT_EQ(VxRendererEnd(), VXE_FAIL) << "no renderer left";
    // The next renderer prepares them again.
    BeginRenderer();
    EXPECT_NE(material->stored, nullptr);
    EXPECT_NE(map->stored_buffer, nullptr);
    ASSERT_NE(model->prepared, nullptr);
    // The pointer must be the new state: the old one was freed with the renderer that made it.
    EXPECT_EQ(model->prepared->groups[0].stored, material->stored);
    EXPECT_TRUE(diag.failures.empty());
}

// Without a model or lighting format the renderer cannot draw: it is let
// go, so nothing takes it for a started one.
TEST_F(RendererSetupTest, MissingFormats)
{
    struct Case {
        vx_uint32 hide;
        bool started;
    };
    // The bucket format is needed for sorted drawing alone, so a renderer lacking it may start.
    // The other two are required.
    for (const Case c : {Case{RECORDER_HIDE_MODEL, false}, Case{RECORDER_HIDE_BUCKETS, true},
                         Case{RECORDER_HIDE_LIGHTING, false}}) {
        SCOPED_TRACE(c.hide);
        rec->hide = c.hide;
        EXPECT_EQ(VxRendererBegin(nullptr, rec.NewRenderer()) == VXE_OK, c.started);
        EXPECT_EQ(VxRendererQuery() != nullptr, c.started);
        // A failed start has to free the renderer it was handed, and the caller must not use it
        // afterwards.
        EXPECT_EQ(rec->renderers, c.started ? 1 : 0) << "a renderer that failed its start is freed";
        if (c.started) {
            EXPECT_EQ(v1db.format_buckets, nullptr);
            EXPECT_EQ(VxRendererEnd(), VXE_OK);
        } else {
            EXPECT_EQ(v1db.format_model, nullptr);
            EXPECT_EQ(v1db.format_lighting, nullptr);
            EXPECT_EQ(VxRendererEnd(), VXE_FAIL);
        }
        // Holds on both paths: a start that fails part of the way must also give back the default
        // objects it may have made.
        EXPECT_EQ(rec->stored_live, 0);
        rec->hide = 0;
    }
}

// A later start begins afresh, and a scene without a renderer draws
// nothing.
TEST_F(RendererSetupTest, SceneAfterARendererWithoutLightingFormat)
{
    // VxZsBegin is given no renderer and makes one for the screen, so a screen of the recorder
    // device has to be started first.
    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBegin(&screen, "recorder"), VXE_OK);
    World();
    ModelActor(world, Model("m"));
    char heap[64];
    rec->hide = RECORDER_HIDE_LIGHTING;
    EXPECT_NE(VxRendererBegin(nullptr, rec.NewRenderer()), VXE_OK);
    EXPECT_NE(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK) << "the default renderer lacks it too";
    EXPECT_TRUE(diag.Failed("Failed to load renderer\n"));
    EXPECT_EQ(VxRendererQuery(), nullptr);
    // Both forms are tried after the failed start. They must notice that there is no renderer and
    // not call through the null formats.
    VxZsSceneRender(world, camera, colour);
    VxZbSceneRender(world, camera, colour, nullptr);
    EXPECT_TRUE(rec.Entries(RECORDER_RENDER).empty());
    // A failed form start still counts as active, as the test of a renderer that cannot be made
    // shows for the depth-buffered form, so it is ended before the next try.
    VxZsEnd();

    rec->hide = 0;
    ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
    rec.Clear();
    VxZsSceneRender(world, camera, colour);
    // The one model of the world gives one draw and one pass through the buckets, so nothing was
    // left over from the scenes that did nothing.
    EXPECT_EQ(rec.Entries(RECORDER_RENDER).size(), 1u);
    EXPECT_EQ(rec.Entries(RECORDER_BUCKETS).size(), 1u);
    EXPECT_EQ(VxZsEnd(), VXE_OK);
    EXPECT_EQ(rec->renderers, 0);
}

// The depth-buffered and bucket-sorted starts share one renderer, made for
// the screen most recently started.
TEST_F(RendererSetupTest, ZbAndZsShareTheRendererOfTheLastScreen)
{
    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBegin(&screen, "recorder"), VXE_OK);
    char heap[64];
    EXPECT_EQ(VxZbBegin(VX_PMT_RGB_565, VX_PMT_DEPTH_16), VXE_OK);
    vx_object *renderer = VxRendererQuery();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(rec.Lines({RECORDER_RENDERER_NEW}), Lines{"rendererNew DESTINATION_O set"});
    // The new renderer's destination is the screen returned by VxDevBegin.
    EXPECT_EQ(rec.Entries(RECORDER_RENDERER_NEW)[0].value.o, screen);

    // The second start finds a renderer running and takes it over, adding only the heap that the
    // bucket-sorted form needs.
    EXPECT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
    EXPECT_EQ(VxRendererQuery(), renderer) << "one renderer for both";
    EXPECT_EQ(v1db.heap, heap);
    EXPECT_EQ(v1db.heap_size, sizeof heap);

    // Whichever form ends first leaves the renderer to the other, and the last one frees it.
    EXPECT_EQ(VxZbEnd(), VXE_OK);
    EXPECT_EQ(VxRendererQuery(), renderer) << "still in use by the bucket-sorted form";
    EXPECT_EQ(VxZsEnd(), VXE_OK);
    EXPECT_EQ(VxRendererQuery(), nullptr);
    EXPECT_EQ(rec->renderers, 0);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(RendererSetupTest, ARendererThatCannotBeMadeFailsTheStart)
{
    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBegin(&screen, "recorder"), VXE_OK);
    rec->fail_renderer_new = 1;
    EXPECT_NE(VxZbBegin(VX_PMT_RGB_565, VX_PMT_DEPTH_16), VXE_OK);
    EXPECT_TRUE(diag.Failed("Failed to load renderer\n"));
    EXPECT_EQ(VxRendererQuery(), nullptr);
    // The form stays marked as active although its start failed, so a caller still has to end it
    // before starting it again.
    EXPECT_EQ(v1db.zb_active, 1);
}

TEST_F(RendererSetupTest, SecondRendererIsRefusedWhileOneRuns)
{
    BeginRenderer();
    vx_object *first = VxRendererQuery();
    vx_object *second = rec.NewRenderer();
    // A refused renderer is not taken over. The caller still owns it, which is why it is freed by
    // hand below, whereas a renderer whose start fails for want of a format is freed by the
    // engine.
    EXPECT_EQ(VxRendererBegin(nullptr, second), VXE_ALREADY_ACTIVE);
    EXPECT_EQ(VxRendererQuery(), first);
    second->dispatch->free(second);
}

// Objects prepared for the renderer without being registered hold what it
// made as well: its end takes that away from them too, so the next
// renderer never gets a freed state or buffer back.
TEST_F(RendererSetupTest, EndClearsWhatUnregisteredObjectsHold)
{
    BeginRenderer();
    // Neither this material nor the map and model below are added to a registry, so an end that
    // went through the registries alone would miss them.
    vx_material *material = VxMaterialAllocate("loose");
    VxMaterialUpdate(material, VX_MATU_ALL);
    vx_pixelmap *map = Pixelmap("loose map");
    VxMapUpdate(map, VX_MAPU_ALL);
    vx_model *model = Triangle("loose model", material);
    model->flags = VX_MODF_USE_STORED; // its arrays go: the block is all it has
    VxModelUpdate(model, VX_MODU_ALL);
    ASSERT_NE(material->stored, nullptr);
    ASSERT_NE(map->stored_buffer, nullptr);
    ASSERT_NE(model->stored, nullptr);
    ASSERT_NE(model->prepared, nullptr);
    // The model's group shares the material's state. When that is freed, two places have to be
    // cleared: the material and the group.
    ASSERT_EQ(model->prepared->groups[0].stored, material->stored);
    // Remembered in order to tell below that the same block survived and was not replaced by a new
    // one.
    vx_prepared_model *const block = model->prepared;

    ASSERT_EQ(VxRendererEnd(), VXE_OK);
    EXPECT_EQ(rec->stored_live, 0);
    EXPECT_EQ(material->stored, nullptr);
    EXPECT_EQ(map->stored_buffer, nullptr);
    EXPECT_EQ(model->stored, nullptr);
    EXPECT_EQ(model->prepared, block) << "the engine's own block stays; nothing would prepare it again";
    EXPECT_EQ(block->groups[0].stored, nullptr);

    // The next renderer makes a new state instead of restoring a freed one.
    BeginRenderer();
    // With the stored pointer cleared, this update begins from defaults. Had it kept the old
    // pointer, the update would try to restore a freed state.
    VxMaterialUpdate(material, VX_MATU_ALL);
    EXPECT_EQ(rec.Entries(RECORDER_STATE_RESTORE).size(), 0u);
    EXPECT_EQ(rec.Entries(RECORDER_STATE_STORED_NEW).size(), 1u);
    EXPECT_TRUE(diag.failures.empty());
}

// ---- Models whose arrays preparation freed ----

// Their prepared block is all they have: each renderer start gives its
// groups the materials' new states, each end takes away only what that
// renderer made. Stored geometry is made again from the same block.
TEST_F(RendererSetupTest, ModelsWithoutArraysAreDrawnByEachRendererWithTheirMaterialsNewStates)
{
    // The material is added before the models and carries the state that their blocks must follow
    // from one renderer to the next.
    vx_material *material = VxMaterialAdd(VxMaterialAllocate("wall"));
    vx_model *plain = Triangle("plain", material);
    // Without the keep flag, preparation frees vertices and faces as soon as the model is added,
    // so the block cannot be rebuilt later.
    plain->flags = 0;
    vx_model *stored = Triangle("stored", material);
    stored->flags = VX_MODF_USE_STORED;
    ASSERT_EQ(VxModelAdd(plain), plain);
    ASSERT_EQ(VxModelAdd(stored), stored);
    ASSERT_EQ(plain->vertices, nullptr) << "no renderer yet: prepared and freed";
    ASSERT_EQ(stored->faces, nullptr);
    // The blocks are the one copy of the geometry, so both must keep their addresses through every
    // start and end below.
    vx_prepared_model *const plain_block = plain->prepared;
    vx_prepared_model *const stored_block = stored->prepared;
    ASSERT_NE(plain_block, nullptr);
    ASSERT_NE(stored_block, nullptr);

    vx_pixelmap *screen = nullptr;
    ASSERT_EQ(VxDevBegin(&screen, "recorder"), VXE_OK);
    World();
    ModelActor(world, plain)->material = material;
    ModelActor(world, stored)->material = material;
    // Two rounds, because the second is the one that would reveal a state or stored geometry left
    // over from the first renderer.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        rec.Clear();
        ASSERT_EQ(VxZbBegin(VX_PMT_RGB_565, VX_PMT_DEPTH_16), VXE_OK);
        ASSERT_NE(material->stored, nullptr);
        EXPECT_EQ(plain->prepared, plain_block);
        EXPECT_EQ(plain_block->groups[0].stored, material->stored);
        EXPECT_EQ(stored_block->groups[0].stored, material->stored);
        ASSERT_NE(stored->stored, nullptr);
        // Only the model with the stored flag asks for stored geometry, and the entry names its
        // prepared block as the source, since the arrays are gone.
        const auto made = rec.Entries(RECORDER_STORED_NEW);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].object, stored_block);

        rec.Clear();
        VxZbSceneRender(world, camera, colour, nullptr);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 2u);
        // A set, because the order in which the two actors are walked does not matter here.
        const std::set<void *> drawn{draws[0].object, draws[1].object};
        // The plain model is drawn from its block, the other from the stored geometry made for
        // this renderer.
        EXPECT_EQ(drawn, (std::set<void *>{plain_block, stored->stored}));
        for (const recorder_entry &d : draws)
            EXPECT_EQ(d.state, material->stored);

        ASSERT_EQ(VxZbEnd(), VXE_OK);
        EXPECT_EQ(rec->stored_live, 0) << "every state and stored geometry freed";
        EXPECT_EQ(plain->prepared, plain_block);
        // The block outlives the renderer but the state does not, so the pointer in the group must
        // go with it.
        EXPECT_EQ(plain_block->groups[0].stored, nullptr) << "its material's state is gone";
        EXPECT_EQ(stored_block->groups[0].stored, nullptr);
        EXPECT_EQ(stored->stored, nullptr);
    }
    EXPECT_TRUE(diag.failures.empty());
}

// Removal still releases everything, after which nothing is left to prepare.
TEST_F(RendererSetupTest, AModelWithNeitherArraysNorPreparedBlockCannotBePrepared)
{
    vx_model *model = Triangle("hull", nullptr);
    // Adding now prepares the model and frees its arrays, and removing releases the block. After
    // both, the model has no geometry in either form.
    model->flags = 0;
    VxModelAdd(model);
    VxModelRemove(model);
    EXPECT_EQ(model->prepared, nullptr);
    ASSERT_TRUE(diag.failures.empty());
    VxModelAdd(model);
    EXPECT_TRUE(diag.Failed("VxModelUpdate: model has no faces or vertices (hull)"));
    // The model was registered again in spite of the failure, so the start comes across it as well
    // and has to leave it unprepared.
    BeginRenderer();
    EXPECT_EQ(model->prepared, nullptr);
}

// ---- Materials ----

TEST_F(RendererSetupTest, MaterialUpdateWithoutRendererMakesNothing)
{
    vx_material *m = VxMaterialAllocate("m");
    // The state belongs to a renderer, so without one the update leaves it null; the start makes
    // it later for materials that were added.
    VxMaterialUpdate(m, VX_MATU_ALL);
    EXPECT_EQ(m->stored, nullptr);
}

// The whole sequence for one material: every state call masked to the
// material's parts, the rendering pairs in their order, the cull type, the
// lighting pairs, the buffers and the screen door.
TEST_F(RendererSetupTest, MaterialUpdateSendsEveryPartInOrder)
{
    BeginRenderer();
    vx_material *m = VxMaterialAllocate("glass");
    // Opacity is sent as a fraction: 128 / 255 = 0.50196. Being below 255, it also switches
    // blending on, which the check of the held state confirms.
    m->opacity = 128;
    const Lines lines = MaterialLines(m, VX_MATU_ALL);
    // The material has no stored state yet, so the sequence begins from the defaults without a
    // restore and ends by making a new state. The push and pop around it leave the renderer's
    // current state as it was before the update.
    const Lines want = {
        "statePush 0x80000041",
        "stateDefault 0x80000041",
        "partSet SURFACE 0 MAP_MATRIX_M23_F (1 0 0 1 0 0)",
        "partSetMany PRIMITIVE 0 COLOUR_RGB 0xffffff",
        "partSetMany PRIMITIVE 0 OPACITY_F 0.50196",
        "partSetMany PRIMITIVE 0 MODULATE_B 1",
        "partSetMany PRIMITIVE 0 BLEND_B 1",
        "partSetMany PRIMITIVE 0 SMOOTH_B 0",
        "partSetMany PRIMITIVE 0 ZTRANSPARENCY_B 0",
        "partSetMany PRIMITIVE 0 PERSPECTIVE_B 0",
        "partSetMany PRIMITIVE 0 DECAL_B 0",
        "partSetMany PRIMITIVE 0 DITHER_MAP_B 0",
        "partSetMany PRIMITIVE 0 DITHER_COLOUR_B 0",
        "partSetMany PRIMITIVE 0 INDEX_BASE_I32 10",
        "partSetMany PRIMITIVE 0 INDEX_RANGE_I32 31",
        "partSetMany PRIMITIVE 0 ANTIALIASING_T NONE",
        "partSetMany PRIMITIVE 0 MAP_ANTIALIASING_T NONE",
        "partSetMany PRIMITIVE 0 MAP_INTERPOLATION_T NONE",
        "partSetMany PRIMITIVE 0 MIP_INTERPOLATION_T NONE",
        "partSetMany PRIMITIVE 0 MAP_WIDTH_LIMIT_T WRAP",
        "partSetMany PRIMITIVE 0 MAP_HEIGHT_LIMIT_T WRAP",
        "partSetMany PRIMITIVE 0 FOG_T NONE",
        "partSet CULL 0 TYPE_T ONE_SIDED",
        "partSetMany SURFACE 0 COLOUR_RGB 0xffffff",
        "partSetMany SURFACE 0 OPACITY_F 0.50196",
        "partSetMany SURFACE 0 AMBIENT_F 0.1",
        "partSetMany SURFACE 0 DIFFUSE_F 0.7",
        "partSetMany SURFACE 0 SPECULAR_F 0",
        "partSetMany SURFACE 0 SPECULAR_POWER_F 20",
        "partSetMany SURFACE 0 LIGHTING_B 1",
        "partSetMany SURFACE 0 FORCE_FRONT_B 0",
        "partSetMany SURFACE 0 COLOUR_SOURCE_T SURFACE",
        "partSetMany SURFACE 0 MAPPING_SOURCE_T GEOMETRY_MAP",
        "partSetMany PRIMITIVE 0 COLOUR_MAP_O null",
        "partSetMany PRIMITIVE 0 INDEX_SHADE_O null",
        "partSetMany PRIMITIVE 0 INDEX_BLEND_O null",
        "partSetMany PRIMITIVE 0 INDEX_FOG_O null",
        "partSetMany PRIMITIVE 0 SCREEN_DOOR_O null",
        "stateStoredNew 0x80000041",
        "statePop 0x80000041",
    };
    EXPECT_EQ(lines, want);
    ASSERT_NE(m->stored, nullptr);
    vx_value v{};
    // Reads the value from the stored state itself, which shows that the pair was kept and not
    // merely sent.
    ASSERT_EQ(rec.Held(m->stored, VXT_PRIMITIVE, 0, VXT_BLEND_B, &v), VXE_OK);
    EXPECT_EQ(v.b, 1);
}

TEST_F(RendererSetupTest, MaterialFlagsAndModeChooseTheTokens)
{
    BeginRenderer();
    struct Case {
        vx_uint32 flags;
        vx_uint8 opacity;
        vx_uint32 mode;
        Lines expect; // among the update's lines
    };
    // The rows with several flags fix which one wins. Prelit switches lighting off and still
    // modulates, with colours from the geometry. Of the two environment flags the infinite one is
    // used, and two-sided takes precedence over always visible. The mode is a set of bit fields:
    // 0x3 clamps the width and leaves the height wrapping, while 0x4 mirrors the height.
    const Case cases[] = {
        {VX_MATF_LIGHT, 255, 0, {"partSetMany PRIMITIVE 0 BLEND_B 0", "partSetMany PRIMITIVE 0 OPACITY_F 1"}},
        {VX_MATF_LIGHT | VX_MATF_PRELIT, 255, 0,
         {"partSetMany SURFACE 0 LIGHTING_B 0", "partSetMany PRIMITIVE 0 MODULATE_B 1",
          "partSetMany SURFACE 0 COLOUR_SOURCE_T GEOMETRY"}},
        {0, 255, 0, {"partSetMany PRIMITIVE 0 MODULATE_B 0", "partSetMany SURFACE 0 LIGHTING_B 0"}},
        {VX_MATF_ENVIRONMENT_I | VX_MATF_ENVIRONMENT_L, 255, 0,
         {"partSetMany SURFACE 0 MAPPING_SOURCE_T ENVIRONMENT_INFINITE"}},
        {VX_MATF_ENVIRONMENT_L, 255, 0, {"partSetMany SURFACE 0 MAPPING_SOURCE_T ENVIRONMENT_LOCAL"}},
        {0, 255, 0x3, {"partSetMany PRIMITIVE 0 MAP_WIDTH_LIMIT_T CLAMP", "partSetMany PRIMITIVE 0 MAP_HEIGHT_LIMIT_T WRAP"}},
        {0, 255, 0x4 | 0x100,
         {"partSetMany PRIMITIVE 0 MAP_HEIGHT_LIMIT_T MIRROR", "partSetMany PRIMITIVE 0 ANTIALIASING_T DEFAULT"}},
        {VX_MATF_TWO_SIDED | VX_MATF_ALWAYS_VISIBLE, 255, 0, {"partSet CULL 0 TYPE_T TWO_SIDED"}},
        {VX_MATF_ALWAYS_VISIBLE, 255, 0, {"partSet CULL 0 TYPE_T NONE"}},
        {VX_MATF_MAP_INTERPOLATION | VX_MATF_DITHER | VX_MATF_FORCE_FRONT, 255, 0,
         {"partSetMany PRIMITIVE 0 MAP_INTERPOLATION_T LINEAR", "partSetMany PRIMITIVE 0 DITHER_MAP_B 1",
          "partSetMany PRIMITIVE 0 DITHER_COLOUR_B 1", "partSetMany SURFACE 0 FORCE_FRONT_B 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        vx_material *m = VxMaterialAllocate("m");
        m->flags = c.flags;
        m->opacity = c.opacity;
        m->mode = c.mode;
        const Lines lines = MaterialLines(m, VX_MATU_ALL);
        // The rest of the update is not compared here, as the full sequence has a test of its own.
        for (const std::string &l : c.expect)
            EXPECT_TRUE(Has(lines, l)) << l;
    }
}

TEST_F(RendererSetupTest, SubdivisionAndLocalFogBringTheirValues)
{
    BeginRenderer();
    vx_material *m = VxMaterialAllocate("m");
    // The perspective flag is set as well, in order to show that subdivision takes its place
    // instead of both being sent.
    m->flags = VX_MATF_SUBDIVIDE | VX_MATF_FOG_LOCAL | VX_MATF_PERSPECTIVE;
    m->subdivide_tolerance = 7;
    m->fog_min = 2;
    m->fog_max = 8;
    m->fog_colour = 0x102030;
    const Lines primitive = PartLines(MaterialLines(m, VX_MATU_RENDERING), "partSetMany PRIMITIVE 0 ");
    const Lines want = {"PERSPECTIVE_T SUBDIVIDE", "SUBDIVIDE_TOLERANCE_I32 7"};
    // The tolerance has to follow its type directly, which search over the pair checks.
    EXPECT_TRUE(std::search(primitive.begin(), primitive.end(), want.begin(), want.end()) != primitive.end());
    EXPECT_FALSE(Has(primitive, "PERSPECTIVE_B 1")) << "subdivision replaces it";
    const Lines fog = {"FOG_T LINEAR", "FOG_MIN_F 2", "FOG_MAX_F 8", "FOG_RGB 0x102030"};
    // The fog pairs close the list: FOG_T is the last rendering pair, and with fog on its range
    // and colour come right after it.
    EXPECT_TRUE(std::equal(fog.begin(), fog.end(), primitive.end() - 4));
}

// A partial update starts from the stored state, so what it does not send
// is kept.
TEST_F(RendererSetupTest, PartialUpdateKeepsTheRestOfTheStoredState)
{
    BeginRenderer();
    // Added while the renderer runs, so the map has its buffer at once and the material can refer
    // to it.
    vx_pixelmap *map = VxMapAdd(Pixelmap("brick"));
    vx_material *m = VxMaterialAllocate("m");
    VxMaterialUpdate(m, VX_MATU_ALL);
    vx_object *stored = m->stored;
    m->colour_map = map;
    // Changed but not asked for in the update, so the stored state must go on holding the old 0.1.
    m->ka = 0.5f;
    const Lines lines = MaterialLines(m, VX_MATU_COLOURMAP);
    // The restore after the defaults brings back what was stored before, and the save at the end
    // writes all of it into the same object. Without the restore, the save would overwrite the
    // other values with defaults.
    EXPECT_EQ(lines, (Lines{"statePush 0x80000041", "stateDefault 0x80000041", "stateRestore 0x80000041",
                            "partSetMany PRIMITIVE 0 COLOUR_MAP_O set", "partSetMany PRIMITIVE 0 INDEX_SHADE_O null",
                            "partSetMany PRIMITIVE 0 INDEX_BLEND_O null", "partSetMany PRIMITIVE 0 INDEX_FOG_O null",
                            "stateSave 0x80000041", "statePop 0x80000041"}));
    EXPECT_EQ(m->stored, stored) << "saved into, not made again";
    vx_value v{};
    ASSERT_EQ(rec.Held(stored, VXT_PRIMITIVE, 0, VXT_COLOUR_MAP_O, &v), VXE_OK);
    // The state holds the buffer the renderer made for the map, not the pixelmap, so a map needs
    // its buffer before a material that uses it is updated.
    EXPECT_EQ(v.o, map->stored_buffer);
    ASSERT_EQ(rec.Held(stored, VXT_SURFACE, 0, VXT_AMBIENT_F, &v), VXE_OK);
    EXPECT_FLOAT_EQ(v.f, 0.1f) << "lighting was not asked for";
}

TEST_F(RendererSetupTest, ExtraListsGoToTheirParts)
{
    BeginRenderer();
    vx_material *m = VxMaterialAllocate("m");
    // The list is passed without a length. Its second element stays zero and ends it.
    vx_token_value surface[2] = {};
    surface[0].t = VXT_SPECULAR_F;
    surface[0].v.f = 0.25f;
    vx_token_value primitive[2] = {};
    primitive[0].t = VXT_DECAL_B;
    primitive[0].v.b = 1;
    m->extra_surface = surface;
    m->extra_primitive = primitive;
    // Just the two extra lists are asked for, so none of the material's own pairs is sent. As
    // nothing was stored before, there is no restore and a new state is made.
    EXPECT_EQ(MaterialLines(m, VX_MATU_EXTRA_SURFACE | VX_MATU_EXTRA_PRIMITIVE),
              (Lines{"statePush 0x80000041", "stateDefault 0x80000041", "partSetMany SURFACE 0 SPECULAR_F 0.25",
                     "partSetMany PRIMITIVE 0 DECAL_B 1", "stateStoredNew 0x80000041", "statePop 0x80000041"}));
}

TEST_F(RendererSetupTest, MaterialClearFreesTheStoredState)
{
    BeginRenderer();
    vx_material *m = VxMaterialAllocate("m");
    VxMaterialUpdate(m, VX_MATU_ALL);
    vx_object *stored = m->stored;
    rec.Clear();
    // Clearing a material releases the renderer's state and sets the pointer to null, so that a
    // later update makes a new state.
    VxMaterialClear(m);
    EXPECT_EQ(m->stored, nullptr);
    ASSERT_EQ(rec.Entries(RECORDER_FREE).size(), 1u);
    EXPECT_EQ(rec.Entries(RECORDER_FREE)[0].object, stored);
}

// ---- Maps and tables ----

TEST_F(RendererSetupTest, BufferUpdateMakesOneBufferThenUpdatesIt)
{
    BeginRenderer();
    vx_pixelmap *pm = Pixelmap("sky");
    VxMapUpdate(pm, VX_BUFU_PREFER_SHARE);
    void *buffer = pm->stored_buffer;
    ASSERT_NE(buffer, nullptr);
    // The pixelmap already has a buffer, so the update through the table function reuses it and
    // sends just the sharing tokens. With flags 0 the preference changes from 1 to 0.
    VxTableUpdate(pm, 0);
    EXPECT_EQ(pm->stored_buffer, buffer);
    EXPECT_EQ(rec.Lines(), (Lines{"bufferStoredNew COLOUR_MAP_O PREFER_SHARE_B 1", "bufferStoredNew COLOUR_MAP_O CAN_SHARE_B 1",
                                  "update PREFER_SHARE_B 0", "update CAN_SHARE_B 1"}));
    // Frees the buffer and clears the pointer; the pixelmap itself stays usable.
    VxBufferClear(pm);
    EXPECT_EQ(pm->stored_buffer, nullptr);
    EXPECT_EQ(rec.Lines({RECORDER_FREE}), Lines{"free BUFFER_STORED"});

    // A null pixelmap is reported as a failure and not followed.
    VxBufferUpdate(nullptr, VXT_UNKNOWN, 0);
    EXPECT_TRUE(diag.Failed("Invalid VxBufferUpdate pointer : pm != NULL"));
}

} // namespace
} // namespace quon::test
