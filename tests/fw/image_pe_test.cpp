// The engine's own loader for driver images in the portable-executable form:
// images made byte by byte (each rejection one change of a good image) and an
// image compiled by the mingw-w64 cross compiler.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fw/driver_session.h"
#include "fw/image_pe_builder.h"

namespace {

using quon::test::Bytes;
using quon::test::DriverSession;
using quon::test::PeImage;
using quon::test::Put32;

// The configured search path is where bare image names are looked for.
constexpr const char *kSearchPath = "@/dll";

// Writes under the session's dll directory and replaces an earlier file of that name. The stream
// is a temporary, so it is flushed and closed at the end of the statement, before any load reads
// the file.
std::string Store(const DriverSession &s, const std::string &name, const Bytes &bytes)
{
    std::filesystem::path path = s.root / "dll" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Gives the address that stands for virtual address 0, found by stepping back from the first
// section. Adding any address from PeImage to it gives the mapped byte; the image must have at
// least one section.
vx_uint8 *Arena(const vx_image *image)
{
    return static_cast<vx_uint8 *>(image->sections[0].base) - image->sections[0].virtual_address;
}

// Copies the bytes out instead of reading through a cast pointer, so neither the alignment of the
// address nor the type stored there matters.
uint64_t Word64(const vx_uint8 *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// What a load takes from the engine, to see that a failed one gives it all
// back: memory and the references to the images imported from.
struct Holdings {
    // The initialisers run whenever a Holdings is made, so constructing one is taking the
    // snapshot, and comparing a new one with an old one shows what changed. Both images must
    // already be listed, since the results of the lookups are used at once.
    size_t bytes = VxResSizeTotal(fw.res);
    vx_int32 core = VxImageFind("VXCORE1")->ref_count;
    vx_int32 host = VxImageFind("VXHOST1")->ref_count;
    bool operator==(const Holdings &) const = default;
};

TEST(PeImage, SectionsLandAtTheirAddressesAndAreRelocated)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    PeImage pe;
    Bytes bytes = pe.Build();
    Store(s, "bytepe.vdd", bytes);

    vx_image *image = VxImageReference("bytepe.vdd");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, VX_IMAGE_MAPPED);
    EXPECT_STREQ(image->identifier, "BYTEPE") << "the export table's name, cut at its '.'";
    EXPECT_EQ(image->ref_count, 1);

    vx_uint8 *arena = Arena(image);
    // Virtual addresses are multiples of the section alignment, so the arena must be aligned the
    // same way for the sections to be.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena) % pe.section_alignment, 0u);
    ASSERT_EQ(image->n_sections, vx_uint32{PeImage::kSections});
    const char *names[] = {".text", ".data", ".edata", ".idata", ".reloc", ".bss"};
    for (int i = 0; i < PeImage::kSections; i++) {
        const vx_image_section &sec = image->sections[i];
        EXPECT_STREQ(sec.name, names[i]);
        EXPECT_EQ(sec.base, arena + sec.virtual_address) << names[i];
    }
    EXPECT_EQ(image->sections[0].virtual_address, PeImage::kTextRva);
    // Section 1 has its bytes at 0x400 + 0x200 = 0x600 in the file, though it is mapped at 0x2000;
    // the two layouts are independent.
    EXPECT_EQ(image->sections[1].data_offset, PeImage::SectionFileOffset(1));
    EXPECT_EQ(image->sections[5].virtual_size, 0x100u);
    EXPECT_EQ(image->sections[5].data_size, 0u);

    Bytes text = PeImage::TextBytes();
    EXPECT_EQ(std::memcmp(arena + PeImage::kTextRva, text.data(), text.size()), 0);
    // Compares the whole 0x200 bytes, padding included. This works for .edata because nothing in
    // it is relocated or bound; the address slots in .idata are overwritten during the load.
    EXPECT_EQ(std::memcmp(arena + PeImage::kExportRva, bytes.data() + PeImage::SectionFileOffset(2), 0x200), 0);
    for (vx_uint32 i = 0; i < 0x100; i++)
        ASSERT_EQ(arena[PeImage::kBssRva + i], 0) << "uninitialised data is zero";

    // The arena is never at the preferred base, so both addresses moved.
    ASSERT_NE(reinterpret_cast<uintptr_t>(arena), pe.image_base);
    EXPECT_EQ(Word64(arena + PeImage::kPointerToText), reinterpret_cast<uintptr_t>(arena + PeImage::kTextRva));
    EXPECT_EQ(Word64(arena + PeImage::kPointerToCounter), reinterpret_cast<uintptr_t>(arena + PeImage::kCounter));
    // This word has no relocation entry, so it has to come through unchanged.
    EXPECT_EQ(Word64(arena + PeImage::kPlainWord), PeImage::kPlainWordValue);
    VxImageDereference(image);
}

TEST(PeImage, ExportsAreFoundByNameAndByOrdinal)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    Store(s, "bytepe.vdd", PeImage().Build());
    vx_image *image = VxImageReference("bytepe");
    ASSERT_NE(image, nullptr);
    vx_uint8 *arena = Arena(image);

