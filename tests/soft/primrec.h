// A primitive library for tests that draws nothing and records every
// primitive it is handed, in the order it would draw them. Its device
// offers "Default-Primitives-Float", so a renderer made while it is open
// uses it; tests read the record through the facility.
#ifndef QUON_TESTS_SOFT_PRIMREC_H
#define QUON_TESTS_SOFT_PRIMREC_H

#include "../../drivers/soft/prim_api.h"

VX_BEGIN_DECLS

enum { PRIMREC_MAX = 8192 };

typedef struct primrec_primitive {
    vx_token type; /* POINT, LINE, TRIANGLE */
    vx_int32 nv;
    vx_prim_state state; /* as compiled */
    vx_prim_vertex v[3];
    vx_prim_colour face;
    vx_int32 has_face;
    vx_int32 bucket; /* drawn from this bucket; -1 when drawn directly */
} primrec_primitive;

typedef struct primrec_library {
    const vx_prim_library_dispatch *dispatch;
    const char *identifier;
    vx_token type;
    void *device;
    vx_tv_template *tpl;
    vx_object_list *list;
    vx_int32 frames_begun, frames_ended, flushes, compiles, textures_live;
    vx_prim_target target;
    vx_int32 count, dropped; /* recorded, and beyond PRIMREC_MAX */
    primrec_primitive prims[PRIMREC_MAX];
} primrec_library;

VX_END_DECLS

#endif
