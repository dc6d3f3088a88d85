/* What a pixelmap device implements: the method table every pixelmap points
 * at, the clipping functions, and the generic, no-op and memory method sets
 * that devices may put in their own tables (drivers import them from the
 * image VXPMAP1 by name). */
#ifndef VEXA_PIXELMAP_DEVICE_H
#define VEXA_PIXELMAP_DEVICE_H

#include "base.h"
#include "object.h"
#include "pixelmap.h"
#include "token.h"
#include "tokenval.h"

/* Declares the interface between the public pixelmap operations and the devices that carry them
   out. An operation on a pixelmap is called through the table that pixelmap points at, and the
   device's method reports success by returning 0 and gives its results through pointers. Methods
   take coordinates relative to the origin, and the clipping functions turn these into coordinates
   inside the pixelmap before anything is drawn. A device builds its table from its own methods and
   from the shared generic, null and memory sets, whose signatures match the slots. Colour tables
   get a smaller table of the same pattern. */
VX_BEGIN_DECLS

/* Results of the clipping functions. */
enum {
    /* Rejection is zero, so a caller may test the result as a truth value: nonzero means that
       something is left to draw. Keep zero for this case if results are added. */
    VX_CLIP_REJECT = 0,
    VX_CLIP_PARTIAL = 1,
    VX_CLIP_ACCEPT = 2
};

/* The pixelmap method table: the object operations, then the pixelmap
 * methods from position 17, each returning 0 on success. A device fills
 * every slot but the reserved ones (the null set stands for what it cannot
 * do): the public operations call through them unchecked. */
