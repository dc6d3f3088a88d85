/* Token-value lists: templates that say where an object keeps each value,
 * queries and sets through them, the text form, comparison and dumps. */
#ifndef VEXA_TOKENVAL_H
#define VEXA_TOKENVAL_H

#include "base.h"
#include "resource.h"
#include "token.h"

VX_BEGIN_DECLS

/* Template entry flags. */
enum {
    VXTV_QUERY = 0x1, /* may be queried */
    VXTV_SET = 0x2,   /* may be set */
    VXTV_ALL = 0x4,   /* included in a query of all values */
    VXTV_ABS = 0x8    /* the value is the entry's own offset word, not a field */
};

/* Conversions, named value type first, field type second. Values that do not
 * fit the pair (vectors, matrices, strings, lists) are copied into the
 * caller's extra area, each block a multiple of 8 bytes so pointers in it
 * stay aligned. */
enum {
    VXTV_CONV_DIRECT = 1, /* query gives conv_arg itself; cannot be set */
    VXTV_CONV_CUSTOM = 2, /* conv_arg points at a vx_tv_custom */
    VXTV_CONV_COPY = 3,   /* a whole word for pointer types, 32 bits otherwise */
    VXTV_CONV_V2_COPY = 4,
    VXTV_CONV_V3_COPY = 5,
    VXTV_CONV_V4_COPY = 6,
    VXTV_CONV_M23_COPY = 7,
    VXTV_CONV_M34_COPY = 8,
    VXTV_CONV_M4_COPY = 9,
    VXTV_CONV_I32_I8 = 10,
    VXTV_CONV_I32_I16 = 11,
    VXTV_CONV_I32_U8 = 12,
    VXTV_CONV_I32_U16 = 13,
    VXTV_CONV_FIXED_FLOAT = 14,
    VXTV_CONV_FLOAT_FIXED = 15,
    VXTV_CONV_V2_FIXED_FLOAT = 16,
    VXTV_CONV_V2_FLOAT_FIXED = 17,
    VXTV_CONV_V3_FIXED_FLOAT = 18,
    VXTV_CONV_V3_FLOAT_FIXED = 19,
    VXTV_CONV_V4_FIXED_FLOAT = 20,
    VXTV_CONV_V4_FLOAT_FIXED = 21,
    VXTV_CONV_M23_FIXED_FLOAT = 22,
    VXTV_CONV_M23_FLOAT_FIXED = 23,
    VXTV_CONV_M34_FIXED_FLOAT = 24,
    VXTV_CONV_M34_FLOAT_FIXED = 25,
    VXTV_CONV_M4_FIXED_FLOAT = 26,
    VXTV_CONV_M4_FLOAT_FIXED = 27,
    VXTV_CONV_STR_COPY = 28,   /* set copies at most 63 characters and a terminator */
    VXTV_CONV_LIST_COPY = 29,  /* cannot be set */
    VXTV_CONV_BOOL_TOKEN = 30, /* field holds conv_arg when true, VXT_NONE when false */
    VXTV_CONV_BIT = 31,        /* true when the conv_arg bits are set */
    VXTV_CONV_NOT_BIT = 32     /* true when the conv_arg bits are clear */
};

typedef struct vx_tv_template_entry {
    vx_token token;     /* filled from name when name is given */
    const char *name;
    uintptr_t offset;   /* of the field in the object's record; the value itself under VXTV_ABS */
    vx_uint16 flags;
    vx_uint16 conv;
    uintptr_t conv_arg; /* a constant, a bit mask, or a vx_tv_custom pointer */
    vx_uint32 mask;     /* ORed into the caller's change mask by a successful set */
} vx_tv_template_entry;

/* A conversion of the object's own. query takes its extra bytes from the
 * front of *pextra the way the built-in conversions do. Any slot may be
 * null: a query or set then answers VXE_UNKNOWN, the extra size is 0. */
typedef struct vx_tv_custom {
    vx_error (*query)(vx_value *pvalue, void **pextra, size_t *pextra_size, void *block,
                      const vx_tv_template_entry *entry);
    vx_error (*set)(void *block, const vx_token_value *pair, const vx_tv_template_entry *entry);
    size_t (*extra_size)(void *block, const vx_tv_template_entry *entry);
} vx_tv_custom;

/* Maps from token to entry are built on first use and kept. */
typedef struct vx_tv_template {
    vx_int32 n_entries;
    vx_tv_template_entry *entries; /* the caller's, usually static */
    vx_token map_base;
    vx_int32 n_map_entries;        /* 0 until the maps are built */
    vx_tv_template_entry **map_query_entry;
    vx_tv_template_entry **map_set_entry;
    vx_bool names_resolved;
    void *res;                     /* owner of the maps: the template itself */
} vx_tv_template;

vx_tv_template *VxTVTemplateAllocate(void *parent, vx_tv_template_entry *entries, vx_int32 n_entries);
void VxTVTemplateFree(vx_tv_template *tpl);

vx_error VxTokenValueQuery(vx_value *pvalue, void *extra, size_t extra_size, vx_token t, void *block,
                           vx_tv_template *tpl);
vx_error VxTokenValueQueryMany(vx_token_value *tv, void *extra, size_t extra_size, vx_int32 *pcount,
                               void *block, vx_tv_template *tpl);
vx_error VxTokenValueQueryManySize(size_t *psize, vx_token_value *tv, void *block, vx_tv_template *tpl);
/* buffer_size is in bytes: the pairs come first, extra data after them. */
vx_error VxTokenValueQueryAll(vx_token_value *buffer, size_t buffer_size, void *block, vx_tv_template *tpl);
vx_error VxTokenValueQueryAllSize(size_t *psize, void *block, vx_tv_template *tpl);
vx_error VxTokenValueSet(void *block, vx_uint32 *pmask, vx_token t, vx_value value, vx_tv_template *tpl);
vx_error VxTokenValueSetMany(void *block, vx_int32 *pcount, vx_uint32 *pmask, const vx_token_value *tv,
                             vx_tv_template *tpl);

/* Parses a text such as "w=640,h=480" into tv (tv_size bytes); strings in
 * the text are copied to the end of the same buffer. */
vx_error VxStringToTokenValue(vx_token_value *tv, size_t tv_size, const char *text);
/* 1 when equal, else 0. */
vx_bool VxTokenValueCompare(const vx_token_value *tv1, const vx_token_value *tv2);
/* One putline call per line. */
void VxTokenValueDump(const vx_token_value *tv, const char *prefix, vx_putline_cbfn *putline, void *arg);

VX_END_DECLS

#endif
