// How costs grow: each case timed at two sizes ten times apart, within the
// engine's 16-bit limits. Work that grows with its size should cost about
// ten times as much at the larger one; more than twelve times marks a case
// whose cost grows faster than its work, printed with "SLOW".
//
//   scale_bench [case-name-part ...]   (no argument: every case)
//
// Times are this thread's processor time, the best of three runs, so other
// programs on a shared machine do not count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vexa/vexa.h>

#include "game_private.h"
#include "level3ds.h"

// The one game global the VUE import reads.
quon::game::Game quon::game::game;

namespace {

double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs `prepare` untimed, then `work` timed, then `undo`; the best of three.
double Best(const std::function<void()> &prepare, const std::function<void()> &work,
            const std::function<void()> &undo)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        prepare();
        const double t0 = CpuSeconds();
        work();
        best = std::min(best, CpuSeconds() - t0);
        undo();
    }
    return best;
}

void Quiet(const char *) {}
const vx_diaghandler kQuiet{"scale_bench", Quiet, Quiet};

// A tree of n actors below a root, level by level, each with at most 100
// children named by their place among their siblings; `paths` gets each
// one's path.
vx_actor *Tree(int n, std::vector<std::string> *paths)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 100; ++i)
            v.push_back("a" + std::to_string(i));
        return v;
    }();
    vx_actor *root = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    std::vector<vx_actor *> level = {root}, next;
    std::vector<size_t> level_paths = {size_t(-1)}, next_paths;
    int made = 0;
    while (made < n) {
        next.clear();
        next_paths.clear();
        for (size_t p = 0; p < level.size(); ++p) {
            for (int i = 0; i < 100 && made < n; ++i, ++made) {
                vx_actor *a = VxActorAllocate(VX_ACTOR_NONE, nullptr);
                a->identifier = VxResStrDup(a, names[i].c_str());
                VxActorAdd(level[p], a);
                next.push_back(a);
                if (paths) {
                    const size_t up = level_paths[p];
                    paths->push_back(up == size_t(-1) ? names[i] : (*paths)[up] + "/" + names[i]);
                    next_paths.push_back(paths->size() - 1);
                }
            }
        }
        std::swap(level, next);
        std::swap(level_paths, next_paths);
    }
    return root;
}

double ActorsAdded(int n)
{
    vx_actor *root = nullptr;
    return Best([] {}, [&] { root = Tree(n, nullptr); }, [&] { VxActorFree(root); });
}

// The same number of lookups in either tree, spread evenly over it: a
// lookup follows its path down (each level's siblings are scanned in turn),
// so it costs with the tree's depth, not with its size.
double ActorsFound(int n)
{
    std::vector<std::string> paths;
    vx_actor *root = Tree(n, &paths);
    int missing = 0;
    const double t = Best([] {},
                          [&] {
                              for (size_t i = 0; i < 10000; ++i)
                                  missing += VxActorSearch(root, paths[i * paths.size() / 10000].c_str()) == nullptr;
                          },
                          [] {});
    VxActorFree(root);
    if (missing)
        std::printf("  %d paths not found\n", missing);
    return t;
}

// A k x k grid of vertices, two triangles a square, waved so no two faces
// share a plane.
vx_model *Grid(int k)
{
    vx_model *m = VxModelAllocate("grid", k * k, 2 * (k - 1) * (k - 1));
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            vx_vertex &v = m->vertices[y * k + x];
            v.p = {float(x), float(y), 0.3f * float(std::sin(x * 0.7) + std::cos(y * 0.9))};
            v.map = {float(x) / float(k), float(y) / float(k)};
        }
    int f = 0;
    for (int y = 0; y + 1 < k; ++y)
        for (int x = 0; x + 1 < k; ++x) {
            const auto at = [k](int a, int b) { return vx_uint16(b * k + a); };
            m->faces[f++].vertices[0] = at(x, y), m->faces[f - 1].vertices[1] = at(x + 1, y),
                        m->faces[f - 1].vertices[2] = at(x + 1, y + 1);
            m->faces[f++].vertices[0] = at(x, y), m->faces[f - 1].vertices[1] = at(x + 1, y + 1),
                        m->faces[f - 1].vertices[2] = at(x, y + 1);
        }
    return m;
}

