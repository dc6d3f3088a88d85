// The four registries, and model and material records.
#include <string>
#include <vector>

#include <vexa/driver.h>

#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

using Registries = V1dbTest;

// Both records bear the same name, so comparing pointers is what tells which one the lookup
// returned.
TEST_F(Registries, FindGivesTheLatestMatchAndTheEarlierOneAfterItsRemoval)
{
    vx_model *first = VxModelAllocate("box", 0, 0);
    vx_model *second = VxModelAllocate("box", 0, 0);
    EXPECT_EQ(VxModelAdd(first), first);
    EXPECT_EQ(VxModelAdd(second), second);
    EXPECT_EQ(VxModelFind("box"), second);
    EXPECT_EQ(VxModelRemove(second), second);
    EXPECT_EQ(VxModelFind("box"), first);
    // Removal goes by pointer, not by name: first is still registered as "box", yet asking again
    // for second gives null.
    EXPECT_EQ(VxModelRemove(second), nullptr);
}

TEST_F(Registries, PatternsMatchWithoutRegardToCase)
{
    vx_model *box = VxModelAdd(VxModelAllocate("box", 0, 0));
    // This nameless model is the latest entry, so every lookup below has to get past a null
    // identifier before it can reach box.
    VxModelAdd(VxModelAllocate(nullptr, 0, 0));
    // A star stands for a run of characters and a question mark for exactly one, so "?o?" fits the
    // three letters of "box".
    for (const char *pattern : {"b*", "BOX", "?o?", "*x"})
        EXPECT_EQ(VxModelFind(pattern), box) << pattern;
    // The pattern must cover the whole name: "bo" leaves the x over, and "box?" needs a fourth
    // character.
    for (const char *pattern : {"bo", "a*", "box?"})
        EXPECT_EQ(VxModelFind(pattern), nullptr) << pattern;
}

// The hook receives nothing but the pattern, so its answer and its log have to be globals. The
// test that uses them sets both before installing the hook.
vx_model *g_fallback;
std::vector<std::string> g_hook_patterns;

vx_model *FallbackHook(const char *pattern)
{
    g_hook_patterns.emplace_back(pattern);
    return g_fallback;
}

TEST_F(Registries, FindHookAnswersOnlyWhenNothingMatches)
{
    // The fallback is never added to the registry, so a lookup can return it only by way of the
    // hook.
    g_fallback = VxModelAllocate("fallback", 0, 0);
    g_hook_patterns.clear();
    vx_model *box = VxModelAdd(VxModelAllocate("box", 0, 0));
    // Installing a hook returns the one it replaces: null here, and FallbackHook when null is
    // installed below.
    EXPECT_EQ(VxModelFindHook(FallbackHook), nullptr);
    EXPECT_EQ(VxModelFind("box"), box);
    EXPECT_EQ(VxModelFind("sphere"), g_fallback);
    // The lookup of "box" left no entry, which shows that a registry match keeps the hook from
    // being called at all.
    EXPECT_EQ(g_hook_patterns, std::vector<std::string>{"sphere"});
    EXPECT_EQ(VxModelFindHook(nullptr), FallbackHook);
    EXPECT_EQ(VxModelFind("sphere"), nullptr);
}

TEST_F(Registries, CountsAllOrThoseMatching)
{
    for (const char *name : {"apple", "Avocado", "banana"})
        VxMaterialAdd(VxMaterialAllocate(name));
    EXPECT_EQ(VxMaterialCount(nullptr), 3u);
    EXPECT_EQ(VxMaterialCount("a*"), 2u);
    // All three names match "*a*", but the array holds two. The result is the number stored, 2,
    // and filling starts from the latest, so "apple" is the one left out.
    vx_material *found[2]{};
    EXPECT_EQ(VxMaterialFindMany("*a*", found, 2), 2u);
    EXPECT_STREQ(found[0]->identifier, "banana");
    EXPECT_STREQ(found[1]->identifier, "Avocado");
}

// stop_at_call counts from 1. The name is logged before the comparison, so the size is then at
// least 1 and a value of 0 never stops the walk.
struct EnumLog {
    std::vector<std::string> seen;
    vx_uint32 stop_at_call;
};

