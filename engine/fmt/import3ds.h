// What the 3D Studio reader gathers and the scene builder turns into
// actors, models, materials and maps.
#ifndef VEXA_FMT_IMPORT3DS_H
#define VEXA_FMT_IMPORT3DS_H

#include <vexa/file.h>
#include <vexa/fmt.h>

namespace vx::fmt {

// What a null settings pointer stands for.
extern const vx_3ds_settings kDefaultSettings;

// Names in the file are at most this long, terminator included.
constexpr int kObjectNameSize = 12;
constexpr int kMaterialNameSize = 17;
constexpr int kMapNameSize = 14;

// Names keep the file's spelling for finding what the file refers to; the
// engine's objects get them sanitised (fmt/names.h).
struct ImportMaterial {
    ImportMaterial *next;
    char name[kMaterialNameSize];
    vx_material *material;
    int shading; // 0: its faces are drawn as wires
};

struct ImportMap {
    ImportMap *next;
    vx_pixelmap *pixelmap;
};

enum class ObjectKind : vx_uint8 { kNone, kLight, kCamera, kMesh };

struct ImportObject {
    ImportObject *next;     // the finished objects, the last in the file first
    ImportObject *next_all; // every object begun, so that nothing made is lost
    char name[kObjectNameSize];
    char identifier[kObjectNameSize]; // the name sanitised
    ObjectKind kind;
    bool converted; // a light's or camera's data were made
    bool listed;
    bool pivot_applied;
    vx_matrix34 transform; // places the object in the scene
    vx_matrix34 inverse;
    // Meshes: fill and wire faces, or the one model in fill.
    vx_model *fill;
    vx_model *wire;
    // Lights.
    vx_uint32 colour;
    vx_uint8 light_type;
    vx_angle cone_inner;
    vx_angle cone_outer;
    bool off;
    // Cameras.
    vx_angle field_of_view;
};

struct ImportNode {
    ImportObject *object; // null for a dummy
    char instance[kObjectNameSize];
    vx_int32 index;
    vx_int32 parent; // -1: under the root
    vx_vector3 pivot;
    vx_bounds3 bounds;
};

struct ImportScene {
    const char *file_name;
    const vx_3ds_settings *settings;
    void *anchor; // everything gathered hangs under it
    ImportObject *objects;
    ImportObject *all_objects;
    ImportMaterial *materials;
    ImportMap *maps;
    ImportNode *nodes;
    vx_int32 nnodes;
    vx_int32 nodes_room;
    vx_int32 node_count; // keyframer nodes of every kind, skipped ones too
};

// A line of the report, when the caller asked for one.
void SceneReport(const ImportScene &scene, const char *format, ...) VX_PRINTF(2, 3);

// The report's lines for an actor of the tree, and for a material made.
void ReportActor(const ImportScene &scene, const vx_actor *a);
void ReportMaterial(const ImportScene &scene, const vx_material *m, bool mapped);

enum class ReadStatus { kParsed, kCorrupt, kNoMemory };

// Reads the file's chunks; objects, materials and maps are converted as
// their chunks end. kNoMemory: reading stopped, what finished is kept.
ReadStatus ReadScene(ImportScene &scene, vx_file *file);

// The result record for the options; what it does not hold is freed.
vx_fmt_results *BuildResults(ImportScene &scene, vx_uint16 options);

// Frees every model, material and map gathered.
void FreeGathered(ImportScene &scene);

} // namespace vx::fmt

#endif