    EXPECT_EQ(image->ordinal_base, 5u);
    // Four functions but three names, since the last export has only an ordinal. The names come
    // back in the sorted order of the table, not in the order of pe.exports.
    EXPECT_EQ(image->n_functions, 4u);
    ASSERT_EQ(image->n_names, 3u);
    EXPECT_STREQ(image->names[0], "Pointer");
    EXPECT_STREQ(image->names[2], "_Underscored");

    struct Case {
        const char *name;
        vx_uint32 rva; // 0: not found
    };
    // Case counts, so pointer fails. Only one '_' is dropped or added: __Pointer is tried as
    // _Pointer and ___Pointer, and neither is exported.
    const Case cases[] = {
        {"VxDrv1Begin", PeImage::kTextRva},
        {"_VxDrv1Begin", PeImage::kTextRva}, // the '_' is dropped for a second try
        {"_Underscored", PeImage::kCounter},
        {"Underscored", PeImage::kCounter}, // and put in front for a third
        {"Pointer", PeImage::kPointerToText},
        {"pointer", 0},
        {"__Pointer", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VxImageLookupName(image, c.name, 0), c.rva ? arena + c.rva : nullptr) << c.name;
    // Index 1 is where VxDrv1Begin stands among the sorted names. The cases above pass 0, which is
    // Pointer's place, so they also show that a wrong hint does not prevent a match.
    EXPECT_EQ(VxImageLookupName(image, "VxDrv1Begin", 1), arena + PeImage::kTextRva) << "the hint's index";

    EXPECT_EQ(VxImageLookupOrdinal(image, 5), arena + PeImage::kTextRva);
    EXPECT_EQ(VxImageLookupOrdinal(image, 8), arena + PeImage::kPlainWord) << "exported by ordinal only";
    // The valid ordinals are 5 to 8; this one and the next lie just outside at either end.
    EXPECT_EQ(VxImageLookupOrdinal(image, 4), nullptr);
    EXPECT_EQ(VxImageLookupOrdinal(image, 9), nullptr);
    VxImageDereference(image);
}

TEST(PeImage, ImportsAreBoundToTheEngineAndHoldTheirImages)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    PeImage pe;
    Store(s, "bytepe.vdd", pe.Build());
    // Taken after the file is written and before the load, so the counts below can be compared
    // with the state without the image.
    Holdings before;

    vx_image *image = VxImageReference("bytepe");
    ASSERT_NE(image, nullptr);
    vx_uint8 *arena = Arena(image);
    // After binding, a slot holds the address of the engine's function itself, in place of the
    // entry that named the symbol.
    EXPECT_EQ(Word64(arena + pe.ImportSlotRva(0, 0)), reinterpret_cast<uintptr_t>(&VxResAllocate));
    EXPECT_EQ(Word64(arena + pe.ImportSlotRva(0, 1)), reinterpret_cast<uintptr_t>(&VxAbort)) << "ordinal 1";
    EXPECT_EQ(Word64(arena + pe.ImportSlotRva(1, 0)), reinterpret_cast<uintptr_t>(&HostInfo));
    ASSERT_EQ(image->n_imports, 2);
    EXPECT_EQ(image->imports[0], VxImageFind("VXCORE1"));
    EXPECT_EQ(image->imports[1], VxImageFind("VXHOST1"));
    // One reference for each imported image, not for each symbol: two symbols come from VXCORE1,
    // but its count rises by one.
    EXPECT_EQ(VxImageFind("VXCORE1")->ref_count, before.core + 1);
    EXPECT_EQ(VxImageFind("VXHOST1")->ref_count, before.host + 1);

