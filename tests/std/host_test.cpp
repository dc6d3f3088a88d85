// Host services: the host record, processor identification and the host image.
#include <cstring>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using quon::test::DiagCapture;

constexpr vx_token kIntel = VXT_INTEL, kIntel386 = VXT_INTEL_386, kIntel486 = VXT_INTEL_486,
                 kPentium = VXT_INTEL_PENTIUM, kPentiumPro = VXT_INTEL_PENTIUM_PRO;

// A processor as the probe reports it.
struct FakeCpu {
    // The defaults describe a processor that passes both flag tests and answers leaf 1, so a case
    // names only what differs.
    bool alignment_check_toggles = true;
    bool identification_toggles = true;
    vx_uint32 max_leaf = 1;
    vx_uint32 version = 0;  // leaf 1 eax
    vx_uint32 features = 0; // leaf 1 edx
};

// The probe's lambdas capture nothing, so the processor they describe and the log of leaves they
// were asked for have to be globals.
FakeCpu g_cpu;
std::vector<vx_uint32> g_leaves_asked;

// Stands in for the hardware. Flag bits other than 18 and 21 report that they cannot be toggled,
// and each leaf asked for is logged, so a test can check which queries were made.
const vx_cpu_probe kFakeProbe{
    .flag_toggles = [](vx_uint32 bit) -> vx_bool {
        return bit == 18 ? g_cpu.alignment_check_toggles : bit == 21 ? g_cpu.identification_toggles : 0;
    },
    .cpuid = [](vx_uint32 leaf, vx_uint32 regs[4]) {
        g_leaves_asked.push_back(leaf);
        // Any leaf but 0 gets the version and feature words. The vendor registers of leaf 0 are
        // all zero, so the expected results below cannot depend on a vendor name.
        regs[0] = leaf == 0 ? g_cpu.max_leaf : g_cpu.version;
        regs[1] = regs[2] = 0;
        regs[3] = leaf == 0 ? 0 : g_cpu.features;
    },
};

// Installs the fake probe for one scope and puts the former one back at its end, even when a
// failed ASSERT leaves the test early. The processor itself is global: a nested object would
// replace it, and its destructor would restore the probe but not g_cpu.
class FakeProcessor {
public:
    explicit FakeProcessor(const FakeCpu &cpu) : previous_(VxCpuProbeSet(&kFakeProbe))
    {
        g_cpu = cpu;
        g_leaves_asked.clear();
    }
    ~FakeProcessor() { VxCpuProbeSet(previous_); }

private:
    const vx_cpu_probe *previous_;
};

// Bit positions in the feature word of leaf 1, which differ from the bits of the capability word
// that VxCpuInfo returns.
constexpr vx_uint32 kFpu = 1u << 0, kMmx = 1u << 23;

