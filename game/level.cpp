// Levels: a scene file chosen with File/Open (3D Studio, glTF or OBJ) is
// imported, passed through the game's data files and material scripts,
// given the TGA textures found beside it and hung under the scene root.
#include <cstring>
#include <string>
#include <vector>

#include <vexa/fmt_scene.h>

#include "game_private.h"

using namespace quon::game;

namespace {

constexpr char kMaterialScript[] = "c:\\quon\\data\\mat.scp";
constexpr char kActorFile[] = "c:\\quon\\data\\bits.act";
constexpr char kActorText[] = "c:\\quon\\data\\act.txt";
constexpr char kModelFile[] = "c:\\quon\\data\\bits.dat";
constexpr char kMaterialScriptAfter[] = "c:\\quon\\data\\matafter.scp";
constexpr char kMapFile[] = "c:\\quon\\data\\pix.pix";

// Everything the importer can make, as a flat tree with perspective
// materials; nothing else of the settings is read then.
constexpr vx_uint16 kImportAll = 0x7FFF;
constexpr vx_3ds_settings kImportSettings{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, nullptr};

// What a material the level leaves at zero gets.
constexpr vx_scalar kAmbientDefault = 0.098039f;
constexpr vx_scalar kDiffuseDefault = 0.698039f;
constexpr vx_uint32 kColourDefault = 0xB2B2B2;

enum { WRITE_BINARY = 0, WRITE_TEXT = 1 };

// An empty array as the save and load functions take it: to them a null
// array means every registered object.
template <class T>
T **Entries(T **array)
{
    static T *none = nullptr;
    return array ? array : &none;
}

// A save that fails writes nothing and leaves the file that was there; an
// empty list has nothing to write.
bool Saved(const char *file, vx_uint32 saved, vx_uint16 count)
{
    return count == 0 || SaveReported(file, saved != 0);
}

// The level's directory with its separator: the dialog gives paths with
// '/', program names use '\'. A bare name lies in the working directory.
std::string LevelDirectory(const char *path)
{
    const char *cut = nullptr;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            cut = p;
    return cut ? std::string(path, cut + 1) : std::string();
}

// A map whose TGA file is missing: one indexed texel and a palette.
vx_pixelmap *MapStandIn()
{
    vx_pixelmap *image = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
    if (image == nullptr)
        return nullptr;
    image->palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    if (image->palette)
        VxResAdd(image, image->palette);
    return image;
}

// The texture maps by name from the directory, in place of the importer's.
void MapsReplace(vx_fmt_results *level, const std::string &directory)
{
    for (vx_uint32 i = 0; i < level->nmaps; i++) {
        vx_pixelmap *map = level->maps[i];
        if (map == nullptr) {
            ConsolePrintF("      *** Texturemap %u is missing from the level and left out", i + 1);
            continue;
        }
        const std::string identifier = map->identifier ? map->identifier : "";
        std::string file = directory + identifier + ".tga";
        VxMapRemove(map);

        vx_pixelmap *image = nullptr;
        if (FileExists(file)) {
            ConsolePrintF("      Loading texturemap %u called '%s'", i + 1, file.c_str());
            image = VxTgaLoad(file.c_str(), 0);
        } else {
            image = MapConverted(i + 1, directory + identifier, map, &file);
        }
        if (image == nullptr) {
            ConsolePrintF("      *** Failed to find texturemap %u called '%s'", i + 1, file.c_str());
            image = MapStandIn();
        }
        if (image)
            image->identifier = VxResStrDup(image, identifier.c_str());
        // An imported material the script's read-back does not replace (it
        // ran out of memory) still names the importer's map: it takes the
        // replacement, so nothing reads the map once it is freed.
        for (vx_uint32 m = 0; m < level->nmaterials; m++) {
            if (vx_material *mat = level->materials[m])
                for (vx_pixelmap **slot : {&mat->colour_map, &mat->screendoor, &mat->index_shade, &mat->index_blend})
                    if (*slot == map)
                        *slot = image;
        }
        VxPixelmapFree(map);
        level->maps[i] = image;
    }
}

// The maps there are, for the functions that take no empty entries.
std::vector<vx_pixelmap *> MapsPresent(const vx_fmt_results *level)
{
    std::vector<vx_pixelmap *> maps;
    for (vx_uint32 i = 0; i < level->nmaps; i++)
        if (level->maps[i])
            maps.push_back(level->maps[i]);
    return maps;
}

void MaterialsDefault(vx_fmt_results *level)
{
    for (vx_uint32 i = 0; i < level->nmaterials; i++) {
        vx_material *m = level->materials[i];
        if (m == nullptr)
            continue;
        if (m->ka == 0.0f)
            m->ka = kAmbientDefault;
        if (m->kd == 0.0f)
            m->kd = kDiffuseDefault;
        if (m->colour == 0)
            m->colour = kColourDefault;
    }
}

// A file that is no level is the level's failure, not the program's: while
// the import runs, its failures are kept for the console, and the null
// result it returns after them ends the load. Warnings, broken invariants
// and fatal errors still go where they went.
const vx_diaghandler *g_outer_handler = nullptr;
std::vector<std::string> g_import_reasons;

constexpr char kFailurePrefix[] = "Failure: ";

// A handler without the slot asked for ends the program, as the engine's
// own dispatch does.
void ImportWarning(const char *message)
{
    if (g_outer_handler->warning == nullptr)
        VxAbort();
    g_outer_handler->warning(message);
}

void ImportFailure(const char *message)
{
    if (std::strncmp(message, kFailurePrefix, sizeof kFailurePrefix - 1) == 0)
        g_import_reasons.emplace_back(message);
    else if (g_outer_handler->failure == nullptr)
        VxAbort();
    else
        g_outer_handler->failure(message);
}

constexpr vx_diaghandler kImportHandler{
    .identifier = "Level Loader Error Handler",
    .warning = ImportWarning,
    .failure = ImportFailure,
};

vx_fmt_results *LevelImport(const char *path)
{
    g_import_reasons.clear();
    const vx_diaghandler *installed = VxDiagHandlerSet(&kImportHandler);
    // No handler installed means the engine's default one.
    if (installed == nullptr) {
        VxDiagHandlerSet(nullptr);
        g_outer_handler = VxDiagHandlerSet(&kImportHandler);
    } else {
        g_outer_handler = installed;
    }
    vx_fmt_results *level = VxSceneImport(path, kImportAll, &kImportSettings);
    VxDiagHandlerSet(installed);
    for (const std::string &reason : g_import_reasons)
        ConsolePrint(reason.c_str());
    return level;
}

} // namespace

