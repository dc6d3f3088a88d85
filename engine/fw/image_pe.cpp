// The engine's own loader for driver images in the portable-executable form
// (the x86-64 variant): maps the sections into one arena, reads the export
// table, binds the imports to the images they name and applies the base
// relocations. The mapped code is never run here: it follows another
// calling convention and lives in memory that is not executable.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/image.h>
#include <vexa/std.h>

#include "fw/image_private.h"

namespace {

constexpr vx_uint16 kMachine = 0x8664;
constexpr vx_uint16 kOptionalMagic = 0x20b;
constexpr vx_uint32 kOptionalSize = 240;
constexpr vx_uint16 kFlagRelocsStripped = 0x0001;
constexpr vx_uint16 kFlagExecutable = 0x0002;

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kDosNewHeaderAt = 0x3c;
constexpr size_t kSignatureAndFileHeader = 4 + 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSectionNameSize = 8;
constexpr size_t kExportDirectorySize = 40;
constexpr size_t kImportDescriptorSize = 20;
constexpr size_t kRelocationBlockHeader = 8;

// Where the optional header keeps what the loader needs.
constexpr size_t kImageBaseAt = 24;
constexpr size_t kSectionAlignmentAt = 32;
constexpr size_t kImageSizeAt = 56;
constexpr size_t kDirectoryCountAt = 108;
// Sixteen entries of 8 bytes from here end at 112 + 128 = 240, which is kOptionalSize.
// Relocations, entry 5, have their address at 152 and their size at 156.
constexpr size_t kDirectoriesAt = 112;
constexpr vx_uint32 kMaxDirectories = 16;
enum Directory { kExports = 0, kImports = 1, kRelocations = 5 };

enum RelocationType { kRelocSkip = 0, kRelocWord64 = 10 };
constexpr uint64_t kImportByOrdinal = uint64_t{1} << 63;
constexpr uint64_t kOrdinalMask = 0x7fffffff;

// Images that import each other would otherwise load one another without
// end: none is listed until its own imports are bound.
constexpr int kMaxNesting = 16;
// Shared by all loaders, since each nested import runs a Loader of its own. It is raised only
// while Load works on the mapped image, and comes back down whether that succeeds or not.
int nesting = 0;

// Putting values together from bytes makes them independent of the host's byte order and
// alignment: the bytes 64 86 read as 0x8664.
vx_uint16 Le16(const vx_uint8 *p)
{
    return static_cast<vx_uint16>(p[0] | p[1] << 8);
}

vx_uint32 Le32(const vx_uint8 *p)
{
    return static_cast<vx_uint32>(p[0]) | static_cast<vx_uint32>(p[1]) << 8 | static_cast<vx_uint32>(p[2]) << 16 |
           static_cast<vx_uint32>(p[3]) << 24;
}

uint64_t Le64(const vx_uint8 *p)
{
    return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

void PutLe64(vx_uint8 *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<vx_uint8>(v >> (8 * i));
}

// The file name without its directories and extension.
void PlainName(const char *file, char *out, size_t size)
{
    // The name ends at its first dot, so "drv/foo.v2.vdd" gives "foo"; a longer name than out can
    // hold is cut to size - 1 characters.
    const char *base = file;
    for (const char *p = file; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    size_t n = std::strcspn(base, ".");
    if (n >= size)
        n = size - 1;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

// Loads one file and is then done with. The first half reads the file front to back into the
// arena; the second works on the arena alone and checks the addresses it finds there against
// image_size_. The blocks it allocates hang off image_, so freeing that one undoes a half-finished
// load.
class Loader {
public:
    explicit Loader(const char *file) : file_name_(file) {}

    vx_image *Load()
    {
        file_ = VxFileOpenRead(file_name_, 0, nullptr, nullptr);
        if (file_ == nullptr)
            return nullptr; // not there: the caller tries elsewhere
        bool ok = nesting < kMaxNesting || Reject("images import each other too deeply");
        // The order is fixed: the headers give the sizes, CreateImage makes the owner of later
        // blocks, the section table must be checked before the arena gives each section its base,
        // and ReadSections needs those bases. Each step runs only if the ones before it succeeded.
        ok = ok && ReadHeaders() && CreateImage() && ReadSectionTable() && AllocateArena() && ReadSections();
        // Closed before the imports are bound, so nested loads do not pile up open files.
        VxFileClose(file_);
        nesting++;
        // BindImports may load further images through VxImageReference, which can come back to a
        // new Loader; that is why the depth is counted around this line.
        ok = ok && ReadExports() && BindImports() && Relocate();
        nesting--;
        if (!ok) {
            if (image_)
                VxResFree(image_); // gives back the images it imported from
            return nullptr;
        }
        return image_;
    }

private:
    // Returns false so that a check can refuse and report in one statement. It gives a warning,
    // not a failure: another loader may still take the name.
    bool Reject(const char *format, ...) VX_PRINTF(2, 3)
    {
        char why[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(why, sizeof why, format, args);
        va_end(args);
        VxWarning("Could not load %s: %s", file_name_, why);
        return false;
    }

    bool Read(void *buffer, size_t n)
    {
        if (VxFileRead(buffer, 1, n, file_) != n)
            return Reject("the file ends early");
        // Moves only after a full read, which keeps it in step with the file for SkipTo.
        position_ += n;
        return true;
    }

    // Files are only ever read forward.
    bool SkipTo(uint64_t offset)
    {
        if (offset < position_)
            return false;
        VxFileAdvance(static_cast<size_t>(offset - position_), file_);
        position_ = offset;
        return true;
    }

    bool Inside(uint64_t rva, uint64_t size) const
    {
        // Written as a subtraction so that large values cannot wrap: in an image of 0x3000 bytes,
        // 0x20 bytes at 0x2ff0 are refused because only 0x10 are left.
        return rva <= image_size_ && size <= image_size_ - rva;
    }

    // A text in the image, ended inside it.
    const char *StringAt(uint64_t rva) const
    {
        if (rva >= image_size_)
            return nullptr;
        const auto *s = arena_ + rva;
        // memchr stops at the image's end, so a text without a terminator gives null instead of
        // running on.
        return std::memchr(s, 0, image_size_ - rva) ? reinterpret_cast<const char *>(s) : nullptr;
    }

    template <typename T>
    T *Allocate(uint64_t count, vx_uint8 res_class)
    {
        // No block for a count of 0, and no warning either: callers must look at the count before
        // taking null for a failure.
        if (count == 0)
            return nullptr;
        uint64_t bytes = count * sizeof(T);
        auto *block = static_cast<T *>(VxResAllocate(image_, static_cast<size_t>(bytes), res_class));
        if (block == nullptr)
            Reject("no memory for %llu bytes", static_cast<unsigned long long>(bytes));
        return block;
    }

    bool ReadHeaders()
    {
        vx_uint8 dos[kDosHeaderSize];
        if (!Read(dos, sizeof dos))
            return false;
        // An offset of at least 64 lies at or past what has been read, so the SkipTo below cannot
        // be asked to go back.
        vx_uint32 header_at = Le32(dos + kDosNewHeaderAt);
        if (dos[0] != 'M' || dos[1] != 'Z' || header_at < kDosHeaderSize)
            return Reject("not an executable image");
        SkipTo(header_at);

        vx_uint8 header[kSignatureAndFileHeader];
        if (!Read(header, sizeof header))
            return false;
        if (std::memcmp(header, "PE\0\0", 4) != 0)
            return Reject("not an executable image");
        vx_uint16 machine = Le16(header + 4);
        n_sections_ = Le16(header + 6);
        vx_uint16 optional_size = Le16(header + 20);
        vx_uint16 flags = Le16(header + 22);
        if (machine != kMachine)
            return Reject("made for machine 0x%x, not 0x%x", machine, kMachine);
        // The arena lands wherever memory is free, so an image that cannot be relocated is of no
        // use.
        if (flags & kFlagRelocsStripped)
            return Reject("its relocations are stripped");
        if (!(flags & kFlagExecutable))
            return Reject("not marked executable");
        if (optional_size != kOptionalSize)
            return Reject("optional header of %u bytes, not %u", optional_size, kOptionalSize);

        vx_uint8 optional[kOptionalSize];
        if (!Read(optional, sizeof optional))
            return false;
        if (Le16(optional) != kOptionalMagic)
            return Reject("optional header of kind 0x%x, not 0x%x", Le16(optional), kOptionalMagic);
        image_base_ = Le64(optional + kImageBaseAt);
        section_alignment_ = Le32(optional + kSectionAlignmentAt);
        image_size_ = Le32(optional + kImageSizeAt);
        vx_uint32 n_directories = Le32(optional + kDirectoryCountAt);
        // Entries the file does not declare keep size 0, which later steps take as an absent
        // table.
        for (vx_uint32 i = 0; i < kMaxDirectories && i < n_directories; i++) {
            directories_[i].rva = Le32(optional + kDirectoriesAt + 8 * i);
            directories_[i].size = Le32(optional + kDirectoriesAt + 8 * i + 4);
        }
        return true;
    }

    bool CreateImage()
    {
        image_ = static_cast<vx_image *>(VxResAllocate(fw.res, sizeof(vx_image), VX_RES_IMAGE));
        if (image_ == nullptr)
            return Reject("out of memory");
        image_->type = VX_IMAGE_MAPPED;
        if (n_sections_ > 0) {
            image_->sections = Allocate<vx_image_section>(n_sections_, VX_RES_IMAGE_SECTIONS);
            if (image_->sections == nullptr)
                return false;
            // Nine bytes a section: a name that fills its 8 bytes has no terminator in the file.
            section_names_ = Allocate<char>(uint64_t{n_sections_} * (kSectionNameSize + 1), VX_RES_IMAGE_NAMES);
            if (section_names_ == nullptr)
                return false;
            image_->n_sections = n_sections_;
        }
        // Zero needs its own test, as it passes the mask and AllocateArena divides by it. For
        // 0x1800 the mask leaves 0x1000, so it is refused; for 0x1000 it leaves 0.
        if (section_alignment_ == 0 || (section_alignment_ & (section_alignment_ - 1)) != 0)
            return Reject("section alignment 0x%x is not a power of two", section_alignment_);
        if (image_size_ == 0)
            return Reject("its image size is 0");
        return true;
    }

    bool ReadSectionTable()
    {
        for (vx_uint32 i = 0; i < n_sections_; i++) {
            vx_uint8 header[kSectionHeaderSize];
            if (!Read(header, sizeof header))
                return false;
            vx_image_section &s = image_->sections[i];
            s.name = section_names_ + i * (kSectionNameSize + 1);
            std::memcpy(s.name, header, kSectionNameSize);
            s.virtual_size = Le32(header + 8);
            s.virtual_address = Le32(header + 12);
            s.data_size = Le32(header + 16);
            s.data_offset = Le32(header + 20);
            // Both sizes are checked because they may differ: ReadSections writes data_size bytes
            // into the arena, whatever the virtual size is.
            if (!Inside(s.virtual_address, s.virtual_size) || !Inside(s.virtual_address, s.data_size))
                return Reject("section %s lies outside the image", s.name);
        }
        return true;
    }

    bool AllocateArena()
    {
        // The extra alignment - 1 bytes leave room to move the start up: with 0x1000, a block at
        // an address ending in 0x123 is used from 0xedd bytes in, and an aligned one from its
        // first byte.
        auto *arena = Allocate<vx_uint8>(uint64_t{image_size_} + section_alignment_ - 1, VX_RES_IMAGE_ARENA);
        if (arena == nullptr)
            return false;
        uintptr_t at = reinterpret_cast<uintptr_t>(arena);
        arena_ = arena + ((section_alignment_ - at % section_alignment_) % section_alignment_);
        for (vx_uint32 i = 0; i < n_sections_; i++)
            image_->sections[i].base = arena_ + image_->sections[i].virtual_address;
        return true;
    }

    bool ReadSections()
    {
        for (vx_uint32 i = 0; i < n_sections_; i++) {
            const vx_image_section &s = image_->sections[i];
            if (s.data_offset == 0 || s.data_size == 0)
                continue;
            // Section data must come in the order of the table: one at 0x400 followed by one at
            // 0x200 is refused.
            if (!SkipTo(s.data_offset))
                return Reject("section %s goes back in the file", s.name);
            if (!Read(s.base, s.data_size))
                return false;
        }
        return true;
    }

    bool ReadExports()
    {
        const DataDirectory &dir = directories_[kExports];
        if (dir.size == 0)
            return Reject("it has no export table");
        if (!Inside(dir.rva, kExportDirectorySize))
            return Reject("its export table lies outside the image");
        const vx_uint8 *d = arena_ + dir.rva;
        const char *name = StringAt(Le32(d + 12));
        vx_uint32 n_functions = Le32(d + 20), n_names = Le32(d + 24);
        vx_uint32 functions_at = Le32(d + 28), names_at = Le32(d + 32), ordinals_at = Le32(d + 36);
        // The products are taken in 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32
        // bits and pass.
        if (name == nullptr || !Inside(functions_at, uint64_t{n_functions} * 4) ||
            !Inside(names_at, uint64_t{n_names} * 4) || !Inside(ordinals_at, uint64_t{n_names} * 2))
            return Reject("its export table lies outside the image");

        // An image that does not name itself goes by its file's name.
        char plain[256];
        if (name[0] == '\0') {
            PlainName(file_name_, plain, sizeof plain);
            name = plain;
        }
        // A copy, because plain dies with this method and VxImageReference later cuts the
        // identifier at its dot.
        image_->identifier = VxResStrDup(image_, name);
        if (image_->identifier == nullptr)
            return Reject("out of memory");
        image_->ordinal_base = Le32(d + 16);
        image_->functions = Allocate<void *>(n_functions, VX_RES_IMAGE_NAMES);
        if (n_functions && !image_->functions)
            return false;
        image_->names = Allocate<char *>(n_names, VX_RES_IMAGE_NAMES);
        image_->name_ordinals = image_->names ? Allocate<vx_uint16>(n_names, VX_RES_IMAGE_NAMES) : nullptr;
        if (n_names && !image_->name_ordinals)
            return false;
        image_->n_functions = n_functions;
        image_->n_names = n_names;

        for (vx_uint32 i = 0; i < n_functions; i++) {
            vx_uint32 rva = Le32(arena_ + functions_at + 4 * i);
            if (rva != 0 && rva >= image_size_)
                return Reject("export %u lies outside the image", image_->ordinal_base + i);
            image_->functions[i] = rva ? arena_ + rva : nullptr; // 0: no function at that ordinal
        }
        for (vx_uint32 i = 0; i < n_names; i++) {
            const char *export_name = StringAt(Le32(arena_ + names_at + 4 * i));
            if (export_name == nullptr)
                return Reject("an export name lies outside the image");
            // The names stay in the arena and in the file's order; LookupSorted relies on that
            // order being sorted.
            image_->names[i] = const_cast<char *>(export_name);
            // An index into functions, without ordinal_base; it is checked at lookup, not here.
            image_->name_ordinals[i] = Le16(arena_ + ordinals_at + 2 * i);
        }
        return true;
    }

    bool BindImports()
    {
        const DataDirectory &dir = directories_[kImports];
        if (dir.size == 0)
            return true;
        // The first pass counts the descriptors up to the one whose first word is 0 and checks
        // that each lies in the image, so the second pass can read them without testing again.
        uint64_t n = 0;
        for (uint64_t at = dir.rva;; at += kImportDescriptorSize, n++) {
            if (!Inside(at, kImportDescriptorSize))
                return Reject("its import table lies outside the image");
            if (Le32(arena_ + at) == 0)
                break;
        }
        if (n > UINT16_MAX)
            return Reject("it imports from too many images");
        image_->imports = Allocate<vx_image *>(n, VX_RES_IMAGE_NAMES);
        if (n > 0 && image_->imports == nullptr)
            return false;

        for (uint64_t i = 0; i < n; i++) {
            const vx_uint8 *d = arena_ + dir.rva + i * kImportDescriptorSize;
            vx_uint32 lookup_at = Le32(d), name_at = Le32(d + 12), slots_at = Le32(d + 16);
            const char *from_name = StringAt(name_at);
            if (from_name == nullptr)
                return Reject("an imported image's name lies outside the image");
            vx_image *from = VxImageReference(from_name);
            if (from == nullptr) {
                VxFailure("Could not reference image %s", from_name);
                return false;
            }
            // Noted before its symbols are bound, so a failure in BindFrom still gives the
            // reference back when the image is freed.
            image_->imports[image_->n_imports++] = from;
            if (!BindFrom(from, from_name, lookup_at, slots_at))
                return false;
        }
        return true;
    }

    bool BindFrom(vx_image *from, const char *from_name, uint64_t lookup_at, uint64_t slots_at)
    {
        // Two tables run side by side in 8-byte steps: entries are read from the lookup table
        // until a 0, and each address goes into the slot at the same position.
        for (;; lookup_at += 8, slots_at += 8) {
            if (!Inside(lookup_at, 8))
                return Reject("an import lookup table lies outside the image");
            uint64_t entry = Le64(arena_ + lookup_at);
            if (entry == 0)
                return true;
            if (!Inside(slots_at, 8))
                return Reject("an import address table lies outside the image");
            void *address;
            if (entry & kImportByOrdinal) {
                auto ordinal = static_cast<vx_uint32>(entry & kOrdinalMask);
                address = VxImageLookupOrdinal(from, ordinal);
                if (address == nullptr) {
                    VxFailure("Could not resolve imported ordinal %s:%d", from_name, static_cast<int>(ordinal));
                    return false;
                }
            } else {
                // The entry is the place of a 2-byte hint with the name behind it: for 0x2040 the
                // hint is at 0x2040 and the text at 0x2042.
                const char *symbol = Inside(entry, 2) ? StringAt(entry + 2) : nullptr;
                if (symbol == nullptr)
                    return Reject("an imported name lies outside the image");
                vx_uint16 hint = Le16(arena_ + entry);
                address = VxImageLookupName(from, symbol, hint);
                if (address == nullptr) {
                    VxFailure("Could not resolve imported symbol %s:%s (%d)", from_name, symbol, hint);
                    return false;
                }
            }
            PutLe64(arena_ + slots_at, reinterpret_cast<uintptr_t>(address));
        }
    }

    bool Relocate()
    {
        const DataDirectory &dir = directories_[kRelocations];
        // The difference may wrap below 0, and adding it modulo 2^64 still comes out right: with a
        // base of 0x140000000 and an arena at 0x10000000, the pointer 0x140001000 becomes
        // 0x10001000.
        uint64_t delta = reinterpret_cast<uintptr_t>(arena_) - image_base_;
        if (delta == 0 || dir.size == 0)
            return true;
        if (!Inside(dir.rva, dir.size))
            return Reject("its relocation table lies outside the image");
        for (uint64_t at = 0; at + kRelocationBlockHeader <= dir.size;) {
            const vx_uint8 *block = arena_ + dir.rva + at;
            vx_uint32 page = Le32(block), block_size = Le32(block + 4);
            // The lower limit also keeps the loop moving: a block of 0 bytes would be read for
            // ever.
            if (block_size < kRelocationBlockHeader || block_size > dir.size - at)
                return Reject("a relocation block of %u bytes does not fit its table", block_size);
            for (vx_uint32 e = kRelocationBlockHeader; e + 2 <= block_size; e += 2) {
                // The top 4 bits are the type, the low 12 an offset in the page: 0xa123 on page
                // 0x2000 is type 10 at 0x2123.
                vx_uint16 entry = Le16(block + e);
                int type = entry >> 12;
                uint64_t target = uint64_t{page} + (entry & 0xfff);
                if (target >= image_size_)
                    return Reject("a relocation at 0x%llx lies outside the image",
                                  static_cast<unsigned long long>(target));
                if (type == kRelocSkip)
                    continue;
                if (type != kRelocWord64)
                    return Reject("unknown relocation type %d", type);
                // The start is known to be inside, but a word that begins in the last 7 bytes
                // would run past the end.
                if (!Inside(target, 8))
                    return Reject("a relocation at 0x%llx lies outside the image",
                                  static_cast<unsigned long long>(target));
                PutLe64(arena_ + target, Le64(arena_ + target) + delta);
            }
            at += block_size;
        }
        return true;
    }

    struct DataDirectory {
        vx_uint32 rva = 0;
        vx_uint32 size = 0;
    };

    const char *file_name_;
    vx_file *file_ = nullptr;
    uint64_t position_ = 0;

    vx_uint16 n_sections_ = 0;
    uint64_t image_base_ = 0;
    vx_uint32 section_alignment_ = 0;
    vx_uint32 image_size_ = 0;
    DataDirectory directories_[kMaxDirectories];

    vx_image *image_ = nullptr;
    char *section_names_ = nullptr;
    // Start of the mapped image, aligned, and so possibly not the start of the allocated block;
    // image_ owns the block.
    vx_uint8 *arena_ = nullptr;
};

} // namespace

namespace vx::fw {

vx_image *EngineImageLoad(const char *file)
{
    if (file == nullptr)
        return nullptr;
    return Loader(file).Load();
}

} // namespace vx::fw