typedef struct vx_device_pixelmap_dispatch {
    /* The object operations must stay first, so that code knowing only objects finds them at the
       same positions in this table as in any other object's. Their self is a struct vx_object,
       while the methods below take a vx_pixelmap. */
    VX_OBJECT_DISPATCH_OPS(struct vx_object);

    /* Position 17. The positions are binary layout shared with drivers, so inserting, removing or
       moving a slot makes a driver built against the old order call the wrong method. Counting on
       from here, copy is 21, rectangle is 31 and directUnlock is 55. The answer goes to pvalid,
       apart from the returned error: a source that is not valid is not the same as a failed call. */
    vx_error (*validSource)(vx_pixelmap *self, vx_bool *pvalid, struct vx_object *h);
    vx_error (*resize)(vx_pixelmap *self, vx_int32 width, vx_int32 height);
    /* The new pixelmap comes back through newpm, since the return value holds the error. Read
       newpm only after a return of 0. */
    vx_error (*match)(vx_pixelmap *self, vx_pixelmap **newpm, vx_token_value *tv);
    vx_error (*allocateSub)(vx_pixelmap *self, vx_pixelmap **newpm, const vx_rectangle *rect);

    /* copy and copyTo copy the argument into self; copyFrom copies self into it. */
    vx_error (*copy)(vx_pixelmap *self, vx_pixelmap *src);
    /* The method called is the one in self's table, so the direction decides which device does the
       work. With copyFrom, the device of the pixelmap being read carries out the transfer. */
    vx_error (*copyTo)(vx_pixelmap *self, vx_pixelmap *src);
    vx_error (*copyFrom)(vx_pixelmap *self, vx_pixelmap *dest);
    vx_error (*fill)(vx_pixelmap *self, vx_uint32 colour);
    vx_error (*doubleBuffer)(vx_pixelmap *self, vx_pixelmap *src);

    /* In the dirty forms, dirty points to the first of num_rects rectangles, so a single rectangle
       is passed by its address with a count of 1. The remaining arguments are those of the plain
       form. */
    vx_error (*copyDirty)(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty, vx_int32 num_rects);
    vx_error (*copyToDirty)(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty, vx_int32 num_rects);
    vx_error (*copyFromDirty)(vx_pixelmap *self, vx_pixelmap *dest, const vx_rectangle *dirty,
                              vx_int32 num_rects);
    vx_error (*fillDirty)(vx_pixelmap *self, vx_uint32 colour, const vx_rectangle *dirty, vx_int32 num_rects);
    vx_error (*doubleBufferDirty)(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                  vx_int32 num_rects);

    vx_error (*rectangle)(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour);
    vx_error (*rectangle2)(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour_tl,
                           vx_uint32 colour_br);
    /* The copy is unscaled: r carries the only size and p is just a position, so both sides cover
       the same width and height. */
    vx_error (*rectangleCopy)(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src, const vx_rectangle *r);
    vx_error (*rectangleCopyTo)(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src, const vx_rectangle *r);
    /* p is in dest, r in self. */
    vx_error (*rectangleCopyFrom)(vx_pixelmap *self, const vx_point *p, vx_pixelmap *dest,
                                  const vx_rectangle *r);
    /* Both sides are rectangles here, so their sizes may differ and their ratio sets the scale: 10
       columns copied onto 20 are doubled. */
    vx_error (*rectangleStretchCopy)(vx_pixelmap *self, const vx_rectangle *d, vx_pixelmap *src,
                                     const vx_rectangle *s);
    vx_error (*rectangleStretchCopyTo)(vx_pixelmap *self, const vx_rectangle *d, vx_pixelmap *src,
                                       const vx_rectangle *s);
    vx_error (*rectangleStretchCopyFrom)(vx_pixelmap *self, const vx_rectangle *d, vx_pixelmap *dest,
                                         const vx_rectangle *s);
    vx_error (*rectangleFill)(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour);
    vx_error (*pixelSet)(vx_pixelmap *self, const vx_point *p, vx_uint32 colour);
    vx_error (*line)(vx_pixelmap *self, const vx_point *s, const vx_point *e, vx_uint32 colour);
    /* The stride is unsigned and 16 bits wide, so rows cannot run backwards and a value above
       65535 is cut to its low 16 bits on the way in: 65600 arrives as 64. */
    vx_error (*copyBits)(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits, vx_uint16 stride,
                         const vx_rectangle *bit_rect, vx_uint32 colour);
    /* No length is passed, so the text must end with a null character. The same holds for
       textBounds. */
    vx_error (*text)(vx_pixelmap *self, const vx_point *p, const vx_font *font, const char *text,
                     vx_uint32 colour);
    vx_error (*textBounds)(vx_pixelmap *self, vx_rectangle *rect, const vx_font *font, const char *text);

    /* Call this before rowQuery or rowSet to learn how large the row buffer must be, then pass the
       buffer's real size along with it. */
    vx_error (*rowSize)(vx_pixelmap *self, vx_uint32 *psize);
    vx_error (*rowQuery)(vx_pixelmap *self, void *buffer, vx_uint32 buffer_size, vx_uint32 row);
    vx_error (*rowSet)(vx_pixelmap *self, void *buffer, vx_uint32 buffer_size, vx_uint32 row);
    vx_error (*pixelQuery)(vx_pixelmap *self, vx_uint32 *pcolour, const vx_point *p);
    /* The address and its qualifier belong together, so a caller that means to restore them with
       pixelAddressSet should keep both. There the qualifier is passed by pointer so that 0 remains
       a value that can be set, with null meaning no change. It also means that a null address
       cannot be stored through that method. */
    vx_error (*pixelAddressQuery)(vx_pixelmap *self, void **paddress, vx_uint32 *pqualifier, const vx_point *p);
    /* A null address or qualifier pointer leaves that field alone. */
    vx_error (*pixelAddressSet)(vx_pixelmap *self, void *address, vx_uint32 *pqualifier);
    /* Moves the point from which later coordinates are measured. With the origin at (160, 100), a
       point given as (0, 0) lands at column 160, row 100 of the pixelmap's rectangle. */
    vx_error (*originSet)(vx_pixelmap *self, const vx_point *p);
    vx_error (*flush)(vx_pixelmap *self);
    vx_error (*synchronise)(vx_pixelmap *self, vx_token sync_type, vx_bool block);
    /* Pair each successful lock with one directUnlock. The lock can fail, so check for 0 before
       relying on it, and do not unlock after a failure. */
    vx_error (*directLock)(vx_pixelmap *self, vx_bool block);
    vx_error (*directUnlock)(vx_pixelmap *self);
} vx_device_pixelmap_dispatch;

/* A colour table (CLUT_O of a screen), supplied by output drivers: the
 * object operations, then from position 17 its entries by index. */
