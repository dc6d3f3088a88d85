// The software mixer: voices of 16-bit sample data at the output rate, mixed
// into interleaved 16-bit stereo. Gain changes, starts and stops ramp over a
// few milliseconds so that none of them clicks.
#ifndef SONX_MIXER_H
#define SONX_MIXER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert.h"

namespace sonx::mix {

inline constexpr int kRampFrames = 64; // 1.45 ms at 44.1 kHz

// One buffer's playback. The mixer reads and advances it on the audio thread;
// its owner changes it only while holding the device lock.
struct Voice {
    std::shared_ptr<const convert::Pcm> pcm;
    uint32_t pos = 0; // next frame to mix
    bool playing = false;
    bool looping = false;
    bool tail = false; // a fading copy left behind by a stop: ends when silent
    float gain[2] = {0, 0};   // left, right, as applied now
    float target[2] = {1, 1}; // where the gains ramp to
    float step[2] = {0, 0};
    int ramp = 0; // frames left to reach the target

    // Starts a ramp from the current gains to new ones.
    void RampTo(const float to[2]);
    // Starts playing from the current position, fading in.
    void Start();
};

class Mixer {
public:
    Mixer();
    // The mixer only ever points at registered voices; their owners remove
    // them before they go.
    void Add(Voice *voice);
    void Remove(Voice *voice);
    // Lets a copy of a playing voice fade out from where it is, so the voice
    // itself can stop, move or go at once.
    void AddTail(const Voice &voice);
    // Tails that have faded out, handed over so that their sample data is
    // freed by the caller rather than on the audio thread.
    std::vector<Voice> TakeFinishedTails();

    void Render(int16_t *out, size_t frames);

private:
    static constexpr size_t kBlock = 256;
    std::vector<Voice *> voices_;
    std::vector<Voice> tails_;
    float acc_[2 * kBlock];
};

} // namespace sonx::mix

#endif
