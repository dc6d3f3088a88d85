// Actor files: trees of actors with their transforms, type data and
// references to models and materials by name.
#include <cstddef>
#include <iterator>

#include <vexa/actor.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "v1db/v1dbfile_private.h"

namespace vx::v1dbfile {
namespace {

// The record of each kind of type data: its chunks, stack entry, template,
// resource class and size.
struct TypeData {
    // The type an actor must have to accept the record, and the one WriteOwn looks for when
    // saving.
    vx_uint8 actor_type;
    // This chunk carries the record's fields and leaves the record on the stack; attach_chunk has
    // no body and moves it from there into the actor.
    vx_uint32 record_chunk;
    vx_uint32 attach_chunk;
    // Kept different for each kind, so that an attach chunk asks the stack for a record of its own
    // kind.
    vx_int32 stack_type;
    const vx_file_struct *structure;
    vx_uint8 res_class;
    // Bytes to allocate for a record; it must be the size of the type that structure describes,
    // since the read writes at that type's offsets.
    size_t size;
};

// A further kind needs a row here and both its chunks in kActorEntries.
const TypeData kTypeData[] = {
    {VX_ACTOR_LIGHT, DF_CHUNKID_LIGHT, DF_CHUNKID_ACTOR_LIGHT, DFST_LIGHT, &VxLightFileStruct, VX_RES_LIGHT,
     sizeof(vx_light)},
    {VX_ACTOR_CAMERA, DF_CHUNKID_CAMERA, DF_CHUNKID_ACTOR_CAMERA, DFST_CAMERA, &VxCameraFileStruct, VX_RES_CAMERA,
     sizeof(vx_camera)},
    {VX_ACTOR_BOUNDS, DF_CHUNKID_BOUNDS, DF_CHUNKID_ACTOR_BOUNDS, DFST_BOUNDS, &VxBoundsFileStruct, VX_RES_BOUNDS,
     sizeof(vx_bounds3)},
    {VX_ACTOR_CLIP_PLANE, DF_CHUNKID_PLANE, DF_CHUNKID_ACTOR_CLIP_PLANE, DFST_PLANE, &VxPlaneFileStruct,
     VX_RES_CLIP_PLANE, sizeof(vx_plane)},
};

// Matches either chunk of a kind, so one search serves both reading and attaching. The two
// handlers use the result without a test for null: kActorEntries must send them just the chunks
// that have a row in kTypeData.
const TypeData *TypeDataByChunk(vx_uint32 chunk)
{
    for (const TypeData &t : kTypeData)
        if (t.record_chunk == chunk || t.attach_chunk == chunk)
            return &t;
    return nullptr;
}

// The actor that chunks now being read apply to. Handlers that take an object off the stack must
// pop it first, as it lies above its actor.
vx_actor *TopActor()
{
    return static_cast<vx_actor *>(DfTop(DFST_ACTOR, nullptr));
}

// Gives warnings a string to print for an actor without an identifier.
const char *Name(const vx_actor *a)
{
    return a->identifier ? a->identifier : "";
}

// Starts with VX_ACTOR_NONE because the real type is known once the record is read; the type's
// default record is therefore made afterwards, from a second actor.
int ActorChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    vx_actor *a = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    if (a == nullptr)
        return SkipNoMemory(df, "Actor", length, 0);
    ReadStruct(df, &VxActorFileStruct, a, a);
    // Values no name stands for would reach the renderer's tables.
    if (a->type > VX_ACTOR_CLIP_PLANE) {
        VxWarning("Actor \"%s\": %d is not an actor type", Name(a), a->type);
        a->type = VX_ACTOR_NONE;
    }
    if (a->render_style > VX_RSTYLE_BOUNDING_FACES) {
        VxWarning("Actor \"%s\": %d is not a render style", Name(a), a->render_style);
        a->render_style = VX_RSTYLE_DEFAULT;
    }
    // Stays in force unless an actor transform chunk follows. WriteOwn relies on this and writes
    // nothing for an identity.
    a->t.type = VX_TRANSFORM_IDENTITY;
    // An actor of a kind with type data has a default record until the
    // file's own arrives: the kind's users never meet a null one.
    if (vx_actor *sample = VxActorAllocate(a->type, nullptr)) {
        // The sample exists for its default record. The record is handed over to a, and the
        // sample's pointer is cleared before the sample is freed, so that the record does not go
        // with it.
        if (sample->type_data != nullptr) {
            a->type_data = VxResAdd(a, sample->type_data);
            sample->type_data = nullptr;
        }
        VxActorFree(sample);
    } else {
        VxWarning("Actor \"%s\": no memory for the record of its type; read as no type", Name(a));
        // Keeps the rule that an actor of a kind with type data has a record: without the record,
        // the actor gives up the type.
        a->type = VX_ACTOR_NONE;
    }
    // Comes last because Push frees the actor if the stack refuses it.
    Push(DFST_ACTOR, a, 1);
    return 0;
}

// The name is looked up at once and nothing resolves it later, so the model or material must be
// known to its find function before the actor file is loaded.
int ActorReferenceChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    vx_actor *a = TopActor();
    // With no actor to receive it, the name is skipped unread, so that the next chunk starts in
    // the right place.
    if (a == nullptr)
        return SkipRest(df, length, 0);
    char name[256];
    df->prims->name_read(df, name);
    if (id == DF_CHUNKID_ACTOR_MODEL)
        a->model = VxModelFind(name);
    else
        a->material = VxMaterialFind(name);
    return 0;
}

int TransformChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    vx_uint16 type = 0;
    // Has no upper bound: it ends because kActorEntries sends just the seven chunks listed in
    // TransformTypes here. A transform chunk added there without a row would run past the table.
    while (TransformTypes[type].chunk != id)
        ++type;
    // Hangs on the database's own resource for the time being, as no actor owns it until the
    // attach chunk copies it.
    auto *t = static_cast<vx_transform *>(VxResAllocate(v1db.res, sizeof(vx_transform), VX_RES_TRANSFORM));
    if (t == nullptr)
        return SkipNoMemory(df, "Transform", length, 0);
    t->type = type;
    if (TransformTypes[type].structure != nullptr)
        ReadStruct(df, TransformTypes[type].structure, t, t);
    Push(DFST_TRANSFORM, t, 1);
    return 0;
}

// Takes the transform off first, which brings its actor back to the top. The actor gets a copy, so
// the block is freed whether or not there was an actor to take it.
int ActorTransformChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    auto *t = static_cast<vx_transform *>(DfPop(DFST_TRANSFORM, nullptr));
    if (t == nullptr)
        return 0;
    if (vx_actor *a = TopActor())
        a->t = *t;
    VxResFree(t);
    return 0;
}

// The record waits on the stack until its attach chunk arrives. One that is not attached is freed
// when the loader clears the stack.
int TypeDataChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    const TypeData &kind = *TypeDataByChunk(id);
    void *record = VxResAllocate(v1db.res, kind.size, kind.res_class);
    if (record == nullptr)
        return SkipNoMemory(df, kind.structure->name, length, 0);
    ReadStruct(df, kind.structure, record, record);
    Push(kind.stack_type, record, 1);
    return 0;
}

int AttachTypeDataChunk(vx_datafile *, vx_uint32 id, vx_uint32, vx_uint32)
{
    const TypeData &kind = *TypeDataByChunk(id);
    void *record = DfPop(kind.stack_type, nullptr);
    if (record == nullptr)
        return 0;
    vx_actor *a = TopActor();
    // A record of another kind would be read as the actor's own.
    bool fits = a != nullptr && (a->type == kind.actor_type ||
                                 (a->type == VX_ACTOR_BOUNDS_CORRECT && kind.actor_type == VX_ACTOR_BOUNDS));
    if (a != nullptr && !fits)
        VxWarning("Actor \"%s\": a %s record does not fit its type", Name(a), kind.structure->name);
    if (!fits) {
        VxResFree(record);
        return 0;
    }
    if (a->type_data != nullptr)
        VxResFree(a->type_data); // the default, or an earlier record of the file
    // The record becomes the actor's resource here, after the one it replaces is gone.
    a->type_data = VxResAdd(a, record);
    return 0;
}

// With a parent P and a child C above it, the pop takes C and uncovers P, which then receives C.
// If no actor lies below, the child and its subtree are freed, as nobody else holds them.
int AddChildChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    auto *child = static_cast<vx_actor *>(DfPop(DFST_ACTOR, nullptr));
    if (child == nullptr)
        return 0;
    if (vx_actor *parent = TopActor())
        VxActorAdd(parent, child);
    else
        VxActorFree(child);
    return 0;
}

