/* What the engine asks of the operating system: processor identification,
 * host modules, registry and INI reads, and the services of the host image
 * VXHOST1 that drivers import. */
#ifndef VEXA_HOST_H
#define VEXA_HOST_H

#include "base.h"
#include "token.h"

VX_BEGIN_DECLS

enum {
    VX_HOST_CAPS_MMX = 0x400, /* the processor has MMX */
    VX_HOST_CAPS_FPU = 0x800  /* it has a floating-point unit */
};

/* Filled by HostInfo; 56 bytes on every platform. */
typedef struct vx_host_info {
    vx_uint32 size;
    char identifier[40];
    vx_uint32 capabilities;
    vx_token processor_family; /* VXT_INTEL */
    vx_token processor_type;   /* VXT_INTEL_386 ... VXT_INTEL_PENTIUM_PRO */
} vx_host_info;

/* Adds the host image VXHOST1; the end removes it. */
vx_error VxHostBegin(void);
vx_error VxHostEnd(void);

/* Copies the host record; a buffer shorter than the record gets what fits
 * and VXE_OVERFLOW. */
vx_error HostInfo(void *buffer, vx_uint32 size);

/* Identifies the processor: *ptype receives a processor token, *pfeatures
 * the VX_HOST_CAPS_* bits. Either pointer may be null. */
void VxCpuInfo(vx_token *ptype, vx_uint32 *pfeatures);

/* What processor identification asks of the hardware, replaceable so every
 * answer a processor can give can be tried. flag_toggles tells whether the
 * given bit of the flags register can be changed; cpuid fills eax, ebx, ecx,
 * edx of the given leaf. */
typedef struct vx_cpu_probe {
    vx_bool (*flag_toggles)(vx_uint32 bit);
    void (*cpuid)(vx_uint32 leaf, vx_uint32 regs[4]);
} vx_cpu_probe;

/* Returns the previous probe; null re-installs the real instruction. */
const vx_cpu_probe *VxCpuProbeSet(const vx_cpu_probe *probe);

/* Host modules (shared objects). A name without a directory is a driver
 * name: it is looked for, in lower case with ".so" added, in the drivers/
 * directory beside the program and then along the search path. Modules
 * stay loaded: releasing one does nothing. */
void *VxHostModuleLoad(const char *name);
void *VxHostModuleSymbol(void *module, const char *name, vx_uint32 hint);
void *VxHostModuleOrdinal(void *module, vx_uint32 ordinal); /* always null */
void VxHostModuleRelease(void *module);

/* Registry roots; null means local machine. */
#define VX_HKEY_CURRENT_USER ((void *)(uintptr_t)0x80000001u)
#define VX_HKEY_LOCAL_MACHINE ((void *)(uintptr_t)0x80000002u)

/* Reads a string value of the registry file <root>/system.reg. *plength
 * receives the text's length, 0 on failure. A value that does not fit is
 * a failure, as is a value that is not a string (reported as well). */
vx_error VxHostRegistryRead(void *root, const char *key, const char *value_name,
                            char *buffer, vx_uint32 size, vx_uint16 *plength);

/* Reads a key of an INI file; a file name without a directory is looked for
 * in the Windows directory <root>/drive_c/windows. A missing key gives "".
 * The text is cut to size - 1 characters. Returns 0. */
vx_error VxHostIniRead(const char *file, const char *section, const char *key,
                       char *buffer, vx_uint32 size, vx_uint16 *plength);
/* Non-zero when the section exists and holds at least one entry. */
vx_bool VxHostIniSectionTest(const char *file, const char *section);

/* The host path of a program file name, as the engine's own files find it:
 * "c:\quon\data\bits.dat" lies below the data root, and a name that is
 * not there under its own spelling finds its file under another case. For
 * code that opens files with the C library itself. Zero when the path does
 * not fit the buffer. */
vx_bool VxHostPathMap(const char *name, char *buffer, vx_uint32 size);

/* The output device used when the configuration names none. */
const char *VxHostDefaultDevice(void);

/* Registers, flags and segment selectors at the call. */
typedef struct vx_host_regs {
    uintptr_t ax, bx, cx, dx, si, di, bp, sp;
    uintptr_t flags;
    vx_uint16 cs, ds, es, fs, gs, ss;
} vx_host_regs;

/* Services for drivers written for a 32-bit DOS extender. Under this host
 * there are no selectors to manage, no real mode and no interrupt vectors:
 * the services report VXE_FAIL, except those below that can answer. */
