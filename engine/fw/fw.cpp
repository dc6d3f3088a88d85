// The framework state and the order in which the engine starts and stops.
#include <cstring>

#include <vexa/fw.h>
#include <vexa/host.h>
#include <vexa/pixelmap.h>
#include <vexa/sysconf.h>

#include "fw/devices_private.h"
#include "fw/fw_private.h"
#include "fw/image_private.h"
#include "fw/token_private.h"
#include "std/std_private.h"

// Static storage starts it zeroed and VxFwEnd zeroes it again; handlers installed before VxFwBegin
// are kept by it, as only null ones are replaced.
vx_framework fw;

namespace {

bool g_core_active;

constexpr int kInitialDeviceSlots = 16;

} // namespace

extern "C" {

const vx_allocator *VxAllocatorSet(const vx_allocator *allocator)
{
    const vx_allocator *old = fw.mem;
    fw.mem = allocator ? allocator : vx::sys::MallocAllocator();
    return old;
}

const vx_filesystem *VxFilesystemSet(const vx_filesystem *fs)
{
    const vx_filesystem *old = fw.fsys;
    fw.fsys = fs ? fs : vx::sys::StdioFilesystem();
    return old;
}

vx_error VxFwBegin(void)
{
    if (fw.active)
        return VXE_ALREADY_ACTIVE;

    if (fw.diag == nullptr)
        VxDiagHandlerSet(nullptr);
    if (fw.fsys == nullptr)
        VxFilesystemSet(nullptr);
    if (fw.mem == nullptr)
        VxAllocatorSet(nullptr);
    fw.open_mode = 0;

    VxRegistryNew(&fw.reg_resource_classes);
    // The anchor and the class registry's own entries must be allocatable
    // before the classes are registered.
    fw.resource_class_index[VX_RES_REGISTRY] = vx::fw::RegistryClass();
    fw.resource_class_index[VX_RES_ANCHOR] = vx::fw::AnchorClass();
    // Root of the resource tree: it has no parent, and freeing it in VxFwEnd takes down what hangs
    // below it.
    fw.res = VxResAllocate(nullptr, 0, VX_RES_ANCHOR);
    vx::fw::AddBuiltinClasses();

    VxNewList(&fw.images);
    fw.dev_slots = static_cast<vx_open_device *>(
        VxResAllocate(fw.res, sizeof(vx_open_device) * kInitialDeviceSlots, VX_RES_DRIVER));
    // Without the block the count stays 0, so it never promises slots that do not exist.
    fw.ndev_slots = fw.dev_slots ? kInitialDeviceSlots : 0;
    fw.active = 1;

    vx::fw::TokenBegin();
    VxSystemConfigBegin();

    fw.drivers_loaded = 0;
    vx::fw::CoreImageBegin();
    return VXE_OK;
}

vx_error VxFwEnd(void)
{
    if (!fw.active)
        return VXE_NOT_ACTIVE;
    vx::fw::CoreImageEnd();
    // Free callbacks run here and still read fw.images and fw.fsys, so the state may be cleared
    // only afterwards.
    VxResFree(fw.res);
    vx::fw::DatafileStackReset();
    std::memset(&fw, 0, sizeof fw);
    return VXE_OK;
}

vx_error VxBegin(void)
{
    if (g_core_active)
        return VXE_ALREADY_ACTIVE;
    // A framework the caller has already begun answers VXE_ALREADY_ACTIVE and is used as it
    // stands.
    VxFwBegin();
    VxHostBegin();
    VxPixelmapBegin();
    g_core_active = true;
    return VXE_OK;
}

vx_error VxEnd(void)
{
    if (!g_core_active)
        return VXE_NOT_ACTIVE;
    // Cleared before the teardown: a failure reported during it brings StdioFailure back into
    // VxEnd, which then returns at once instead of closing everything a second time.
    g_core_active = false;
    vx::fw::DevicesCloseAll();
    VxPixelmapEnd();
    VxHostEnd();
    VxFwEnd();
    return VXE_OK;
}

} // extern "C"
