/* Tokens: small numbers that stand for names such as WIDTH_I32, whose suffix
 * gives the type of the value that goes with them; and token-value pairs. */
#ifndef VEXA_TOKEN_H
#define VEXA_TOKEN_H

#include "base.h"
#include "list.h"
#include "token_list.h"

VX_BEGIN_DECLS

/* 0 ends a token-value list and never names a token. */
typedef vx_uint32 vx_token;

/* VXT_NONE = 1 ... VXT_COMPOSITING_WITH_INCREASE = 485. */
enum {
#define VX_TOKEN_ENUM_ENTRY_(number, name) VXT_##name = number,
    VX_PREDEFINED_TOKENS(VX_TOKEN_ENUM_ENTRY_)
#undef VX_TOKEN_ENUM_ENTRY_
    VX_TOKEN_FIRST_FREE = 486 /* VxTokenCreate numbers new tokens from here */
};

/* One per token, on fw.tokens. */
typedef struct vx_token_entry {
    vx_node node;
    const char *identifier;
    vx_token type;        /* the token of the value type, VXT_NONE ... */
    vx_token token;
    vx_int32 base_length; /* length of the name without its type suffix */
} vx_token_entry;

struct vx_token_value;

/* The value of a pair: pointer-sized. Storing a narrow member zeroes the rest
 * first, so pairs compare and copy as whole words. Vectors, matrices,
 * strings and lists are passed by pointer. */
typedef union vx_value {
    uintptr_t word; /* the whole value */
    vx_uint32 u32;
    vx_int32 i32;
    vx_uint16 u16;
    vx_int16 i16;
    vx_uint8 u8;
    vx_int8 i8;
    vx_bool b;
    vx_token t;
    vx_int32 x;    /* 16.16 fixed point */
    float f;
    vx_uint16 a;   /* angle, 65536 to the turn */
    vx_uint32 rgb; /* red in bits 16-23, green 8-15, blue 0-7 */
    void *p;
    void *h;
    void *o;       /* an object */
    char *str;
    const char *cstr;
    vx_int32 *v_i; /* integer vector */
    vx_int32 *v_x; /* fixed vector or matrix */
    float *v_f;    /* float vector or matrix */
    void **ol;     /* object list, ended by null */
    vx_token *tl;  /* token list, ended by 0 */
    void **pl;     /* pointer list, ended by null */
    struct vx_token_value *tvl;
} vx_value;

/* A list of pairs ends at the first pair whose t is 0. */
typedef struct vx_token_value {
    vx_token t;
    vx_value v;
} vx_token_value;

/* Token lookups walk the tokens newest first, then the predefined ones in
 * reverse name order. */
vx_token VxTokenCreate(const char *identifier, vx_token type);
const char *VxTokenIdentifier(vx_token t);
vx_token VxTokenType(vx_token t);
vx_token VxTokenFind(const char *pattern);
vx_int32 VxTokenFindMany(const char *pattern, vx_token *tokens, vx_int32 max);
vx_int32 VxTokenCount(const char *pattern);
/* The first token whose name without its suffix is base (letters in any
 * case) and whose type is one of types; its type goes to *ptype. */
vx_token VxTokenFindType(vx_token *ptype, const char *base, const vx_token *types, vx_int32 ntypes);

VX_END_DECLS

#endif
