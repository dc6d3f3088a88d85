// Model files: the chunk handlers of all three generations, their
// conversions, and the saver.
#include <cstring>
#include <iterator>
#include <type_traits>

#include <vexa/model.h>
#include <vexa/material.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>

#include "v1db/v1dbfile_private.h"

namespace vx::v1dbfile {
namespace {

// Flags a model keeps from a file, and writes to one.
constexpr vx_uint16 kFileFlags = 0x17;

// Material index arrays are indexed by 16-bit face entries.
constexpr vx_uint32 kIndexMax = 0xFFFF;

// Looks without popping, so the model stays in place for the chunks after this one. Callers must
// handle null, since a file may hold a part with no model before it.
vx_model *TopModel()
{
    return static_cast<vx_model *>(DfTop(DFST_MODEL, nullptr));
}

// The model starts with no vertices and no faces; they come from later chunks or, in the oldest
// files, from the stack. The flags are stored as read, so each caller masks them with kFileFlags.
vx_model *NewModel(vx_datafile *df, const vx_file_struct *str)
{
    vx_model *m = VxModelAllocate(nullptr, 0, 0);
    if (m == nullptr)
        return nullptr;
    ReadStruct(df, str, m, m);
    return m;
}

template <typename T>
T *NewArray(void *parent, vx_uint32 count, vx_uint8 res_class)
{
    // A count of zero still asks for one element, so a null result means no memory and not an
    // empty array. The product is taken in size_t, not in 32 bits.
    return static_cast<T *>(VxResAllocate(parent, sizeof(T) * size_t{count ? count : 1}, res_class));
}

// Records of an old chunk that carries no count: as many as its length holds.
vx_uint32 RecordsInLength(vx_datafile *df, const vx_file_struct *str, vx_uint32 length)
{
    // The size comes from the description alone, with no record given. A length of 50 with records
    // of 16 gives 3, and the odd 2 are not counted. A size of zero gives no records instead of a
    // division by zero.
    vx_uint32 size = df->prims->struct_size(df, str, nullptr);
    return size ? length / size : 0;
}

// A new array of count records in place of the old one of the model on
// top, its count set; null (the chunk read over) when there is no model or
// it cannot hold that many.
template <typename T>
T *CountedArray(vx_datafile *df, vx_uint32 length, vx_uint32 count, T *vx_model::*array,
                vx_uint16 vx_model::*n, vx_uint8 res_class)
{
    vx_model *m = TopModel();
    if (m != nullptr && count > kModelCountMax)
        VxWarning("%s: %u are more than a model holds", std::is_same_v<T, vx_face> ? "Faces" : "Vertices", count);
    // The limit is tested before anything is allocated, because the model keeps its counts in 16
    // bits: 65536 would be stored as 0.
    const bool fits = m != nullptr && count <= kModelCountMax;
    T *fresh = fits ? NewArray<T>(m, count, res_class) : nullptr;
    if (fresh == nullptr) {
        // Only a failed allocation is reported here. A count that is too high has had its warning,
        // and a missing model is passed over quietly.
        if (fits)
            SkipNoMemory(df, std::is_same_v<T, vx_face> ? "Faces" : "Vertices", length, df->prims->count_size(df));
        else
            SkipRest(df, length, df->prims->count_size(df));
        return nullptr;
    }
    // The old array goes only once the new one exists, so a failed allocation leaves the model as
    // it was.
    if (m->*array != nullptr)
        VxResFree(m->*array);
    m->*array = fresh;
    // The count is set before any record is read, so a caller that then reads too few must drop
    // the model. ReadCounted does that.
    m->*n = static_cast<vx_uint16>(count);
    return fresh;
}

// A chunk that holds fewer records than its count damages its model as a
// cut block does: the model goes, and reading goes on after the chunk.
void DropModel(const char *what, vx_uint32 count, vx_uint32 held)
{
    VxWarning("%s: %u counted, %u in the chunk; the model is dropped", what, count, held);
    // The type is checked first so that nothing but a model is taken off. Popping it before it is
    // freed leaves no dead pointer on the stack.
    if (DfTopType() == DFST_MODEL)
        VxModelFree(static_cast<vx_model *>(DfPop(DFST_MODEL, nullptr)));
}

// Reads the count records of a counted chunk into base, no more than the
// chunk's length holds, and reads over the rest of a chunk whose records
// were all there (a record that is not ends at the end of the file, or in
// text at the next chunk's header). False (the model dropped) when fewer
// than count are there.
bool ReadCounted(vx_datafile *df, const char *what, const vx_file_struct *str, void *base, vx_uint32 count,
                 vx_uint32 length)
{
    const vx_uint32 size = df->prims->struct_size(df, str, nullptr);
    const vx_uint32 used = df->prims->count_size(df);
    // The comparison keeps the unsigned subtraction from wrapping when the length is shorter than
    // the count itself. With a length of 100, a count field of 4 and records of 12, held is 8. A
    // count of 10 then reads 8 and drops the model, while a count of 5 reads 5 and skips the
    // remaining 36.
    const vx_uint32 held = length > used && size != 0 ? (length - used) / size : 0;
    const vx_uint32 want = count < held ? count : held;
    const vx_uint32 read = DfStructReadArray(df, str, base, want);
    if (read == want)
        SkipRest(df, length, used + read * size);
    if (read == count)
        return true;
    DropModel(what, count, read);
    return false;
}

vx_uint16 GroupMask(vx_uint8 group)
{
    // Groups count from 1, so group 1 gives 0x0001 and group 16 gives 0x8000. Higher numbers wrap
    // round, and group 17 shares 0x0001 with group 1. Group 0 belongs to every group.
    return group == 0 ? 0xFFFF : static_cast<vx_uint16>(1u << ((group - 1) % 16));
}

int ModelChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    vx_model *m = NewModel(df, id == DF_CHUNKID_OLD_MODEL_1 ? &VxOldModel1FileStruct : &VxModelFileStruct);
    if (m == nullptr)
        return SkipNoMemory(df, "Model", length, 0);
    // Bits outside kFileFlags are cleared, so a file cannot set them on a loaded model: 0xFF
    // becomes 0x17.
    m->flags &= kFileFlags;
    Push(DFST_MODEL, m, 1);
    return 0;
}

int VerticesChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32 count)
{
    // Nothing is left to do on null, as CountedArray has then read the chunk over.
    if (vx_vertex *v = CountedArray(df, length, count, &vx_model::vertices, &vx_model::nvertices, VX_RES_VERTICES))
        ReadCounted(df, "Vertices", &VxVertexFileStruct, v, count, length);
    return 0;
}

