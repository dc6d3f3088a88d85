// Importing a 3D Studio level: the engine's importer against lib3ds and
// assimp (each only when it was found at build time) on the same file in
// the same run, pinned to the processor the program starts on. Prints the
// median time of each as
//   RESULT importer=NAME scene=level20k ms=T
// The goal is at most half of assimp's time.
//
// Then the same level as glTF (binary, written by assimp's exporter into a
// temporary file at the start): assimp's load with the fixed steps the
// game's glTF import asks for, our conversion of what it loaded, and the
// whole import, each timed in the same run:
//   RESULT importer=assimp-gltf scene=level20k ms=T
//   RESULT importer=quon-convert scene=level20k ms=T
//   RESULT importer=quon-gltf scene=level20k ms=T
// The goal is a conversion of at most half of the load's time.
//
//   import_bench [file.3ds [rounds, default 41]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sched.h>

#include <vexa/vexa.h>

#ifdef HAVE_LIB3DS
#include <lib3ds/file.h>
#endif
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <vexa/fmt_scene.h>

#include "fmt/scene_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Import, class Release>
double MedianMs(int rounds, Import &&import, Release &&release)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        auto *result = import();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (result == nullptr)
            return -1;
        release(result);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Print(const char *importer, const std::string &scene, double ms)
{
    if (ms < 0)
        std::printf("RESULT importer=%s scene=%s failed\n", importer, scene.c_str());
    else
        std::printf("RESULT importer=%s scene=%s ms=%.3f\n", importer, scene.c_str(), ms);
}

// Everything an import made, as the game would free a level it drops.
void FreeLevel(vx_fmt_results *r)
{
    if (r->nactors)
        VxActorFree(r->actors[0]);
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        VxModelFree(r->models[i]);
    for (vx_uint32 i = 0; i < r->nmaterials; ++i)
        VxMaterialFree(r->materials[i]);
    for (vx_uint32 i = 0; i < r->nmaps; ++i)
        VxPixelmapFree(r->maps[i]);
    VxResFree(r);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string file = argc > 1 ? argv[1] : QUON_BENCH_SCENES "/level20k.3ds";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 41;
    std::string scene = file.substr(file.find_last_of('/') + 1);
    scene = scene.substr(0, scene.find('.'));

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    if (VxV1dbBegin() != VXE_OK) {
        std::fprintf(stderr, "import_bench: the scene database did not start\n");
        return 1;
    }
    // As the game's level loader asks.
    const vx_3ds_settings game{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, nullptr};
    auto quon = [&] { return Vx3dsImport(file.c_str(), VX_FMT_ALL, &game); };
    const double quon_ms = MedianMs(rounds, quon, FreeLevel);
    Print("quon", scene, quon_ms);

#ifdef HAVE_LIB3DS
    Print("lib3ds", scene,
          MedianMs(rounds, [&] { return lib3ds_file_load(file.c_str()); }, [](Lib3dsFile *f) { lib3ds_file_free(f); }));
#endif
    {
        // One importer for every round, as a program that loads many files
    // keeps it: its start-up is not part of reading a file.
        Assimp::Importer importer;
        const double assimp_ms = MedianMs(
            rounds, [&] { return importer.ReadFile(file, 0); }, [&](const aiScene *) { importer.FreeScene(); });
        Print("assimp", scene, assimp_ms);
        if (quon_ms > 0 && assimp_ms > 0)
            std::printf("quon takes %.2f of assimp's time (goal: 0.50 or less)\n", quon_ms / assimp_ms);
    }

    // The level as glTF, written by assimp from what it read.
    char gltf[] = "/tmp/import_bench-XXXXXX.glb";
    const int fd = mkstemps(gltf, 4);
    bool written = false;
    if (fd >= 0) {
        close(fd);
        Assimp::Importer importer;
        const aiScene *s = importer.ReadFile(file, 0);
        written = s && Assimp::Exporter().Export(s, "glb2", gltf) == AI_SUCCESS;
    }
    double convert_ms = -1, load_ms = -1;
    if (written) {
        Assimp::Importer importer;
        load_ms = MedianMs(
            rounds, [&] { return importer.ReadFile(gltf, vx::fmt::SceneImportSteps()); },
            [&](const aiScene *) { importer.FreeScene(); });
        const aiScene *loaded = importer.ReadFile(gltf, vx::fmt::SceneImportSteps());
        if (loaded)
            convert_ms = MedianMs(
                rounds,
                [&] {
                    return vx::fmt::SceneRefusal(*loaded).empty() ? vx::fmt::SceneConvert(*loaded, gltf, VX_FMT_ALL, game)
                                                                 : nullptr;
                },
                FreeLevel);
    }
    Print("assimp-gltf", scene, load_ms);
    Print("quon-convert", scene, convert_ms);
    Print("quon-gltf", scene, written ? MedianMs(rounds, [&] { return VxSceneImport(gltf, VX_FMT_ALL, &game); }, FreeLevel) : -1);
    if (load_ms > 0 && convert_ms > 0)
        std::printf("the conversion takes %.2f of assimp's glTF load (goal: 0.50 or less)\n", convert_ms / load_ms);
    if (fd >= 0)
        unlink(gltf);
    VxV1dbEnd();
    return quon_ms < 0;
}
