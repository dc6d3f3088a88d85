// What the model, material and actor file modules share: the loader and
// counter loops, and the checks every chunk handler makes.
#ifndef VEXA_V1DB_V1DBFILE_PRIVATE_H
#define VEXA_V1DB_V1DBFILE_PRIVATE_H

#include <vexa/datafile.h>
#include <vexa/v1dbfile.h>

namespace vx::v1dbfile {

inline constexpr char kModule[] = "v1dbfile";

// Faces of the older generations, read as they stand and then converted.
struct OldFace1 {
    vx_uint16 vertices[3];
    vx_uint8 smoothing; // a group number, 0 for all
    vx_uint8 flags;
};

struct OldFace {
    vx_uint16 vertices[3];
    vx_uint16 material;  // replaced by the high half of smoothing
    vx_uint32 smoothing; // low half the mask, high half the material index
};

// Counts of vertices and faces a model can hold.
inline constexpr vx_uint32 kModelCountMax = 0xFFFF;

// One kind of file: the chunks its loader handles, the stack type of the
// object it collects and how an abandoned one is freed; the file type its
// saver writes, how it writes one object (with its END; false when it is
// refused), and every registered one (their count; null when there is no
// registry).
struct FileKind {
    const vx_chunks_table *table;
    vx_int32 type;
    void (*free)(void *object);
    vx_uint32 file_type;
    bool (*write)(vx_datafile *df, void *object);
    vx_uint32 (*write_registered)(vx_datafile *df, bool *whole);
};

vx_uint32 LoadMany(const FileKind &kind, const char *name, void **objects, vx_uint16 max);
void *LoadOne(const FileKind &kind, const char *name);
vx_error FileCount(const FileKind &kind, const char *name, vx_uint16 *pcount);
// The count saved: count, or with a null array the number registered; 0
// when any object is refused or the file cannot be written whole, and then
// the file of that name stays as it was.
vx_uint32 SaveMany(const FileKind &kind, const char *name, void *const *objects, vx_uint16 count);

// Reads the rest of a chunk over after a handler gave up on it; used is
// what the handler read of it (the count, in the chunk's unit).
int SkipRest(vx_datafile *df, vx_uint32 length, vx_uint32 used);
// The same, for a chunk the handler found no memory for: said, so that a
// load that lost part of a file is never taken for the whole.
int SkipNoMemory(vx_datafile *df, const char *what, vx_uint32 length, vx_uint32 used);

// Frees an object of a DatafileStack type the way its kind is freed.
void FreeObject(vx_int32 type, void *object);

// Pushes an object built from a file; on a full stack (after its failure)
// the object is freed, as nothing would reach it.
void Push(vx_int32 type, void *object, vx_uint32 count);

// Reads one structure with strings allocated under parent.
void ReadStruct(vx_datafile *df, const vx_file_struct *str, void *record, void *parent);

// The handler of END in every table.
int EndChunk(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32 count);

} // namespace vx::v1dbfile

#endif
