/* Data files: one chunked format for models, materials, actors and
 * pixelmaps, in a big-endian binary form and a line-oriented text form.
 * Structure templates map records in memory to members in the file; chunk
 * handlers build objects and leave them on the DatafileStack. */
#ifndef VEXA_DATAFILE_H
#define VEXA_DATAFILE_H

#include <stddef.h>

#include "base.h"
#include "file.h"
#include "token.h"

VX_BEGIN_DECLS

struct vx_file_primitives;

/* A resource of class DATAFILE under the framework anchor. */
typedef struct vx_datafile {
    vx_file *h;
    const struct vx_file_primitives *prims; /* chosen from the form and direction */
    vx_token scalar_type;                   /* VXT_FIXED or VXT_FLOAT: how abstract members are held */
    void *res; /* parent of strings and blocks read; null: the framework anchor */
} vx_datafile;

/* Member types; the numbers are part of the format. The abstract ones
 * (scalar, fraction, ufraction, vectorN) resolve through scalar_type. */
enum {
    DF_TYPE_INT_8 = 0,
    DF_TYPE_UINT_8 = 1,
    DF_TYPE_INT_16 = 2,
    DF_TYPE_UINT_16 = 3,
    DF_TYPE_INT_32 = 4,
    DF_TYPE_UINT_32 = 5,
    DF_TYPE_FIXED = 6,
    DF_TYPE_ANGLE = 7,
    DF_TYPE_FLOAT = 8,
    DF_TYPE_DOUBLE = 9,
    DF_TYPE_SCALAR = 10,
    DF_TYPE_FRACTION = 11,
    DF_TYPE_UFRACTION = 12,
    DF_TYPE_ENUM_8 = 13,
    DF_TYPE_ENUM_16 = 14,
    DF_TYPE_ENUM_32 = 15,
    DF_TYPE_STRUCT = 16,
    DF_TYPE_ASCIZ = 17,
    DF_TYPE_COLOUR = 18,
    DF_TYPE_VECTOR2 = 19,
    DF_TYPE_VECTOR3 = 20,
    DF_TYPE_VECTOR4 = 21,
    DF_TYPE_FIXED_FRACTION = 22,
    DF_TYPE_FIXED_UFRACTION = 23,
    DF_TYPE_FLOAT_FRACTION = 24,
    DF_TYPE_FLOAT_UFRACTION = 25,
    DF_TYPE_FIXED_VECTOR2 = 26,
    DF_TYPE_FIXED_VECTOR3 = 27,
    DF_TYPE_FIXED_VECTOR4 = 28,
    DF_TYPE_FLOAT_VECTOR2 = 29,
    DF_TYPE_FLOAT_VECTOR3 = 30,
    DF_TYPE_FLOAT_VECTOR4 = 31,
    DF_TYPE_MAX = 32
};

typedef struct vx_file_enum_member {
    vx_int32 value;
    const char *name;
} vx_file_enum_member;

typedef struct vx_file_enum {
    vx_uint32 nmembers;
    const vx_file_enum_member *members;
} vx_file_enum;

typedef struct vx_file_struct_member {
    vx_uint16 type;   /* DF_TYPE_* */
    vx_uint32 offset; /* of the field in the record */
    const char *name; /* shown as a comment in text files */
    /* DF_TYPE_STRUCT: the nested vx_file_struct; DF_TYPE_ENUM_*: the
     * vx_file_enum; otherwise null. */
    const void *extra;
} vx_file_struct_member;

typedef struct vx_file_struct {
    const char *name; /* written into text files, checked on reading */
    const vx_file_struct_member *members;
    vx_uint32 nmembers;
    vx_uint32 mem_size; /* of one record: the stride of arrays */
} vx_file_struct;

/* A member for a field of a record type: DF_MEMBER(DF_TYPE_UINT_16,
 * vx_pixelmap, width, NULL); the field's text is the member's name. */