// Record chunks push an object; the attach chunks, written after them, pop it again and give it to
// the actor below. The reference chunks change the top actor directly and leave the stack as it
// is.
constexpr vx_chunks_table_entry kActorEntries[] = {
    {DF_CHUNKID_END, 0, EndChunk},
    {DF_CHUNKID_ACTOR, 0, ActorChunk},
    {DF_CHUNKID_ACTOR_MODEL, 0, ActorReferenceChunk},
    {DF_CHUNKID_ACTOR_MATERIAL, 0, ActorReferenceChunk},
    {DF_CHUNKID_TRANSFORM_MATRIX34, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_MATRIX34_LP, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_QUAT, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_EULER, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_LOOK_UP, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_TRANSLATION, 0, TransformChunk},
    {DF_CHUNKID_TRANSFORM_IDENTITY, 0, TransformChunk},
    {DF_CHUNKID_ACTOR_TRANSFORM, 0, ActorTransformChunk},
    {DF_CHUNKID_LIGHT, 0, TypeDataChunk},
    {DF_CHUNKID_CAMERA, 0, TypeDataChunk},
    {DF_CHUNKID_BOUNDS, 0, TypeDataChunk},
    {DF_CHUNKID_PLANE, 0, TypeDataChunk},
    {DF_CHUNKID_ACTOR_LIGHT, 0, AttachTypeDataChunk},
    {DF_CHUNKID_ACTOR_CAMERA, 0, AttachTypeDataChunk},
    {DF_CHUNKID_ACTOR_BOUNDS, 0, AttachTypeDataChunk},
    {DF_CHUNKID_ACTOR_CLIP_PLANE, 0, AttachTypeDataChunk},
    {DF_CHUNKID_ACTOR_ADD_CHILD, 0, AddChildChunk},
};
constexpr vx_chunks_table kActorTable{std::size(kActorEntries), kActorEntries};

// Gives VxActorFree the signature FileKind asks for; FileCount frees what it has counted through
// it.
void FreeActor(void *a)
{
    VxActorFree(static_cast<vx_actor *>(a));
}

void WriteName(vx_datafile *df, vx_uint32 chunk, const char *name)
{
    df->prims->chunk_write(df, chunk, df->prims->name_size(df, name));
    df->prims->name_write(df, name);
}

// One actor's own chunks: its record, transform, references and type data.
void WriteOwn(vx_datafile *df, vx_actor *a)
{
    const vx_file_primitives *p = df->prims;
    // A chunk's header holds the size of its body, so the size is worked out before the body is
    // written, from the same template and record.
    p->chunk_write(df, DF_CHUNKID_ACTOR, p->struct_size(df, &VxActorFileStruct, a));
    p->struct_write(df, &VxActorFileStruct, a);

    VX_ASSERT_TEXT(kModule, "a->t.type < VX_TRANSFORM_MAX", a->t.type < VX_TRANSFORM_MAX);
    // An identity is left out because the loader starts each actor with one. A type beyond the
    // table is left out too, rather than used as an index.
    if (a->t.type != VX_TRANSFORM_IDENTITY && a->t.type < VX_TRANSFORM_MAX) {
        const vx_file_transform_type &form = TransformTypes[a->t.type];
        if (form.structure != nullptr) {
            p->chunk_write(df, form.chunk, p->struct_size(df, form.structure, &a->t));
            p->struct_write(df, form.structure, &a->t);
        } else {
            p->chunk_write(df, form.chunk, 0);
        }
        // Follows the transform's chunk, since it takes what that chunk left on the stack.
        p->chunk_write(df, DF_CHUNKID_ACTOR_TRANSFORM, 0);
    }
    if (a->material != nullptr) {
        VX_ASSERT_TEXT(kModule, "material && material->identifier", a->material->identifier != nullptr);
        // The file refers to materials and models by name alone, so one without an identifier
        // cannot be written and the actor is saved without it.
        if (a->material->identifier != nullptr)
            WriteName(df, DF_CHUNKID_ACTOR_MATERIAL, a->material->identifier);
    }
    if (a->model != nullptr) {
        VX_ASSERT_TEXT(kModule, "model && model->identifier", a->model->identifier != nullptr);
        if (a->model->identifier != nullptr)
            WriteName(df, DF_CHUNKID_ACTOR_MODEL, a->model->identifier);
    }
    if (a->type_data == nullptr)
        return;
    for (const TypeData &kind : kTypeData)
        if (kind.actor_type == a->type) {
            // The record goes first and the attach chunk straight after it, while the actor just
            // written is still the next entry below.
            p->chunk_write(df, kind.record_chunk, p->struct_size(df, kind.structure, a->type_data));
            p->struct_write(df, kind.structure, a->type_data);
            p->chunk_write(df, kind.attach_chunk, 0);
        }
}