    // The name differs in case and has an ending, yet finds the loaded image and adds a second
    // reference. That is why the first dereference below leaves it listed and only the second
    // unloads it.
    EXPECT_EQ(VxImageReference("BytePE.dll"), image) << "found again by its identifier";
    VxImageDereference(image);
    EXPECT_EQ(VxImageFind("BYTEPE"), image);
    VxImageDereference(image);
    EXPECT_EQ(VxImageFind("BYTEPE"), nullptr);
    EXPECT_TRUE(Holdings() == before);
    EXPECT_TRUE(s.diag.failures.empty());
    EXPECT_TRUE(s.diag.warnings.empty());
}

// Each case is one change of the good image; none loads, and each leaves
// the engine holding what it held before.
TEST(PeImage, BrokenImagesAreRejectedAndLeakNothing)
{
    struct Case {
        const char *what;
        std::function<void(PeImage &)> edit;
        const char *warning;
    };
    // Turns a change of the finished bytes into a change of the PeImage, so both kinds of case fit
    // one table. The function is captured by value because it runs only later, inside Build().
    auto patch = [](std::function<void(const PeImage &, Bytes &)> f) {
        return [f](PeImage &pe) { pe.patch = f; };
    };
    auto cut = [&](size_t size) { return patch([size](const PeImage &, Bytes &b) { b.resize(size); }); };
    // Some numbers follow from the builder. A relocation at 0x6ffc starts inside the image, but
    // its 8 bytes end at 0x7004, past 0x7000. exports[1] has ordinal 5 + 1, hence "export 6". An
    // image size of 0x6000 leaves out .bss, which starts there. A cut at 40 bytes ends before the
    // field at 0x3c that gives the new header's place.
    const Case cases[] = {
        {"i386 machine", [](PeImage &pe) { pe.machine = 0x14c; }, "machine 0x14c"},
        {"relocations stripped", [](PeImage &pe) { pe.flags |= 0x0001; }, "relocations are stripped"},
        {"not executable", [](PeImage &pe) { pe.flags &= ~0x0002; }, "not marked executable"},
        {"optional header of 224 bytes", [](PeImage &pe) { pe.optional_size = 224; }, "optional header of 224"},
        {"32-bit optional header", [](PeImage &pe) { pe.optional_magic = 0x10b; }, "kind 0x10b"},
        {"no MZ", patch([](const PeImage &, Bytes &b) { b[1] = 'X'; }), "not an executable image"},
        {"new header inside the old", patch([](const PeImage &, Bytes &b) { Put32(b, 0x3c, 0x20); }),
         "not an executable image"},
        {"no PE", patch([](const PeImage &pe, Bytes &b) { b[pe.new_header_at + 1] = 'X'; }),
         "not an executable image"},
        {"section alignment", [](PeImage &pe) { pe.section_alignment = 0x1800; }, "0x1800 is not a power of two"},
        {"image too small for its sections", [](PeImage &pe) { pe.image_size = 0x6000; }, "outside the image"},
        {"relocation beyond the image",
         [](PeImage &pe) { pe.relocations.push_back({PeImage::kImageSize + 0x10, 10}); }, "outside the image"},
        {"relocated word across the image's end",
         [](PeImage &pe) { pe.relocations.push_back({PeImage::kImageSize - 4, 10}); }, "outside the image"},
        {"32-bit relocation", [](PeImage &pe) { pe.relocations.push_back({PeImage::kCounter, 3}); },
         "unknown relocation type 3"},
        {"relocation type 4", [](PeImage &pe) { pe.relocations.push_back({PeImage::kCounter, 4}); },
         "unknown relocation type 4"},
        {"relocation block of 0 bytes",
         patch([](const PeImage &, Bytes &b) { Put32(b, PeImage::SectionFileOffset(4) + 4, 0); }),
         "does not fit"},
        {"no export table", [](PeImage &pe) { pe.export_table = false; }, "no export table"},
        {"export outside the image", [](PeImage &pe) { pe.exports[1].rva = PeImage::kImageSize; },
         "export 6 lies outside"},
        {"export name outside the image",
         patch([](const PeImage &, Bytes &b) {
             // Offset 56 in .edata is the start of the name table: 40 bytes of directory and four
             // function addresses of 4 bytes.
             Put32(b, PeImage::SectionFileOffset(2) + 56, PeImage::kImageSize); // the first name's address
         }),
         "an export name lies outside the image"},
        {"section read backwards",
         patch([](const PeImage &pe, Bytes &b) { Put32(b, pe.SectionHeaderAt(2) + 20, 0x400); }),
         "section .edata goes back in the file"},
        {"short in the old header", cut(40), "ends early"},
        {"short in the file header", cut(0x80 + 10), "ends early"},
        {"short in the optional header", cut(0x80 + 24 + 100), "ends early"},
        {"short in the section table", [](PeImage &pe) {
             // Ends the file 12 bytes into the fourth section header, so three headers can be read
             // in full and the next cannot.
             pe.patch = [](const PeImage &p, Bytes &b) { b.resize(p.SectionHeaderAt(3) + 12); };
         },
         "ends early"},
        {"short in a section", cut(PeImage::SectionFileOffset(3) + 0x100), "ends early"},
        {"short by one byte", patch([](const PeImage &, Bytes &b) { b.pop_back(); }), "ends early"},
        {"empty", cut(0), "ends early"},
    };
    // All cases share one session, so anything a rejected image left behind would still be there
    // for the next one. The recorded warnings are cleared in each round so that an earlier message
    // cannot satisfy a later case.
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PeImage pe;
        c.edit(pe);
        Store(s, "broken.vdd", pe.Build());
        s.diag.warnings.clear();
        Holdings before;
        EXPECT_EQ(VxImageReference("broken"), nullptr);
        EXPECT_TRUE(Holdings() == before);
        // On a mismatch the first recorded warning is printed, which shows the reason the loader
        // really gave.
        EXPECT_TRUE(s.diag.Warned(c.warning)) << (s.diag.warnings.empty() ? "" : s.diag.warnings[0]);
        EXPECT_TRUE(s.diag.failures.empty());
    }
    // The good image from the same file.
    Store(s, "broken.vdd", PeImage().Build());
    // The name that failed in every case now loads, so a rejection leaves no lasting mark on the
    // name or the session.
    vx_image *image = VxImageReference("broken");
    EXPECT_NE(image, nullptr);
    VxImageDereference(image);
}

