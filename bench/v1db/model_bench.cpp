// A model of 20,000 triangles: a torus of 100 x 100 vertices. Prints the
// time to prepare it from scratch (one material and smoothing group, then
// four materials with creases at 45 degrees) and to refresh its positions
// alone, then to save and load it as a model file in each form. The goal
// for a full rebuild is under 10 ms on one core.
//
//   model_bench [repetitions, default 50]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <vexa/vexa.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRing = 100; // vertices around each circle of the torus
constexpr double kPi = 3.14159265358979323846;

// Processor time of this thread: on a shared machine the wall clock also
// counts the time other programs had the core.
double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
    double best;       // wall clock
    double cpu_median; // processor time
};

template <class Work>
Timing Measure(int reps, Work &&work)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        work();
        cpu.push_back(CpuSeconds() - c0);
        wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall.front(), cpu[cpu.size() / 2]};
}

void TorusPositions(vx_model *m, double phase)
{
    for (int i = 0; i < kRing; ++i) {
        for (int j = 0; j < kRing; ++j) {
            const double a = 2 * kPi * i / kRing, b = 2 * kPi * j / kRing;
            const double r = 3 + (1 + 0.1 * std::sin(5 * a + phase)) * std::cos(b);
            vx_vertex &v = m->vertices[i * kRing + j];
            v.p = {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                   static_cast<float>(std::sin(b))};
        }
    }
}

vx_model *Torus(vx_material *const *materials, int nmaterials)
{
    vx_model *m = VxModelAllocate("torus", kRing * kRing, 2 * kRing * kRing);
    TorusPositions(m, 0);
    for (int i = 0; i < kRing; ++i) {
        for (int j = 0; j < kRing; ++j) {
            vx_vertex &v = m->vertices[i * kRing + j];
            v.map = {static_cast<float>(i) / kRing, static_cast<float>(j) / kRing};
            v.red = static_cast<vx_uint8>(i);
            const auto at = [](int a, int b) { return static_cast<vx_uint16>((a % kRing) * kRing + b % kRing); };
            for (int k = 0; k < 2; ++k) {
                vx_face &f = m->faces[2 * (i * kRing + j) + k];
                f.vertices[0] = at(i, j);
                f.vertices[1] = k == 0 ? at(i + 1, j) : at(i + 1, j + 1);
                f.vertices[2] = k == 0 ? at(i + 1, j + 1) : at(i, j + 1);
                f.smoothing = 1;
                f.material = materials[(i / 25) % nmaterials];
            }
        }
    }
    m->flags = VX_MODF_UPDATEABLE;
    return m;
}

void Report(const char *what, Timing t)
{
    std::printf("  %-44s best %7.3f ms   median processor time %7.3f ms\n", what, t.best * 1e3,
                t.cpu_median * 1e3);
}

// Saving and loading the model as a file in each form, through the engine's
// own file system into a temporary data root: the best of the repetitions.
void FileTimings(vx_model *model, int reps)
{
    char root[] = "/tmp/model-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) {
        std::perror("model_bench: temporary folder");
        return;
    }
    std::filesystem::create_directories(std::string(root) + "/drive_c");
    setenv("QUON_ROOT", root, 1);
    const struct {
        const char *form;
        int mode;
        const char *name;
    } forms[] = {{"binary", VX_FS_MODE_BINARY, "c:\\torus.dat"}, {"text", VX_FS_MODE_TEXT, "c:\\torus.txt"}};
    std::printf("model file of the torus with 4 materials, best of %d\n", reps);
    for (const auto &f : forms) {
        VxWriteModeSet(f.mode);
        const Timing save = Measure(reps, [&] { VxModelSave(f.name, model); });
        vx_model *back = nullptr;
        const Timing load = Measure(reps, [&] {
            if (back)
                VxModelFree(back);
            back = VxModelLoad(f.name);
        });
        const bool same = back != nullptr && back->nfaces == model->nfaces && back->nvertices == model->nvertices;
        const auto bytes = std::filesystem::file_size(std::string(root) + "/drive_c/" + (f.name + 3));
        std::printf("  %-6s file %9ju bytes   save best %7.3f ms   load best %7.3f ms%s\n", f.form,
                    static_cast<uintmax_t>(bytes), save.best * 1e3, load.best * 1e3,
                    same ? "" : "  (the model read back differs!)");
        if (back)
            VxModelFree(back);
    }
    VxWriteModeSet(VX_FS_MODE_BINARY);
    std::filesystem::remove_all(root);
}

} // namespace

int main(int argc, char **argv)
{
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    if (VxV1dbBegin() != VXE_OK) {
        std::fprintf(stderr, "model_bench: the scene database did not start\n");
        return 1;
    }
    vx_material *none[1] = {nullptr};
    // Named and registered, so that a model file refers to them and they are
    // found when it is read.
    vx_material *four[4];
    for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "torus%d", i);
        four[i] = VxMaterialAdd(VxMaterialAllocate(name));
    }

    vx_model *plain = Torus(none, 1);
    vx_model *creased = Torus(four, 4);
    creased->flags |= VX_MODF_CREASE;
    creased->crease_angle = VxDegreeToAngle(45);

    std::printf("preparing a torus of %d vertices and %d triangles, %d repetitions\n", plain->nvertices,
                plain->nfaces, reps);
    Report("full rebuild", Measure(reps, [&] { VxModelUpdate(plain, VX_MODU_ALL); }));
    Report("full rebuild, 4 materials, crease 45 degrees", Measure(reps, [&] { VxModelUpdate(creased, VX_MODU_ALL); }));
    int frame = 0;
    Report("positions only", Measure(reps, [&] {
               TorusPositions(plain, 0.1 * ++frame);
               VxModelUpdate(plain, VX_MODU_VERTEX_POSITIONS);
           }));
    Report("  of which moving the vertices", Measure(reps, [&] { TorusPositions(plain, 0.1 * ++frame); }));

    int vertices = 0;
    for (int g = 0; g < plain->prepared->ngroups; ++g)
        vertices += plain->prepared->groups[g].nvertices;
    std::printf("prepared: %d vertices, %d edges, block of %u bytes\n", vertices,
                plain->prepared->groups[0].nedges - 1, plain->prepared->size);
    FileTimings(creased, reps);
    VxV1dbEnd();
    return 0;
}