vx_error HostLock(void *base, vx_uint32 size);
vx_error HostUnlock(void *base, vx_uint32 size);

vx_error HostSelectorAllocate(vx_uint16 *pselector);
vx_error HostSelectorAllocateAlias(vx_uint16 *pselector, vx_uint16 selector);
vx_error HostSelectorAllocateLinear(vx_uint16 *pselector, vx_uint32 base, vx_uint32 limit);
vx_error HostSelectorAllocatePhysical(vx_uint16 *pselector, vx_uint32 base, vx_uint32 limit);
/* 0 for the real-mode selector (which was never allocated), else VXE_FAIL. */
vx_error HostSelectorFree(vx_uint16 selector);
vx_error HostSelectorBaseSet(vx_uint16 selector, vx_uint32 base);
vx_error HostSelectorLimitSet(vx_uint16 selector, vx_uint32 limit);
vx_error HostSelectorBaseQuery(vx_uint32 *pbase, vx_uint16 selector);
vx_error HostSelectorLimitQuery(vx_uint32 *plimit, vx_uint16 selector);
/* The current selectors, and the real-mode selector noted at start. */
vx_error HostSelectorCS(vx_uint16 *pselector);
vx_error HostSelectorDS(vx_uint16 *pselector);
vx_error HostSelectorES(vx_uint16 *pselector);
vx_error HostSelectorSS(vx_uint16 *pselector);
vx_error HostSelectorReal(vx_uint16 *pselector);
vx_error HostRegistersGet(vx_host_regs *regs);

vx_error HostInterruptCall(vx_uint8 vector, vx_host_regs *in, vx_host_regs *out);
vx_error HostInterruptHook(vx_uint8 vector, void *handler, void **pold);
vx_error HostInterruptUnhook(vx_uint8 vector, void *old);
vx_error HostExceptionHook(vx_uint8 exception, void *handler, void **pold);
vx_error HostExceptionUnhook(vx_uint8 exception, void *old);
vx_error HostRealInterruptGet(vx_uint8 vector, vx_uint16 *psegment, vx_uint16 *poffset);
vx_error HostRealInterruptSet(vx_uint8 vector, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealInterruptCall(vx_uint8 vector, vx_host_regs *in, vx_host_regs *out);
vx_error HostRealAllocate(vx_uint16 *psegment, vx_uint32 size);
vx_error HostRealFree(vx_uint16 segment);

vx_error HostRealBlockRead(void *dst, vx_uint16 segment, vx_uint16 offset, vx_uint32 size);
vx_error HostRealBlockWrite(const void *src, vx_uint16 segment, vx_uint16 offset, vx_uint32 size);
vx_error HostRealBlockFill(vx_uint8 value, vx_uint16 segment, vx_uint16 offset, vx_uint32 size);
vx_error HostRealByteRead(vx_uint8 *pvalue, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealByteWrite(vx_uint8 value, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealWordRead(vx_uint16 *pvalue, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealWordWrite(vx_uint16 value, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealDWordRead(vx_uint32 *pvalue, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealDWordWrite(vx_uint32 value, vx_uint16 segment, vx_uint16 offset);
vx_error HostRealStringRead(char *dst, vx_uint16 segment, vx_uint16 offset, vx_uint32 max);
vx_error HostRealStringWrite(const char *src, vx_uint16 segment, vx_uint16 offset);

vx_error HostFarBlockRead(void *dst, vx_uint16 selector, vx_uint32 offset, vx_uint32 size);
vx_error HostFarBlockWrite(const void *src, vx_uint16 selector, vx_uint32 offset, vx_uint32 size);
vx_error HostFarBlockFill(vx_uint8 value, vx_uint16 selector, vx_uint32 offset, vx_uint32 size);
vx_error HostFarByteRead(vx_uint8 *pvalue, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarByteWrite(vx_uint8 value, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarWordRead(vx_uint16 *pvalue, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarWordWrite(vx_uint16 value, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarDWordRead(vx_uint32 *pvalue, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarDWordWrite(vx_uint32 value, vx_uint16 selector, vx_uint32 offset);
vx_error HostFarStringRead(char *dst, vx_uint16 selector, vx_uint32 offset, vx_uint32 max);
vx_error HostFarStringWrite(const char *src, vx_uint16 selector, vx_uint32 offset);

VX_END_DECLS

#endif