typedef struct vx_device_clut_dispatch {
    VX_OBJECT_DISPATCH_OPS(struct vx_object);

    /* The setters take the index first, while the queries take the output pointer first, right
       after self. */
    vx_error (*entrySet)(struct vx_object *self, vx_int32 index, vx_uint32 colour);
    /* The range is a start and a count, not a start and an end: first 16 with count 4 names
       entries 16 to 19. Both are vx_int32, so the compiler will not notice if they are swapped. */
    vx_error (*entrySetMany)(struct vx_object *self, vx_int32 first, vx_int32 count, const vx_uint32 *entries);
    vx_error (*entryQuery)(struct vx_object *self, vx_uint32 *pcolour, vx_int32 index);
    vx_error (*entryQueryMany)(struct vx_object *self, vx_uint32 *entries, vx_int32 first, vx_int32 count);
} vx_device_clut_dispatch;

/* Clipping. Coordinates in are relative to the origin; out they are relative
 * to the top-left corner of the pixelmap's own rectangle (origin added, base
 * not). */
int PixelmapPointClip(vx_point *out, const vx_point *in, const vx_pixelmap *pm);
/* With the origin at (160, 100), an input of (-10, 5) becomes (150, 105), so negative input can be
   visible. Code that goes on to address stored pixels still has to add the base. Either end of a
   line may be cut, hence two output points. */
int PixelmapLineClip(vx_point *s_out, vx_point *e_out, const vx_point *s_in, const vx_point *e_in,
                     const vx_pixelmap *pm);
int PixelmapRectangleClip(vx_rectangle *out, const vx_rectangle *in, const vx_pixelmap *pm);
/* A copy is limited by both pixelmaps, and the rectangle and the point have to stay in step. If 3
   columns are cut from the left of a 10-column copy, 7 remain and both left edges move right by 3.
   That is why both are outputs. */
int PixelmapRectangleClipTwo(vx_rectangle *r_out, vx_point *p_out, const vx_rectangle *r_in,
                             const vx_point *p_in, const vx_pixelmap *pm_dst, const vx_pixelmap *pm_src);
/* Only one pixelmap is given because the bits are plain memory with no bounds of their own. The
   caller must make sure that r_in lies within the bits it supplies. */
int PixelmapCopyBitsClip(vx_rectangle *r_out, vx_point *p_out, const vx_rectangle *r_in, const vx_point *p_in,
                         const vx_pixelmap *pm);

/* Generic methods: built on other slots of the same table. */
vx_error _M_vx_device_pixelmap_gen_copy(vx_pixelmap *self, vx_pixelmap *src);
/* Since these work through self's table, they pick up whatever the device has put in the other
   slots. The slots they reach must do real work: over a null method, a generic one can return 0
   with nothing drawn. They must not lead back to the generic method either, or the calls never
   end. */
