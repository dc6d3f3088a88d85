// What the renderer set-up, the scene walk, the order tables and the
// on-screen support share inside the scene database.
#ifndef VEXA_V1DB_RENDER_PRIVATE_H
#define VEXA_V1DB_RENDER_PRIVATE_H

#include <vexa/driver.h>
#include <vexa/v1db.h>

#include "v1db/v1db_private.h"

namespace vx::render {

// How general a product of transforms is: the class of the matrix so far
// combined with the type of one more transform.
inline vx_uint8 CombineClass(vx_uint32 a, vx_uint32 b)
{
    return a < VX_TRANSFORM_MAX && b < VX_TRANSFORM_MAX
               ? vx::db::CombineClasses(static_cast<vx_uint8>(a), static_cast<vx_uint8>(b))
               : 0;
}

// The renderer's and formats' tables, as the engine calls them.
inline const vx_renderer_dispatch *Renderer()
{
    return reinterpret_cast<const vx_renderer_dispatch *>(v1db.renderer->dispatch);
}

inline vx_error PartSet(vx_token part, vx_int32 index, vx_token t, vx_value v)
{
    return Renderer()->partSet(v1db.renderer, part, index, t, v);
}

inline vx_error PartSetToken(vx_token part, vx_int32 index, vx_token t, vx_token value)
{
    vx_value v{};
    v.t = value;
    return PartSet(part, index, t, v);
}

inline vx_error PartSetPointer(vx_token part, vx_int32 index, vx_token t, const void *value)
{
    vx_value v{};
    v.p = const_cast<void *>(value);
    return PartSet(part, index, t, v);
}

inline vx_error PartSetMany(vx_token part, vx_int32 index, vx_token_value *tv)
{
    return Renderer()->partSetMany(v1db.renderer, part, index, tv, nullptr);
}

// MODEL_TO_VIEW_HINT_T for a transform class.
inline vx_token ModelToViewHint(vx_uint32 transform_class)
{
    return transform_class != 0 ? vx_token{VXT_LENGTH_PRESERVING} : vx_token{VXT_NONE};
}

// Order tables (otable).
vx_order_table *BuiltInOrderTable();
// The range of the table from the bounds of the model about to be drawn.
void OrderTableRangeUpdate(vx_order_table *ot, const vx_bounds3 *bounds);
// Into the current scene's list, by descending sort_z.
void OrderTableListInsert(vx_order_table *ot);
// A scene begun and never ended, or ended without its tables drawn, leaves
// them counted as visited; the next scene start lets them join it again.
void OrderTablesForget();
// The scene's tables at its end, interleaved with the primary table when
// there is one.
void OrderTablesRender();

} // namespace vx::render

#endif