// With a handler that returns, an import that cannot be bound fails the
// load, and references already taken are given back.
TEST(PeImage, UnboundImportsAreFailuresWithTheirTexts)
{
    struct Case {
        std::function<void(PeImage &)> edit;
        const char *failure;
    };
    // The number in brackets is the import's hint, 7 in the second case. In the last case the
    // image from VXCORE1 comes earlier in the list than the failing symbol, so the comparison of
    // holdings covers references taken before the failure.
    const Case cases[] = {
        {[](PeImage &pe) { pe.imports[0].image = "VXNONE1.dll"; }, "Failure: Could not reference image VXNONE1.dll"},
        {[](PeImage &pe) { pe.imports[0].symbols[0] = {"VxNoSuchFunction", 7}; },
         "Failure: Could not resolve imported symbol VXCORE1.dll:VxNoSuchFunction (7)"},
        {[](PeImage &pe) { pe.imports[0].symbols[1] = {"", 999}; },
         "Failure: Could not resolve imported ordinal VXCORE1.dll:999"},
        {[](PeImage &pe) { pe.imports[1].symbols.push_back({"HostNoSuchService", 0}); },
         "Failure: Could not resolve imported symbol VXHOST1.dll:HostNoSuchService (0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        // A new session for each case keeps the list of failures to this load, so exactly one
        // entry can be demanded.
        DriverSession s({{"VEXA_PATH", kSearchPath}});
        PeImage pe;
        c.edit(pe);
        Store(s, "unbound.vdd", pe.Build());
        Holdings before;
        EXPECT_EQ(VxImageReference("unbound"), nullptr);
        EXPECT_TRUE(Holdings() == before);
        ASSERT_EQ(s.diag.failures.size(), 1u);
        EXPECT_EQ(s.diag.failures[0], c.failure);
    }
}

// No image is listed before its imports are bound, so an image importing
// itself would load itself again and again.
TEST(PeImage, AnImageImportingItselfFailsAfterAFewLevels)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    PeImage pe;
    // The self-import is added after the two good ones, so the holdings check also covers
    // references to the engine's images taken on the way down.
    pe.imports.push_back({"loop.vdd", {{"VxDrv1Begin", 0}}});
    Store(s, "loop.vdd", pe.Build());
    Holdings before;
    EXPECT_EQ(VxImageReference("loop"), nullptr);
    EXPECT_TRUE(Holdings() == before);
    EXPECT_TRUE(s.diag.Warned("images import each other too deeply"));
    EXPECT_TRUE(s.diag.Failed("Could not reference image loop.vdd"));
}

