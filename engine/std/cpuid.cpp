// Processor identification, through a probe that tests can replace.
#include <vexa/host.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "std/std_private.h"

namespace {

#if defined(__x86_64__)

vx_bool RealFlagToggles(vx_uint32 bit)
{
    // Flip the bit, read the flags back, restore them; nothing else touches
    // memory in between (with the alignment-check bit set, an unaligned access
    // would fault). The stack pointer steps over the red zone first.
    unsigned long mask = 1UL << bit, changed;
    asm volatile("lea -128(%%rsp), %%rsp\n\t"
                 "pushfq\n\t"
                 "popq %%rax\n\t"
                 "movq %%rax, %%rcx\n\t"
                 "xorq %[mask], %%rax\n\t"
                 "pushq %%rax\n\t"
                 "popfq\n\t"
                 "pushfq\n\t"
                 "popq %%rax\n\t"
                 "pushq %%rcx\n\t"
                 "popfq\n\t"
                 "lea 128(%%rsp), %%rsp\n\t"
                 "xorq %%rcx, %%rax\n\t"
                 "andq %[mask], %%rax"
                 : "=&a"(changed)
                 : [mask] "r"(mask)
                 : "rcx", "cc", "memory");
    return changed != 0;
}

void RealCpuid(vx_uint32 leaf, vx_uint32 regs[4])
{
    __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
}

#else

// Not an x86 processor: it identifies as the oldest one.
vx_bool RealFlagToggles(vx_uint32) { return 0; }
void RealCpuid(vx_uint32, vx_uint32 regs[4]) { regs[0] = regs[1] = regs[2] = regs[3] = 0; }

#endif

constexpr vx_cpu_probe kRealProbe{
    .flag_toggles = RealFlagToggles,
    .cpuid = RealCpuid,
};

const vx_cpu_probe *g_probe = &kRealProbe;

constexpr vx_uint32 kFlagAlignmentCheck = 18;
constexpr vx_uint32 kFlagIdentification = 21;
constexpr vx_uint32 kFeatureFpu = 1U << 0;
constexpr vx_uint32 kFeatureMmx = 1U << 23;

vx_token TypeOfFamily(vx_uint32 family)
{
    switch (family) {
    case 0: case 1: case 2: case 3:
        return VXT_INTEL_386;
    case 4:
        return VXT_INTEL_486;
    case 5:
        return VXT_INTEL_PENTIUM;
    default: // 6, and the families that came after it, run its code
        return VXT_INTEL_PENTIUM_PRO;
    }
}

} // namespace

extern "C" {

const vx_cpu_probe *VxCpuProbeSet(const vx_cpu_probe *probe)
{
    const vx_cpu_probe *old = g_probe;
    g_probe = probe ? probe : &kRealProbe;
    return old;
}

void VxCpuInfo(vx_token *ptype, vx_uint32 *pfeatures)
{
    vx_token type = VXT_INTEL_386;
    vx_uint32 features = 0;
    vx_uint32 regs[4] = {};
    if (g_probe->flag_toggles(kFlagAlignmentCheck)) {
        type = VXT_INTEL_486;
        if (g_probe->flag_toggles(kFlagIdentification)) {
            g_probe->cpuid(0, regs);
            if (regs[0] >= 1) {
                g_probe->cpuid(1, regs);
                type = TypeOfFamily((regs[0] >> 8) & 0xf);
                if (regs[3] & kFeatureFpu)
                    features |= VX_HOST_CAPS_FPU;
                if (regs[3] & kFeatureMmx)
                    features |= VX_HOST_CAPS_MMX;
            }
        }
    }
    if (ptype)
        *ptype = type;
    if (pfeatures)
        *pfeatures = features;
}

} // extern "C"
