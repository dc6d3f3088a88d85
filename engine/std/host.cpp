// Host services: the host record, the default output device, and the host
// image VXHOST1 with the services drivers written for a DOS extender import.
#include <cstddef>
#include <cstring>

#include <vexa/fw.h>
#include <vexa/host.h>

#include "fw/image_private.h"
#include "std/std_private.h"

// HostInfo copies this record out byte for byte, and just the front part of it when the buffer is
// short. A moved or widened field would silently shift what a built driver reads, so a layout
// change stops the build here.
static_assert(sizeof(vx_host_info) == 56, "drivers read the host record as 56 bytes");

namespace {

constexpr char kHostImage[] = "VXHOST1";

// The template for HostInfo, which fills in the processor details on a copy of it.
constexpr vx_host_info kHostRecord{
    .size = sizeof(vx_host_info),
    .identifier = "Microsoft WIN32",
    .capabilities = 0,
    .processor_family = VXT_INTEL,
    .processor_type = VXT_INTEL_386,
};

// There is no real mode under this host; the flat data selector noted at the
// first start stands in for its selector, so a driver that frees what it was
// handed sees success.
bool g_real_noted;
// Holds zero until NoteRealSelector runs. The flag above is kept apart because zero can also be a
// real reading: DS is normally zero in 64-bit Linux processes, and SelectorDS gives zero on other
// processors.
vx_uint16 g_real_selector;

vx_uint16 SelectorDS()
{
    vx_uint16 s = 0;
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("movw %%ds, %0" : "=r"(s));
#endif
    return s;
}

// Later calls leave the value alone, so a selector handed out earlier still compares equal in
// HostSelectorFree.
vx_error NoteRealSelector()
{
    if (g_real_noted)
        return VXE_ALREADY_ACTIVE;
    g_real_selector = SelectorDS();
    g_real_noted = true;
    return VXE_OK;
}

// The shared answer of the services that cannot work here. Their arguments are ignored, so output
// variables keep whatever the caller had in them; a driver has to test the result before it uses
// them.
vx_error Unavailable()
{
    return VXE_FAIL;
}

} // namespace