vx_error _M_vx_device_pixelmap_gen_copyTo(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_gen_copyFrom(vx_pixelmap *self, vx_pixelmap *dest);
vx_error _M_vx_device_pixelmap_gen_fill(vx_pixelmap *self, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_gen_doubleBuffer(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_gen_copyDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                             vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_gen_copyToDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                               vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_gen_copyFromDirty(vx_pixelmap *self, vx_pixelmap *dest,
                                                 const vx_rectangle *dirty, vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_gen_fillDirty(vx_pixelmap *self, vx_uint32 colour, const vx_rectangle *dirty,
                                             vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_gen_doubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src,
                                                     const vx_rectangle *dirty, vx_int32 num_rects);
/* The memory set has no rectangle, rectangle2, text or textBounds, so a table built from the
   shared sets takes those four from here. */
vx_error _M_vx_device_pixelmap_gen_rectangle(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_gen_rectangle2(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour_tl,
                                              vx_uint32 colour_br);
vx_error _M_vx_device_pixelmap_gen_line(vx_pixelmap *self, const vx_point *s, const vx_point *e,
                                        vx_uint32 colour);
vx_error _M_vx_device_pixelmap_gen_copyBits(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits,
                                            vx_uint16 stride, const vx_rectangle *bit_rect, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_gen_text(vx_pixelmap *self, const vx_point *p, const vx_font *font,
                                        const char *text, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_gen_textBounds(vx_pixelmap *self, vx_rectangle *rect, const vx_font *font,
                                              const char *text);
vx_error _M_vx_device_pixelmap_gen_flush(vx_pixelmap *self);
/* The memory set has no form of flush, synchronise or the direct locks either, so these are the
   shared choice for a device with nothing special to do. */
vx_error _M_vx_device_pixelmap_gen_synchronise(vx_pixelmap *self, vx_token sync_type, vx_bool block);
vx_error _M_vx_device_pixelmap_gen_directLock(vx_pixelmap *self, vx_bool block);
vx_error _M_vx_device_pixelmap_gen_directUnlock(vx_pixelmap *self);

/* No-op methods, for pixelmaps that cannot be drawn on: do nothing, return 0. */
vx_error _M_vx_device_pixelmap_null_copyBits(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits,
                                             vx_uint16 stride, const vx_rectangle *bit_rect, vx_uint32 colour);
/* A return of 0 from this set does not show that pixels changed. The set covers only some slots:
   validSource, match, allocateSub, rectangleCopy, rectangleStretchCopy, the row methods and
   originSet have neither a null nor a generic form here, so a device needs its own or the memory
   ones. */
vx_error _M_vx_device_pixelmap_null_copyDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                              vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_null_copyFrom(vx_pixelmap *self, vx_pixelmap *dest);
vx_error _M_vx_device_pixelmap_null_copyFromDirty(vx_pixelmap *self, vx_pixelmap *dest,
                                                  const vx_rectangle *dirty, vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_null_copyTo(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_null_copyToDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                                vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_null_doubleBuffer(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_null_doubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src,
                                                      const vx_rectangle *dirty, vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_null_fill(vx_pixelmap *self, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_null_fillDirty(vx_pixelmap *self, vx_uint32 colour, const vx_rectangle *dirty,
                                              vx_int32 num_rects);
/* Succeeds without writing the address or the qualifier, so a caller that might meet this method
   should set both beforehand. The same goes for the colour in the null pixelQuery. */
vx_error _M_vx_device_pixelmap_null_pixelAddressQuery(vx_pixelmap *self, void **paddress, vx_uint32 *pqualifier,
                                                      const vx_point *p);
vx_error _M_vx_device_pixelmap_null_pixelAddressSet(vx_pixelmap *self, void *address, vx_uint32 *pqualifier);
vx_error _M_vx_device_pixelmap_null_pixelQuery(vx_pixelmap *self, vx_uint32 *pcolour, const vx_point *p);
vx_error _M_vx_device_pixelmap_null_pixelSet(vx_pixelmap *self, const vx_point *p, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_null_rectangleCopyFrom(vx_pixelmap *self, const vx_point *p, vx_pixelmap *dest,
                                                      const vx_rectangle *r);
vx_error _M_vx_device_pixelmap_null_rectangleCopyTo(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src,
                                                    const vx_rectangle *r);
vx_error _M_vx_device_pixelmap_null_rectangleFill(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_null_rectangleStretchCopyFrom(vx_pixelmap *self, const vx_rectangle *d,
                                                             vx_pixelmap *dest, const vx_rectangle *s);
vx_error _M_vx_device_pixelmap_null_rectangleStretchCopyTo(vx_pixelmap *self, const vx_rectangle *d,
                                                           vx_pixelmap *src, const vx_rectangle *s);
/* The size stays as it was although the call returns 0, so read the dimensions again instead of
   assuming the requested ones. */
vx_error _M_vx_device_pixelmap_null_resize(vx_pixelmap *self, vx_int32 width, vx_int32 height);

/* The memory device's methods, for devices whose pixels live in ordinary
 * memory. */
void _M_vx_device_pixelmap_mem_free(struct vx_object *self);
/* The object operations take a struct vx_object because a function called through a table slot
   must have exactly the slot's type. Changing self to vx_pixelmap here would break that match. */
const char *_M_vx_device_pixelmap_mem_identifier(struct vx_object *self);
vx_token _M_vx_device_pixelmap_mem_type(struct vx_object *self);
vx_bool _M_vx_device_pixelmap_mem_isType(struct vx_object *self, vx_token t);
struct vx_object *_M_vx_device_pixelmap_mem_device(struct vx_object *self);
size_t _M_vx_device_pixelmap_mem_space(struct vx_object *self);
vx_tv_template *_M_vx_device_pixelmap_mem_templateQuery(struct vx_object *self);
vx_error _M_vx_device_pixelmap_mem_validSource(vx_pixelmap *self, vx_bool *pvalid, struct vx_object *h);
vx_error _M_vx_device_pixelmap_mem_resize(vx_pixelmap *self, vx_int32 width, vx_int32 height);
vx_error _M_vx_device_pixelmap_mem_match(vx_pixelmap *self, vx_pixelmap **newpm, vx_token_value *tv);
vx_error _M_vx_device_pixelmap_mem_allocateSub(vx_pixelmap *self, vx_pixelmap **newpm, const vx_rectangle *rect);
vx_error _M_vx_device_pixelmap_mem_copy(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_mem_copyTo(vx_pixelmap *self, vx_pixelmap *src);
vx_error _M_vx_device_pixelmap_mem_copyFrom(vx_pixelmap *self, vx_pixelmap *dest);
vx_error _M_vx_device_pixelmap_mem_fill(vx_pixelmap *self, vx_uint32 colour);
/* The memory forms suit a device only if its pixels can be reached by ordinary loads and stores.
   This one and the stretching copy are the only shared versions of their slots. */
vx_error _M_vx_device_pixelmap_mem_rectangleCopy(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src,
                                                 const vx_rectangle *r);
vx_error _M_vx_device_pixelmap_mem_rectangleCopyTo(vx_pixelmap *self, const vx_point *p, vx_pixelmap *src,
                                                   const vx_rectangle *r);
vx_error _M_vx_device_pixelmap_mem_rectangleCopyFrom(vx_pixelmap *self, const vx_point *p, vx_pixelmap *dest,
                                                     const vx_rectangle *r);
vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopy(vx_pixelmap *self, const vx_rectangle *d,
                                                        vx_pixelmap *src, const vx_rectangle *s);
vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopyTo(vx_pixelmap *self, const vx_rectangle *d,
                                                          vx_pixelmap *src, const vx_rectangle *s);
vx_error _M_vx_device_pixelmap_mem_rectangleStretchCopyFrom(vx_pixelmap *self, const vx_rectangle *d,
                                                            vx_pixelmap *dest, const vx_rectangle *s);
vx_error _M_vx_device_pixelmap_mem_rectangleFill(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_mem_pixelSet(vx_pixelmap *self, const vx_point *p, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_mem_line(vx_pixelmap *self, const vx_point *s, const vx_point *e,
                                        vx_uint32 colour);
vx_error _M_vx_device_pixelmap_mem_copyBits(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits,
                                            vx_uint16 stride, const vx_rectangle *bit_rect, vx_uint32 colour);
vx_error _M_vx_device_pixelmap_mem_rowSize(vx_pixelmap *self, vx_uint32 *psize);
vx_error _M_vx_device_pixelmap_mem_rowQuery(vx_pixelmap *self, void *buffer, vx_uint32 buffer_size,
                                            vx_uint32 row);
vx_error _M_vx_device_pixelmap_mem_rowSet(vx_pixelmap *self, void *buffer, vx_uint32 buffer_size, vx_uint32 row);
vx_error _M_vx_device_pixelmap_mem_pixelQuery(vx_pixelmap *self, vx_uint32 *pcolour, const vx_point *p);
vx_error _M_vx_device_pixelmap_mem_pixelAddressQuery(vx_pixelmap *self, void **paddress, vx_uint32 *pqualifier,
                                                     const vx_point *p);
vx_error _M_vx_device_pixelmap_mem_pixelAddressSet(vx_pixelmap *self, void *address, vx_uint32 *pqualifier);
vx_error _M_vx_device_pixelmap_mem_originSet(vx_pixelmap *self, const vx_point *p);
/* Exported for drivers but not in the memory table (it uses the generic
 * forms): they answer VXE_UNSUPPORTED. */
vx_error _M_vx_device_pixelmap_mem_doubleBuffer(vx_pixelmap *self, vx_pixelmap *src);
/* Put in a table, these make dirty updates fail visibly, where the null forms would report
   success. Use the generic forms when the updates have to work. */
vx_error _M_vx_device_pixelmap_mem_copyDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                             vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_mem_copyToDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                               vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_mem_copyFromDirty(vx_pixelmap *self, vx_pixelmap *dest,
                                                 const vx_rectangle *dirty, vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_mem_fillDirty(vx_pixelmap *self, vx_uint32 colour, const vx_rectangle *dirty,
                                             vx_int32 num_rects);
vx_error _M_vx_device_pixelmap_mem_doubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src,
                                                     const vx_rectangle *dirty, vx_int32 num_rects);

VX_END_DECLS

#endif
