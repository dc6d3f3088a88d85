// What the mixer puts out, captured through SDL's disk driver.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "library_fixture.h"

namespace {

using namespace sonx;
using namespace sonx::test;

constexpr double kRate = 44100;

// Where `part` first appears in `whole` sample for sample, or -1.
long Find(const std::vector<int16_t> &whole, std::vector<int16_t>::const_iterator begin,
          std::vector<int16_t>::const_iterator end)
{
    auto it = std::search(whole.begin(), whole.end(), begin, end);
    return it == whole.end() ? -1 : long(it - whole.begin());
}

class Playback : public LibraryTest {
protected:
    void SetUp() override
    {
        CaptureOutput();
        ASSERT_EQ(InitialiseSound(nullptr), 1);
    }

    int Load(const Bytes &file)
    {
        int slot = LoadSample(WriteWave("in" + std::to_string(files_++) + ".wav", file).c_str());
        EXPECT_GE(slot, 0);
        return slot;
    }

    // Starts a sample with its volume and pan in effect from the first frame.
    int Play(int slot, int volume, int pan = 0)
    {
        audio::Device::Lock hold(*hooks::CurrentDevice());
        int channel = PlaySample(slot, volume);
        EXPECT_GE(channel, 0);
        if (pan != 0) {
            EXPECT_EQ(SetSamplePan(channel, pan), 0);
        }
        return channel;
    }

    // Plays one file to its end and returns what came out.
    Capture PlayToEnd(const Bytes &file, int volume, int pan = 0)
    {
        int channel = Play(Load(file), volume, pan);
        EXPECT_TRUE(WaitUntilStopped(channel));
        ShutdownSound();
        return Captured();
    }

private:
    int files_ = 0;
};

TEST_F(Playback, A440HzToneComesOutUnchangedInBothChannels)
{
    const Bytes data = Sine(44100, 1, 16, 440, 22050, 0.5);
    Capture out = PlayToEnd(PcmWave(1, 44100, 16, data), 0);
    EXPECT_EQ(out.left, out.right);
    Span s = Active(out.left, 100);
    EXPECT_NEAR(double(s.size()), 22050, 30);
    EXPECT_NEAR(Frequency(out.left, s.begin, s.end, kRate), 440, 0.05);
    // At full volume and the output's own rate every sample comes through as
    // it is, once the fade-in is over.
    std::vector<int16_t> src = Samples16(data);
    EXPECT_GE(Find(out.left, src.begin() + 64, src.end()), 0);
}

TEST_F(Playback, VolumeAndPanFollowTheDecibelLaw)
{
    struct Case {
        int volume, pan;
        double left, right; // expected gains
    } cases[] = {
        {0, 0, 1, 1},
        {-600, 0, 0.5012, 0.5012}, // -6 dB: half the amplitude
        {0, -10000, 1, 0},
        {0, 10000, 0, 1},
        {0, -600, 1, 0.5012},
        {-600, 1200, 0.1259, 0.5012},
        {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0, 0},
    };
    const double amplitude = 0.5 * 32767;
    const Bytes file = PcmWave(1, 44100, 16, Sine(44100, 1, 16, 1000, 8820, 0.5));
    for (const Case &c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume) + ", pan " + std::to_string(c.pan));
        if (!hooks::CurrentDevice()) {
            ASSERT_EQ(InitialiseSound(nullptr), 1);
        }
        Capture out = PlayToEnd(file, c.volume, c.pan);
        Span s = Active(c.left >= c.right ? out.left : out.right, 0);
        if (s.size() > 400)
            s = {s.begin + 200, s.end - 200};
        for (auto [side, gain] : {std::pair{&out.left, c.left}, std::pair{&out.right, c.right}}) {
            if (gain == 0) {
                EXPECT_EQ(CountNonZero(*side), 0u);
                continue;
            }
            double measured = Rms(*side, s.begin, s.end) / (amplitude / std::sqrt(2.0));
            EXPECT_NEAR(measured, gain, gain * 0.005);
        }
        if (c.volume == -600 && c.pan == 0) {
            EXPECT_NEAR(Rms(out.left, s.begin, s.end) / (amplitude / std::sqrt(2.0)), 0.5, 0.005);
        }
    }
}