#define DF_MEMBER(type, record, field, extra) \
    { (vx_uint16)(type), (vx_uint32)offsetof(record, field), #field, (extra) }
#define DF_STRUCT(name, record, members) \
    { (name), (members), (vx_uint32)(sizeof(members) / sizeof((members)[0])), (vx_uint32)sizeof(record) }
#define DF_ENUM(members) \
    { (vx_uint32)(sizeof(members) / sizeof((members)[0])), (members) }

/* The file primitives of one form and direction. Slots a table does not
 * provide report "Invald file primitive call". Lengths are in the form's
 * unit: bytes in binary files, lines in text files. */
typedef struct vx_file_primitives {
    const char *identifier;
    int (*skip)(vx_datafile *df, vx_uint32 length);
    int (*chunk_write)(vx_datafile *df, vx_uint32 id, vx_uint32 length);
    /* The chunk id, or -1 at the end of the file. An id of 0x80000000 or
     * more comes back as its 32-bit pattern: 0xFFFFFFFF is -1 too, and is
     * told from the end by VxFileEof. */
    int (*chunk_read)(vx_datafile *df, vx_uint32 *plength);
    int (*count_write)(vx_datafile *df, vx_uint32 count);
    vx_uint32 (*count_read)(vx_datafile *df);
    vx_uint32 (*count_size)(vx_datafile *df);
    int (*struct_write)(vx_datafile *df, const vx_file_struct *str, const void *record);
    int (*struct_read)(vx_datafile *df, const vx_file_struct *str, void *record);
    /* The record may be null for templates without string members. */
    vx_uint32 (*struct_size)(vx_datafile *df, const vx_file_struct *str, const void *record);
    int (*block_write)(vx_datafile *df, const void *base, vx_uint32 row_elements, vx_int32 stride,
                       vx_uint32 rows, vx_uint32 size);
    /* Into base (capacity *pcount elements), or into a new resource of class
     * res_class when base is null; *pcount receives the element count. The
     * buffer used, or null when none could be had. A file that ends inside
     * the block gives null and a count of 0, with the warning "Unexpected
     * EOF in block": the object being read is damaged (VxFileEof tells this
     * from the failures). */
    void *(*block_read)(vx_datafile *df, void *base, vx_uint32 *pcount, vx_uint32 size, vx_uint8 res_class);
    vx_uint32 (*block_size)(vx_datafile *df, const void *base, vx_uint32 row_elements, vx_int32 stride,
                            vx_uint32 rows, vx_uint32 size);
    int (*name_write)(vx_datafile *df, const char *name);
    /* name holds 256 characters: at most 255 and a terminator. */
    char *(*name_read)(vx_datafile *df, char *name);
    vx_uint32 (*name_size)(vx_datafile *df, const char *name);
} vx_file_primitives;

/* Chunk ids with a name (the text form writes these by name); every other
 * id is written in hexadecimal. */
enum {
    DF_CHUNKID_END = 0,
    DF_CHUNKID_IMAGE_PLANE = 1,
    DF_CHUNKID_RLE_IMAGE_PLANE = 2,
    DF_CHUNKID_PIXELMAP = 3,
    DF_CHUNKID_MATERIAL_OLD = 4,
    DF_CHUNKID_ADD_MATERIAL = 5,
    DF_CHUNKID_OLD_ACTOR = 6,
    DF_CHUNKID_OLD_ADD_SIBLING = 7,
    DF_CHUNKID_OLD_ADD_CHILD = 8,
    DF_CHUNKID_OLD_MATERIAL_INDEX = 9,
    DF_CHUNKID_OLD_VERTICES = 10,
    DF_CHUNKID_OLD_VERTICES_UV = 11,
    DF_CHUNKID_OLD_FACES = 12,
    DF_CHUNKID_OLD_MODEL = 13,
    DF_CHUNKID_ADD_MODEL = 14,
    DF_CHUNKID_ANIM = 15,
    DF_CHUNKID_ANIM_TRANSFORM = 16,
    DF_CHUNKID_ANIM_RATE = 17,
    DF_CHUNKID_FILE_INFO = 18,
    DF_CHUNKID_OLD_LIGHT = 19,
    DF_CHUNKID_OLD_CAMERA = 20,
    DF_CHUNKID_PIVOT = 21,
    DF_CHUNKID_MATERIAL_INDEX = 22,
    DF_CHUNKID_VERTICES = 23,
    DF_CHUNKID_VERTEX_UV = 24,
    DF_CHUNKID_OLD_FACES_1 = 25,
    DF_CHUNKID_FACE_MATERIAL = 26,
    DF_CHUNKID_OLD_MODEL_1 = 27,
    DF_CHUNKID_COLOUR_MAP_REF = 28,
    DF_CHUNKID_OPACITY_MAP_REF = 29,
    DF_CHUNKID_INDEX_BLEND_REF = 30,
    DF_CHUNKID_INDEX_SHADE_REF = 31,
    DF_CHUNKID_SCREENDOOR_REF = 32,
    DF_CHUNKID_PIXELS = 33,
    DF_CHUNKID_ADD_MAP = 34,
    DF_CHUNKID_ACTOR = 35,
    DF_CHUNKID_ACTOR_MODEL = 36,
    DF_CHUNKID_ACTOR_TRANSFORM = 37,
    DF_CHUNKID_ACTOR_MATERIAL = 38,
    DF_CHUNKID_ACTOR_LIGHT = 39,
    DF_CHUNKID_ACTOR_CAMERA = 40,
    DF_CHUNKID_ACTOR_BOUNDS = 41,
    DF_CHUNKID_ACTOR_ADD_CHILD = 42,
    DF_CHUNKID_TRANSFORM_MATRIX34 = 43,
    DF_CHUNKID_TRANSFORM_MATRIX34_LP = 44,
    DF_CHUNKID_TRANSFORM_QUAT = 45,
    DF_CHUNKID_TRANSFORM_EULER = 46,
    DF_CHUNKID_TRANSFORM_LOOK_UP = 47,
    DF_CHUNKID_TRANSFORM_TRANSLATION = 48,
    DF_CHUNKID_TRANSFORM_IDENTITY = 49,
    DF_CHUNKID_BOUNDS = 50,
    DF_CHUNKID_LIGHT = 51,
    DF_CHUNKID_CAMERA = 52,
    DF_CHUNKID_FACES = 53,
    DF_CHUNKID_MODEL = 54,
    DF_CHUNKID_ACTOR_CLIP_PLANE = 55,
    DF_CHUNKID_PLANE = 56,
    DF_CHUNKID_SATURN_FACES = 57,
    DF_CHUNKID_SATURN_MODEL = 58,
    DF_CHUNKID_INDEX_FOG_REF = 59,
    DF_CHUNKID_MATERIAL = 60, /* has no name */
    DF_CHUNKID_PIXELMAP_2 = 61 /* has no name */
};

/* The type of the FILE_INFO record that opens every file. */
enum {
    DF_FILE_TYPE_NONE = 0,
    DF_FILE_TYPE_ACTORS = 1,
    DF_FILE_TYPE_PIXELMAP = 2,
    DF_FILE_TYPE_LIGHT = 3,
    DF_FILE_TYPE_CAMERA = 4,
    DF_FILE_TYPE_MATERIAL_OLD = 5,
    DF_FILE_TYPE_MATERIAL = 6,
    DF_FILE_TYPE_MODEL = 0xFACE,
    DF_FILE_TYPE_ANIMATION = 0x0A11,
    DF_FILE_TYPE_TREE = 0x5EED
};

typedef struct vx_file_info {
    vx_uint32 type; /* DF_FILE_TYPE_* */
    vx_uint32 version;
} vx_file_info;

/* The FILE_INFO template, for tools that read the chunk. */
extern const vx_file_struct DfFileInfoStruct;

/* DatafileStack entry types. */
enum {
    DFST_NONE = 0,
    DFST_PIXELMAP = 2,
    DFST_MATERIAL = 3,
    DFST_ACTOR = 4,
    DFST_MATERIAL_INDEX = 5,
    DFST_VERTICES = 6,
    DFST_FACES = 7,
    DFST_MODEL = 8,
    DFST_TRANSFORM = 16,
    DFST_LIGHT = 17,
    DFST_CAMERA = 18,
    DFST_BOUNDS = 19,
    DFST_PLANE = 20,
    DFST_DATAFILE = 21,
    DFST_MAX = 24
};

#define DF_STACK_SIZE 1024

/* A chunk handler: 0 to go on, anything else stops the interpreter with
 * that value. count is 0 unless the table entry has has_count set. */
typedef int vx_chunk_handler_cbfn(vx_datafile *df, vx_uint32 id, vx_uint32 length, vx_uint32 count);

typedef struct vx_chunks_table_entry {
    vx_uint32 id;
    vx_uint8 has_count; /* the body starts with an element count */
    vx_chunk_handler_cbfn *handler;
} vx_chunks_table_entry;

typedef struct vx_chunks_table {
    vx_uint32 nentries;
    const vx_chunks_table_entry *entries;
} vx_chunks_table;

/* Reading recognises the form from the file's first 8 bytes; writing uses
 * the engine's write mode (VxWriteModeSet). Null when the file cannot be
 * opened or is not a data file. */
vx_datafile *DfOpen(const char *name, vx_bool write, vx_token scalar_type);
/* Drops whatever the file's readers left on the stack, then closes it. */
void DfClose(vx_datafile *df);
/* Closes a file opened for writing as DfClose does, and with keep puts it in
 * place of the file of its name: 1 when every byte went there. Without keep,
 * or when a write failed, nothing is written and that file stays as it was
 * (VxFileCloseWrite). Savers end with this, so a refused or failed save
 * loses nothing. */
vx_bool DfCloseWrite(vx_datafile *df, vx_bool keep);

/* The names of a chunk of the given length that holds a count of them, read
 * after the count and given in order to take: no more than the chunk holds
 * (its bytes in the binary form, its name lines in the text form). Reading
 * stops at the first name that is not there, with one failure, and goes on
 * after the chunk; the names read are returned. */
vx_uint32 DfNameListRead(vx_datafile *df, vx_uint32 count, vx_uint32 length,
                         void (*take)(void *arg, vx_uint32 i, const char *name), void *arg);

void DfPush(vx_int32 type, void *value, vx_uint32 count);
void *DfPop(vx_int32 type, vx_uint32 *pcount);
void *DfTop(vx_int32 type, vx_uint32 *pcount);
vx_int32 DfTopType(void);
/* Entries on the DatafileStack. */
vx_uint32 DfStackDepth(void);

/* The value of the handler that stopped it, or 0 at the end of the file. */
int DfChunksInterpret(vx_datafile *df, const vx_chunks_table *table);

vx_uint32 DfStructWriteArray(vx_datafile *df, const vx_file_struct *str, const void *base, vx_uint32 n);
vx_uint32 DfStructReadArray(vx_datafile *df, const vx_file_struct *str, void *base, vx_uint32 n);
int DfFileInfoWrite(vx_datafile *df, vx_uint32 type);
int DfEndWrite(vx_datafile *df);

/* The name a chunk id is written by in text files, or null. */
const char *DfChunkName(vx_uint32 id);

VX_END_DECLS

#endif
