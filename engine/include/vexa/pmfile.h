/* Pixelmap files: pixelmaps (with their palettes) stored in data files of
 * either form, several to a file. */
#ifndef VEXA_PMFILE_H
#define VEXA_PMFILE_H

#include "base.h"
#include "pixelmap.h"

VX_BEGIN_DECLS

/* The templates of the pixelmap record: the current one (chunk 61) and the
 * older one without mip_offset (chunk 3), for tools that read the chunks. */
struct vx_file_struct;
extern const struct vx_file_struct VxPixelmapFileStruct;
extern const struct vx_file_struct VxOldPixelmapFileStruct;

/* Loaded pixelmaps belong to the pixelmap module, with packed rows; their
 * identifiers, pixels and palettes are their children. */

/* The file's first pixelmap, or null when none could be read. */
vx_pixelmap *VxPixelmapLoad(const char *filename);
/* The number of pixelmaps read into pixelmaps (at most max). */
vx_uint32 VxPixelmapLoadMany(const char *filename, vx_pixelmap **pixelmaps, vx_uint16 max);

/* In the engine's write mode. 1 (n for the many form), or 0 when the file
 * cannot be opened. */
vx_uint32 VxPixelmapSave(const char *filename, vx_pixelmap *pixelmap);
vx_uint32 VxPixelmapSaveMany(const char *filename, vx_pixelmap **pixelmaps, vx_uint16 n);

VX_END_DECLS

#endif
