// Sound buffers on the software mixer, in the terms games have long used for
// them: static buffers made from PCM data, duplicates that share that data,
// play (once or looping), stop, status, volume as attenuation in hundredths of
// a decibel and pan from -10000 to 10000 with the usual law, results as
// 32-bit codes (0 for success, negative for failure).
//
// Every call comes from the owner's thread. The audio thread mixes the same
// voices, so each call that touches them holds the device lock.
#ifndef SONX_AUDIO_H
#define SONX_AUDIO_H

#include <cstdint>
#include <memory>

#include "convert.h"
#include "mixer.h"
#include "wave.h"

namespace sonx::audio {

using Result = int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kErrInvalidParam = int32_t(0x80070057);
inline constexpr Result kErrOutOfMemory = int32_t(0x8007000E);
inline constexpr Result kErrBadFormat = int32_t(0x88780064);

inline constexpr int32_t kVolumeMin = -10000; // silence
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;

// Left and right gains for a volume and a pan: a positive pan attenuates the
// left side by that many hundredths of a decibel, a negative one the right;
// -10000 or below is silence.
void Gains(int32_t volume, int32_t pan, float gains[2]);

class Device;

class Buffer {
public:
    // Releasing a playing buffer lets it fade out instead of cutting it off.
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // Starts from the current position; a buffer already playing only takes
    // the new looping flag.
    Result Play(bool looping);
    // Stops where it is; Play goes on from there.
    Result Stop();
    bool Playing() const;
    // Moves the play position to the start (crossfading when playing).
    Result Rewind();
    // In frames at the output rate.
    uint32_t Position() const;
    Result SetVolume(int32_t volume);
    Result SetPan(int32_t pan);
    bool SharesDataWith(const Buffer &other) const { return voice_.pcm == other.voice_.pcm; }

private:
    friend class Device;
    Buffer(Device &device, std::shared_ptr<const convert::Pcm> pcm);
    void ApplyGains();

    Device &device_;
    mix::Voice voice_;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
};

class Device {
public:
    // Opens the system's audio output for 44.1 kHz 16-bit stereo, not yet
    // playing. Null when there is no audio output to open.
    static std::unique_ptr<Device> Open();
    // A device with no output that mixes only when Render is called.
    static std::unique_ptr<Device> OpenSilent();
    // Every buffer must have been released before.
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Starts the output; from then on the audio thread mixes.
    Result Start();
    // Makes a static buffer holding a copy of the sample bytes, converted for
    // the mixer. `looping` says the data will be played as a loop. On failure
    // `why` tells what was wrong with the data.
    Result CreateBuffer(const wave::Format &format, const uint8_t *bytes, uint32_t size, bool looping,
                        std::unique_ptr<Buffer> *buffer, wave::Status *why = nullptr);
    // A new buffer on the original's sample data, with its own position,
    // volume and pan.
    Result DuplicateBuffer(const Buffer &original, std::unique_ptr<Buffer> *duplicate);
    uint64_t duplicates_made() const { return duplicates_made_; }
    // Frames mixed since the device opened.
    uint64_t FramesMixed();

    // Mixes the next frames of output. The audio thread calls it with the lock
    // held; a silent device's owner calls it directly.
    void Render(int16_t *out, size_t frames)
    {
        mixer_.Render(out, frames);
        frames_mixed_ += frames;
    }

    // Holds the mixer still, so that several changes are heard together.
    // Buffer calls take it too; it nests.
    class Lock {
    public:
        explicit Lock(Device &device) : device_(device) { device_.LockMixer(); }
        ~Lock() { device_.UnlockMixer(); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        Device &device_;
    };

private:
    friend class Buffer;
    Device() = default;
    static void Callback(void *device, uint8_t *stream, int bytes);
    void LockMixer();
    void UnlockMixer();
    // Frees the sample data of tails that have faded out, outside the lock.
    void DropFinishedTails();

    uint32_t id_ = 0; // the SDL audio device, 0 for a silent device
    mix::Mixer mixer_;
    uint64_t duplicates_made_ = 0;
    uint64_t frames_mixed_ = 0;
};

} // namespace sonx::audio

#endif