// Adds map coordinates to vertices the model already has, so the vertices chunk must come first. A
// smaller count is accepted and leaves the later vertices as they are.
int VertexUVChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32 count)
{
    vx_model *m = TopModel();
    if (m != nullptr && count > m->nvertices)
        VxFailure("Vertex UV: too many entries");
    if (m == nullptr || count > m->nvertices)
        return SkipRest(df, length, df->prims->count_size(df));
    // The target is the same vertex array as before, but this description fills other members of
    // each record.
    ReadCounted(df, "Vertex UV", &VxVertexUVFileStruct, m->vertices, count, length);
    return 0;
}

int FacesChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32 count)
{
    if (vx_face *f = CountedArray(df, length, count, &vx_model::faces, &vx_model::nfaces, VX_RES_FACES))
        ReadCounted(df, "Faces", &VxFaceFileStruct, f, count, length);
    return 0;
}

int OldFaces1Chunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32 count)
{
    vx_face *faces = CountedArray(df, length, count, &vx_model::faces, &vx_model::nfaces, VX_RES_FACES);
    if (faces == nullptr)
        return 0;
    // The older record has another layout, so it is read into a scratch array first and converted
    // from there.
    auto *old = NewArray<OldFace1>(v1db.res, count, VX_RES_SCRATCH);
    // By now the model counts faces that were never filled, so it is dropped, not kept.
    if (old == nullptr) {
        SkipRest(df, length, df->prims->count_size(df));
        DropModel("Faces", count, 0);
        return 0;
    }
    // On false the model has been freed and the face array with it, so the faces must not be
    // touched after that.
    if (ReadCounted(df, "Faces", &VxOldFace1FileStruct, old, count, length))
        for (vx_uint32 i = 0; i < count; ++i) {
            vx_face &f = faces[i];
            std::memcpy(f.vertices, old[i].vertices, sizeof f.vertices);
            f.smoothing = GroupMask(old[i].smoothing);
            f.flags = old[i].flags;
        }
    // The scratch array hangs under v1db.res and not under the model, so it has to be freed here
    // whether or not the model survived.
    VxResFree(old);
    return 0;
}