// Walks the whole list, as the actor keeps a pointer to its first child alone; null means a leaf.
vx_actor *LastChild(vx_actor *a)
{
    vx_actor *c = a->children;
    while (c != nullptr && c->next != nullptr)
        c = c->next;
    return c;
}

// The sibling before a in its parent's list, or null for the first: prev
// points at that sibling's next, its first member.
vx_actor *PreviousSibling(vx_actor *a)
{
    // The cast below treats the address of a sibling's next as the address of the sibling itself,
    // which holds just as long as next is the first member.
    static_assert(offsetof(vx_actor, next) == 0);
    return a->prev == &a->parent->children ? nullptr : reinterpret_cast<vx_actor *>(a->prev);
}

// The tree under root, children from the last to the first, each followed
// by the chunk that adds it to its parent. Without recursion: a tree may be
// deeper than the call stack allows.
void WriteSubtree(vx_datafile *df, vx_actor *root)
{
    // The root gets no chunk that adds it to a parent, so on loading it is the actor left on the
    // stack at END.
    WriteOwn(df, root);
    vx_actor *a = LastChild(root);
    // For a root R with children A and B, where A has a child C, the chunks come out as R, B, add,
    // A, C, add, add: B joins R, C joins A, and then A joins R.
    while (a != nullptr) {
        WriteOwn(df, a);
        if (vx_actor *last = LastChild(a)) {
            a = last;
            continue;
        }
        // a's subtree is written: add it, then go on with the sibling before
        // it, or finish its parent.
        for (;;) {
            df->prims->chunk_write(df, DF_CHUNKID_ACTOR_ADD_CHILD, 0);
            // Read before a is replaced by its previous sibling, which is null for a first child;
            // the way up would be lost then.
            vx_actor *parent = a->parent;
            if ((a = PreviousSibling(a)) != nullptr)
                break;
            // Stops below the root: its own siblings and parent are not part of what is saved.
            if (parent == root)
                return;
            a = parent;
        }
    }
}

// The end is written after the complete tree, so that a file of several trees can be taken apart
// again one root at a time. An actor tree is not refused, hence the fixed result.
bool WriteTree(vx_datafile *df, void *root)
{
    WriteSubtree(df, static_cast<vx_actor *>(root));
    DfEndWrite(df);
    return true;
}

// The null in the last place means that actors have no registered list to save, so SaveMany turns
// down a null array.
constexpr FileKind kActorKind{&kActorTable, DFST_ACTOR, FreeActor, DF_FILE_TYPE_ACTORS, WriteTree, nullptr};

} // namespace
} // namespace vx::v1dbfile

using namespace vx::v1dbfile;

extern "C" {

// Each slot receives the root of a tree, whose children come with it and do not count towards max.
vx_uint32 VxActorLoadMany(const char *name, vx_actor **actors, vx_uint16 max)
{
    return LoadMany(kActorKind, name, reinterpret_cast<void **>(actors), max);
}

vx_actor *VxActorLoad(const char *name)
{
    return static_cast<vx_actor *>(LoadOne(kActorKind, name));
}

// Counts trees and not the actors inside them: a file with one root and ten children gives 1.
vx_error VxActorFileCount(const char *name, vx_uint16 *pcount)
{
    return FileCount(kActorKind, name, pcount);
}

// There is no actor registry: the array is needed.
vx_uint32 VxActorSaveMany(const char *name, vx_actor **actors, vx_uint16 count)
{
    return SaveMany(kActorKind, name, reinterpret_cast<void *const *>(actors), count);
}

// Passes the single actor as an array of one and reduces the count to 1 or 0.
vx_uint32 VxActorSave(const char *name, vx_actor *a)
{
    return VxActorSaveMany(name, &a, 1) != 0 ? 1 : 0;
}

} // extern "C"