extern "C" {

// Gives the record with live processor data when the buffer holds all 56 bytes, or the front of
// the plain template when it does not.
vx_error HostInfo(void *buffer, vx_uint32 size)
{
    if (buffer == nullptr)
        return VXE_FAIL;
    vx_host_info info = kHostRecord;
    // A short buffer is filled to its end and no further: size 4 gets the first four bytes and
    // VXE_OVERFLOW, size 0 gets nothing. The processor query has not run yet, so a processor type
    // copied here is still the template's VXT_INTEL_386.
    if (size < sizeof info) {
        std::memcpy(buffer, &info, size);
        return VXE_OVERFLOW;
    }
    // Starts at zero so that the OR below adds no stray bits if the query leaves it alone; the OR
    // in turn keeps capabilities set in the template.
    vx_uint32 features = 0;
    VxCpuInfo(&info.processor_type, &features);
    info.capabilities |= features;
    // Writes 56 bytes even into a larger buffer; what lies beyond them is left as it was.
    std::memcpy(buffer, &info, sizeof info);
    return VXE_OK;
}

// The result is a string literal, so callers must neither free it nor write to it.
const char *VxHostDefaultDevice(void)
{
    return "DDRAW";
}

vx_error HostLock(void *, vx_uint32) { return Unavailable(); }
vx_error HostUnlock(void *, vx_uint32) { return Unavailable(); }

vx_error HostSelectorAllocate(vx_uint16 *) { return Unavailable(); }
vx_error HostSelectorAllocateAlias(vx_uint16 *, vx_uint16) { return Unavailable(); }
vx_error HostSelectorAllocateLinear(vx_uint16 *, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostSelectorAllocatePhysical(vx_uint16 *, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostSelectorBaseSet(vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostSelectorLimitSet(vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostSelectorBaseQuery(vx_uint32 *, vx_uint16) { return Unavailable(); }
vx_error HostSelectorLimitQuery(vx_uint32 *, vx_uint16) { return Unavailable(); }

// Releases nothing, so freeing the same selector twice succeeds twice. With 0x2b noted, 0x2b gives
// VXE_OK and 0x33 gives VXE_FAIL; before the first VxHostBegin even 0 fails, because the flag is
// tested first.
vx_error HostSelectorFree(vx_uint16 selector)
{
    return g_real_noted && selector == g_real_selector ? VXE_OK : VXE_FAIL;
}

#if defined(__x86_64__) || defined(__i386__)
// The register has to be a string literal, since it is pasted into the instruction text, and the
// target a 16-bit variable to suit movw. The volatile keeps the compiler from dropping or merging
// reads.
#define VX_READ_SEGMENT(reg, out) asm volatile("movw %%" reg ", %0" : "=r"(out))
#else
// Still assigns, so that callers get a defined zero on processors without segment registers.
#define VX_READ_SEGMENT(reg, out) ((out) = 0)
#endif

// This and the three readers after it store through the pointer without testing it, so it must be
// valid. They have no failing path, which HostRegistersGet relies on.
vx_error HostSelectorCS(vx_uint16 *pselector)
{
    VX_READ_SEGMENT("cs", *pselector);
    return VXE_OK;
}

vx_error HostSelectorDS(vx_uint16 *pselector)
{
    VX_READ_SEGMENT("ds", *pselector);
    return VXE_OK;
}

vx_error HostSelectorES(vx_uint16 *pselector)
{
    VX_READ_SEGMENT("es", *pselector);
    return VXE_OK;
}

vx_error HostSelectorSS(vx_uint16 *pselector)
{
    VX_READ_SEGMENT("ss", *pselector);
    return VXE_OK;
}

// Reports the noted value instead of reading DS again, so that HostSelectorFree recognises it
// later.
vx_error HostSelectorReal(vx_uint16 *pselector)
{
    *pselector = g_real_selector;
    return VXE_OK;
}

// The general registers are sampled inside this function, after the memset call, so the scratch
// registers and the stack pointer do not show the caller's own values.
vx_error HostRegistersGet(vx_host_regs *regs)
{
    // Fields that are not stored below read as zero. Outside x86-64 that covers the general
    // registers, the flags, fs and gs.
    std::memset(regs, 0, sizeof *regs);
#if defined(__x86_64__)
    // Neither mov nor lea changes the flags, so pushfq still sees them as they were at the start;
    // moving the stack pointer with sub and add would spoil them. The 128 bytes skipped are the
    // System V red zone, where the compiler may keep live data that the push would overwrite. Each
    // store is 8 bytes wide, so the fields must be too. One of the stored registers holds regs
    // itself, and the memory clobber tells the compiler that the record has changed.
    asm volatile("movq %%rax, %c[ax](%[r])\n\t"
                 "movq %%rbx, %c[bx](%[r])\n\t"
                 "movq %%rcx, %c[cx](%[r])\n\t"
                 "movq %%rdx, %c[dx](%[r])\n\t"
                 "movq %%rsi, %c[si](%[r])\n\t"
                 "movq %%rdi, %c[di](%[r])\n\t"
                 "movq %%rbp, %c[bp](%[r])\n\t"
                 "movq %%rsp, %c[sp](%[r])\n\t"
                 "lea -128(%%rsp), %%rsp\n\t" // over the red zone
                 "pushfq\n\t"
                 "popq %c[fl](%[r])\n\t"
                 "lea 128(%%rsp), %%rsp"
                 :
                 : [r] "r"(regs), [ax] "i"(offsetof(vx_host_regs, ax)),
                   [bx] "i"(offsetof(vx_host_regs, bx)), [cx] "i"(offsetof(vx_host_regs, cx)),
                   [dx] "i"(offsetof(vx_host_regs, dx)), [si] "i"(offsetof(vx_host_regs, si)),
                   [di] "i"(offsetof(vx_host_regs, di)), [bp] "i"(offsetof(vx_host_regs, bp)),
                   [sp] "i"(offsetof(vx_host_regs, sp)), [fl] "i"(offsetof(vx_host_regs, flags))
                 : "memory");
    VX_READ_SEGMENT("fs", regs->fs);
    VX_READ_SEGMENT("gs", regs->gs);
#endif
    // The results can be ignored, as these readers return VXE_OK on every path.
    HostSelectorCS(&regs->cs);
    HostSelectorDS(&regs->ds);
    HostSelectorES(&regs->es);
    HostSelectorSS(&regs->ss);
    return VXE_OK;
}

vx_error HostInterruptCall(vx_uint8, vx_host_regs *, vx_host_regs *) { return Unavailable(); }
// The pointers for a previous handler are not written, so a driver has nothing to chain to after
// the failure.
vx_error HostInterruptHook(vx_uint8, void *, void **) { return Unavailable(); }
vx_error HostInterruptUnhook(vx_uint8, void *) { return Unavailable(); }
vx_error HostExceptionHook(vx_uint8, void *, void **) { return Unavailable(); }
vx_error HostExceptionUnhook(vx_uint8, void *) { return Unavailable(); }
vx_error HostRealInterruptGet(vx_uint8, vx_uint16 *, vx_uint16 *) { return Unavailable(); }
vx_error HostRealInterruptSet(vx_uint8, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealInterruptCall(vx_uint8, vx_host_regs *, vx_host_regs *) { return Unavailable(); }
vx_error HostRealAllocate(vx_uint16 *, vx_uint32) { return Unavailable(); }
// Refuses even the selector from HostSelectorReal; that one goes back through HostSelectorFree.
vx_error HostRealFree(vx_uint16) { return Unavailable(); }

// Reads in this group and the far group below leave the destination untouched, so a driver that
// ignores the error works on its old contents.
vx_error HostRealBlockRead(void *, vx_uint16, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostRealBlockWrite(const void *, vx_uint16, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostRealBlockFill(vx_uint8, vx_uint16, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostRealByteRead(vx_uint8 *, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealByteWrite(vx_uint8, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealWordRead(vx_uint16 *, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealWordWrite(vx_uint16, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealDWordRead(vx_uint32 *, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealDWordWrite(vx_uint32, vx_uint16, vx_uint16) { return Unavailable(); }
vx_error HostRealStringRead(char *, vx_uint16, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostRealStringWrite(const char *, vx_uint16, vx_uint16) { return Unavailable(); }

vx_error HostFarBlockRead(void *, vx_uint16, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostFarBlockWrite(const void *, vx_uint16, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostFarBlockFill(vx_uint8, vx_uint16, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostFarByteRead(vx_uint8 *, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarByteWrite(vx_uint8, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarWordRead(vx_uint16 *, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarWordWrite(vx_uint16, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarDWordRead(vx_uint32 *, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarDWordWrite(vx_uint32, vx_uint16, vx_uint32) { return Unavailable(); }
vx_error HostFarStringRead(char *, vx_uint16, vx_uint32, vx_uint32) { return Unavailable(); }
vx_error HostFarStringWrite(const char *, vx_uint16, vx_uint32) { return Unavailable(); }

} // extern "C"

namespace {

// A new service needs both its function above and an entry here; the count is taken from the
// array. Services that can only fail are listed too, so a driver gets an error code from the call
// instead of lacking the name. The entries stand in byte order of their names; keep to it when
// adding one.
const vx::fw::ResidentExport kHostExports[] = {
    VX_RESIDENT_EXPORT(HostExceptionHook),
    VX_RESIDENT_EXPORT(HostExceptionUnhook),
    VX_RESIDENT_EXPORT(HostFarBlockFill),
    VX_RESIDENT_EXPORT(HostFarBlockRead),
    VX_RESIDENT_EXPORT(HostFarBlockWrite),
    VX_RESIDENT_EXPORT(HostFarByteRead),
    VX_RESIDENT_EXPORT(HostFarByteWrite),
    VX_RESIDENT_EXPORT(HostFarDWordRead),
    VX_RESIDENT_EXPORT(HostFarDWordWrite),
    VX_RESIDENT_EXPORT(HostFarStringRead),
    VX_RESIDENT_EXPORT(HostFarStringWrite),
    VX_RESIDENT_EXPORT(HostFarWordRead),
    VX_RESIDENT_EXPORT(HostFarWordWrite),
    VX_RESIDENT_EXPORT(HostInfo),
    VX_RESIDENT_EXPORT(HostInterruptCall),
    VX_RESIDENT_EXPORT(HostInterruptHook),
    VX_RESIDENT_EXPORT(HostInterruptUnhook),
    VX_RESIDENT_EXPORT(HostLock),
    VX_RESIDENT_EXPORT(HostRealAllocate),
    VX_RESIDENT_EXPORT(HostRealBlockFill),
    VX_RESIDENT_EXPORT(HostRealBlockRead),
    VX_RESIDENT_EXPORT(HostRealBlockWrite),
    VX_RESIDENT_EXPORT(HostRealByteRead),
    VX_RESIDENT_EXPORT(HostRealByteWrite),
    VX_RESIDENT_EXPORT(HostRealDWordRead),
    VX_RESIDENT_EXPORT(HostRealDWordWrite),
    VX_RESIDENT_EXPORT(HostRealFree),
    VX_RESIDENT_EXPORT(HostRealInterruptCall),
    VX_RESIDENT_EXPORT(HostRealInterruptGet),
    VX_RESIDENT_EXPORT(HostRealInterruptSet),
    VX_RESIDENT_EXPORT(HostRealStringRead),
    VX_RESIDENT_EXPORT(HostRealStringWrite),
    VX_RESIDENT_EXPORT(HostRealWordRead),
    VX_RESIDENT_EXPORT(HostRealWordWrite),
    VX_RESIDENT_EXPORT(HostRegistersGet),
    VX_RESIDENT_EXPORT(HostSelectorAllocate),
    VX_RESIDENT_EXPORT(HostSelectorAllocateAlias),
    VX_RESIDENT_EXPORT(HostSelectorAllocateLinear),
    VX_RESIDENT_EXPORT(HostSelectorAllocatePhysical),
    VX_RESIDENT_EXPORT(HostSelectorBaseQuery),
    VX_RESIDENT_EXPORT(HostSelectorBaseSet),
    VX_RESIDENT_EXPORT(HostSelectorCS),
    VX_RESIDENT_EXPORT(HostSelectorDS),
    VX_RESIDENT_EXPORT(HostSelectorES),
    VX_RESIDENT_EXPORT(HostSelectorFree),
    VX_RESIDENT_EXPORT(HostSelectorLimitQuery),
    VX_RESIDENT_EXPORT(HostSelectorLimitSet),
    VX_RESIDENT_EXPORT(HostSelectorReal),
    VX_RESIDENT_EXPORT(HostSelectorSS),
    VX_RESIDENT_EXPORT(HostUnlock),
};

} // namespace

extern "C" {

// The selector is noted before anything can fail, so it is kept even when the call returns
// VXE_NOT_ACTIVE.
vx_error VxHostBegin(void)
{
    NoteRealSelector(); // a later start keeps the first note
    if (!fw.active)
        return VXE_NOT_ACTIVE;
    // Just one image may carry this name, because VxHostEnd finds its image by name and removes a
    // single one.
    if (VxImageFind(kHostImage))
        return VXE_ALREADY_ACTIVE;
    vx_image *image = vx::fw::ResidentImageAllocate(
        kHostImage, kHostExports, sizeof kHostExports / sizeof kHostExports[0]);
    if (image == nullptr)
        return VXE_NO_MEMORY;
    // From here on the image stays registered until VxHostEnd takes it out and frees it.
    VxImageAdd(image);
    return VXE_OK;
}

// Leaves the noted selector in place, so it can still be freed after the end and is the same after
// a new start.
vx_error VxHostEnd(void)
{
    vx_image *image = VxImageFind(kHostImage);
    if (image == nullptr)
        return VXE_NOT_ACTIVE;
    // The image has to leave the list before its memory goes, or the list would refer to freed
    // memory.
    VxImageRemove(image);
    VxResFree(image);
    return VXE_OK;
}

} // extern "C"
