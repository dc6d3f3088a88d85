// Driver images in the portable-executable form (x86-64), made byte by byte.
// A default PeImage is a good image: code, data with two addresses that need
// relocating, exports by name and by ordinal, imports from VXCORE1 by name
// and by ordinal and from VXHOST1 by name, a relocation table and an
// uninitialised section. Each test changes one field, or patches the bytes.
#ifndef QUON_TESTS_FW_IMAGE_PE_BUILDER_H
#define QUON_TESTS_FW_IMAGE_PE_BUILDER_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quon::test {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits, low byte first, and drops the rest: 0x8664 becomes 64 86. The buffer
// grows with zero bytes when the field lies past its end, so callers may write fields in any
// order.
inline void Put16(Bytes &b, size_t at, uint32_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(Bytes &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xffff);
    Put16(b, at + 2, v >> 16);
}

inline void Put64(Bytes &b, size_t at, uint64_t v)
{
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Writes the text and a closing zero, growing the buffer if needed. The zero lands on the byte
// after the text even when the buffer was already longer, so a text placed in front of existing
// data needs room for it.
inline void PutText(Bytes &b, size_t at, const std::string &s)
{
    if (b.size() < at + s.size() + 1)
        b.resize(at + s.size() + 1);
    std::copy(s.begin(), s.end(), b.begin() + static_cast<ptrdiff_t>(at));
    b[at + s.size()] = 0;
}

// A test edits the fields and then calls Build(), which reads them afresh each time and changes
// none. The section addresses are constants, so editing section_alignment or image_size alters
// only the number in the header and moves nothing.
struct PeImage {
    // Where things land in the default image.
    static constexpr uint32_t kTextRva = 0x1000;
    // The four words lie at offsets 0, 8, 16 and 24 of this section. Build() turns each address
    // back into an offset by subtracting kDataRva.
    static constexpr uint32_t kDataRva = 0x2000;
    static constexpr uint32_t kPointerToText = kDataRva;      // relocated
    static constexpr uint32_t kPointerToCounter = kDataRva + 8; // relocated
    static constexpr uint32_t kPlainWord = kDataRva + 16;     // not relocated
    static constexpr uint32_t kCounter = kDataRva + 24;
    static constexpr uint64_t kPlainWordValue = 0x1122334455667788;
    static constexpr uint32_t kCounterValue = 42;
    static constexpr uint32_t kExportRva = 0x3000;
    static constexpr uint32_t kImportRva = 0x4000;
    static constexpr uint32_t kRelocationRva = 0x5000;
    static constexpr uint32_t kBssRva = 0x6000;
    // The last section starts at 0x6000 and is 0x100 bytes long; rounded up to the alignment of
    // 0x1000, the image ends at 0x7000.
    static constexpr uint32_t kImageSize = 0x7000;
    static constexpr size_t kFileAlignment = 0x200;

    struct Export {
        std::string name; // empty: by ordinal only
        uint32_t rva;
    };
    struct Import {
        std::string name; // empty: by ordinal
        // Holds the ordinal when the name is empty, and otherwise the hint written in front of the
        // name.
        uint32_t ordinal_or_hint;
    };
    struct ImportedImage {
        std::string image;
        std::vector<Import> symbols;
    };
    struct Relocation {
        uint32_t rva;
        int type;
    };

    uint32_t new_header_at = 0x80;
    uint16_t machine = 0x8664;
    uint16_t flags = 0x2022; // executable, large addresses, DLL
    // The size of the 64-bit form: 112 bytes of fixed fields and 16 directory entries of 8 bytes.
    // Changing it changes only the header field, since the section headers are placed with a
    // literal 240.
    uint16_t optional_size = 240;
    uint16_t optional_magic = 0x20b;
    uint64_t image_base = 0x180000000;
    uint32_t section_alignment = 0x1000;
    uint32_t image_size = kImageSize;

    bool export_table = true;
    std::string export_name = "BYTEPE.dll";
    // With the default exports the ordinals run from 5 to 8: VxDrv1Begin is 5, Pointer 6,
    // _Underscored 7, and the nameless word 8.
    uint32_t ordinal_base = 5;
    // Ordinal ordinal_base + i is exports[i]; names are sorted when written.
    std::vector<Export> exports = {
        {"VxDrv1Begin", kTextRva},
        {"Pointer", kPointerToText},
        {"_Underscored", kCounter},
        {"", kPlainWord},
    };
    std::vector<ImportedImage> imports = {
        {"VXCORE1.dll", {{"VxResAllocate", 0}, {"", 1}}},
        {"VXHOST1.dll", {{"HostInfo", 3}}},
    };
    // Keep entries of one page next to each other. RelocationSection() groups only neighbours, so
    // a page that comes up again later gets a second block.
    std::vector<Relocation> relocations = {
        {kPointerToText, 10},
        {kPointerToCounter, 10},
    };

    // Applied to the finished bytes.
    std::function<void(const PeImage &, Bytes &)> patch;

    static constexpr int kSections = 6; // .text .data .edata .idata .reloc .bss
    // Skips the 4-byte signature, the 20-byte file header and the optional header; each section
    // header takes 40 bytes. By default the first is at 0x80 + 264 = 0x188 and the sixth ends at
    // 0x278, well inside the 0x400 bytes kept for headers.
    size_t SectionHeaderAt(int i) const { return new_header_at + 4 + 20 + 240 + 40 * static_cast<size_t>(i); }
    // Each section owns one 0x200 unit after the headers, so section 3 starts at 0xa00 whatever
    // the sizes of those before it.
    static size_t SectionFileOffset(int i) { return 0x400 + kFileAlignment * static_cast<size_t>(i); }

    // The import address table's slot of imports[image].symbols[k].
    uint32_t ImportSlotRva(size_t image, size_t k) const
    {
        uint32_t at = kImportRva;
        // Each earlier image takes a slot for each symbol and one zero slot that ends its table.
        // For the default image, slot (1, 0) is 0x4000 + 8 * 3 = 0x4018.
        for (size_t i = 0; i < image; i++)
            at += 8 * static_cast<uint32_t>(imports[i].symbols.size() + 1);
        return at + 8 * static_cast<uint32_t>(k);
    }

    // A fixed pattern in which all 64 bytes differ, so a copy that is shifted or cut short shows
    // up when a test compares it with the mapped section.
    static Bytes TextBytes()
    {
        Bytes code(0x40);
        for (size_t i = 0; i < code.size(); i++)
            code[i] = static_cast<uint8_t>(0x90 + i * 7);
        return code;
    }

    Bytes Build() const
    {
        Bytes text = TextBytes();
        Bytes data;
        // Both addresses are written as if the image sat at image_base, here 0x180001000. They
        // become right only when the loader adds the distance between the real and the preferred
        // base.
        Put64(data, kPointerToText - kDataRva, image_base + kTextRva);
        Put64(data, kPointerToCounter - kDataRva, image_base + kCounter);
        Put64(data, kPlainWord - kDataRva, kPlainWordValue);
        Put32(data, kCounter - kDataRva, kCounterValue);
        // These are made before the headers because the directory entries and section headers need
        // their final sizes.
        Bytes edata = ExportSection();
        Bytes idata = ImportSection();
        Bytes reloc = RelocationSection();

        struct Section {
            const char *name;
            uint32_t rva;
            const Bytes *contents;
            uint32_t virtual_size;
        };
        const Section sections[kSections] = {
            {".text", kTextRva, &text, 0},
            {".data", kDataRva, &data, 0},
            {".edata", kExportRva, &edata, 0},
            {".idata", kImportRva, &idata, 0},
            {".reloc", kRelocationRva, &reloc, 0},
            {".bss", kBssRva, nullptr, 0x100},
        };

        // The vector starts as 0x400 zero bytes, so every header field not set below reads as
        // zero.
        Bytes b(SectionFileOffset(0)); // the headers
        b[0] = 'M';
        b[1] = 'Z';
        Put32(b, 0x3c, new_header_at);
        size_t at = new_header_at;
        // The signature is four bytes, P, E and two zeros. PutText writes the first zero and the
        // other is already there in the default layout.
        PutText(b, at, "PE");
        Put16(b, at + 4, machine);
        Put16(b, at + 6, kSections);
        Put16(b, at + 20, optional_size);
        Put16(b, at + 22, flags);

        size_t opt = at + 24;
        Put16(b, opt, optional_magic);
        Put64(b, opt + 24, image_base);
        Put32(b, opt + 32, section_alignment);
        Put32(b, opt + 36, kFileAlignment);
        Put32(b, opt + 56, image_size);
        Put32(b, opt + 60, 0x400);
        Put32(b, opt + 108, 16);
        // Each entry is an address and a size, 8 bytes together, starting 112 bytes into the
        // optional header. Entry 5 is therefore at opt + 152.
        auto directory = [&](int i, uint32_t rva, size_t size) {
            Put32(b, opt + 112 + 8 * i, rva);
            Put32(b, opt + 112 + 8 * i + 4, static_cast<uint32_t>(size));
        };
        // A table that is left out keeps a zero entry, which is how the format says that it is
        // absent.
        if (export_table)
            directory(0, kExportRva, edata.size());
        // The size counts the closing all-zero descriptor too: two images make 20 * 3 = 60 bytes.
        if (!imports.empty())
            directory(1, ImportDescriptorsRva(), 20 * (imports.size() + 1));
        if (!relocations.empty())
            directory(5, kRelocationRva, reloc.size());

        for (int i = 0; i < kSections; i++) {
            const Section &s = sections[i];
            size_t h = SectionHeaderAt(i);
            PutText(b, h, s.name);
            size_t size = s.contents ? s.contents->size() : 0;
            // A larger section would run into the file space of the next one, which starts exactly
            // 0x200 bytes later.
            if (size > kFileAlignment)
                throw std::length_error("a section of the test image outgrew its room");
            // The virtual size is the true length, 28 bytes for .data, while the size in the file
            // is always the full 0x200. A section without contents keeps zero for its file size
            // and offset.
            Put32(b, h + 8, s.contents ? static_cast<uint32_t>(size) : s.virtual_size);
            Put32(b, h + 12, s.rva);
            if (size > 0) {
                size_t file_at = SectionFileOffset(i);
                Put32(b, h + 16, kFileAlignment);
                Put32(b, h + 20, static_cast<uint32_t>(file_at));
                // Sections are written in rising file order, so this only ever grows the buffer,
                // and it zero-fills the padding. The default file ends with .reloc at 0xe00, with
                // no spare byte after it.
                b.resize(file_at + kFileAlignment);
                std::copy(s.contents->begin(), s.contents->end(), b.begin() + static_cast<ptrdiff_t>(file_at));
            }
        }
        // Runs last, so a patch may overwrite any field or cut the file short without a later step
        // undoing it.
        if (patch)
            patch(*this, b);
        return b;
    }

private:
    // After the address tables and the lookup tables.
    uint32_t ImportDescriptorsRva() const
    {
        // The default image has 3 + 2 = 5 slots with the closing zeros. Two tables of that shape
        // take 80 bytes, which puts the descriptors at 0x4050.
        uint32_t slots = 0;
        for (const auto &image : imports)
            slots += static_cast<uint32_t>(image.symbols.size() + 1);
        return kImportRva + 2 * 8 * slots;
    }

    Bytes ExportSection() const
    {
        Bytes s(40);
        std::vector<std::pair<std::string, uint16_t>> named;
        for (size_t i = 0; i < exports.size(); i++)
            if (!exports[i].name.empty())
                named.emplace_back(exports[i].name, static_cast<uint16_t>(i));
        // The format wants names in rising byte order, so Pointer comes before VxDrv1Begin and
        // _Underscored last. Each name carries its index into exports along, so sorting does not
        // change any ordinal.
        std::sort(named.begin(), named.end());

        // Offsets within the section. The default four exports and three names put the function
        // table at 40, the names at 56, the ordinals at 68 and the text at 74. A test patches
        // offset 56 directly, so moving these tables breaks it.
        uint32_t functions = 40;
        uint32_t names = functions + 4 * static_cast<uint32_t>(exports.size());
        uint32_t ordinals = names + 4 * static_cast<uint32_t>(named.size());
        uint32_t text = ordinals + 2 * static_cast<uint32_t>(named.size());
        Put32(s, 12, kExportRva + text);
        PutText(s, text, export_name);
        text += static_cast<uint32_t>(export_name.size() + 1);
        Put32(s, 16, ordinal_base);
        Put32(s, 20, static_cast<uint32_t>(exports.size()));
        Put32(s, 24, static_cast<uint32_t>(named.size()));
        Put32(s, 28, kExportRva + functions);
        Put32(s, 32, kExportRva + names);
        Put32(s, 36, kExportRva + ordinals);
        for (size_t i = 0; i < exports.size(); i++)
            Put32(s, functions + 4 * i, exports[i].rva);
        for (size_t i = 0; i < named.size(); i++) {
            Put32(s, names + 4 * i, kExportRva + text);
            // The stored value is the plain index into the function table; ordinal_base is not
            // added.
            Put16(s, ordinals + 2 * i, named[i].second);
            PutText(s, text, named[i].first);
            text += static_cast<uint32_t>(named[i].first.size() + 1);
        }
        return s;
    }

    // Address tables, then lookup tables of the same shape, then the
    // descriptors, then the names.
    Bytes ImportSection() const
    {
        if (imports.empty())
            return {};
        uint32_t descriptors = ImportDescriptorsRva() - kImportRva;
        // The descriptors follow two tables of equal size, so half their offset is where the
        // second begins: 40 of 80 by default.
        uint32_t lookup_tables = descriptors / 2;
        uint32_t text = descriptors + 20 * static_cast<uint32_t>(imports.size() + 1);
        // Starts zeroed up to the first name, which supplies the zero slots that end each table
        // and the all-zero last descriptor without writing them.
        Bytes s(text);
        uint32_t slot = 0;
        for (size_t i = 0; i < imports.size(); i++) {
            const ImportedImage &image = imports[i];
            uint32_t d = descriptors + 20 * static_cast<uint32_t>(i);
            Put32(s, d, kImportRva + lookup_tables + slot);
            Put32(s, d + 16, kImportRva + slot);
            for (const Import &symbol : image.symbols) {
                uint64_t entry;
                if (symbol.name.empty()) {
                    // The top bit marks an import by ordinal, with the number in the low bits:
                    // ordinal 1 is stored as 0x8000000000000001.
                    entry = uint64_t{1} << 63 | symbol.ordinal_or_hint;
                } else {
                    entry = kImportRva + text;
                    Put16(s, text, symbol.ordinal_or_hint);
                    PutText(s, text + 2, symbol.name);
                    // Hint, name and closing zero, with the sum rounded up to an even step:
                    // HostInfo needs 2 + 8 + 1 = 11 bytes and advances by 12.
                    text += static_cast<uint32_t>(2 + symbol.name.size() + 1 + 1) & ~1u;
                }
                Put64(s, slot, entry); // the loader overwrites the slot
                Put64(s, lookup_tables + slot, entry);
                slot += 8;
            }
            // Steps over the zero slot that ends this image's table; ImportSlotRva() counts the
            // same extra slot, and the two must agree.
            slot += 8;
            Put32(s, d + 12, kImportRva + text);
            PutText(s, text, image.image);
            text += static_cast<uint32_t>(image.image.size() + 1);
        }
        return s;
    }

    // One block per page, each padded to whole words with a skipped entry.
    Bytes RelocationSection() const
    {
        Bytes s;
        size_t i = 0;
        while (i < relocations.size()) {
            uint32_t page = relocations[i].rva & ~0xfffu;
            size_t block = s.size();
            size_t at = block + 8;
            // The entry has the type in its top four bits and the offset within the page below
            // them: type 10 at 0x2008 gives 0xa008.
            for (; i < relocations.size() && (relocations[i].rva & ~0xfffu) == page; i++, at += 2)
                Put16(s, at, static_cast<uint32_t>(relocations[i].type) << 12 | (relocations[i].rva & 0xfff));
            // Three entries make 8 + 6 = 14 bytes, so a zero entry brings the block to 16. The
            // default two make 12 and need none.
            if ((at - block) % 4 != 0) {
                Put16(s, at, 0);
                at += 2;
            }
            // The block's header is filled in last, because its size, padding included, is known
            // only after the entries are written.
            Put32(s, block, page);
            Put32(s, block + 4, static_cast<uint32_t>(at - block));
        }
        return s;
    }
};

} // namespace quon::test

#endif
