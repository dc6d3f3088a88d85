/*
 * Sums voices into a float accumulator, block by block, and turns each finished block into 16-bit
 * stereo. Render passes the playing voices and tails to MixVoice, which cuts the block into runs
 * at the sample's end and the ramp's end. Position, gains and ramp live in the Voice, so playback
 * carries on seamlessly from one block to the next.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace sonx::mix {
namespace {

// Mixes `frames` frames of one voice at constant gains.
template <int Channels>
void MixRun(const int16_t *s, float *acc, size_t frames, float g0, float g1)
{
    for (size_t j = 0; j < frames; ++j) {
        acc[2 * j] += g0 * float(s[Channels * j]);
        // With one channel both indices name the same sample, so mono feeds both sides.
        acc[2 * j + 1] += g1 * float(s[Channels * j + Channels - 1]);
    }
}

// Gains step before each frame is mixed, so frame 64 of a ramp from 0 to 1 is already at 1.
// Callers keep frames within v.ramp, or the gains would overshoot.
template <int Channels>
void MixRamp(const int16_t *s, float *acc, size_t frames, Voice &v)
{
    for (size_t j = 0; j < frames; ++j) {
        v.gain[0] += v.step[0];
        v.gain[1] += v.step[1];
        acc[2 * j] += v.gain[0] * float(s[Channels * j]);
        acc[2 * j + 1] += v.gain[1] * float(s[Channels * j + Channels - 1]);
    }
}

void MixVoice(Voice &v, float *acc, size_t frames)
{
    const convert::Pcm &pcm = *v.pcm;
    size_t i = 0;
    while (i < frames) {
        // Without the test for an empty sample, a looping one would spin here forever.
        if (v.pos >= pcm.frames) {
            if (v.looping && pcm.frames > 0) {
                v.pos = 0;
            } else {
                // The end of a one-shot: it stops and rewinds, ready to play again.
                v.playing = false;
                v.pos = 0;
                v.gain[0] = v.gain[1] = 0;
                v.ramp = 0;
                return;
            }
        }
        // With 256 frames wanted, position 900 of a 1000-frame loop and 64 ramp frames left, the
        // runs are 64, 36 and, after the wrap, 156.
        size_t run = std::min<size_t>(frames - i, pcm.frames - v.pos);
        const int16_t *s = &pcm.samples[size_t(v.pos) * pcm.channels];
        float *a = acc + 2 * i;
        if (v.ramp > 0) {
            run = std::min<size_t>(run, size_t(v.ramp));
            pcm.channels == 1 ? MixRamp<1>(s, a, run, v) : MixRamp<2>(s, a, run, v);
            v.ramp -= int(run);
            if (v.ramp == 0) {
                // Landing exactly on the target drops the rounding error of the steps, so a voice
                // faded to zero passes the silence test below.
                v.gain[0] = v.target[0];
                v.gain[1] = v.target[1];
                if (v.tail) {
                    v.playing = false;
                    return;
                }
            }
        } else if (v.gain[0] != 0 || v.gain[1] != 0) {
            pcm.channels == 1 ? MixRun<1>(s, a, run, v.gain[0], v.gain[1])
                              : MixRun<2>(s, a, run, v.gain[0], v.gain[1]);
        }
        // A silent voice advances too, so it keeps its place and ends on time.
        v.pos += uint32_t(run);
        i += run;
    }
}

} // namespace

void Voice::RampTo(const float to[2])
{
    target[0] = to[0];
    target[1] = to[1];
    step[0] = (target[0] - gain[0]) / kRampFrames;
    step[1] = (target[1] - gain[1]) / kRampFrames;
    ramp = kRampFrames;
}

void Voice::Start()
{
    const float to[2] = {target[0], target[1]};
    gain[0] = gain[1] = 0;
    playing = true;
    RampTo(to);
}

Mixer::Mixer()
{
    voices_.reserve(128);
    tails_.reserve(64);
}

void Mixer::Add(Voice *voice) { voices_.push_back(voice); }

void Mixer::Remove(Voice *voice) { std::erase(voices_, voice); }

void Mixer::AddTail(const Voice &voice)
{
    Voice &t = tails_.emplace_back(voice);
    t.tail = true;
    const float silence[2] = {0, 0};
    t.RampTo(silence);
}

std::vector<Voice> Mixer::TakeFinishedTails()
{
    std::vector<Voice> finished;
    for (auto it = tails_.begin(); it != tails_.end();) {
        if (!it->playing) {
            finished.push_back(std::move(*it));
            it = tails_.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

void Mixer::Render(int16_t *out, size_t frames)
{
    while (frames > 0) {
        const size_t n = std::min(frames, kBlock);
        std::fill_n(acc_, 2 * n, 0.0f);
        for (Voice *v : voices_)
            if (v->playing)
                MixVoice(*v, acc_, n);
        for (Voice &t : tails_)
            if (t.playing)
                MixVoice(t, acc_, n);
        // Clamping waits for the full sum: 30000 + 10000 - 9000 comes out as 31000, uncut.
        for (size_t i = 0; i < 2 * n; ++i)
            out[i] = int16_t(std::clamp(std::lrint(acc_[i]), -32768L, 32767L));
        out += 2 * n;
        frames -= n;
    }
}

} // namespace sonx::mix
