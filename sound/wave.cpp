/*
 * Parses a WAVE file through the Source interface, whose Read refuses any range outside the
 * source. Load opens the file and hands it to Read, which checks the RIFF header and then finds
 * the format, data and sampler chunks, each by a new walk from the start, so their order in the
 * file does not matter. The first failure ends the parse with its status, and the Wave may then be
 * partly filled.
 */
#include "wave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonx::wave {
namespace {

uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Chunk {
    uint64_t offset; // of the chunk's data
    uint32_t size;
};

// Walks the chunks from `begin` up to `end` looking for `id`. Stated sizes
// only move the walk forward, so a lying size ends the search, never a read.
bool FindChunk(const Source &source, uint64_t begin, uint64_t end, const char *id, Chunk *chunk)
{
    // Only the header must fit before the end; whether the data does is left to the caller. The
    // first match wins.
    for (uint64_t pos = begin; pos + 8 <= end;) {
        uint8_t header[8];
        if (!source.Read(pos, header, sizeof header))
            return false;
        uint32_t size = Le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *chunk = {pos + 8, size};
            return true;
        }
        // A 5-byte chunk at 12 puts the next header at 12 + 8 + 5 + 1 = 26. The 64-bit sum keeps a
        // size near 2^32 from wrapping the walk backwards.
        pos += 8 + uint64_t(size) + (size & 1); // chunks are padded to even sizes
    }
    return false;
}

Status ReadFormat(const Source &source, const Chunk &chunk, Format *format)
{
    if (chunk.size < 16)
        return Status::kFormatTooShort;
    uint8_t record[16];
    if (!source.Read(chunk.offset, record, sizeof record))
        return Status::kFormatTruncated;
    format->format_tag = Le16(record);
    format->channels = Le16(record + 2);
    format->samples_per_sec = Le32(record + 4);
    format->avg_bytes_per_sec = Le32(record + 8);
    format->block_align = Le16(record + 12);
    format->bits_per_sample = Le16(record + 14);
    // Cleared before the PCM return, so a reused Format keeps no extra bytes from an earlier file.
    format->extra_size = 0;
    format->extra.clear();
    if (format->format_tag == kFormatPcm)
        return Status::kOk;
    // Other formats carry their own extra bytes after the record.
    uint8_t extra_size[2];
    if (!source.Read(chunk.offset + 16, extra_size, sizeof extra_size))
        return Status::kFormatTruncated;
    format->extra_size = Le16(extra_size);
    // The count is a 16-bit field, so a false one costs at most 65535 bytes before the read fails.
    format->extra.resize(format->extra_size);
    if (!source.Read(chunk.offset + 18, format->extra.data(), format->extra.size()))
        return Status::kFormatTruncated;
    return Status::kOk;
}

} // namespace

bool MemorySource::Read(uint64_t offset, void *dst, size_t n) const
{
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow that
    // offset + n could have.
    if (offset > size_ || n > size_ - offset)
        return false;
    // An empty vector may pass a null dst, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(dst, bytes_ + offset, n);
    return true;
}

std::unique_ptr<FileSource> FileSource::Open(const char *path)
{
    if (!path)
        return nullptr;
    // Non-blocking, so that opening a pipe does not wait for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, uint64_t(st.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

bool FileSource::Read(uint64_t offset, void *dst, size_t n) const
{
    if (offset > size_ || n > size_ - offset)
        return false;
    auto *out = static_cast<uint8_t *>(dst);
    while (n > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads are
        // independent of each other. It may return fewer bytes than asked, hence the loop.
        ssize_t got = ::pread(fd_, out, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // the file shrank or failed under us
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

const char *StatusText(Status status)
{
    switch (status) {
    case Status::kOk: return "loaded";
    case Status::kCannotOpen: return "cannot open the file";
    case Status::kNotRiffWave: return "not a RIFF/WAVE file";
    case Status::kNoFormat: return "no \"fmt \" chunk";
    case Status::kFormatTooShort: return "\"fmt \" chunk shorter than 16 bytes";
    case Status::kFormatTruncated: return "format record cut short by the end of the file";
    case Status::kNoData: return "no \"data\" chunk";
    case Status::kDataTruncated: return "\"data\" chunk runs past the end of the file";
    case Status::kDataTooLarge: return "\"data\" chunk too large for a sound buffer";
    case Status::kNoMemory: return "out of memory";
    case Status::kUnplayable: return "format not playable (only 8- or 16-bit PCM, mono or stereo)";
    case Status::kBadSize: return "too few sample bytes";
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler can
    // warn about a status that has no text.
    return "unknown";
}

Status Read(const Source &source, Wave *wave)
{
    uint8_t riff[12];
    if (!source.Read(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Status::kNotRiffWave;
    // Chunks are searched for inside the RIFF chunk, from just after the form type.
    const uint64_t begin = 12;
    // A stated RIFF size of 36 ends the search at 44 even if the file goes on; a size beyond the
    // file is cut to the file's length.
    const uint64_t end = std::min<uint64_t>(8 + uint64_t(Le32(riff + 4)), source.Size());

    Chunk chunk;
    if (!FindChunk(source, begin, end, "fmt ", &chunk))
        return Status::kNoFormat;
    if (Status s = ReadFormat(source, chunk, &wave->format); s != Status::kOk)
        return s;

    if (!FindChunk(source, begin, end, "data", &chunk))
        return Status::kNoData;
    // In a 1000-byte file with data at 44, up to 956 bytes pass. Both size checks come before the
    // allocation, so a false size cannot claim memory.
    if (chunk.size > source.Size() - std::min(chunk.offset, source.Size()))
        return Status::kDataTruncated;
    if (chunk.size > kMaxDataBytes)
        return Status::kDataTooLarge;
    // At least one byte is allocated, so data is non-null even for an empty chunk; nothrow turns a
    // failed allocation into a status.
    wave->data.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(chunk.size, 1)]);
    if (!wave->data)
        return Status::kNoMemory;
    if (!source.Read(chunk.offset, wave->data.get(), chunk.size))
        return Status::kDataTruncated;
    wave->data_size = chunk.size;

    // A missing, short or unreadable sampler chunk only means no loop.
    wave->loop = {};
    uint8_t sampler[60];
    // The chunk's size alone turns looping on. Its first loop begins at byte 36, with the start
    // point at 44 and the end point at 48.
    if (FindChunk(source, begin, end, "smpl", &chunk) && chunk.size >= sizeof sampler &&
        source.Read(chunk.offset, sampler, sizeof sampler))
        wave->loop = {1, Le32(sampler + 44) * 2, Le32(sampler + 48) * 2};

    const uint32_t rate = wave->format.avg_bytes_per_sec;
    // 22050 bytes at 88200 bytes per second give 250 ms. The product needs 64 bits, and a zero
    // rate gives 0 instead of a division by zero.
    wave->play_ms = rate ? uint32_t(uint64_t(wave->data_size) * 1000 / rate) : 0;
    return Status::kOk;
}

Status Load(const char *path, Wave *wave)
{
    // The file closes on return; the Wave holds its own copy of the bytes.
    std::unique_ptr<FileSource> file = FileSource::Open(path);
    if (!file)
        return Status::kCannotOpen;
    return Read(*file, wave);
}

} // namespace sonx::wave