TEST(CpuInfo, EveryFamilyAndFeatureThroughTheProbe)
{
    struct Case {
        const char *what;
        FakeCpu cpu;
        vx_uint32 type;
        vx_uint32 caps;
    };
    // The first three rows set feature bits and still expect no capabilities, because leaf 1 must
    // not be used there. In the others the family is bits 8 to 11 of the version: 0x543 gives 5
    // and 0x0ff00f00 gives 15. Families 0 and 3 count as a 386, and 6, 7 and 15 all count as a
    // Pentium Pro. With both feature bits set the capabilities are 0xC00.
    const Case cases[] = {
        {"alignment check fixed", {.alignment_check_toggles = false, .features = kFpu | kMmx}, kIntel386, 0},
        {"no identification bit", {.identification_toggles = false, .features = kFpu | kMmx}, kIntel486, 0},
        {"no leaf 1", {.max_leaf = 0, .version = 0x600, .features = kFpu}, kIntel486, 0},
        {"family 0", {.version = 0x000}, kIntel386, 0},
        {"family 3", {.version = 0x300, .features = kFpu}, kIntel386, VX_HOST_CAPS_FPU},
        {"family 4", {.version = 0x480, .features = kFpu}, kIntel486, VX_HOST_CAPS_FPU},
        {"family 5", {.version = 0x543, .features = kFpu | kMmx}, kPentium, 0xC00},
        {"family 6", {.version = 0x6f1, .features = kFpu | kMmx}, kPentiumPro, 0xC00},
        {"family 7", {.version = 0x700, .features = kMmx}, kPentiumPro, VX_HOST_CAPS_MMX},
        // Extended family and model bits (as a newer processor sets them) are not the family.
        {"family 15, extended", {.version = 0x0ff00f00, .features = kFpu | kMmx}, kPentiumPro, 0xC00},
        {"other feature bits", {.version = 0x500, .features = ~(kFpu | kMmx)}, kPentium, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessor cpu(c.cpu);
        vx_token type = 0;
        // A value that no row expects, so a row with capabilities 0 passes only if VxCpuInfo
        // really stores the zero.
        vx_uint32 caps = 0xdead;
        VxCpuInfo(&type, &caps);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(caps, c.caps);
        // Checks the route as well as the answer. If either flag is fixed, no leaf may be asked
        // for. If the highest leaf is 0, only leaf 0 may be, since leaf 1 is out of range.
        if (!c.cpu.identification_toggles || !c.cpu.alignment_check_toggles) {
            EXPECT_TRUE(g_leaves_asked.empty()) << "no identification instruction without the bit";
        } else if (c.cpu.max_leaf == 0) {
            EXPECT_EQ(g_leaves_asked, std::vector<vx_uint32>{0});
        }
    }
}

#if defined(__x86_64__)
TEST(CpuInfo, TheRealInstructionOnThisProcessor)
{
    // Every 64-bit x86 processor is of family 6 or later and has both units.
    vx_token type = 0;
    vx_uint32 caps = 0;
    VxCpuInfo(&type, &caps);
    EXPECT_EQ(type, kPentiumPro);
    EXPECT_EQ(caps, 0xC00u);
}
#endif

TEST(HostInfo, FullRecordIdentifiesTheProcessor)
{
    FakeProcessor cpu({.version = 0x633, .features = kFpu | kMmx});
    vx_host_info info;
    // The fill makes a field that HostInfo leaves unwritten show up as 0xAA bytes instead of a
    // chance zero.
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(HostInfo(&info, sizeof info), VXE_OK);
    EXPECT_EQ(info.size, 56u);
    EXPECT_STREQ(info.identifier, "Microsoft WIN32");
    EXPECT_EQ(info.capabilities, 0xC00u);
    EXPECT_EQ(info.processor_family, kIntel);
    EXPECT_EQ(info.processor_type, kPentiumPro);
}

TEST(HostInfo, ShortBufferGetsWhatFitsAndOverflow)
{
    FakeProcessor cpu({.version = 0x633, .features = kFpu | kMmx});
    unsigned char buf[64];
    std::memset(buf, 0xAA, sizeof buf);
    // 20 bytes hold exactly the 4-byte size and the 16 bytes of the identifier, which is 15
    // characters and its terminator.
    EXPECT_EQ(HostInfo(buf, 20), VXE_OVERFLOW);
    vx_uint32 size;
    // Copied out because a byte array need not be aligned for a vx_uint32. The stored size is that
    // of the whole record, 56, and not the 20 bytes given, so a caller can learn how much room is
    // needed.
    std::memcpy(&size, buf, 4);
    EXPECT_EQ(size, 56u);
    EXPECT_EQ(std::memcmp(buf + 4, "Microsoft WIN32\0", 16), 0);
    for (size_t i = 20; i < sizeof buf; i++)
        ASSERT_EQ(buf[i], 0xAA) << "byte " << i << " written past the given size";

    // One byte short: the record as it stands before identification.
    vx_host_info info;
    // The record is not cleared beforehand, so the zero capabilities must come from HostInfo. The
    // fake processor has both features, which shows that identification is skipped unless all 56
    // bytes fit.
    EXPECT_EQ(HostInfo(&info, 55), VXE_OVERFLOW);
    EXPECT_EQ(info.capabilities, 0u);
    EXPECT_EQ(HostInfo(nullptr, 56), VXE_FAIL);
}

TEST(HostImage, ExportsTheFiftyServicesSortedWithOrdinals)
{
    DiagCapture diag;
    // VxBegin adds the host image, so the lookup has to come after it.
    ASSERT_EQ(VxBegin(), VXE_OK);
    vx_image *image = VxImageFind("VXHOST1");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->identifier, "VXHOST1");
    EXPECT_EQ(image->type, VX_IMAGE_RESIDENT);
    EXPECT_EQ(VxResClass(image), VX_RES_IMAGE);
    EXPECT_EQ(image->ordinal_base, 1u);
    ASSERT_EQ(image->n_functions, 50u);
    ASSERT_EQ(image->n_names, 50u);

    // The names without their leading underscore, in byte order. A position in this list is also
    // the index into the image's names, ordinals and functions.
    const std::vector<std::string> expected = {
        "HostExceptionHook", "HostExceptionUnhook", "HostFarBlockFill", "HostFarBlockRead",
        "HostFarBlockWrite", "HostFarByteRead", "HostFarByteWrite", "HostFarDWordRead",
        "HostFarDWordWrite", "HostFarStringRead", "HostFarStringWrite", "HostFarWordRead",
        "HostFarWordWrite", "HostInfo", "HostInterruptCall", "HostInterruptHook",
        "HostInterruptUnhook", "HostLock", "HostRealAllocate", "HostRealBlockFill",
        "HostRealBlockRead", "HostRealBlockWrite", "HostRealByteRead", "HostRealByteWrite",
        "HostRealDWordRead", "HostRealDWordWrite", "HostRealFree", "HostRealInterruptCall",
        "HostRealInterruptGet", "HostRealInterruptSet", "HostRealStringRead", "HostRealStringWrite",
        "HostRealWordRead", "HostRealWordWrite", "HostRegistersGet", "HostSelectorAllocate",
        "HostSelectorAllocateAlias", "HostSelectorAllocateLinear", "HostSelectorAllocatePhysical",
        "HostSelectorBaseQuery", "HostSelectorBaseSet", "HostSelectorCS", "HostSelectorDS",
        "HostSelectorES", "HostSelectorFree", "HostSelectorLimitQuery", "HostSelectorLimitSet",
        "HostSelectorReal", "HostSelectorSS", "HostUnlock",
    };
    for (vx_uint32 i = 0; i < 50; i++) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(std::string(image->names[i]), "_" + expected[i]);
        if (i > 0) {
            EXPECT_LT(std::strcmp(image->names[i - 1], image->names[i]), 0) << "sorted by byte value";
        }
        EXPECT_EQ(image->name_ordinals[i], i) << "name i has ordinal i + 1";
    }
    // Spot checks that the function table runs parallel to the names: positions 13, 34 and 49 of
    // the list above are HostInfo, HostRegistersGet and HostUnlock.
    EXPECT_EQ(image->functions[13], reinterpret_cast<void *>(&HostInfo));
    EXPECT_EQ(image->functions[34], reinterpret_cast<void *>(&HostRegistersGet));
    EXPECT_EQ(image->functions[49], reinterpret_cast<void *>(&HostUnlock));

    // VxBegin has already started the host part, so a second start is refused. In the same way
    // VxEnd has stopped it, and a second stop reports that it is not active.
    EXPECT_EQ(VxHostBegin(), VXE_ALREADY_ACTIVE) << "added once";
    ASSERT_EQ(VxEnd(), VXE_OK);
    EXPECT_EQ(VxImageFind("VXHOST1"), nullptr);
    EXPECT_EQ(VxHostEnd(), VXE_NOT_ACTIVE);

    ASSERT_EQ(VxBegin(), VXE_OK);
    EXPECT_NE(VxImageFind("VXHOST1"), nullptr) << "a restart adds it again";
    ASSERT_EQ(VxEnd(), VXE_OK);
    EXPECT_TRUE(diag.failures.empty());
}