// What FindMaterial needs on each call, passed through the single argument of the name list
// reader.
struct IndexFill {
    vx_material **index;
    // The number of names that are stored; the index has one entry more than this.
    vx_uint32 kept;
};

void FindMaterial(void *arg, vx_uint32 i, const char *name)
{
    auto *fill = static_cast<IndexFill *>(arg);
    // Names count from 0 and go one entry higher, as entry 0 is taken. With 0xFFFF kept, the last
    // name stored is number 65534, in entry 65535, the highest a 16-bit value reaches. Later names
    // are read but not stored.
    if (i < fill->kept)
        fill->index[i + 1] = VxMaterialFind(name);
}

// Names looked up as materials; entry 0 is no material.
int MaterialIndexChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32 count)
{
    vx_uint32 kept = count <= kIndexMax ? count : kIndexMax;
    if (kept < count)
        VxWarning("Material index: %u names, of which a face can reach %u", count, kIndexMax);
    auto *index = NewArray<vx_material *>(v1db.res, kept + 1, VX_RES_MATERIAL_INDEX);
    if (index == nullptr)
        return SkipNoMemory(df, "Material index", length, df->prims->count_size(df));
    index[0] = nullptr;
    IndexFill fill{index, kept};
    // The full count is asked for, not the kept one, so the names beyond the limit are read too
    // and the result can be compared with the count.
    const vx_uint32 read = DfNameListRead(df, count, length, FindMaterial, &fill);
    if (read < count) {
        VxResFree(index);
        DropModel("Material index", count, read);
        return 0;
    }
    // The size pushed includes the empty entry 0, and FaceMaterialChunk checks positions against
    // it.
    Push(DFST_MATERIAL_INDEX, index, kept + 1);
    return 0;
}

// Face materials from 16-bit positions in the material index below the model.
int FaceMaterialChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    vx_uint32 nindex = 0;
    // The index lies above the model, so it must come off before the model can be seen. From here
    // on this handler owns it and frees it on each way out.
    auto *index = static_cast<vx_material **>(DfPop(DFST_MATERIAL_INDEX, &nindex));
    if (index == nullptr)
        return SkipRest(df, length, 0);
    vx_model *m = TopModel();
    // One entry more than the faces, so that a longer block is told by its count.
    vx_uint32 capacity = m ? m->nfaces + 1u : 0;
    auto *entries = m ? static_cast<vx_uint16 *>(VxScratchAllocate(capacity * sizeof(vx_uint16))) : nullptr;
    if (entries == nullptr) {
        VxResFree(index);
        return m ? SkipNoMemory(df, "Face materials", length, 0) : SkipRest(df, length, 0);
    }
    // Holds the room on the way in and the number of entries on the way out. With 10 faces the
    // room is 11, so a block of 15 still shows as more than 10 and is cut back to 10.
    vx_uint32 n = capacity;
    bool whole = df->prims->block_read(df, entries, &n, sizeof(vx_uint16), VX_RES_SCRATCH) != nullptr;
    if (!whole && VxFileEof(df->h)) {
        // The file ends inside the block: the model is lost.
        VxModelFree(static_cast<vx_model *>(DfPop(DFST_MODEL, nullptr)));
    } else {
        if (n > m->nfaces) {
            VxFailure("Face Materials: too many entries");
            n = m->nfaces;
        }
        // Entry 0 finds the null at the start of the index, and a position past its end also gives
        // no material. Faces beyond a short block keep what they had.
        for (vx_uint32 i = 0; i < n; ++i)
            m->faces[i].material = entries[i] < nindex ? index[entries[i]] : nullptr;
    }
    VxScratchFree(entries);
    // The index holds only pointers found by name, so the materials outlive it.
    VxResFree(index);
    return 0;
}

int PivotChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    // The model is taken off and put back once its pivot is read, so later chunks find the same
    // model on top.
    auto *m = static_cast<vx_model *>(DfPop(DFST_MODEL, nullptr));
    if (m == nullptr)
        return SkipRest(df, length, 0);
    ReadStruct(df, &VxPivotFileStruct, m, m);
    Push(DFST_MODEL, m, 1);
    return 0;
}

// Generation 0: the parts come before the model that collects them.

int OldMaterialIndexChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    // The body is raw bytes in either form; they are taken as they arrive,
    // so a length the file does not hold costs no more than it does.
    char *bytes = nullptr;
    vx_uint32 got = 0, room = 0;
    while (got < length) {
        if (got == room) {
            // The buffer starts at 4096 bytes and then doubles, but never beyond the chunk. A
            // length of 10000 gives 4096, 8192 and then 10000. Comparing what is left with the
            // step keeps the sum from overflowing.
            vx_uint32 grow = room < 4096 ? 4096 : room;
            room = length - got < grow ? length : got + grow;
            // One more byte ends the last name.
            auto *more = static_cast<char *>(VxResAllocate(v1db.res, size_t{room} + 1, VX_RES_SCRATCH));
            if (more == nullptr)
                break;
            if (bytes != nullptr) {
                std::memcpy(more, bytes, got);
                VxResFree(bytes);
            }
            bytes = more;
        }
        vx_uint32 read = static_cast<vx_uint32>(VxFileRead(bytes + got, 1, room - got, df->h));
        got += read;
        if (read == 0)
            break;
    }
    // Reached with a short count when the file ended or memory ran out. The names that did arrive
    // are still used.
    if (got < length)
        VxFailure("could not read material index");
    vx_uint32 names = 0;
    // A name ends at a zero byte or at the last byte. The bytes of "a", zero, "b" make two names,
    // and a closing zero after the "b" does not add a third.
    for (vx_uint32 i = 0; i < got; ++i)
        if (bytes[i] == '\0' || i + 1 == got)
            ++names;
    if (names > kIndexMax)
        names = kIndexMax;
    // An index of no names still stands on the stack, as one empty entry.
    auto *index = NewArray<vx_material *>(v1db.res, names ? names : 1, VX_RES_MATERIAL_INDEX);
    // Without memory no index is pushed, and the faces that follow get no material.
    if (index != nullptr) {
        index[0] = nullptr;
        // There is no buffer at all when the chunk is empty. The zero goes into the extra byte and
        // stops the length scan on a last name that has no end of its own.
        if (bytes != nullptr)
            bytes[got] = '\0';
        // Here the first name takes entry 0, unlike in MaterialIndexChunk, because the oldest
        // faces count materials from 0. Each step moves past one name and its zero byte.
        for (vx_uint32 at = 0, i = 0; at < got && i < names; ++i) {
            index[i] = VxMaterialFind(bytes + at);
            at += static_cast<vx_uint32>(std::strlen(bytes + at)) + 1;
        }
        Push(DFST_MATERIAL_INDEX, index, names ? names : 1);
    }
    if (bytes != nullptr)
        VxResFree(bytes);
    return 0;
}

int OldVerticesChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32)
{
    // The two chunks differ only in which members of a vertex they fill.
    const vx_file_struct *str = id == DF_CHUNKID_OLD_VERTICES ? &VxVertexFileStruct : &VxOldVertexUVFileStruct;
    vx_uint32 count = RecordsInLength(df, str, length);
    if (count == 0 || count > kModelCountMax) {
        VxWarning("Vertices: %u in one chunk; a model holds 1 to %u", count, kModelCountMax);
        return SkipRest(df, length, 0);
    }
    // There is no model yet, so the array hangs under v1db.res until OldModelChunk moves it.
    auto *vertices = NewArray<vx_vertex>(v1db.res, count, VX_RES_VERTICES);
    if (vertices == nullptr)
        return SkipNoMemory(df, "Vertices", length, 0);
    DfStructReadArray(df, str, vertices, count);
    Push(DFST_VERTICES, vertices, count);
    return 0;
}

int OldFacesChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    vx_uint32 count = RecordsInLength(df, &VxOldFaceFileStruct, length);
    if (count == 0 || count > kModelCountMax) {
        VxWarning("Faces: %u in one chunk; a model holds 1 to %u", count, kModelCountMax);
        return SkipRest(df, length, 0);
    }
    vx_uint32 nvertices = 0, nindex = 0;
    // The vertices lie above the material index, so they are lifted off to reach it and put back
    // afterwards for OldModelChunk.
    void *vertices = DfPop(DFST_VERTICES, &nvertices);
    if (vertices == nullptr)
        return SkipRest(df, length, 0);
    auto *index = static_cast<vx_material **>(DfPop(DFST_MATERIAL_INDEX, &nindex));
    Push(DFST_VERTICES, vertices, nvertices);
    auto *faces = NewArray<vx_face>(v1db.res, count, VX_RES_FACES);
    if (faces == nullptr) {
        if (index != nullptr)
            VxResFree(index);
        return SkipNoMemory(df, "Faces", length, 0);
    }
    for (vx_uint32 i = 0; i < count; ++i) {
        OldFace old{};
        if (DfStructReadArray(df, &VxOldFaceFileStruct, &old, 1) != 1)
            break;
        vx_face &f = faces[i];
        std::memcpy(f.vertices, old.vertices, sizeof f.vertices);
        // One value carries two things: 0x00030001 is mask 1 with material position 3. A mask of 0
        // stands for all groups and becomes 0xFFFF.
        vx_uint16 mask = static_cast<vx_uint16>(old.smoothing);
        vx_uint16 position = static_cast<vx_uint16>(old.smoothing >> 16);
        f.smoothing = mask ? mask : 0xFFFF;
        f.material = index != nullptr && position < nindex ? index[position] : nullptr;
    }
    // The index has served its purpose, since each face now holds its material directly.
    if (index != nullptr)
        VxResFree(index);
    Push(DFST_FACES, faces, count);
    return 0;
}

int OldModelChunk(vx_datafile *df, vx_uint32, vx_uint32 length, vx_uint32)
{
    // The model is made before any part is popped, so a failure leaves the parts on the stack and
    // not without an owner.
    vx_model *m = NewModel(df, &VxModelFileStruct);
    if (m == nullptr)
        return SkipNoMemory(df, "Model", length, 0);
    vx_uint32 n = 0;
    // Faces were pushed last, so they come off first. Either part may be missing, and the model
    // then goes without it.
    if (auto *faces = static_cast<vx_face *>(DfPop(DFST_FACES, &n))) {
        // The array moves under the model and is freed with it from now on. The count fits 16 bits
        // because the handler that pushed it refused more than kModelCountMax.
        m->faces = static_cast<vx_face *>(VxResAdd(m, faces));
        m->nfaces = static_cast<vx_uint16>(n);
    }
    if (auto *vertices = static_cast<vx_vertex *>(DfPop(DFST_VERTICES, &n))) {
        m->vertices = static_cast<vx_vertex *>(VxResAdd(m, vertices));
        m->nvertices = static_cast<vx_uint16>(n);
    }
    m->flags &= kFileFlags;
    Push(DFST_MODEL, m, 1);
    return 0;
}

// The middle number is 1 for the chunks whose handlers use a count, and 0 for those that work from
// the length or from the data itself.
constexpr vx_chunks_table_entry kModelEntries[] = {
    {DF_CHUNKID_END, 0, EndChunk},
    {DF_CHUNKID_OLD_MATERIAL_INDEX, 0, OldMaterialIndexChunk},
    {DF_CHUNKID_OLD_VERTICES, 0, OldVerticesChunk},
    {DF_CHUNKID_OLD_VERTICES_UV, 0, OldVerticesChunk},
    {DF_CHUNKID_OLD_FACES, 0, OldFacesChunk},
    {DF_CHUNKID_OLD_MODEL, 0, OldModelChunk},
    {DF_CHUNKID_OLD_FACES_1, 1, OldFaces1Chunk},
    {DF_CHUNKID_OLD_MODEL_1, 0, ModelChunk},
    {DF_CHUNKID_MODEL, 0, ModelChunk},
    {DF_CHUNKID_MATERIAL_INDEX, 1, MaterialIndexChunk},
    {DF_CHUNKID_VERTICES, 1, VerticesChunk},
    {DF_CHUNKID_VERTEX_UV, 1, VertexUVChunk},
    {DF_CHUNKID_FACES, 1, FacesChunk},
    {DF_CHUNKID_FACE_MATERIAL, 0, FaceMaterialChunk},
    {DF_CHUNKID_PIVOT, 0, PivotChunk},
};
constexpr vx_chunks_table kModelTable{std::size(kModelEntries), kModelEntries};

void FreeModel(void *m)
{
    VxModelFree(static_cast<vx_model *>(m));
}

