/*
 * Plays sound buffers through a software mixer whose output SDL pulls from its audio thread. A
 * Buffer registers its voice with the Device's mixer when built and removes it when destroyed,
 * while duplicates share the sample data. The owner's calls touch voices under Device::Lock, as
 * the audio thread reaches the same ones through Callback and Render. Cutting off a playing voice
 * first hands it to the mixer as a tail, and DropFinishedTails later collects the finished ones.
 * An opened device stays paused until Start.
 */
#include "audio.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <SDL.h>

namespace sonx::audio {

namespace {

// 20 dB is a factor of ten, hence 2000 hundredths: -2000 gives 0.1 and -600 about 0.5. The lowest
// volume gives exactly 0.
float Attenuation(int32_t hundredths_db)
{
    if (hundredths_db <= kVolumeMin)
        return 0.0f;
    return float(std::pow(10.0, hundredths_db / 2000.0));
}

} // namespace

void Gains(int32_t volume, int32_t pan, float gains[2])
{
    // Volume -600 with pan 1000 gives -1600 on the left, about 0.16, and leaves the right at about
    // 0.5.
    gains[0] = Attenuation(volume - std::max(pan, 0));
    gains[1] = Attenuation(volume + std::min(pan, 0));
}

Buffer::Buffer(Device &device, std::shared_ptr<const convert::Pcm> pcm) : device_(device)
{
    voice_.pcm = std::move(pcm);
    // Gains are set before Add, because the audio thread can reach the voice from then on.
    Gains(volume_, pan_, voice_.target);
    Device::Lock lock(device_);
    device_.mixer_.Add(&voice_);
}

Buffer::~Buffer()
{
    {
        Device::Lock lock(device_);
        if (voice_.playing)
            device_.mixer_.AddTail(voice_);
        device_.mixer_.Remove(&voice_);
    }
    device_.DropFinishedTails();
}

Result Buffer::Play(bool looping)
{
    Device::Lock lock(device_);
    voice_.looping = looping;
    if (!voice_.playing)
        voice_.Start();
    return kOk;
}

Result Buffer::Stop()
{
    {
        Device::Lock lock(device_);
        if (!voice_.playing)
            return kOk;
        // The tail must be taken while the voice still has its playing state. The position stays,
        // so Play can resume there.
        device_.mixer_.AddTail(voice_);
        voice_.playing = false;
        voice_.ramp = 0;
    }
    device_.DropFinishedTails();
    return kOk;
}

bool Buffer::Playing() const
{
    Device::Lock lock(device_);
    return voice_.playing;
}

Result Buffer::Rewind()
{
    {
        Device::Lock lock(device_);
        if (voice_.playing && voice_.pos != 0) {
            device_.mixer_.AddTail(voice_);
            // Reset only after AddTail, so the old position fades out while the voice starts again
            // from 0.
            voice_.pos = 0;
            voice_.Start();
        } else {
            voice_.pos = 0;
        }
    }
    device_.DropFinishedTails();
    return kOk;
}

uint32_t Buffer::Position() const
{
    Device::Lock lock(device_);
    return voice_.pos;
}

Result Buffer::SetVolume(int32_t volume)
{
    if (volume < kVolumeMin || volume > kVolumeMax)
        return kErrInvalidParam;
    volume_ = volume;
    ApplyGains();
    return kOk;
}

Result Buffer::SetPan(int32_t pan)
{
    if (pan < kPanLeft || pan > kPanRight)
        return kErrInvalidParam;
    pan_ = pan;
    ApplyGains();
    return kOk;
}

// A sounding voice ramps to the new gains to avoid a click; an idle one takes them at once.
void Buffer::ApplyGains()
{
    float gains[2];
    Gains(volume_, pan_, gains);
    Device::Lock lock(device_);
    if (voice_.playing) {
        voice_.RampTo(gains);
    } else {
        voice_.target[0] = gains[0];
        voice_.target[1] = gains[1];
    }
}

std::unique_ptr<Device> Device::Open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    std::unique_ptr<Device> device(new (std::nothrow) Device);
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = int(convert::kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = device.get();
    SDL_AudioSpec have;
    // No changes allowed: SDL converts if the hardware wants another format.
    device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // The destructor skips SDL when id_ is 0, so the subsystem is released here.
    if (device->id_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

std::unique_ptr<Device> Device::OpenSilent() { return std::unique_ptr<Device>(new (std::nothrow) Device); }

Device::~Device()
{
    if (id_ != 0) {
        // Closing ends the callbacks before the mixer is destroyed.
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void Device::Callback(void *device, uint8_t *stream, int bytes)
{
    auto *out = reinterpret_cast<int16_t *>(stream);
    // A stereo frame is 4 bytes: 4096 bytes are 1024 frames.
    static_cast<Device *>(device)->Render(out, size_t(bytes) / (2 * sizeof(int16_t)));
}

void Device::LockMixer()
{
    if (id_ != 0)
        SDL_LockAudioDevice(id_);
}

void Device::UnlockMixer()
{
    if (id_ != 0)
        SDL_UnlockAudioDevice(id_);
}

uint64_t Device::FramesMixed()
{
    Lock lock(*this);
    return frames_mixed_;
}

void Device::DropFinishedTails()
{
    // Declared outside the locked block, so the voices are freed after the lock is released and
    // the audio thread does not wait for it.
    std::vector<mix::Voice> finished;
    {
        Lock lock(*this);
        finished = mixer_.TakeFinishedTails();
    }
}

Result Device::Start()
{
    if (id_ != 0)
        SDL_PauseAudioDevice(id_, 0);
    return kOk;
}

Result Device::CreateBuffer(const wave::Format &format, const uint8_t *bytes, uint32_t size, bool looping,
                            std::unique_ptr<Buffer> *buffer, wave::Status *why)
{
    // Emptied first, so a failure leaves the caller with null.
    buffer->reset();
    auto pcm = std::make_shared<convert::Pcm>();
    wave::Status status = convert::ToOutput(format, bytes, size, looping, pcm.get());
    if (why)
        *why = status;
    switch (status) {
    case wave::Status::kOk: break;
    case wave::Status::kNoMemory: return kErrOutOfMemory;
    case wave::Status::kUnplayable: return kErrBadFormat;
    default: return kErrInvalidParam;
    }
    buffer->reset(new (std::nothrow) Buffer(*this, std::move(pcm)));
    return *buffer ? kOk : kErrOutOfMemory;
}

// The duplicate starts at full volume and centre pan, whatever the original's settings.
Result Device::DuplicateBuffer(const Buffer &original, std::unique_ptr<Buffer> *duplicate)
{
    duplicate->reset(new (std::nothrow) Buffer(*this, original.voice_.pcm));
    if (!*duplicate)
        return kErrOutOfMemory;
    ++duplicates_made_;
    return kOk;
}

} // namespace sonx::audio