double ModelPrepared(int faces)
{
    // The grid whose face count is nearest the size asked for.
    int k = 2;
    while (2 * k * k < faces)
        ++k;
    vx_model *m = nullptr;
    return Best([&] { m = Grid(k + 1); }, [&] { VxModelUpdate(m, VX_MODU_ALL); }, [&] { VxModelFree(m); });
}

// n one-triangle models in a square in front of the camera, drawn into a
// 640 x 480 buffer in the buffered or the bucket-sorted form.
double SceneDrawn(int n, bool bucket_sorted)
{
    vx_pixelmap *colour = VxPixelmapAllocate(VX_PMT_RGB_565, 640, 480, nullptr, 0);
    vx_pixelmap *depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, 640, 480, nullptr, 0);
    colour->origin_x = 320;
    colour->origin_y = 240;
    if (VxRendererBegin(colour, nullptr) != VXE_OK) {
        std::printf("  no renderer\n");
        return -1;
    }
    std::vector<char> heap(size_t(64) << 20);
    const vx_error begun = bucket_sorted ? VxZsBegin(VX_PMT_RGB_565, heap.data(), vx_uint32(heap.size()))
                                         : VxZbBegin(VX_PMT_RGB_565, VX_PMT_DEPTH_16);
    if (begun != VXE_OK) {
        std::printf("  the scene form did not begin\n");
        return -1;
    }
    vx_model *tri = VxModelAllocate("tri", 3, 1);
    tri->vertices[0].p = {-0.4f, -0.4f, 0};
    tri->vertices[1].p = {0.4f, -0.4f, 0};
    tri->vertices[2].p = {0, 0.4f, 0};
    tri->faces[0].vertices[0] = 0, tri->faces[0].vertices[1] = 1, tri->faces[0].vertices[2] = 2;
    VxModelAdd(tri);

    vx_actor *world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
    auto *cam = static_cast<vx_camera *>(camera->type_data);
    cam->field_of_view = vx_angle(60.0f / 360.0f * 65536.0f);
    cam->hither_z = 0.5f;
    cam->yon_z = 1000;
    cam->aspect = 640.0f / 480.0f;
    camera->t.type = VX_TRANSFORM_TRANSLATION;
    const int side = int(std::ceil(std::sqrt(double(n))));
    camera->t.t.translate.t = {side / 2.0f, side / 2.0f, float(side)};
    for (int i = 0; i < n; ++i) {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        a->model = tri;
        a->t.type = VX_TRANSFORM_TRANSLATION;
        a->t.t.translate.t = {float(i % side), float(i / side), 0};
    }
    const double t = Best([] {},
                          [&] {
                              if (bucket_sorted)
                                  VxZsSceneRender(world, camera, colour);
                              else
                                  VxZbSceneRender(world, camera, colour, depth);
                          },
                          [] {});
    bucket_sorted ? VxZsEnd() : VxZbEnd();
    VxActorFree(world);
    VxModelRemove(tri);
    VxModelFree(tri);
    VxRendererEnd();
    VxPixelmapFree(depth);
    VxPixelmapFree(colour);
    return t;
}