vx_uint32 LogTable(vx_pixelmap *table, void *arg)
{
    auto *log = static_cast<EnumLog *>(arg);
    log->seen.emplace_back(table->identifier);
    // The 5 is an arbitrary non-zero value, distinct enough to be recognised when VxTableEnum
    // passes it back.
    return log->seen.size() == log->stop_at_call ? 5 : 0;
}

TEST_F(Registries, EnumVisitsTheLatestFirstAndStopsAtTheFirstNonZeroResult)
{
    for (const char *name : {"one", "two", "three"}) {
        vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0);
        // The allocation call takes no name, so it is set by hand before adding; LogTable builds a
        // string from it and could not take a null.
        pm->identifier = VxResStrDup(pm, name);
        VxTableAdd(pm);
    }
    EnumLog all{{}, 0};
    EXPECT_EQ(VxTableEnum(nullptr, LogTable, &all), 0u);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"three", "two", "one"}));
    // The second call, for "two", returns 5. The walk ends there, "one" is never visited, and the
    // 5 becomes the result.
    EnumLog stop{{}, 2};
    EXPECT_EQ(VxTableEnum(nullptr, LogTable, &stop), 5u);
    EXPECT_EQ(stop.seen, (std::vector<std::string>{"three", "two"}));
    EnumLog matching{{}, 0};
    VxTableEnum("t*", LogTable, &matching);
    EXPECT_EQ(matching.seen, (std::vector<std::string>{"three", "two"}));
}

// Null entries are skipped without ending the list, and c, which was never added, is not counted:
// four entries to remove give 2.
TEST_F(Registries, ManyFormsCountWhatTheyAddedAndWhatWasRegistered)
{
    vx_model *a = VxModelAllocate("a", 0, 0);
    vx_model *b = VxModelAllocate("b", 0, 0);
    vx_model *added[] = {a, nullptr, b};
    EXPECT_EQ(VxModelAddMany(added, 3), 2u);
    EXPECT_EQ(VxModelCount(nullptr), 2u);
    vx_model *c = VxModelAllocate("c", 0, 0);
    vx_model *removed[] = {a, c, nullptr, b};
    EXPECT_EQ(VxModelRemoveMany(removed, 4), 2u);
    EXPECT_EQ(VxModelCount(nullptr), 0u);
}

// The registry does not merge duplicates: each add makes its own entry, and each removal takes
// away just one.
TEST_F(Registries, AnItemAddedTwiceIsListedTwiceUntilRemovedTwice)
{
    vx_material *m = VxMaterialAllocate("twice");
    VxMaterialAdd(m);
    VxMaterialAdd(m);
    EXPECT_EQ(VxMaterialCount("twice"), 2u);
    EXPECT_EQ(VxMaterialRemove(m), m);
    EXPECT_EQ(VxMaterialFind("twice"), m);
    EXPECT_EQ(VxMaterialRemove(m), m);
    EXPECT_EQ(VxMaterialFind("twice"), nullptr);
}

TEST_F(Registries, MaterialAllocateCopiesTheDefaultMaterial)
{
    v1db.default_material->user = &diag; // a copy takes every member
    vx_material *m = VxMaterialAllocate(nullptr);
    ASSERT_NE(m, nullptr);
    const vx_material *d = v1db.default_material;
    EXPECT_EQ(m->identifier, nullptr);
    EXPECT_EQ(m->stored, nullptr);
    EXPECT_EQ(m->colour, d->colour);
    EXPECT_EQ(m->opacity, d->opacity);
    EXPECT_EQ(m->ka, d->ka);
    EXPECT_EQ(m->kd, d->kd);
    EXPECT_EQ(m->power, d->power);
    EXPECT_EQ(m->flags, d->flags);
    EXPECT_EQ(m->map_transform.m[0][0], 1);
    EXPECT_EQ(m->index_base, d->index_base);
    EXPECT_EQ(m->index_range, d->index_range);
    EXPECT_EQ(m->user, &diag);
    EXPECT_EQ(VxResClass(m), VX_RES_MATERIAL);
    EXPECT_TRUE(VxResIsChild(v1db.res, m));

    vx_material *named = VxMaterialAllocate("shiny");
    EXPECT_STREQ(named->identifier, "shiny");
    // The name belongs to the record as its child resource.
    EXPECT_TRUE(VxResIsChild(named, named->identifier));
}

