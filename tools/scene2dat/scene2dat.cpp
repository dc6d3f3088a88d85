// scene2dat (also installed as 3ds2dat): imports a scene (3D Studio, glTF
// 2.0 or OBJ) as the game imports a level and writes its models, actors and
// materials to the files the game reads them from.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include <vexa/fmt_scene.h>
#include <vexa/vexa.h>

#include "standard_options.h"

namespace {

const char kUsage[] =
    "usage: scene2dat FILE OUTDIR\n"
    "Imports FILE (a 3D Studio file, glTF 2.0 as .gltf or .glb, or Wavefront\n"
    "OBJ) as the game imports a level, printing the importer's report, and\n"
    "writes into OUTDIR (made when missing):\n"
    "  bits.dat  the models (binary data file)\n"
    "  bits.act  the actors (binary data file)\n"
    "  mat.scp   the materials (material script)\n"
    "Exit status: 0 imported, 1 refused as corrupt, 2 usage, 3 a file could\n"
    "not be written; a file that cannot be read ends it through the engine's\n"
    "failure report.\n";

void Print(const char *text)
{
    std::fputs(text, stdout);
}

// The output folder, made with its parents where the engine's files will
// look for it.
bool MakeFolder(const std::string &dir)
{
    char host[4096];
    std::error_code error;
    if (!VxHostPathMap(dir.c_str(), host, sizeof host))
        return false;
    std::filesystem::create_directories(host, error);
    return std::filesystem::is_directory(host, error);
}

} // namespace

int main(int argc, char **argv)
{
    // Its version line names it as it was called.
    const bool old_name = argc > 0 && std::strstr(argv[0], "3ds2dat") != nullptr;
    if (const std::optional<int> status =
            quon::tools::StandardOptions(argc, argv, old_name ? "3ds2dat" : "scene2dat", kUsage))
        return *status;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = argv[2];
    if (VxV1dbBegin() != VXE_OK) {
        std::fputs("scene2dat: the scene database did not start\n", stderr);
        return 1;
    }
    // What the level loader asks for: everything, a flat tree, perspective
    // materials.
    const vx_3ds_settings game{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, Print};
    vx_fmt_results *level = VxSceneImport(argv[1], VX_FMT_ALL, &game);
    std::fflush(stdout);
    if (level == nullptr) {
        VxV1dbEnd();
        return 1;
    }
    if (!MakeFolder(dir)) {
        std::fprintf(stderr, "scene2dat: could not make the folder '%s'\n", dir.c_str());
        VxV1dbEnd();
        return 3;
    }
    // Every file is written, empty when the level has nothing for it: a null
    // array would save whatever is registered instead.
    int status = 0;
    auto save = [&](const char *file, auto save_many, auto *items, vx_uint32 n) {
        std::remove_pointer_t<decltype(items)> none = nullptr;
        const std::string path = dir + "/" + file;
        // The counts of the save functions are 16 bits wide.
        const vx_uint16 count = static_cast<vx_uint16>(n > 0xFFFF ? 0xFFFF : n);
        if (save_many(path.c_str(), items ? items : &none, count) == 0 && count > 0) {
            std::fprintf(stderr, "scene2dat: could not write '%s'\n", path.c_str());
            status = 3;
        }
    };
    save("mat.scp", VxMaterialScriptSaveMany, level->materials, level->nmaterials);
    VxWriteModeSet(VX_FS_MODE_BINARY);
    save("bits.act", VxActorSaveMany, level->actors, level->nactors);
    save("bits.dat", VxModelSaveMany, level->models, level->nmodels);
    VxV1dbEnd();
    return status;
}