TEST(HostServices, DosExtenderServicesReportFailure)
{
    vx_uint16 sel = 0, seg = 0, off = 0;
    vx_uint32 word = 0;
    vx_uint8 byte = 0;
    char text[8] = {};
    void *old = nullptr;
    vx_host_regs regs{};
    // A braced list is evaluated from left to right, so every call has been made before the first
    // result is checked, and the hook calls come before the unhook calls that take old. The
    // outputs only need valid storage. The index in a failure message is the position in this
    // list.
    const vx_error results[] = {
        HostLock(text, 8), HostUnlock(text, 8),
        HostSelectorAllocate(&sel), HostSelectorAllocateAlias(&sel, 1),
        HostSelectorAllocateLinear(&sel, 0, 0xffff), HostSelectorAllocatePhysical(&sel, 0xa0000, 0xffff),
        HostSelectorBaseSet(1, 0), HostSelectorLimitSet(1, 0),
        HostSelectorBaseQuery(&word, 1), HostSelectorLimitQuery(&word, 1),
        HostInterruptCall(0x10, &regs, &regs), HostInterruptHook(9, nullptr, &old),
        HostInterruptUnhook(9, old), HostExceptionHook(13, nullptr, &old), HostExceptionUnhook(13, old),
        HostRealInterruptGet(0x10, &seg, &off), HostRealInterruptSet(0x10, 0, 0),
        HostRealInterruptCall(0x10, &regs, &regs), HostRealAllocate(&seg, 16), HostRealFree(seg),
        HostRealBlockRead(text, 0, 0, 4), HostRealBlockWrite(text, 0, 0, 4), HostRealBlockFill(0, 0, 0, 4),
        HostRealByteRead(&byte, 0, 0), HostRealByteWrite(1, 0, 0),
        HostRealWordRead(&sel, 0, 0), HostRealWordWrite(1, 0, 0),
        HostRealDWordRead(&word, 0, 0), HostRealDWordWrite(1, 0, 0),
        HostRealStringRead(text, 0, 0, sizeof text), HostRealStringWrite("x", 0, 0),
        HostFarBlockRead(text, 1, 0, 4), HostFarBlockWrite(text, 1, 0, 4), HostFarBlockFill(0, 1, 0, 4),
        HostFarByteRead(&byte, 1, 0), HostFarByteWrite(1, 1, 0),
        HostFarWordRead(&sel, 1, 0), HostFarWordWrite(1, 1, 0),
        HostFarDWordRead(&word, 1, 0), HostFarDWordWrite(1, 1, 0),
        HostFarStringRead(text, 1, 0, sizeof text), HostFarStringWrite("x", 1, 0),
    };
    for (size_t i = 0; i < std::size(results); i++)
        EXPECT_EQ(results[i], VXE_FAIL) << "service " << i;
}

