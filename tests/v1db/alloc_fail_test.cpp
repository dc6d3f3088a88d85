// Data-file loads with one allocation failing, for every allocation a load
// makes: models, materials, actors and pixelmaps in both forms. A load that
// meets the failure gives nothing (the loaders' failure), part with a
// message, or everything; it frees what it does not give, and the same load
// works next.
#include <functional>
#include <string>
#include <vector>

#include <vexa/v1dbfile.h>

#include "support/alloc_sweep.h"
#include "v1db/scene_file_fixture.h"

namespace quon::test {
namespace {

struct Kind {
    const char *name;
    // Loads into up to three entries; saves; frees one loaded entry.
    vx_uint32 (*load)(const char *path, void **objects, vx_uint16 max);
    vx_uint32 (*save)(const char *path, void **objects, vx_uint16 count);
    void (*free)(void *object);
};

const Kind kKinds[] = {
    {"models",
     [](const char *p, void **o, vx_uint16 m) { return VxModelLoadMany(p, reinterpret_cast<vx_model **>(o), m); },
     [](const char *p, void **o, vx_uint16 n) { return VxModelSaveMany(p, reinterpret_cast<vx_model **>(o), n); },
     [](void *o) { VxModelFree(static_cast<vx_model *>(o)); }},
    {"materials",
     [](const char *p, void **o, vx_uint16 m) {
         return VxMaterialLoadMany(p, reinterpret_cast<vx_material **>(o), m);
     },
     [](const char *p, void **o, vx_uint16 n) { return VxMaterialSaveMany(p, reinterpret_cast<vx_material **>(o), n); },
     [](void *o) { VxMaterialFree(static_cast<vx_material *>(o)); }},
    {"actors",
     [](const char *p, void **o, vx_uint16 m) { return VxActorLoadMany(p, reinterpret_cast<vx_actor **>(o), m); },
     [](const char *p, void **o, vx_uint16 n) { return VxActorSaveMany(p, reinterpret_cast<vx_actor **>(o), n); },
     [](void *o) { VxActorFree(static_cast<vx_actor *>(o)); }},
    {"pixelmaps",
     [](const char *p, void **o, vx_uint16 m) {
         return VxPixelmapLoadMany(p, reinterpret_cast<vx_pixelmap **>(o), m);
     },
     [](const char *p, void **o, vx_uint16 n) { return VxPixelmapSaveMany(p, reinterpret_cast<vx_pixelmap **>(o), n); },
     [](void *o) { VxPixelmapFree(static_cast<vx_pixelmap *>(o)); }},
};

class LoadFailure : public SceneFileTest {
protected:
    // A file of each kind with two entries, each entry using what its kind
    // can hold (names, references, arrays, children, pixels, a palette).
    void SaveFiles()
    {
        vx_model *models[2] = {SampleModel("mapped", true), SampleModel(nullptr, false)};
        ASSERT_EQ(VxModelSaveMany(Path("m").c_str(), models, 2), 2u);

        vx_material *shiny = VxMaterialAllocate("shiny");
        shiny->colour_map = brick;
        shiny->index_shade = shade;
        shiny->index_fog = fog;
        vx_material *materials[2] = {shiny, VxMaterialAllocate(nullptr)};
        ASSERT_EQ(VxMaterialSaveMany(Path("mat").c_str(), materials, 2), 2u);

        vx_model *box = VxModelAdd(SampleModel("box", false));
        vx_actor *root = NamedActor(nullptr, "root");
        vx_actor *lit = NamedActor(root, "lamp", VX_ACTOR_LIGHT);
        static_cast<vx_light *>(lit->type_data)->identifier = VxResStrDup(lit->type_data, "lamp");
        NamedActor(root, "camera", VX_ACTOR_CAMERA);
        vx_actor *shape = NamedActor(root, "shape", VX_ACTOR_MODEL);
        shape->model = box;
        shape->material = a;
        shape->t.type = VX_TRANSFORM_EULER;
        vx_actor *actors[2] = {root, NamedActor(nullptr, "bounds", VX_ACTOR_BOUNDS_CORRECT)};
        ASSERT_EQ(VxActorSaveMany(Path("act").c_str(), actors, 2), 2u);

        vx_pixelmap *pixels[2] = {VxPixelmapAllocate(VX_PMT_INDEX_8, 5, 3, nullptr, 0),
                                  VxPixelmapAllocate(VX_PMT_RGB_565, 4, 4, nullptr, 0)};
        pixels[0]->identifier = VxResStrDup(pixels[0], "indexed");
        pixels[0]->palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
        VxResAdd(pixels[0], pixels[0]->palette);
        ASSERT_EQ(VxPixelmapSaveMany(Path("pix").c_str(), pixels, 2), 2u);
    }

    void Sweep(const Kind &kind, const char *file)
    {
        const std::string path = Path(file);
        FailingAllocator allocator;
        const SweepResult result = SweepSingleFailures(allocator, [&] {
            const size_t messages = diag.failures.size() + diag.warnings.size();
            void *got[3] = {};
            const vx_uint32 n = kind.load(path.c_str(), got, 3);
            EXPECT_LE(n, 2u);
            if (!allocator.failed()) {
                EXPECT_EQ(n, 2u);
                kind.save(Path("full").c_str(), got, static_cast<vx_uint16>(n));
            } else if (n > 0 && diag.failures.size() + diag.warnings.size() == messages) {
                // Saved again, what a load gives in silence is what a full load gives.
                EXPECT_EQ(n, 2u) << "one left out in silence";
                EXPECT_EQ(kind.save(Path("again").c_str(), got, static_cast<vx_uint16>(n)), n);
                EXPECT_EQ(Bytes("again"), Bytes("full")) << "a part left out in silence";
            }
            for (void *o : got)
                if (o != nullptr)
                    kind.free(o);
            EXPECT_EQ(DfStackDepth(), 0u);
            EXPECT_EQ(allocator.live(), 0) << "blocks left behind";
        });
        EXPECT_GT(result.runs, 0);
    }
};

TEST_F(LoadFailure, EveryAllocationOfEachLoad)
{
    RegisterMaterialsAndMaps();
    const char *files[] = {"m", "mat", "act", "pix"};
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        VxWriteModeSet(mode);
        SaveFiles();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(kKinds[i].name) + (mode == VX_FS_MODE_TEXT ? " (text)" : " (binary)"));
            Sweep(kKinds[i], files[i]);
        }
    }
}

} // namespace
} // namespace quon::test