TEST(PeImage, RunningOutOfMemoryAnywhereLeaksNothing)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    Store(s, "bytepe.vdd", PeImage().Build());
    // Raises the allocator's number by one each round until a load succeeds, so the point of
    // failure moves through the load step by step. A round that fails must leave the holdings as
    // they were; the first that succeeds ends the loop.
    for (int fail_from = 1;; fail_from++) {
        SCOPED_TRACE(fail_from);
        Holdings before;
        vx_image *image;
        {
            // The inner block removes the allocator before the image is released and the holdings
            // are counted, so those steps run with the usual one.
            quon::test::FailingAllocator allocator(fail_from);
            image = VxImageReference("bytepe");
        }
        if (image != nullptr) {
            VxImageDereference(image);
            EXPECT_TRUE(Holdings() == before);
            break;
        }
        ASSERT_TRUE(Holdings() == before);
        // Stops a loop in which no load ever succeeds; without it such a fault would hang the
        // test.
        ASSERT_LT(fail_from, 200);
    }
}

// Where the engine's loader comes among the attempts for a name.
TEST(PeImage, NamesAreTriedAsVddThenHostThenDll)
{
    DriverSession s({{"VEXA_PATH", kSearchPath}});
    // Changes only the name in the export table, which becomes the identifier once cut at its '.'.
    // The file name is chosen separately when the image is stored.
    auto named = [](const char *name) {
        PeImage pe;
        pe.export_name = name;
        return pe.Build();
    };
    // Only a .DLL exists under this name, so the attempts before it have to fail without ending
    // the search.
    Store(s, "onlydll.DLL", named("onlydll.dll"));
    vx_image *image = VxImageReference("onlydll");
    ASSERT_NE(image, nullptr) << "the last attempt";
    EXPECT_EQ(image->type, VX_IMAGE_MAPPED);
    VxImageDereference(image);

    // The test driver beside the program comes before a .DLL of that name.
    Store(s, "testdev.DLL", named("testdev.dll"));
    image = VxImageReference("testdev");
    ASSERT_NE(image, nullptr);
    // The type tells which attempt won, since both candidates answer to the same name.
    EXPECT_EQ(image->type, VX_IMAGE_HOST);
    VxImageDereference(image);

    // ... and after a .VDD, with any of the endings that are cut.
    Store(s, "testdev.VDD", named("testdev.vdd"));
    // The image is released in each round, so its identifier is no longer listed and the next
    // spelling has to go through the search for itself.
    for (const char *name : {"testdev", "testdev.vdd", "TESTDEV.DLL", "testdev.ved"}) {
        image = VxImageReference(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->type, VX_IMAGE_MAPPED) << name;
        EXPECT_STREQ(image->identifier, "testdev");
        VxImageDereference(image);
    }
}