// The distinct materials of a model's faces in order of first use, and
// each face's 1-based position among them (0 for none).
class MaterialList {
public:
    explicit MaterialList(const vx_model *m) : nfaces_(m->nfaces)
    {
        if (nfaces_ == 0)
            return;
        // A table of twice the faces keeps probing short.
        size_t slots = 1;
        // The size is a power of two so that a mask can wrap the probing: 100 faces give 256
        // slots. At most half are ever used, so a search always meets a free one.
        while (slots < 2u * nfaces_)
            slots <<= 1;
        // One block holds three arrays in turn: the materials, the position of each face and the
        // hash table. The pointers come first because they need the strictest alignment. The table
        // is not cleared here, so the block must arrive filled with zeros.
        size_t bytes = nfaces_ * (sizeof(vx_material *) + sizeof(vx_uint16)) + slots * sizeof(vx_uint16);
        block_ = VxResAllocate(fw.res, bytes, VX_RES_SCRATCH);
        if (block_ == nullptr)
            return;
        list_ = static_cast<vx_material **>(block_);
        positions_ = reinterpret_cast<vx_uint16 *>(list_ + nfaces_);
        auto *table = positions_ + nfaces_; // 1-based positions, 0 for a free slot
        for (vx_uint32 i = 0; i < nfaces_; ++i) {
            vx_material *mat = m->faces[i].material;
            if (mat == nullptr) {
                positions_[i] = 0;
                continue;
            }
            // The lowest address bits hardly differ between allocations, so they are dropped, and
            // the product's upper half is used, where the bits are well mixed.
            size_t h = static_cast<size_t>((reinterpret_cast<uintptr_t>(mat) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
            // Stops at the slot of this material or at the first free one, going back to slot 0
            // after the last.
            for (h &= slots - 1; table[h] != 0 && list_[table[h] - 1] != mat; h = (h + 1) & (slots - 1)) {
            }
            if (table[h] == 0) {
                // The count is raised before it is stored, so positions start at 1 and 0 stays
                // free for an empty slot. Faces with A, B, A and none get 1, 2, 1 and 0, and the
                // list is A, B.
                list_[count_++] = mat;
                table[h] = static_cast<vx_uint16>(count_);
            }
            positions_[i] = table[h];
        }
    }
    ~MaterialList()
    {
        if (block_ != nullptr)
            VxResFree(block_);
    }
    // A copy would free the same block a second time.
    MaterialList(const MaterialList &) = delete;
    MaterialList &operator=(const MaterialList &) = delete;

    // A model without faces needs no block, so having none is a failure only when there are faces.
    bool ok() const { return nfaces_ == 0 || block_ != nullptr; }
    vx_uint32 count() const { return count_; }
    // Counts from 0, so the material of position p is at p - 1.
    vx_material *at(vx_uint32 i) const { return list_[i]; }
    const vx_uint16 *positions() const { return positions_; }

private:
    vx_uint32 nfaces_;
    void *block_ = nullptr;
    vx_material **list_ = nullptr;
    vx_uint16 *positions_ = nullptr;
    vx_uint32 count_ = 0;
};

bool WriteModel(vx_datafile *df, void *object)
{
    auto *m = static_cast<vx_model *>(object);
    const vx_file_primitives *p = df->prims;
    // Checked before the first chunk goes out, so a refused model adds nothing to the file.
    if (m->vertices == nullptr || m->faces == nullptr) {
        if (m->identifier != nullptr)
            VxWarning("%s", m->identifier);
        VxWarning("Model must have vertex and face information to save.");
        VxWarning("This information may have neem stripped on addition to");
        VxWarning("the registry. To prevent this, set the VX_MODF_UPDATEABLE");
        VxFailure("flag before adding the model to the registry.");
        return false;
    }
    // Built ahead of any writing for the same reason: running out of memory must not leave half a
    // model behind.
    MaterialList materials(m);
    if (!materials.ok()) {
        VxWarning("Model \"%s\": no memory for its material list", m->identifier ? m->identifier : "");
        return false;
    }
    // The coordinates get a chunk only if some vertex has one that is not zero. The search ends at
    // the first such vertex.
    bool mapped = false;
    for (vx_uint32 i = 0; i < m->nvertices && !mapped; ++i)
        mapped = m->vertices[i].map.x != 0.0f || m->vertices[i].map.y != 0.0f;

    // The flags are masked in a copy, so saving does not change the live model. The copy shares
    // the model's pointers and owns nothing.
    vx_model record = *m;
    record.flags &= kFileFlags;
    p->chunk_write(df, DF_CHUNKID_MODEL, p->struct_size(df, &VxModelFileStruct, &record));
    p->struct_write(df, &VxModelFileStruct, &record);

    if (m->nvertices != 0) {
        // The length goes out before the body, so it has to equal the count and records written
        // next.
        p->chunk_write(df, DF_CHUNKID_VERTICES,
                       p->count_size(df) + m->nvertices * p->struct_size(df, &VxVertexFileStruct, nullptr));
        p->count_write(df, m->nvertices);
        DfStructWriteArray(df, &VxVertexFileStruct, m->vertices, m->nvertices);
    }
    if (mapped) {
        p->chunk_write(df, DF_CHUNKID_VERTEX_UV,
                       p->count_size(df) + m->nvertices * p->struct_size(df, &VxVertexUVFileStruct, nullptr));
        p->count_write(df, m->nvertices);
        DfStructWriteArray(df, &VxVertexUVFileStruct, m->vertices, m->nvertices);
    }
    if (m->nfaces != 0) {
        p->chunk_write(df, DF_CHUNKID_FACES,
                       p->count_size(df) + m->nfaces * p->struct_size(df, &VxFaceFileStruct, nullptr));
        p->count_write(df, m->nfaces);
        DfStructWriteArray(df, &VxFaceFileStruct, m->faces, m->nfaces);
    }
    // With no material on any face both chunks are left out; they only make sense together.
    if (m->nfaces != 0 && materials.count() != 0) {
        // Names differ in length, so they are added up first and written in a second pass over the
        // same list.
        vx_uint32 length = p->count_size(df);
        for (vx_uint32 i = 0; i < materials.count(); ++i)
            length += p->name_size(df, materials.at(i)->identifier);
        p->chunk_write(df, DF_CHUNKID_MATERIAL_INDEX, length);
        p->count_write(df, materials.count());
        for (vx_uint32 i = 0; i < materials.count(); ++i)
            p->name_write(df, materials.at(i)->identifier);
        // The positions can go out unchanged: they count from 1, and the loader puts the first
        // name in entry 1 and keeps 0 for no material.
        const vx_uint16 *positions = materials.positions();
        // The whole array is written as a single row, so the stride is its size in bytes: 200 for
        // 100 faces.
        const vx_int32 stride = m->nfaces * static_cast<vx_int32>(sizeof(vx_uint16));
        p->chunk_write(df, DF_CHUNKID_FACE_MATERIAL, p->block_size(df, positions, m->nfaces, stride, 1, 2));
        p->block_write(df, positions, m->nfaces, stride, 1, 2);
    }
    DfEndWrite(df);
    return true;
}

// The enumerator passes on one argument, and WriteOne needs both of these.
struct Saving {
    vx_datafile *df;
    // Only ever set to false here, so the caller has to start it as true.
    bool *whole;
};

vx_uint32 WriteOne(vx_model *m, void *arg)
{
    auto *saving = static_cast<Saving *>(arg);
    // A refusal is noted in the flag and not in the return value, which is 0 either way.
    if (!WriteModel(saving->df, m))
        *saving->whole = false;
    return 0;
}

vx_uint32 WriteRegistered(vx_datafile *df, bool *whole)
{
    Saving saving{df, whole};
    VxModelEnum(nullptr, WriteOne, &saving);
    // This is the number registered, not the number written, so the caller must look at the flag
    // as well to know that the save is complete.
    return VxModelCount(nullptr);
}

constexpr FileKind kModelKind{&kModelTable, DFST_MODEL, FreeModel, DF_FILE_TYPE_MODEL, WriteModel, WriteRegistered};

} // namespace
} // namespace vx::v1dbfile

using namespace vx::v1dbfile;

extern "C" {

vx_uint32 VxModelLoadMany(const char *name, vx_model **models, vx_uint16 max)
{
    return LoadMany(kModelKind, name, reinterpret_cast<void **>(models), max);
}

vx_model *VxModelLoad(const char *name)
{
    return static_cast<vx_model *>(LoadOne(kModelKind, name));
}

vx_error VxModelFileCount(const char *name, vx_uint16 *pcount)
{
    return FileCount(kModelKind, name, pcount);
}

vx_uint32 VxModelSaveMany(const char *name, vx_model **models, vx_uint16 count)
{
    return SaveMany(kModelKind, name, reinterpret_cast<void *const *>(models), count);
}

// Saves through an array of one, made from the address of the parameter, and turns the count into
// 1 or 0.
vx_uint32 VxModelSave(const char *name, vx_model *model)
{
    return VxModelSaveMany(name, &model, 1) != 0 ? 1 : 0;
}

} // extern "C"
