#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <numbers>
#include <vector>

namespace sonx::convert {
namespace {

using wave::Status;

// Kernel: sinc with a Kaiser window, kZeroCrossings zero crossings each side,
// tabulated kSteps times per crossing and interpolated linearly.
constexpr int kZeroCrossings = 32;
constexpr int kSteps = 512;
constexpr double kKaiserBeta = 7.86; // about 80 dB stop band
// The cut-off, as a fraction of the lower of the two Nyquist frequencies,
// leaves room for the transition band below it, so nothing folds back.
constexpr double kCutoff = 0.92;

double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

const std::vector<float> &KernelTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kZeroCrossings * kSteps + 2, 0.0f);
        const double norm = BesselI0(kKaiserBeta);
        for (int i = 0; i <= kZeroCrossings * kSteps; ++i) {
            double u = double(i) / kSteps;
            double r = u / kZeroCrossings;
            double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            t[i] = float(sinc * BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm);
        }
        return t;
    }();
    return table;
}

// The weights for one output frame: `count` input frames from `back` frames
// before the one at or just before it.
struct Tap {
    int64_t back = 0;
    int count = 0;
    std::vector<float> weights;
};

constexpr uint64_t kMaxCachedPhases = 4096;

class Kernel {
public:
    // scale: the cut-off as a fraction of the input's Nyquist frequency;
    // radius: the kernel's reach in input frames.
    Kernel(double scale, double radius) : table_(KernelTable()), scale_(scale), radius_(radius) {}

    // frac: the output frame's distance past its input frame, in [0, 1).
    void Weights(double frac, int taps_max, Tap *tap) const
    {
        tap->back = int64_t(std::floor(radius_ - frac));
        const int64_t ahead = int64_t(std::floor(radius_ + frac));
        tap->count = int(tap->back + ahead + 1);
        tap->weights.resize(size_t(taps_max));
        const double steps = scale_ * kSteps; // table steps per input frame of distance
        for (int t = 0; t < tap->count; ++t) {
            double u = std::fabs(double(tap->back - t) + frac) * steps;
            size_t idx = size_t(u);
            float w = 0;
            if (idx < size_t(kZeroCrossings * kSteps)) {
                float f = float(u - double(idx));
                w = table_[idx] + f * (table_[idx + 1] - table_[idx]);
            }
            tap->weights[size_t(t)] = w * float(scale_);
        }
    }

private:
    const std::vector<float> &table_;
    double scale_;
    double radius_;
};

bool IsPcmSubformat(const wave::Format &format)
{
    // The extensible form's sub-format GUID for integer PCM, as stored.
    static constexpr uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (format.extra.size() < 22 || std::memcmp(format.extra.data() + 6, kPcmGuid, 16) != 0)
        return false;
    uint16_t valid_bits = uint16_t(format.extra[0] | format.extra[1] << 8);
    return valid_bits == 0 || valid_bits == format.bits_per_sample;
}

uint64_t OutputFrames(uint64_t frames, uint32_t rate, bool periodic)
{
    if (rate == kOutputRate)
        return frames;
    if (periodic) // rounded, so one turn keeps its duration as closely as whole frames allow
        return std::max<uint64_t>(1, (frames * kOutputRate + rate / 2) / rate);
    return (frames * kOutputRate + rate - 1) / rate;
}

int16_t Clamp16(float v)
{
    long r = std::lrint(v);
    return int16_t(std::clamp<long>(r, -32768, 32767));
}

int16_t Decode(const uint8_t *p, int bits)
{
    if (bits == 8)
        return int16_t((int(p[0]) - 128) * 256);
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

} // namespace

Status Check(const wave::Format &format, uint32_t bytes)
{
    if (format.format_tag != wave::kFormatPcm &&
        !(format.format_tag == wave::kFormatExtensible && IsPcmSubformat(format)))
        return Status::kUnplayable;
    if (format.channels < 1 || format.channels > 2 ||
        (format.bits_per_sample != 8 && format.bits_per_sample != 16) ||
        format.block_align != format.channels * format.bits_per_sample / 8 ||
        format.samples_per_sec < kMinRate || format.samples_per_sec > kMaxRate || format.avg_bytes_per_sec == 0)
        return Status::kUnplayable;
    if (bytes < kMinDataBytes)
        return Status::kBadSize;
    if (bytes > wave::kMaxDataBytes ||
        OutputFrames(bytes / format.block_align, format.samples_per_sec, false) > kMaxOutputFrames)
        return Status::kDataTooLarge;
    return Status::kOk;
}

