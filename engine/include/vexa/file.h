/* Engine files: handles over the replaceable file-system table. */
#ifndef VEXA_FILE_H
#define VEXA_FILE_H

#include "base.h"
#include "fw.h"

VX_BEGIN_DECLS

/* A resource of class FILE under the framework anchor; freeing it, directly
 * or through its parent, closes the file. */
typedef struct vx_file {
    void *raw_file;    /* the file system's handle */
    vx_bool writing;
    vx_int32 mode;     /* VX_FS_MODE_*: chosen on reading, asked for on writing */
    vx_bool failed;    /* a write was cut short: the file is not put in place */
    char name[1];      /* sized for the whole name */
} vx_file;

/* identify chooses the mode from the first n_magics bytes; *pmode (may be
 * null) gives the default mode and receives the chosen one. A name without
 * a directory is looked for along the search path. */
vx_file *VxFileOpenRead(const char *name, vx_uint32 n_magics, vx_mode_test_cbfn *identify, int *pmode);
/* A file opened for writing is written beside the file of that name, which
 * stays as it was until the new one is whole: VxFileCloseWrite with keep
 * puts it in its place (under the name and case the existing file has) and
 * returns 1, or 0 when a write failed or it cannot be put there; without
 * keep it throws the new bytes away. VxFileClose keeps a written file. */
vx_file *VxFileOpenWrite(const char *name, int mode);
vx_bool VxFileCloseWrite(vx_file *file, vx_bool keep);
void VxFileClose(vx_file *file);
vx_uint32 VxFileAttributes(void);
int VxFileEof(vx_file *file);
int VxFileGetChar(vx_file *file); /* next byte, or EOF */
void VxFilePutChar(int c, vx_file *file);
size_t VxFileRead(void *buffer, size_t size, size_t count, vx_file *file);
size_t VxFileWrite(const void *buffer, size_t size, size_t count, vx_file *file);
/* One line of at most size - 1 characters without its newline; its length,
 * 0 at the end of the file. */
int VxFileGetLine(char *buffer, size_t size, vx_file *file);
void VxFilePutLine(const char *text, vx_file *file);
void VxFileAdvance(size_t count, vx_file *file);
int VxFilePrintf(vx_file *file, const char *format, ...) VX_PRINTF(2, 3);

/* The mode data files are written in; returns the previous one. */
vx_int32 VxWriteModeSet(vx_int32 mode);

VX_END_DECLS

#endif