void SceneUnload(vx_fmt_results *level)
{
    if (level == nullptr)
        return;
    LightsAllOff();
    LightsListEmpty();
    if (level->nactors > 0 && level->actors[0] && level->actors[0]->parent)
        VxActorRemove(level->actors[0]);
}

void SceneStartup(vx_fmt_results *level, const char *directory)
{
    if (level == nullptr)
        return;
    ConsolePrint("Starting up scene");
    const auto models = static_cast<vx_uint16>(level->nmodels);
    const auto materials = static_cast<vx_uint16>(level->nmaterials);
    const auto actors = static_cast<vx_uint16>(level->nactors);

    const bool materials_saved =
        Saved(kMaterialScript, VxMaterialScriptSaveMany(kMaterialScript, Entries(level->materials), materials), materials);
    if (actors > 0 && level->actors[0])
        LightsDisableChildren(level->actors[0]);
    const bool actors_saved = Saved(kActorFile, VxActorSaveMany(kActorFile, Entries(level->actors), actors), actors);
    VxWriteModeSet(WRITE_TEXT);
    Saved(kActorText, VxActorSaveMany(kActorText, Entries(level->actors), actors), actors);
    VxWriteModeSet(WRITE_BINARY);
    VxModelRemoveMany(level->models, models);
    const bool models_saved = Saved(kModelFile, VxModelSaveMany(kModelFile, Entries(level->models), models), models);
    VxMaterialRemoveMany(level->materials, materials);

    MapsReplace(level, directory);
    VxMapAddMany(level->maps, static_cast<int>(level->nmaps));

    // The files name each other's objects, and one that could not be
    // written may hold another level's: unless all three are this level's,
    // the level stays as imported.
    const bool through = materials_saved && actors_saved && models_saved;
    if (through)
        VxMaterialScriptLoadMany(kMaterialScript, Entries(level->materials), materials);
    MaterialsDefault(level);
    VxMaterialAddMany(level->materials, materials);
    if (through)
        level->nmodels = VxModelLoadMany(kModelFile, Entries(level->models), models);
    VxModelAddMany(level->models, static_cast<int>(level->nmodels));
    if (through)
        VxActorLoadMany(kActorFile, Entries(level->actors), actors);

    if (actors > 0 && level->actors[0]) {
        VxActorAdd(game.scene_root, level->actors[0]);
        LightsListBuild(level->actors[0]);
    }

    Saved(kMaterialScriptAfter, VxMaterialScriptSaveMany(kMaterialScriptAfter, Entries(level->materials), materials),
          materials);
    std::vector<vx_pixelmap *> maps = MapsPresent(level);
    const auto nmaps = static_cast<vx_uint16>(maps.size());
    Saved(kMapFile, VxPixelmapSaveMany(kMapFile, maps.empty() ? Entries<vx_pixelmap>(nullptr) : maps.data(), nmaps),
                 nmaps);
    ConsolePrint("Scene startup OK");
}

void LevelLoad(const char *path)
{
    SceneUnload(game.level);
    game.level = nullptr;
    ConsoleModeSet(CONSOLE_LOADING);
    ConsolePrintF("Loading level '%s'", path);
    game.level = LevelImport(path);
    ConsolePrint(game.level ? "Level load complete" : "Level load failed");
    SceneStartup(game.level, LevelDirectory(path).c_str());
    MaterialsInterpolationOn();
    ConsoleModeSet(CONSOLE_CLOSED);
}

vx_error LevelOpen(void)
{
    if (const char *path = DemoFileOpenDialog("Wibble wobble!", 1))
        LevelLoad(path);
    return VXE_OK;
}
