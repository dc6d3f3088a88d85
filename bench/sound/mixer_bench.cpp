// The sound mixer's cost: CPU time per second of 44.1 kHz stereo output with
// 32 channels playing, and the one-off cost of converting samples at load.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "audio.h"

namespace {

using namespace sonx;
using Clock = std::chrono::steady_clock;

// One sample as the load path receives it: a wave format and its raw interleaved PCM bytes.
struct Source {
    wave::Format format;
    std::vector<uint8_t> bytes;
};

// A second of a sine in the given format.
Source Sine(uint32_t rate, int channels, int bits, double hz)
{
    Source s;
    s.format.format_tag = wave::kFormatPcm;
    s.format.channels = uint16_t(channels);
    s.format.samples_per_sec = rate;
    // A frame is one value for each channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, and at
    // 44100 Hz 176400 bytes a second.
    s.format.block_align = uint16_t(channels * bits / 8);
    s.format.avg_bytes_per_sec = rate * s.format.block_align;
    s.format.bits_per_sample = uint16_t(bits);
    // One pass a frame, rate passes in all, so the sample lasts exactly a second and its
    // conversion time can be printed per second of source audio.
    for (uint32_t i = 0; i < rate; ++i) {
        double v = 0.5 * std::sin(2 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit PCM is unsigned with silence at 128; at half amplitude the bytes stay
                // between 64 and 192.
                s.bytes.push_back(uint8_t(128 + std::lrint(v * 127)));
            } else {
                int16_t x = int16_t(std::lrint(v * 32767));
                // Low byte first, as wave data is little-endian: -2 is stored as FE FF.
                s.bytes.push_back(uint8_t(x));
                s.bytes.push_back(uint8_t(uint16_t(x) >> 8));
            }
        }
    }
    return s;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of several runs of `fn`, in seconds.
template <typename Fn>
double Best(int runs, Fn fn)
{
    // Larger than a run can take, so the first run replaces it.
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        fn();
        best = std::min(best, Seconds(Clock::now() - t0));
    }
    return best;
}

} // namespace

int main()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // Staying on one core avoids the cost of moving between cores in mid-run. A refusal does not
    // stop the benchmark; it only changes the printed heading.
    bool pinned = sched_setaffinity(0, sizeof one, &one) == 0;

    // The usual mix of game samples: low-rate 8-bit mono, CD-rate mono and stereo.
    const Source sources[] = {
        Sine(11025, 1, 8, 300), Sine(22050, 1, 8, 440), Sine(22050, 1, 16, 550),
        Sine(44100, 1, 16, 660), Sine(44100, 2, 16, 770), Sine(48000, 2, 16, 880),
    };

    std::unique_ptr<audio::Device> device = audio::Device::OpenSilent();
    std::vector<std::unique_ptr<audio::Buffer>> samples;
    for (const Source &s : sources) {
        auto &b = samples.emplace_back();
        device->CreateBuffer(s.format, s.bytes.data(), uint32_t(s.bytes.size()), true, &b);
    }
    std::vector<std::unique_ptr<audio::Buffer>> channels(32);
    for (int c = 0; c < 32; ++c) {
        // The 32 channels take the six samples in turn, so the first two samples play on six
        // channels each and the other four on five.
        device->DuplicateBuffer(*samples[c % samples.size()], &channels[c]);
        channels[c]->SetVolume(-(c * 100));
        // Pans cycle through -5000, -2500, 0, 2500 and 5000, so neighbouring channels differ.
        channels[c]->SetPan((c % 5 - 2) * 2500);
        channels[c]->Play(true);
    }

    constexpr size_t kChunk = 1024; // frames per audio callback
    constexpr double kAudioSeconds = 10;
    // Rounded down to whole callbacks: 441000 frames / 1024 gives 430.
    const size_t chunks = size_t(kAudioSeconds * convert::kOutputRate / kChunk);
    std::vector<int16_t> out(2 * kChunk);

    // This has to run before the churn measurement, which overwrites the volumes set above. Runs
    // follow on from each other; nothing rewinds the channels between them.
    double steady = Best(5, [&] {
        for (size_t i = 0; i < chunks; ++i)
            device->Render(out.data(), kChunk);
    });
    // Every channel changing volume once per callback keeps the ramps busy.
    double churn = Best(5, [&] {
        for (size_t i = 0; i < chunks; ++i) {
            // The volume steps through 0 to -700, and since i moves by one each callback, each
            // channel gets a value different from its last: down by 100, or back up by 700.
            for (int c = 0; c < 32; ++c)
                channels[c]->SetVolume(-int((i + c) % 8) * 100);
            device->Render(out.data(), kChunk);
        }
    });

    std::printf("sonx mixer, 32 channels playing (%s), 44.1 kHz 16-bit stereo out, %zu-frame callbacks:\n",
                pinned ? "pinned to CPU 0" : "not pinned", kChunk);
    std::printf("  steady:                      %8.1f us per second of audio (%.3f %% of one core)\n",
                steady / kAudioSeconds * 1e6, steady / kAudioSeconds * 100);
    std::printf("  volume change every callback:%8.1f us per second of audio (%.3f %% of one core)\n",
                churn / kAudioSeconds * 1e6, churn / kAudioSeconds * 100);

    // Resampling happens once, when a sample is loaded.
    std::printf("sample conversion at load, per second of source audio:\n");
    for (const Source &s : sources) {
        // The output is built and destroyed inside the timed function, so each run pays for its
        // own storage.
        double t = Best(3, [&] {
            convert::Pcm pcm;
            convert::ToOutput(s.format, s.bytes.data(), uint32_t(s.bytes.size()), false, &pcm);
        });
        std::printf("  %6u Hz %2d-bit %-6s %10.1f us\n", s.format.samples_per_sec, s.format.bits_per_sample,
                    s.format.channels == 1 ? "mono" : "stereo", t * 1e6);
    }
    // The duplicates go before the samples they were made from, and both before the device, which
    // lives until main returns.
    channels.clear();
    samples.clear();
    return 0;
}
