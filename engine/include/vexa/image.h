/* Images: the code modules drivers come in, and the engine's own export tables. */
#ifndef VEXA_IMAGE_H
#define VEXA_IMAGE_H

#include "base.h"
#include "list.h"

VX_BEGIN_DECLS

/* How an image came to be. */
enum {
    VX_IMAGE_MAPPED = 1,   /* mapped by the engine's own loader */
    VX_IMAGE_RESIDENT = 2, /* built into the program, never unloaded */
    VX_IMAGE_HOST = 3      /* loaded through the host's module loader */
};

typedef struct vx_image_section {
    char *name;
    void *base;
    vx_uint32 virtual_address;
    vx_uint32 virtual_size;
    vx_uint32 data_offset;
    vx_uint32 data_size;
} vx_image_section;

/* A resource of class IMAGE, listed on fw.images. names are sorted by byte
 * value; name_ordinals[i] indexes functions for names[i]. */
typedef struct vx_image {
    vx_node node;
    const char *identifier; /* image name without extension */
    vx_int32 type;
    vx_int32 ref_count;
    vx_uint32 ordinal_base;
    vx_uint32 n_functions;
    void **functions;
    vx_uint32 n_names;
    char **names;
    vx_uint16 *name_ordinals;
    vx_uint16 n_imports;
    struct vx_image **imports;
    vx_uint32 n_sections;
    vx_image_section *sections;
    void *type_pointer; /* the host module handle of a host image */
} vx_image;

/* Lists the image at the head of fw.images; removing unlists it. Both 1. */
vx_bool VxImageAdd(vx_image *image);
vx_bool VxImageRemove(vx_image *image);
vx_image *VxImageFind(const char *pattern);

/* A listed image of that name gets one more reference; otherwise the file
 * is loaded (".dll", ".vdd" and ".ved" endings are cut; a name
 * without extension is tried as name.VDD by the engine's loader, then by the
 * host loader, then as name.DLL) and starts with one reference. Null when
 * nothing loads. A host module's import table is bound on loading: each
 * record's symbol is looked up by name in the resident image it names. */
vx_image *VxImageReference(const char *name);
/* Drops a reference; the last one unloads the image (resident images stay). */
void VxImageDereference(vx_image *image);

/* Names are looked up as given, then without a leading '_', then with one;
 * hint is the index in names to try first. */
void *VxImageLookupName(vx_image *image, const char *name, vx_uint32 hint);
void *VxImageLookupOrdinal(vx_image *image, vx_uint32 ordinal);

VX_END_DECLS

#endif
