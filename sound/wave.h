// RIFF/WAVE reader: the format record, the sample bytes and the sampler loop
// of a WAVE file, read from a file or from memory without trusting any size
// the file states.
#ifndef SONX_WAVE_H
#define SONX_WAVE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonx::wave {

// Where a file's bytes come from.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool Read(uint64_t offset, void *dst, size_t n) const = 0;
};

class MemorySource final : public Source {
public:
    MemorySource(const void *bytes, size_t size) : bytes_(static_cast<const uint8_t *>(bytes)), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void *dst, size_t n) const override;

private:
    const uint8_t *bytes_;
    size_t size_;
};

// A regular file; anything else (a directory, a pipe, a device) does not open,
// so a load can never block on it.
class FileSource final : public Source {
public:
    static std::unique_ptr<FileSource> Open(const char *path);
    ~FileSource() override;
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void *dst, size_t n) const override;

private:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

enum class Status {
    kOk,
    kCannotOpen,      // no such file, or not a regular file
    kNotRiffWave,     // the first chunk is not "RIFF" of form "WAVE"
    kNoFormat,        // no "fmt " chunk
    kFormatTooShort,  // "fmt " shorter than 16 bytes
    kFormatTruncated, // the format record or its extra bytes run past the end of the file
    kNoData,          // no "data" chunk
    kDataTruncated,   // the data chunk claims more bytes than the file holds
    kDataTooLarge,    // more sample bytes than a sound buffer can hold
    kNoMemory,
    kUnplayable,      // a format the mixer cannot play
    kBadSize,         // too few sample bytes for a sound buffer
};

const char *StatusText(Status status);

// The format record as the file stores it (little-endian fields, whatever the host).
struct Format {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    uint16_t extra_size = 0;     // 0 for PCM
    std::vector<uint8_t> extra;  // extra_size bytes after the record
};

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;

// The sampler loop; only `looping` matters for playback. start and end are the
// first loop's points in frames, doubled, as the record has always stored them.
struct LoopRecord {
    uint32_t looping = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};

struct Wave {
    Format format;
    std::unique_ptr<uint8_t[]> data;
    uint32_t data_size = 0;
    LoopRecord loop;
    uint32_t play_ms = 0; // trunc(data bytes / average bytes per second x 1000)
};

// The largest number of sample bytes a sound buffer holds.
inline constexpr uint32_t kMaxDataBytes = 0x0FFFFFFF;

Status Read(const Source &source, Wave *wave);
Status Load(const char *path, Wave *wave);

} // namespace sonx::wave

#endif
