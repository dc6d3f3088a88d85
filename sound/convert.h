// Sample data in the mixer's form: 16-bit frames at the output rate, mono or
// stereo, made once when a sound buffer is created.
#ifndef SONX_CONVERT_H
#define SONX_CONVERT_H

#include <cstdint>
#include <memory>

#include "wave.h"

namespace sonx::convert {

inline constexpr uint32_t kOutputRate = 44100;
// Frequencies a sound buffer accepts.
inline constexpr uint32_t kMinRate = 100;
inline constexpr uint32_t kMaxRate = 200000;
// The fewest sample bytes a sound buffer holds.
inline constexpr uint32_t kMinDataBytes = 4;
// Converted samples are capped at about 50 minutes, so that a slow rate cannot
// blow a small file up into gigabytes.
inline constexpr uint64_t kMaxOutputFrames = uint64_t(1) << 27;

struct Pcm {
    std::unique_ptr<int16_t[]> samples; // frames x channels, interleaved
    uint32_t frames = 0;
    int channels = 0;
};

// Whether the mixer can play sample bytes of this format: 8-bit unsigned or
// 16-bit signed PCM (also in the extensible form), one or two channels, a
// consistent block size, a rate the buffers accept and a sane size.
wave::Status Check(const wave::Format &format, uint32_t bytes);

// Decodes and resamples to the output rate with a windowed-sinc filter. A
// periodic sample is one turn of a loop: it is filtered as repeating, and its
// length rounded, so that the loop point stays seamless. Checks first.
wave::Status ToOutput(const wave::Format &format, const uint8_t *bytes, uint32_t size, bool periodic, Pcm *pcm);

} // namespace sonx::convert

#endif