// An image compiled for 64-bit Windows: what the loader made of it is seen
// through its exports, which point at its own data.
TEST(CompiledPeImage, IsMappedBoundAndRelocated)
{
#ifndef QUON_TEST_PE_DIR
    GTEST_SKIP() << "built only where x86_64-w64-mingw32-gcc is installed";
#else
    DriverSession s;
    Holdings before;
    // The image is named with its directory, so this session needs no search path.
    vx_image *image = VxImageReference(QUON_TEST_PE_DIR "/testpe.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, VX_IMAGE_MAPPED);
    EXPECT_STREQ(image->identifier, "testpe");
    EXPECT_EQ(image->ordinal_base, 3u);

    auto data = [&](const char *name) { return static_cast<vx_uint8 *>(VxImageLookupName(image, name, 0)); };
    // Follows two pointers: the exported variable holds the address of an import slot, and the
    // slot holds the bound function. A right answer therefore needs both the relocation of the
    // variable and the binding of the slot. EXPECT is used because ASSERT cannot return from a
    // lambda that yields a value.
    auto slot_value = [&](const char *name) {
        vx_uint8 *variable = data(name);
        EXPECT_NE(variable, nullptr) << name;
        return variable ? reinterpret_cast<void *>(Word64(reinterpret_cast<vx_uint8 *>(Word64(variable)))) : nullptr;
    };
    EXPECT_EQ(slot_value("alloc_slot"), reinterpret_cast<void *>(&VxResAllocate));
    EXPECT_EQ(slot_value("abort_slot"), reinterpret_cast<void *>(&VxAbort)) << "imported by ordinal";
    EXPECT_EQ(slot_value("host_slot"), reinterpret_cast<void *>(&HostInfo));

    vx_uint8 *counter = data("counter");
    ASSERT_NE(counter, nullptr);
    // The variable holds the address of counter, so it matches the looked-up export only if the
    // loader adjusted it to the arena.
    EXPECT_EQ(Word64(data("counter_address")), reinterpret_cast<uintptr_t>(counter)) << "relocated";
    int value;
    std::memcpy(&value, counter, sizeof value);
    EXPECT_EQ(value, 42);
    EXPECT_STREQ(reinterpret_cast<const char *>(data("marker")), "mapped at its virtual address");

    EXPECT_EQ(data("_VxDrv1Begin"), data("VxDrv1Begin"));
    EXPECT_EQ(data("underscored"), data("_underscored"));
    EXPECT_NE(data("underscored"), nullptr);
    vx_uint8 *text = nullptr;
    // Searches by name because the toolchain decides the order of the sections. If there is no
    // .text the pointer stays null and the comparison below fails.
    for (vx_uint32 i = 0; i < image->n_sections; i++)
        if (std::strcmp(image->sections[i].name, ".text") == 0)
            text = static_cast<vx_uint8 *>(image->sections[i].base);
    EXPECT_EQ(data("VxDrv1Begin"), text);

    // With an ordinal base of 3, ordinal 12 is index 9 in the function table. Ordinal 11 below is
    // thus within the table's range, and is refused because its entry is empty.
    auto *hidden = static_cast<vx_uint8 *>(VxImageLookupOrdinal(image, 12));
    ASSERT_NE(hidden, nullptr) << "exported by ordinal only";
    std::memcpy(&value, hidden, sizeof value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(VxImageLookupOrdinal(image, 11), nullptr) << "a gap in the ordinals";
    // The same item has no entry among the names, so a lookup by name must not reach it.
    EXPECT_EQ(VxImageLookupName(image, "hidden", 0), nullptr);

    VxImageDereference(image);
    EXPECT_TRUE(Holdings() == before);
    EXPECT_TRUE(s.diag.failures.empty());
#endif
}

} // namespace
