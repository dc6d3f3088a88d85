// The library's exports: sample slots, channels and their choice.
#include <sonx/sonx.h>

#include <ctime>
#include <memory>

#include "audio.h"
#include "message.h"
#include "hooks.h"
#include "wave.h"

namespace sonx {
namespace {

constexpr int kSlots = 64;
constexpr int kChannels = 32;

struct Slot {
    std::unique_ptr<audio::Buffer> buffer;
    uint32_t play_ms = 0;
    wave::LoopRecord loop;
};

struct Channel {
    std::unique_ptr<audio::Buffer> buffer; // a duplicate of a sample's buffer
    uint64_t busy_until = 0;               // in milliseconds of the library's clock
    int last_sample = -1;                  // the slot last duplicated into it
    int state = 0;                         // 0 one-shot or idle, otherwise looping
};

void ShutdownLibrary();

struct Library {
    bool initialised = false;
    int loaded = 0;
    std::unique_ptr<audio::Device> device;
    Slot slots[kSlots];
    Channel channels[kChannels];
    bool fail_start = false;

    // Unloading the library must not leave the audio thread calling into it.
    ~Library() { ShutdownLibrary(); }
} g;

uint32_t SystemTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

hooks::TickSource g_ticks = SystemTicks;

// The 32-bit tick count widened to 64 bits, so that busy times stay ordered
// across its wrap every 49.7 days.
struct Clock {
    bool started = false;
    uint32_t last = 0;
    uint64_t now = 0;
} g_clock;

uint64_t Now()
{
    uint32_t t = g_ticks();
    if (!g_clock.started) // one wrap ahead, so a fresh channel's zero is always past
        g_clock = {true, t, uint64_t(t) + (uint64_t(1) << 32)};
    g_clock.now += uint32_t(t - g_clock.last);
    g_clock.last = t;
    return g_clock.now;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }
bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }

// A channel's buffer when the library is running and the number is valid.
audio::Buffer *ChannelBuffer(int channel)
{
    if (!g.initialised || !ValidChannel(channel))
        return nullptr;
    return g.channels[channel].buffer.get();
}

void ShutdownLibrary()
{
    if (!g.initialised)
        return;
    StopAllSamples();
    for (Slot &slot : g.slots)
        slot = {};
    // Channels are cleared too, so that no buffer outlives its device.
    for (Channel &channel : g.channels)
        channel = {};
    g.loaded = 0;
    g.device.reset();
    g.initialised = false;
}

// The free channel for a sample: a free one that last played it, or else
// the highest-numbered free one; -1 when all are busy.
int ChooseChannel(int slot, uint64_t now)
{
    int chosen = -1;
    for (int c = 0; c < kChannels; ++c) {
        const Channel &ch = g.channels[c];
        if (ch.busy_until < now && ch.state == 0) {
            chosen = c;
            if (ch.last_sample == slot)
                break;
        }
    }
    return chosen;
}

} // namespace

namespace hooks {

TickSource SetTickSource(TickSource source)
{
    TickSource previous = g_ticks;
    g_ticks = source ? source : SystemTicks;
    return previous;
}

void FailOutputStart(bool fail) { g.fail_start = fail; }

audio::Buffer *ChannelBuffer(int channel) { return sonx::ChannelBuffer(channel); }

audio::Device *CurrentDevice() { return g.device.get(); }

} // namespace hooks
} // namespace sonx

using namespace sonx;

extern "C" {

int InitialiseSound(void *)
{
    if (g.initialised)
        return 1;
    std::unique_ptr<audio::Device> device = audio::Device::Open();
    if (!device)
        return 0;
    if (g.fail_start || device->Start() != audio::kOk) {
        ShowError("Failed to Initialise Sound");
        return 0;
    }
    g.device = std::move(device);
    g.loaded = 0;
    g_clock.started = false;
    g.initialised = true;
    return 1;
}

int ShutdownSound(void)
{
    ShutdownLibrary();
    return 0;
}

int LoadSample(const char *file_name)
{
    if (!g.initialised)
        return -3;
    int index = -1;
    for (int s = 0; s < kSlots && index < 0; ++s)
        if (!g.slots[s].buffer)
            index = s;
    if (g.loaded >= kSlots || index < 0) {
        ShowError("Max Sample Limit reached");
        return -1;
    }
    Slot &slot = g.slots[index];
    wave::Wave wave;
    wave::Status status = wave::Load(file_name, &wave);
    if (status == wave::Status::kOk)
        g.device->CreateBuffer(wave.format, wave.data.get(), wave.data_size, wave.loop.looping != 0,
                               &slot.buffer, &status);
    if (status != wave::Status::kOk) {
        ShowError("Failed to Load WAVE file");
        slot = {};
        return -2;
    }
    slot.play_ms = wave.play_ms;
    slot.loop = wave.loop;
    ++g.loaded;
    return index;
}

int FreeSample(int slot)
{
    if (!g.initialised || !ValidSlot(slot) || !g.slots[slot].buffer)
        return 0;
    g.slots[slot] = {};
    return --g.loaded;
}

int FreeAllSamples(void)
{
    if (!g.initialised)
        return 0;
    for (Slot &slot : g.slots)
        slot = {};
    g.loaded = 0;
    return 0;
}

int PlaySample(int slot, int volume)
{
    if (!g.initialised || !ValidSlot(slot))
        return -1;
    const uint64_t now = Now();
    const int c = ChooseChannel(slot, now);
    if (c < 0)
        return -1;
    Channel &ch = g.channels[c];
    Slot &sample = g.slots[slot];
    ch.busy_until = now + sample.play_ms;
    ch.state = int(sample.loop.looping);
    // The duplicate is reused only while it still shares the slot's data: the
    // slot may have been freed and loaded with another file since.
    if (ch.buffer && ch.last_sample == slot && sample.buffer && ch.buffer->SharesDataWith(*sample.buffer)) {
        // A replay starts from the top, even if the last play was stopped
        // half-way or has not quite ended.
        ch.buffer->Rewind();
    } else {
        ch.buffer.reset();
        if (sample.buffer)
            g.device->DuplicateBuffer(*sample.buffer, &ch.buffer);
        ch.last_sample = slot;
    }
    if (!ch.buffer)
        return -1;
    ch.buffer->SetVolume(volume);
    if (sample.loop.looping) {
        ch.buffer->Play(true);
        ch.state = 2;
    } else {
        ch.buffer->Play(false);
    }
    return c;
}

void StopSample(int channel)
{
    if (audio::Buffer *buffer = sonx::ChannelBuffer(channel)) {
        // A paused loop is stopped too, or its channel would stay reserved.
        buffer->Stop();
        g.channels[channel].state = 0;
    }
}

void StopAllSamples(void)
{
    for (int c = 0; c < kChannels; ++c)
        StopSample(c);
}

void PauseSample(int channel)
{
    if (audio::Buffer *buffer = sonx::ChannelBuffer(channel))
        buffer->Stop();
}

int ResumeSample(int channel)
{
    audio::Buffer *buffer = sonx::ChannelBuffer(channel);
    if (!buffer)
        return 0;
    if (buffer->Playing())
        return 1;
    return buffer->Play(g.channels[channel].state != 0);
}

void SetSampleVolume(int channel, int volume)
{
    if (audio::Buffer *buffer = sonx::ChannelBuffer(channel))
        buffer->SetVolume(volume);
}

int SetSamplePan(int channel, int pan)
{
    audio::Buffer *buffer = sonx::ChannelBuffer(channel);
    return buffer ? buffer->SetPan(pan) : 0;
}

} // extern "C"