// A 3D Studio level of n boxes, imported whole.
double LevelImported(int meshes)
{
    namespace ml = quon::mklevel;
    ml::Scene scene;
    scene.materials.push_back({"grey", {60, 60, 60}, {180, 180, 180}, {255, 255, 255}, 20, ml::kGouraud, ""});
    for (int i = 0; i < meshes; ++i) {
        ml::Mesh m;
        m.name = "b" + std::to_string(i);
        m.material = "grey";
        const ml::Vec3 o{float(i % 100) * 3, float(i / 100) * 3, 0};
        for (int c = 0; c < 8; ++c)
            m.vertices.push_back(o + ml::Vec3{float(c & 1), float(c >> 1 & 1), float(c >> 2)});
        const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto &q : quads) {
            m.faces.push_back({q[0], q[1], q[2], 1});
            m.faces.push_back({q[0], q[2], q[3], 1});
        }
        scene.meshes.push_back(std::move(m));
    }
    std::string error;
    const std::string bytes = ml::Level3dsBytes(scene, &error);
    if (bytes.empty()) {
        std::printf("  %s\n", error.c_str());
        return -1;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "scale_bench_level.3ds").string();
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    vx_fmt_results *r = nullptr;
    const double t = Best([] {}, [&] { r = Vx3dsImport(path.c_str(), VX_FMT_ALL, nullptr); },
                          [&] {
                              if (r == nullptr || r->nmodels != vx_uint32(meshes))
                                  std::printf("  the import made %u models\n", r ? r->nmodels : 0);
                              if (r == nullptr)
                                  return;
                              if (r->nactors)
                                  VxActorFree(r->actors[0]);
                              for (vx_uint32 i = 0; i < r->nmodels; ++i)
                                  VxModelFree(r->models[i]);
                              for (vx_uint32 i = 0; i < r->nmaterials; ++i)
                                  VxMaterialFree(r->materials[i]);
                              VxResFree(r);
                          });
    std::filesystem::remove(path);
    return t;
}

// n transforms of a VUE file, over frames of 100, for actors of a small level.
double VueStored(int records)
{
    std::string text;
    for (int i = 0; i < records; ++i) {
        if (i % 100 == 0)
            text += "frame " + std::to_string(i / 100) + "\n";
        text += "transform \"a" + std::to_string(i % 50) + "\" 1 0 0 0 1 0 0 0 1 0 0 " + std::to_string(i % 7) + "\n";
    }
    vx_actor *root = Tree(50, nullptr);
    const double t = Best([] { AnimationsReset(); },
                          [&] {
                              std::FILE *f = fmemopen(text.data(), text.size(), "r");
                              quon::game::VueRead(f, root);
                              std::fclose(f);
                          },
                          [&] {
                              if (TransformsUsed() != vx_uint32(records))
                                  std::printf("  %u of %d transforms stored\n", TransformsUsed(), records);
                          });
    VxActorFree(root);
    return t;
}

struct Case {
    const char *name;
    int small, large;
    std::function<double(int)> run;
};

} // namespace

int main(int argc, char **argv)
{
    // Memory freed stays with the program: a larger size's runs would
    // otherwise pay for fresh pages the smaller one finds already mapped.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    VxDiagHandlerSet(&kQuiet);
    if (VxV1dbBegin() != VXE_OK) {
        std::fprintf(stderr, "scale_bench: the engine did not start\n");
        return 1;
    }
    quon::game::game.transforms = static_cast<quon::game::transform_record *>(
        std::calloc(quon::game::kTransformsMax, sizeof(quon::game::transform_record)));

    const Case cases[] = {
        {"actors-added", 10000, 100000, ActorsAdded},
        {"actors-found-by-path", 10000, 100000, ActorsFound},
        {"model-prepared-faces", 6500, 65000, ModelPrepared},
        {"scene-buffered-models", 1000, 10000, [](int n) { return SceneDrawn(n, false); }},
        {"scene-bucket-sorted-models", 1000, 10000, [](int n) { return SceneDrawn(n, true); }},
        {"order-table-models", 6554, 65537, [](int n) { return SceneDrawn(n, true); }},
        {"level-imported-meshes", 600, 6000, LevelImported},
        {"vue-records-stored", 12600, 126000, VueStored},
    };
    bool slow = false;
    for (const Case &c : cases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted |= std::strstr(c.name, argv[i]) != nullptr;
        if (!wanted)
            continue;
        const double a = c.run(c.small), b = c.run(c.large);
        if (a <= 0 || b < 0) {
            std::printf("%-28s failed\n", c.name);
            slow = true;
            continue;
        }
        const double ratio = b / a;
        std::printf("%-28s %7d: %9.3f ms  %7d: %9.3f ms  ratio %5.1f%s\n", c.name, c.small, a * 1e3, c.large,
                    b * 1e3, ratio, ratio > 12 ? "  SLOW" : "");
        std::fflush(stdout);
        slow |= ratio > 12;
    }
    VxV1dbEnd();
    return slow ? 1 : 0;
}