TEST_F(Registries, ModelAllocateMakesZeroedArraysUnderTheModel)
{
    vx_model *m = VxModelAllocate("mesh", 3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "mesh");
    EXPECT_EQ(m->nvertices, 3);
    EXPECT_EQ(m->nfaces, 2);
    EXPECT_EQ(VxResClass(m->vertices), VX_RES_VERTICES);
    EXPECT_EQ(VxResClass(m->faces), VX_RES_FACES);
    EXPECT_TRUE(VxResIsChild(m, m->vertices));
    EXPECT_TRUE(VxResIsChild(m, m->faces));
    // Only a lower bound is checked, so the allocator may round the block up.
    EXPECT_GE(VxResSize(m->vertices), 3 * sizeof(vx_vertex));
    // The last element of each array is examined, index 1 of 2 faces and 2 of 3 vertices, so
    // zeroing that stopped early would show.
    EXPECT_EQ(m->faces[1].material, nullptr);
    EXPECT_EQ(m->vertices[2].p.z, 0);

    // Counts of zero leave the array pointers null instead of making empty blocks.
    vx_model *empty = VxModelAllocate(nullptr, 0, 0);
    EXPECT_EQ(empty->identifier, nullptr);
    EXPECT_EQ(empty->vertices, nullptr);
    EXPECT_EQ(empty->faces, nullptr);

    // The record's counts are 16-bit.
    EXPECT_EQ(VxModelAllocate("huge", 70000, 1), nullptr);
    EXPECT_EQ(VxModelAllocate("negative", 1, -1), nullptr);
}

// Renderer objects that count their releases.
int g_frees;

// Only counts: the objects passed here are locals or globals of the tests, so they must not be
// deleted.
void CountFree(vx_object *) { ++g_frees; }

// Dispatch tables with the named slots set and every other slot null.
template <class Table, class Fill>
Table MakeTable(Fill fill)
{
    Table t{};
    fill(t);
    return t;
}

// Only free is set, so a call through any other slot would go through a null pointer.
const vx_object_dispatch kCountingDispatch =
    MakeTable<vx_object_dispatch>([](vx_object_dispatch &t) { t.free = CountFree; });

TEST_F(Registries, RemovingReleasesTheRendererObjectsEvenOfUnregisteredItems)
{
    g_frees = 0;
    vx_object state{&kCountingDispatch};
    vx_material *m = VxMaterialAllocate("lit");
    m->stored = &state;
    // The material was never added, hence the null result, but its renderer object is still
    // released and the pointer cleared.
    EXPECT_EQ(VxMaterialRemove(m), nullptr);
    EXPECT_EQ(m->stored, nullptr);

    vx_object buffer{&kCountingDispatch};
    vx_pixelmap *map = VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0);
    vx_pixelmap *table = VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0);
    VxMapAdd(map);
    VxTableAdd(table);
    // Both pixelmaps point at the same buffer, and each removal releases it once. With the
    // material's state that makes 1 + 2 = 3 calls to CountFree.
    map->stored_buffer = &buffer;
    table->stored_buffer = &buffer;
    EXPECT_EQ(VxMapRemove(map), map);
    EXPECT_EQ(VxTableRemove(table), table);
    EXPECT_EQ(map->stored_buffer, nullptr);
    EXPECT_EQ(table->stored_buffer, nullptr);
    EXPECT_EQ(g_frees, 3);
}

TEST_F(Registries, WithoutARendererAddingMakesNoRendererObjects)
{
    vx_material *m = VxMaterialAdd(VxMaterialAllocate("plain"));
    vx_pixelmap *map = VxMapAdd(VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0));
    EXPECT_EQ(m->stored, nullptr);
    EXPECT_EQ(map->stored_buffer, nullptr);
}