Status ToOutput(const wave::Format &format, const uint8_t *bytes, uint32_t size, bool periodic, Pcm *pcm)
{
    if (Status s = Check(format, size); s != Status::kOk)
        return s;
    const int channels = format.channels;
    const int bits = format.bits_per_sample;
    const uint32_t rate = format.samples_per_sec;
    const uint64_t in_frames = size / format.block_align;
    const uint64_t out_frames = OutputFrames(in_frames, rate, periodic);

    pcm->samples.reset(new (std::nothrow) int16_t[out_frames * channels]);
    if (!pcm->samples)
        return Status::kNoMemory;
    pcm->frames = uint32_t(out_frames);
    pcm->channels = channels;
    int16_t *out = pcm->samples.get();

    if (rate == kOutputRate) {
        for (uint64_t i = 0; i < in_frames * channels; ++i)
            out[i] = Decode(bytes + i * (bits / 8), bits);
        return Status::kOk;
    }

    // Input position of output frame n: n * num / den. A loop maps its exact
    // length onto the rounded one.
    const uint64_t num = periodic ? in_frames : rate;
    const uint64_t den = periodic ? out_frames : kOutputRate;
    // Below the output rate the kernel is stretched to cut at the output's Nyquist.
    const double scale = kCutoff * std::min(1.0, double(den) / double(num));
    const double radius = kZeroCrossings / scale;
    const int64_t margin = int64_t(std::ceil(radius)) + 1;

    // Decoded input with a margin each side: silence before and after a
    // one-shot, the loop's own other end for a periodic sample.
    const int64_t n_in = int64_t(in_frames);
    std::unique_ptr<float[]> x(new (std::nothrow) float[(n_in + 2 * margin) * channels]);
    if (!x) {
        pcm->samples.reset();
        return Status::kNoMemory;
    }
    for (int64_t k = -margin; k < n_in + margin; ++k) {
        float *dst = &x[(k + margin) * channels];
        int64_t src = k;
        if (periodic)
            src = ((k % n_in) + n_in) % n_in;
        for (int c = 0; c < channels; ++c)
            dst[c] = (src < 0 || src >= n_in) ? 0.0f : Decode(bytes + (src * channels + c) * (bits / 8), bits);
    }

    // The filter for an output frame depends only on its phase between two
    // input frames. Common rates have few phases (441 from 8 or 16 kHz, 2
    // from 22050 Hz), so their weights are worked out once per phase.
    const Kernel kernel(scale, radius);
    const uint64_t step = std::gcd(num, den);
    const uint64_t phases = den / step;
    const int taps_max = int(2 * margin + 1);
    std::vector<Tap> cache;
    if (phases <= kMaxCachedPhases && phases < out_frames) {
        cache.resize(phases);
        for (uint64_t p = 0; p < phases; ++p)
            kernel.Weights(double(p * step) / double(den), taps_max, &cache[p]);
    }
    Tap fresh;
    for (uint64_t n = 0; n < out_frames; ++n) {
        const uint64_t pos = n * num;
        const int64_t i0 = int64_t(pos / den);
        const Tap *tap = &fresh;
        if (!cache.empty())
            tap = &cache[(pos % den) / step];
        else
            kernel.Weights(double(pos % den) / double(den), taps_max, &fresh);
        const float *w = tap->weights.data();
        for (int c = 0; c < channels; ++c) {
            const float *src = &x[(i0 - tap->back + margin) * channels + c];
            float acc = 0;
            for (int t = 0; t < tap->count; ++t)
                acc += src[t * channels] * w[t];
            out[n * channels + c] = Clamp16(acc);
        }
    }
    return Status::kOk;
}

} // namespace sonx::convert
