/* The framework state, engine start and stop, diagnostics. */
#ifndef VEXA_FW_H
#define VEXA_FW_H

#include <stdarg.h>

#include "base.h"
#include "list.h"
#include "resource.h"

VX_BEGIN_DECLS

/* Diagnostic handler. failure is not expected to return (the default one ends
 * the process); a handler that returns lets the failing function go on. A null
 * slot makes the report abort the process. */
typedef struct vx_diaghandler {
    const char *identifier;
    void (*warning)(const char *message);
    void (*failure)(const char *message);
} vx_diaghandler;

/* Allocator. type is the resource class number. Blocks are aligned to at
 * least a pointer, and to what align reports; align may be null (then
 * resources cannot be allocated: their alignment is unknown). */
typedef struct vx_allocator {
    const char *identifier;
    void *(*allocate)(size_t size, vx_uint8 type);
    void (*free)(void *block);
    size_t (*inquire)(vx_uint8 type);
    vx_int32 (*align)(vx_uint8 type);
} vx_allocator;

/* File modes of an open file. */
enum {
    VX_FS_MODE_BINARY = 0,
    VX_FS_MODE_TEXT = 1,
    VX_FS_MODE_UNKNOWN = 2 /* not recognised: the open fails */
};

/* Chooses a file's mode from its first bytes. */
typedef int vx_mode_test_cbfn(vx_uint8 *magics, vx_uint32 n_magics);

/* File-system table. Handles are the table's own; the engine wraps them in
 * vx_file resources. Every slot must be set for the operations that use it. */
typedef struct vx_filesystem {
    const char *identifier;
    vx_uint32 (*attributes)(void);
    void *(*open_read)(const char *name, vx_uint32 n_magics, vx_mode_test_cbfn *identify, int *pmode);
    void *(*open_write)(const char *name, int mode);
    void (*close)(void *handle);
    int (*eof)(void *handle);
    int (*getchr)(void *handle);
    void (*putchr)(int c, void *handle);
    size_t (*read)(void *buffer, size_t size, size_t count, void *handle);
    size_t (*write)(const void *buffer, size_t size, size_t count, void *handle);
    int (*getline)(char *buffer, size_t size, void *handle);
    void (*putline)(const char *text, void *handle);
    void (*advance)(size_t count, void *handle);
    /* Ends a file opened for writing, which is written beside the file it
     * replaces: keep puts it in that file's place once every byte is written
     * and flushed, and returns nonzero when it is there; otherwise (and when
     * that cannot be done) the new bytes go and the old file stays as it was.
     * Empty: close does it all, for a file system that writes in place. */
    int (*close_write)(void *handle, vx_bool keep);
} vx_filesystem;

struct vx_image;
struct vx_associative_array;

/* One entry of the open-device table; a null device marks a free slot. */
typedef struct vx_open_device {
    void *device;
    struct vx_image *image; /* the image the device came from, or null */
} vx_open_device;

/* The one framework state. All zero before the first begin and after the end. */
typedef struct vx_framework {
    vx_bool active;
    vx_registry reg_resource_classes;
    vx_resource_class *resource_class_index[VX_RES_MAX];
    vx_list tokens;
    vx_uint32 next_free_token;
    const vx_filesystem *fsys;
    const vx_allocator *mem;
    const vx_diaghandler *diag;
    vx_int32 open_mode;
    void *res; /* anchor: parent of every framework-owned resource */
    void *scratch_ptr;
    vx_uint32 scratch_size;
    vx_uint32 scratch_last;
    vx_bool scratch_inuse;
    vx_int32 last_error_type;
    void *last_error_value;
    vx_list images;
    vx_open_device *dev_slots;
    vx_int32 ndev_slots;
    struct vx_associative_array *sys_config;
    vx_bool drivers_loaded;
} vx_framework;

extern vx_framework fw;

vx_error VxBegin(void);
vx_error VxEnd(void);
vx_error VxFwBegin(void);
vx_error VxFwEnd(void);

/* Each setter returns the previous table; null re-installs the default. They
 * may be called before VxBegin, and the begin keeps a table already set. */
const vx_diaghandler *VxDiagHandlerSet(const vx_diaghandler *handler);
const vx_filesystem *VxFilesystemSet(const vx_filesystem *fs);
const vx_allocator *VxAllocatorSet(const vx_allocator *allocator);

void VxFailure(const char *format, ...) VX_PRINTF(1, 2);
void VxWarning(const char *format, ...) VX_PRINTF(1, 2);
void VxFatal(const char *file, int line, const char *format, ...) VX_PRINTF(3, 4);
void _VxAssert(const char *condition, const char *file, unsigned line);
void _VxUAssert(const char *condition, const char *file, unsigned line);
void VxAbort(void) VX_NORETURN;
void VxLastErrorSet(vx_int32 type, void *value);
vx_int32 VxLastErrorGet(void);
int VxLogPrintf(const char *format, ...) VX_PRINTF(1, 2);

/* Checks an invariant and reports it under the given module name. */
#define VX_ASSERT_MODULE(module, cond) \
    ((cond) ? (void)0 : _VxAssert(#cond, module, __LINE__))
#define VX_ASSERT_TEXT(module, text, cond) \
    ((cond) ? (void)0 : _VxAssert(text, module, __LINE__))

VX_END_DECLS

#endif
