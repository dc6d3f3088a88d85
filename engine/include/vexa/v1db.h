/* The scene database: its state record, start and end, the renderer, and
 * scene rendering. */
#ifndef VEXA_V1DB_H
#define VEXA_V1DB_H

#include "actor.h"
#include "list.h"
#include "order_table.h"

VX_BEGIN_DECLS

/* Enabled lights, clip planes or horizon planes. */
typedef struct vx_enable_table {
    vx_int32 max;      /* slots */
    vx_int32 enabled;  /* non-null slots */
    vx_uint32 type;    /* the actor type the table takes */
    const char *name;  /* for the overflow message */
    vx_actor **slots;  /* allocated on the first enable; null slots are free */
} vx_enable_table;

/* From the camera's space to the space of the actor at that depth. */
typedef struct vx_camera_path_entry {
    vx_matrix34 matrix;
    vx_actor *actor;
    vx_uint8 transform_class;
} vx_camera_path_entry;

enum { VX_CAMERA_PATH_MAX = 16 };

/* Screen rectangle a drawn model covered: min x, min y, max x, max y, in
 * pixels from the colour buffer's origin. */
typedef void vx_renderbounds_cbfn(vx_actor *actor, vx_model *model, vx_material *material,
                                  vx_order_table *order_table, vx_uint8 style, vx_matrix4 *model_to_screen,
                                  vx_int32 *bounds);
/* Handed to the renderer with each model drawn into an order table, with
 * the actor, model and material; the renderer decides when to call it. */
typedef void vx_primitive_cbfn(void *primitive, vx_actor *actor, vx_model *model, vx_material *material);

typedef struct vx_v1db {
    vx_bool active;
    vx_bool zb_active;
    vx_bool zs_active;
    vx_int32 rendering; /* 0 between scenes, 1 depth-buffered, 2 bucket-sorted */

    vx_object *renderer;
    vx_object *format_model;    /* GEOMETRY_V1_MODEL */
    vx_object *format_buckets;  /* GEOMETRY_V1_BUCKETS, may be null */
    vx_object *format_lighting; /* GEOMETRY_LIGHTING */

    vx_registry reg_models;
    vx_registry reg_materials;
    vx_registry reg_textures;
    vx_registry reg_tables;

    void *res; /* everything the database allocates hangs under it */
    vx_model *default_model;
    vx_material *default_material;

    vx_enable_table enabled_lights;
    vx_enable_table enabled_clip_planes;
    vx_enable_table enabled_horizon_planes;
    vx_actor *enabled_environment;

    vx_order_table *primary_order_table;
    vx_order_table *default_order_table;
    vx_order_table *order_table_list; /* the current scene's, by descending sort_z */
    vx_order_table *primary_visited;  /* the primary table, once a model of the scene went into it */
    /* The renderer is handed the address of these three words. */
    void *heap;
    size_t heap_size;
    void *heap_current;

    /* Set at each scene start. */
    vx_actor *render_world;
    vx_pixelmap *colour_buffer;
    vx_scalar view_origin_x; /* the colour buffer's origin in -1..1 */
    vx_scalar view_origin_y;
    vx_scalar screen_x_offset; /* from projected -1..1 to pixels */
    vx_scalar screen_y_offset;
    vx_scalar screen_x_scale;
    vx_scalar screen_y_scale;
    vx_camera_path_entry camera_path[VX_CAMERA_PATH_MAX];
    vx_uint8 view_class; /* of the camera-to-world path */
    vx_order_table *frame_order_table;
    vx_renderbounds_cbfn *render_bounds_callback;
    vx_primitive_cbfn *primitive_callback;
    vx_matrix4 model_to_screen;
    vx_bool model_to_screen_valid;
    vx_int32 light_high_water; /* light and clip indices ever set */
    vx_int32 clip_high_water;
    void *walk_frames; /* the scene walk's frames for trees deeper than its own */
    vx_uint32 walk_frames_count;
} vx_v1db;

extern vx_v1db v1db;

/* Starts the engine too (VxBegin); the end ends it (VxEnd). */
vx_error VxV1dbBegin(void);
vx_error VxV1dbEnd(void);

vx_error VxRendererBegin(vx_pixelmap *destination, vx_object *renderer);
vx_error VxRendererEnd(void);
vx_object *VxRendererQuery(void);
vx_error VxZbBegin(vx_uint8 colour_type, vx_uint8 depth_type);
vx_error VxZbEnd(void);
vx_error VxZsBegin(vx_uint8 colour_type, void *primitive_heap, vx_uint32 heap_size);
vx_error VxZsEnd(void);

/* Depth-buffered scenes. */
void VxZbSceneRender(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer, vx_pixelmap *depth_buffer);
void VxZbSceneRenderBegin(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer,
                          vx_pixelmap *depth_buffer);
void VxZbSceneRenderAdd(vx_actor *tree);
vx_error VxZbSceneRenderEnd(void);
void VxZbModelRender(vx_actor *actor, vx_model *model, vx_material *material, vx_uint8 style, vx_token on_screen,
                     vx_bool use_custom);

/* Bucket-sorted scenes. */
void VxZsSceneRender(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer);
void VxZsSceneRenderBegin(vx_actor *world, vx_actor *camera, vx_pixelmap *colour_buffer);
void VxZsSceneRenderAdd(vx_actor *tree);
vx_error VxZsSceneRenderEnd(void);
void VxZsModelRender(vx_actor *actor, vx_model *model, vx_material *material, vx_order_table *order_table,
                     vx_uint8 style, vx_token on_screen, vx_bool use_custom);
vx_primitive_cbfn *VxZsSetPrimitiveCallback(vx_primitive_cbfn *callback);

/* Each returns the previous callback. */
vx_renderbounds_cbfn *VxZbSetRenderBoundsCallback(vx_renderbounds_cbfn *callback);
vx_renderbounds_cbfn *VxZsSetRenderBoundsCallback(vx_renderbounds_cbfn *callback);
vx_renderbounds_cbfn *VxSetRenderBoundsCallback(vx_renderbounds_cbfn *callback);

/* ACCEPT (wholly in view), REJECT (wholly outside) or another token. */
vx_token VxBoundsInView(const vx_bounds3 *bounds);

/* Scene set-ups, also usable alone while a renderer exists. */
void VxSetupLights(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class);
void VxSetupClipPlanes(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class,
                       const vx_matrix4 *view_to_screen);
void VxSetupEnvironment(vx_actor *world, const vx_matrix34 *world_to_view, vx_int32 view_class);

VX_END_DECLS

#endif
