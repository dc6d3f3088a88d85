// TGA images into memory pixelmaps. Pixel bytes go into the pixelmap as the
// file holds them: TGA stores little-endian values with blue first, which is
// how the memory device lays out its 16-, 24- and 32-bit pixels.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/pixelmap.h>
#include <vexa/resource.h>
#include <vexa/tga.h>

namespace {

constexpr size_t kHeaderSize = 18;

enum ImageType : vx_uint8 {
    kColourMapped = 1,
    kTrueColour = 2,
    kColourMappedRle = 9,
    kTrueColourRle = 10,
};

// Descriptor bits.
constexpr vx_uint8 kTopRowFirst = 0x20;
constexpr vx_uint8 kRightToLeft = 0x10;

// Run-length packet header: a run of one value, else that many raw values.
constexpr vx_uint8 kRunPacket = 0x80;
constexpr vx_uint8 kPacketCount = 0x7F;

constexpr int kPaletteEntries = 256;

struct Header {
    vx_uint8 id_length;
    vx_uint8 colour_map_present;
    vx_uint8 image_type;
    vx_uint16 map_first;
    vx_uint16 map_length;
    vx_uint8 map_entry_bits;
    vx_uint16 width;
    vx_uint16 height;
    vx_uint8 depth;
    vx_uint8 descriptor;
};

vx_uint16 Le16(const vx_uint8 *p)
{
    return static_cast<vx_uint16>(p[0] | p[1] << 8);
}

Header Parse(const vx_uint8 (&b)[kHeaderSize])
{
    // Bytes 8 to 11 hold the screen origin, which nothing here uses.
    return Header{b[0], b[1], b[2], Le16(b + 3), Le16(b + 5), b[7], Le16(b + 12), Le16(b + 14), b[16], b[17]};
}

bool IsColourMapped(vx_uint8 type)
{
    return type == kColourMapped || type == kColourMappedRle;
}

// Bytes a colour-map entry of this many bits takes, 0 for widths with no
// agreed meaning.
int MapEntryBytes(int bits)
{
    switch (bits) {
    case 15:
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

// A colour-map entry as a palette slot: blue, green, red, 0. Two-byte entries
// are x-5-5-5 with the attribute bit ignored, widened by 8.
void PaletteSlot(const vx_uint8 *entry, int entry_bytes, vx_uint8 *slot)
{
    if (entry_bytes == 2) {
        const vx_uint16 v = Le16(entry);
        slot[0] = static_cast<vx_uint8>((v & 0x1F) * 8);
        slot[1] = static_cast<vx_uint8>((v >> 5 & 0x1F) * 8);
        slot[2] = static_cast<vx_uint8>((v >> 10 & 0x1F) * 8);
    } else {
        std::memcpy(slot, entry, 3);
    }
    slot[3] = 0;
}

class File {
public:
    explicit File(const char *name) : file_(VxFileOpenRead(name, 0, nullptr, nullptr)) {}
    ~File()
    {
        if (file_)
            VxFileClose(file_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool is_open() const { return file_ != nullptr; }
    bool Read(void *buffer, size_t n) { return n == 0 || VxFileRead(buffer, 1, n, file_) == n; }
    // Past the end is no error here; the next read finds it.
    void Skip(size_t n)
    {
        if (n)
            VxFileAdvance(n, file_);
    }

private:
    vx_file *file_;
};

class Loader {
public:
    Loader(const char *name, vx_uint32 flags) : name_(name), flags_(flags), file_(name) {}
    ~Loader()
    {
        if (pm_)
            VxPixelmapFree(pm_);
    }
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    vx_pixelmap *Load()
    {
        if (!file_.is_open()) {
            VxFailure("Could not open '%s' for reading", name_);
            return nullptr;
        }
        vx_uint8 bytes[kHeaderSize];
        if (!file_.Read(bytes, sizeof bytes)) {
            VxFailure("Unable to read header information from '%s'", name_);
            return nullptr;
        }
        h_ = Parse(bytes);
        vx_uint8 type;
        if (!Accept(&type))
            return nullptr;
        file_.Skip(h_.id_length);

        pm_ = Allocate(type, h_.width, h_.height);
        if (pm_ == nullptr)
            return nullptr;
        bpp_ = VxPixelmapTypeInfo[type].bits / 8;

        if (h_.colour_map_present) {
            if (h_.depth == 8) {
                if (!ReadPalette())
                    return nullptr;
            } else {
                file_.Skip(size_t{h_.map_length} * ((h_.map_entry_bits + 7u) / 8));
            }
        }
        if (!ReadRows()) {
            VxFailure("Unable to read image data from '%s'", name_);
            return nullptr;
        }
        return std::exchange(pm_, nullptr);
    }

private:
    // Finds the pixel type for the header's kind of image, or reports why
    // there is none: an unknown image type first, then an unknown depth, then
    // a depth the image type does not take.
    bool Accept(vx_uint8 *type)
    {
        const vx_uint8 t = h_.image_type;
        const bool known = IsColourMapped(t) || t == kTrueColour || t == kTrueColourRle;
        if (known) {
            switch (h_.depth) {
            case 8:
                *type = VX_PMT_INDEX_8;
                break;
            case 15:
            case 16: // x-5-5-5 with an attribute bit, like 15
                *type = VX_PMT_RGB_555;
                break;
            case 24:
                *type = VX_PMT_RGB_888;
                break;
            case 32:
                *type = flags_ & VX_TGAF_ALPHA ? VX_PMT_RGBA_8888 : VX_PMT_RGBX_888;
                break;
            default:
                VxFailure("%d bit TGA file '%s' not supported", h_.depth, name_);
                return false;
            }
            if (IsColourMapped(t) == (h_.depth == 8))
                return true;
        }
        VxFailure("TGA image type %d in file '%s' not supported", t, name_);
        return false;
    }

    vx_pixelmap *Allocate(vx_uint8 type, int w, int h)
    {
        vx_pixelmap *pm = VxPixelmapAllocate(type, w, h, nullptr, 0);
        if (pm && (pm->identifier = VxResStrDup(pm, name_)) != nullptr)
            return pm;
        if (pm)
            VxPixelmapFree(pm);
        VxFailure("Unable to make a %dx%d pixelmap for '%s'", w, h, name_);
        return nullptr;
    }

    // Entry i of the map goes to slot i; entries past the last slot are read
    // and dropped, slots no entry reaches stay black.
    bool ReadPalette()
    {
        const int entry_bytes = MapEntryBytes(h_.map_entry_bits);
        if (entry_bytes == 0) {
            VxFailure("%d bit colour map in TGA file '%s' not supported", h_.map_entry_bits, name_);
            return false;
        }
        vx_pixelmap *palette = Allocate(VX_PMT_RGBX_888, 1, kPaletteEntries);
        if (palette == nullptr)
            return false;
        VxResAdd(pm_, palette);
        pm_->palette = palette;

        vx_uint8 chunk[64 * 4];
        const int per_chunk = static_cast<int>(sizeof chunk) / entry_bytes;
        int index = h_.map_first;
        for (int left = h_.map_length; left > 0;) {
            const int n = std::min(left, per_chunk);
            if (!file_.Read(chunk, size_t(n) * entry_bytes)) {
                VxFailure("Unable to read palette from '%s'", name_);
                return false;
            }
            for (int i = 0; i < n && index < kPaletteEntries; ++i, ++index)
                PaletteSlot(chunk + i * entry_bytes, entry_bytes,
                            static_cast<vx_uint8 *>(palette->pixels) + ptrdiff_t{index} * palette->row_bytes);
            left -= n;
        }
        return true;
    }

    // File rows fill the pixelmap from the bottom up unless the descriptor
    // says the top row comes first.
    bool ReadRows()
    {
        const bool rle = h_.image_type == kColourMappedRle || h_.image_type == kTrueColourRle;
        const size_t row_size = size_t{h_.width} * bpp_;
        for (int i = 0; i < h_.height; ++i) {
            const int y = h_.descriptor & kTopRowFirst ? i : h_.height - 1 - i;
            vx_uint8 *row = static_cast<vx_uint8 *>(pm_->pixels) + ptrdiff_t{y} * pm_->row_bytes;
            if (!(rle ? DecodeRow(row) : file_.Read(row, row_size)))
                return false;
            if (h_.descriptor & kRightToLeft)
                Mirror(row);
        }
        return true;
    }

    // A packet may run on into the next row, as writers of the format's first
    // edition did; what runs past the last row is never read.
    bool DecodeRow(vx_uint8 *row)
    {
        for (int x = 0; x < h_.width;) {
            if (packet_left_ == 0) {
                vx_uint8 header;
                if (!file_.Read(&header, 1))
                    return false;
                packet_left_ = (header & kPacketCount) + 1;
                run_ = header & kRunPacket;
                if (run_ && !file_.Read(run_value_, bpp_))
                    return false;
            }
            const int n = std::min(packet_left_, h_.width - x);
            vx_uint8 *at = row + ptrdiff_t{x} * bpp_;
            if (run_) {
                for (int k = 0; k < n; ++k)
                    std::memcpy(at + k * bpp_, run_value_, bpp_);
            } else if (!file_.Read(at, size_t(n) * bpp_)) {
                return false;
            }
            x += n;
            packet_left_ -= n;
        }
        return true;
    }

    void Mirror(vx_uint8 *row) const
    {
        for (int a = 0, b = h_.width - 1; a < b; ++a, --b)
            std::swap_ranges(row + a * bpp_, row + (a + 1) * bpp_, row + b * bpp_);
    }

    const char *name_;
    vx_uint32 flags_;
    File file_;
    Header h_{};
    vx_pixelmap *pm_ = nullptr;
    int bpp_ = 0;
    // The run-length packet being read; it outlives the row it started in.
    int packet_left_ = 0;
    bool run_ = false;
    vx_uint8 run_value_[4] = {};
};

} // namespace

extern "C" vx_pixelmap *VxTgaLoad(const char *name, vx_uint32 flags)
{
    if (name == nullptr) {
        VxFailure("Could not open '%s' for reading", "");
        return nullptr;
    }
    return Loader(name, flags).Load();
}