// A renderer that makes buffers and records how it was asked.
struct BufferLog {
    std::vector<vx_token> uses;
    std::vector<vx_uint32> prefer_share;
    int updates = 0;
};
BufferLog g_buffers;

vx_error BufferUpdate(vx_object *, vx_pixelmap *, vx_token_value *)
{
    ++g_buffers.updates;
    return VXE_OK;
}

const vx_buffer_stored_dispatch kBufferDispatch = MakeTable<vx_buffer_stored_dispatch>([](auto &t) {
    t.free = CountFree;
    t.update = BufferUpdate;
});
// The object's header takes the general table type, so the larger buffer table is cast to it. One
// static object answers every request, and so both pixelmaps end up with the same pointer.
vx_object g_buffer{reinterpret_cast<const vx_object_dispatch *>(&kBufferDispatch)};

// Token values are read by position: the sharing preference, then the permission to share, then a
// zero token that ends the list. The preference is logged, not checked, because it differs between
// calls. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
vx_error BufferStoredNew(vx_object *, vx_object **pbuffer, vx_token use, vx_pixelmap *, vx_token_value *tv)
{
    g_buffers.uses.push_back(use);
    EXPECT_EQ(tv[0].t, static_cast<vx_token>(VXT_PREFER_SHARE_B));
    g_buffers.prefer_share.push_back(tv[0].v.u32);
    EXPECT_EQ(tv[1].t, static_cast<vx_token>(VXT_CAN_SHARE_B));
    EXPECT_EQ(tv[1].v.u32, 1u);
    EXPECT_EQ(tv[2].t, 0u);
    *pbuffer = &g_buffer;
    return VXE_OK;
}

const vx_renderer_dispatch kBufferRenderer =
    MakeTable<vx_renderer_dispatch>([](auto &t) { t.bufferStoredNew = BufferStoredNew; });

TEST_F(Registries, MapsAndTablesGetBuffersThatDoNotPreferSharing)
{
    g_buffers = {};
    vx_object renderer{reinterpret_cast<const vx_object_dispatch *>(&kBufferRenderer)};
    // The renderer must be in place before the adds, since adding is what asks for the buffers.
    v1db.renderer = &renderer;
    vx_pixelmap *map = VxMapAdd(VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0));
    vx_pixelmap *table = VxTableAdd(VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0));
    EXPECT_EQ(map->stored_buffer, &g_buffer);
    EXPECT_EQ(table->stored_buffer, &g_buffer);
    // The use token tells the two registries apart: a map asks for a colour map buffer, a table
    // for an unknown use.
    EXPECT_EQ(g_buffers.uses, (std::vector<vx_token>{VXT_COLOUR_MAP_O, VXT_UNKNOWN}));
    EXPECT_EQ(g_buffers.prefer_share, (std::vector<vx_uint32>{0, 0}));

    // With a buffer present the update goes to that buffer. Once the pointer is cleared, the same
    // call asks the renderer for a new one, and only then does the flag arrive as a preference of
    // 1.
    VxMapUpdate(map, VX_BUFU_PREFER_SHARE);
    EXPECT_EQ(g_buffers.updates, 1);
    map->stored_buffer = nullptr;
    VxMapUpdate(map, VX_BUFU_PREFER_SHARE);
    EXPECT_EQ(g_buffers.prefer_share.back(), 1u);
    // The renderer is a local of this test while v1db outlives the body, so the pointer is
    // withdrawn before returning. The buffer pointers are cleared too, leaving nothing to release
    // later.
    v1db.renderer = nullptr;
    map->stored_buffer = table->stored_buffer = nullptr;
}

TEST_F(Registries, BufferUpdateOfNoPixelmapIsAnAssertion)
{
    // The failure is reported to diag and the call returns, so the test can go on to check the
    // exact message.
    VxBufferUpdate(nullptr, VXT_UNKNOWN, 0);
    EXPECT_TRUE(diag.Failed("Invalid VxBufferUpdate pointer : pm != NULL"));
}

} // namespace
} // namespace quon::test