TEST(HostServices, SelectorsAndRegistersAreTheCurrentOnes)
{
    DiagCapture diag;
    ASSERT_EQ(VxBegin(), VXE_OK); // notes the real-mode selector
    // cs starts at 0 so that the non-null check below fails if HostSelectorCS stores nothing.
    vx_uint16 cs = 0, ds = 1, es = 1, ss = 1, real = 1;
    EXPECT_EQ(HostSelectorCS(&cs), VXE_OK);
    EXPECT_EQ(HostSelectorDS(&ds), VXE_OK);
    EXPECT_EQ(HostSelectorES(&es), VXE_OK);
    EXPECT_EQ(HostSelectorSS(&ss), VXE_OK);
    EXPECT_EQ(HostSelectorReal(&real), VXE_OK);
#if defined(__x86_64__)
    EXPECT_NE(cs, 0) << "code runs in a non-null segment";
    // The low two bits of a selector hold its privilege level, and 3 is user mode.
    EXPECT_EQ(cs & 3, 3) << "at user privilege";
#endif
    // Only the noted real-mode selector is accepted here. Selector indexes start at bit 3, so
    // adding 8 names the next descriptor, which must be refused. The cast is needed because the
    // sum is an int.
    EXPECT_EQ(HostSelectorFree(real), VXE_OK);
    EXPECT_EQ(HostSelectorFree(static_cast<vx_uint16>(real + 8)), VXE_FAIL);

    int local = 0;
    vx_host_regs regs;
    EXPECT_EQ(HostRegistersGet(&regs), VXE_OK);
    // The register snapshot has to agree with the single selector calls made earlier on the same
    // thread.
    EXPECT_EQ(regs.cs, cs);
    EXPECT_EQ(regs.ss, ss);
    EXPECT_EQ(regs.ds, ds);
#if defined(__x86_64__)
    // The address of a local marks this frame. The stack pointer may lie less than 4096 bytes
    // above it or less than 65536 below. The second bound is added to sp, since subtracting it
    // from the unsigned address could wrap.
    auto here = reinterpret_cast<uintptr_t>(&local);
    EXPECT_LT(regs.sp, here + 4096);
    EXPECT_GT(regs.sp + 65536, here) << "the stack pointer is near this frame";
    EXPECT_EQ(regs.flags & 2, 2u) << "bit 1 of the flags is always set";
#endif
    ASSERT_EQ(VxEnd(), VXE_OK);
}

TEST(HostServices, DefaultOutputDevice)
{
    // Asked without VxBegin, so the name does not depend on a running session.
    EXPECT_STREQ(VxHostDefaultDevice(), "DDRAW");
}

} // namespace