TEST_F(Playback, An8Bit22050HzSamplePlaysAtItsPitchAndLength)
{
    // A quarter of a second of 1 kHz.
    Capture out = PlayToEnd(PcmWave(1, 22050, 8, Sine(22050, 1, 8, 1000, 5513, 0.7)), 0);
    EXPECT_EQ(out.left, out.right);
    Span s = Active(out.left, 2000);
    EXPECT_NEAR(double(s.size()), 0.25 * kRate, 0.002 * kRate);
    EXPECT_NEAR(Frequency(out.left, s.begin, s.end, kRate), 1000, 0.2);
    EXPECT_NEAR(Rms(out.left, s.begin + 200, s.end - 200), 0.7 * 127 * 256 / std::sqrt(2.0), 0.01 * 0.7 * 127 * 256);
}

TEST_F(Playback, LoopsGoOnWithoutAGlitchAtTheLoopPoint)
{
    // Ten turns of 441 Hz: 1000 frames at 44.1 kHz, or 500 at 22050 Hz.
    struct Case {
        uint32_t rate;
        uint32_t frames;
        size_t period; // of the loop, at the output rate
    } cases[] = {{44100, 1000, 1000}, {22050, 500, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        if (!hooks::CurrentDevice()) {
            ASSERT_EQ(InitialiseSound(nullptr), 1);
        }
        const Bytes data = Sine(c.rate, 1, 16, 441, c.frames, 0.5);
        const int channel = Play(Load(PcmWave(1, c.rate, 16, data, {SmplChunk(60, 0, c.frames)})), 0);
        ASSERT_TRUE(Mix(6 * c.period + 2048));
        StopSample(channel);
        ASSERT_TRUE(WaitUntilStopped(channel));
        ShutdownSound();
        Capture out = Captured();
        // After the fade-in, every turn repeats the last one sample for sample.
        Span s = Active(out.left, 0);
        size_t i = s.begin + 64, run = 0;
        while (i + c.period < s.end && out.left[i + c.period] == out.left[i]) {
            ++i;
            ++run;
        }
        EXPECT_GE(run, 3 * c.period);
        // Nor does the wave jump anywhere between the fades.
        std::vector<int16_t> steady(out.left.begin() + long(s.begin) + 64, out.left.begin() + long(s.end) - 64);
        EXPECT_LE(MaxStep(steady), 16383 * 2 * std::numbers::pi * 441 / kRate + 2);
    }
}

// Two mixing periods: whatever was changed before has been heard.
constexpr uint64_t kHeard = 2048;

TEST_F(Playback, StartsStopsPausesAndChangesDoNotClick)
{
    // A constant level turns any cut into a jump of the full level.
    const int16_t level = 16384;
    const int slot = Load(PcmWave(1, 44100, 16, Constant16(4410, level), {SmplChunk(60, 0, 4410)}));
    const int channel = Play(slot, 0);
    ASSERT_TRUE(Mix(kHeard));
    PauseSample(channel);
    ASSERT_TRUE(Mix(kHeard));
    EXPECT_EQ(ResumeSample(channel), 0);
    ASSERT_TRUE(Mix(kHeard));
    SetSampleVolume(channel, -600);
    ASSERT_TRUE(Mix(kHeard));
    SetSamplePan(channel, 10000);
    ASSERT_TRUE(Mix(kHeard));
    SetSamplePan(channel, -3000);
    ASSERT_TRUE(Mix(kHeard));
    StopSample(channel);
    ASSERT_TRUE(Mix(kHeard));
    ShutdownSound();
    Capture out = Captured();
    for (const auto *side : {&out.left, &out.right}) {
        EXPECT_LE(MaxStep(*side), level / 64 + 1);
        EXPECT_EQ(side->back(), 0);
    }
    // Each change was heard: full level, -6 dB, then panned right.
    const long half = std::lrint(level * std::pow(10.0, -0.3));
    bool full = false, quieter = false, right_only = false;
    for (size_t i = 0; i < out.left.size(); ++i) {
        full |= out.left[i] == level && out.right[i] == level;
        quieter |= out.left[i] == half && out.right[i] == half;
        right_only |= out.left[i] == 0 && out.right[i] == half;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(quieter);
    EXPECT_TRUE(right_only);
}

TEST_F(Playback, PauseAndResumeKeepThePlayPosition)
{
    const int channel = Play(Load(PcmWave(1, 44100, 16, Constant16(44100, 16384), {SmplChunk(60, 0, 44100)})), 0);
    ASSERT_TRUE(Mix(kHeard));
    audio::Buffer *buffer = hooks::ChannelBuffer(channel);
    uint32_t paused_at;
    {
        // Holding the mixer still, so the position read is the one paused at.
        audio::Device::Lock hold(*hooks::CurrentDevice());
        PauseSample(channel);
        paused_at = buffer->Position();
    }
    EXPECT_GT(paused_at, 0u);
    ASSERT_TRUE(Mix(kHeard));
    EXPECT_FALSE(buffer->Playing());
    EXPECT_EQ(buffer->Position(), paused_at);
    {
        audio::Device::Lock hold(*hooks::CurrentDevice());
        EXPECT_EQ(ResumeSample(channel), 0);
        EXPECT_EQ(buffer->Position(), paused_at);
    }
    ASSERT_TRUE(Mix(kHeard));
    EXPECT_NE(buffer->Position(), paused_at);
}

TEST_F(Playback, APlayOnAReusedChannelStartsFromTheTop)
{
    const int slot = Load(PcmWave(1, 44100, 16, Constant16(44100, 16384), {SmplChunk(60, 0, 44100)}));
    const int channel = Play(slot, 0);
    ASSERT_TRUE(Mix(kHeard));
    StopSample(channel);
    EXPECT_GT(hooks::ChannelBuffer(channel)->Position(), 0u);
    ticks += 10000; // past its busy time
    audio::Device::Lock hold(*hooks::CurrentDevice());
    EXPECT_EQ(PlaySample(slot, 0), channel);
    EXPECT_EQ(Duplicates(), 1u);
    EXPECT_EQ(hooks::ChannelBuffer(channel)->Position(), 0u);
}

TEST_F(Playback, AFreedSampleStillPlaysToItsEndOnItsChannel)
{
    const Bytes data = Sine(44100, 1, 16, 440, 13230, 0.5);
    const int slot = Load(PcmWave(1, 44100, 16, data));
    const int channel = Play(slot, 0);
    EXPECT_EQ(FreeSample(slot), 0);
    ASSERT_TRUE(WaitUntilStopped(channel));
    ShutdownSound();
    std::vector<int16_t> src = Samples16(data);
    EXPECT_GE(Find(Captured().left, src.begin() + 64, src.end()), 0);
}

TEST_F(Playback, RealFilesPlaySampleForSample)
{
    // Both are 16-bit at the output rate; one has its data chunk last, after
    // LIST, cue and a sampler chunk too short to loop.
    for (const char *name : {"ramp_wave.wav", "root_key_38.wav"}) {
        SCOPED_TRACE(name);
        if (!hooks::CurrentDevice()) {
            ASSERT_EQ(InitialiseSound(nullptr), 1);
        }
        Bytes file = ReadFile(WavFile(name));
        wave::Wave w;
        ASSERT_EQ(wave::Read(wave::MemorySource(file.data(), file.size()), &w), wave::Status::kOk);
        std::vector<int16_t> src = Samples16(Bytes(w.data.get(), w.data.get() + w.data_size));
        Capture out = PlayToEnd(file, 0);
        EXPECT_GE(Find(out.left, src.begin() + 64, src.end()), 0);
        EXPECT_GE(Find(out.right, src.begin() + 64, src.end()), 0);
    }
}

} // namespace
