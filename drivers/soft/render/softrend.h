/* The software renderer, image "softrndf": device "softrndf" with the
 * renderer facility "Default-Renderer-Float". Its renderers are containers
 * of the three geometry formats (GEOMETRY_V1_MODEL, GEOMETRY_V1_BUCKETS,
 * GEOMETRY_LIGHTING), so a format search asking the renderer finds them;
 * the facility holds them too. Rasterising goes to the primitive library
 * (drivers/soft/prim_api.h) found for the renderer's destination.
 *
 * State masks. Each part of a renderer's state is one bit of the masks that
 * statePush, statePop, stateSave, stateRestore, stateDefault and
 * stateStoredNew take; a stored state keeps only the parts of its mask.
 * Materials use CULL | SURFACE | PRIMITIVE (0x80000041), the scene walk
 * MATRIX (2) and BOUNDS (0x20). Bits not listed here are ignored.
 *
 * Conventions the geometry keeps:
 * - Row vectors: p' = p . M. modelMul(m) makes model_to_view := m x
 *   model_to_view, so the latest transform applies first.
 * - Clip space is what VIEW_TO_SCREEN_M4_F makes of view space. A point is
 *   inside when -w <= x < w, -w <= y < w and -w <= z < w; the perspective
 *   cameras put the hither plane at z = w and the yon plane at z = -w.
 * - Pixels: x = x/w * (width/2) + width/2 + 0.5 and y = -y/w * (height/2)
 *   + height/2 + 0.5 (integer halves), the form in which a pixel's centre
 *   lies at its index + 0.5; the screen bounds (BOUNDS part, MIN_V2_F and
 *   MAX_V2_F) are in these units. Screen depth is -32767 * z/w: smaller is
 *   nearer.
 * - Clip planes (CLIP part, TYPE_T PLANE, PLANE_V4_F) are in clip space;
 *   points whose x a + y b + z c + w d is 0 or more are kept.
 * - Lights: DIRECTION_V3_F points from the lit surface towards a direct
 *   light, and from a spot light's cone back to the light (the light actor's
 *   +z axis, as it looks along -z). Attenuation is 1 / (c + l d + q d^2).
 *   SPOT_OUTER_F and SPOT_INNER_F are cosines: full light inside the inner
 *   cone, fading to none at the outer one. Lights are applied in model space
 *   (exact for length-preserving model matrices); a light asking for view
 *   space makes the renderer light in view space whenever the model matrix
 *   is not marked LENGTH_PRESERVING.
 * - Lit colour: surface colour x (ambient + sum of diffuse x light colour)
 *   + sum of specular x light colour (Blinn's half vector, SPECULAR_POWER_F).
 *   Into VX_PMT_INDEX_8, and for indexed maps lit through a shade table, the
 *   same sum with white surface and grey lights (their mean) gives the
 *   intensity that picks the shade row.
 * - Environment maps: the view vector (towards -z for ENVIRONMENT_INFINITE,
 *   from the eye to the vertex for ENVIRONMENT_LOCAL) reflected about the
 *   vertex normal and turned into the environment's space
 *   (VIEW_TO_ENVIRONMENT_M34_F) gives u = 0.5 + 0.5 x, v = 0.5 - 0.5 y.
 * - Flat shading lights each face once, at its first vertex with the face's
 *   normal. */
#ifndef QUON_DRIVERS_SOFT_RENDER_SOFTREND_H
#define QUON_DRIVERS_SOFT_RENDER_SOFTREND_H

#define SOFTREND_IMAGE "softrndf"
#define SOFTREND_FACILITY "Default-Renderer-Float"

enum {
    SOFTREND_PART_CULL = 0x00000001,
    SOFTREND_PART_MATRIX = 0x00000002,
    SOFTREND_PART_ENABLE = 0x00000004,
    SOFTREND_PART_LIGHT = 0x00000008,  /* every light */
    SOFTREND_PART_CLIP = 0x00000010,   /* every clip plane */
    SOFTREND_PART_BOUNDS = 0x00000020, /* the accumulated screen bounds */
    SOFTREND_PART_SURFACE = 0x00000040,
    SOFTREND_PART_HIDDEN_SURFACE = 0x00000080,
    SOFTREND_PART_OUTPUT = 0x00000100,
    SOFTREND_PART_PRIMITIVE = 0x80000000,
    SOFTREND_PART_ALL = 0x800001FF
};

/* Indices the LIGHT and CLIP parts take (also LIGHT_MAX_I32, CLIP_MAX_I32). */
enum {
    SOFTREND_LIGHTS = 16,
    SOFTREND_CLIP_PLANES = 6
};

/* statePush can nest this deep. */
enum { SOFTREND_STACK_DEPTH = 64 };

#endif
