// Buffers on a device without output, mixed step by step: exact accounting of
// positions, fades and shared sample data.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio.h"
#include "sound_support.h"

namespace {

using namespace sonx;
using namespace sonx::test;

// Two buffers at this level add up to 32768, one more than a 16-bit sample holds, which lets a
// test see the mixer clamp. The expected ramps count in whole steps of kLevel / kRamp, so kRamp
// has to divide 16384.
constexpr int16_t kLevel = 16384;
// The tests index whole ramps inside renders as short as 100 frames, so the ramp must not grow
// beyond that.
constexpr int kRamp = mix::kRampFrames;

class Mixer : public ::testing::Test {
protected:
    Mixer() : device(audio::Device::OpenSilent())
    {
        wave::Format f;
        f.format_tag = wave::kFormatPcm;
        f.channels = 1;
        f.samples_per_sec = 44100;
        f.avg_bytes_per_sec = 88200;
        f.block_align = 2;
        f.bits_per_sample = 16;
        const Bytes data = Constant16(kFrames, kLevel);
        // A fatal ASSERT cannot be used in a constructor because it returns, so a failure here is
        // recorded and the test still runs.
        EXPECT_EQ(device->CreateBuffer(f, data.data(), uint32_t(data.size()), false, &sample), audio::kOk);
    }

    // The left side of the next frames mixed.
    std::vector<int16_t> Render(size_t frames)
    {
        // The device writes interleaved stereo, two values a frame, with the left side at the even
        // indices.
        std::vector<int16_t> out(2 * frames);
        device->Render(out.data(), frames);
        std::vector<int16_t> left;
        for (size_t i = 0; i < frames; ++i)
            left.push_back(out[2 * i]);
        return left;
    }

    static constexpr uint32_t kFrames = 1000;
    // Declared before sample, so it is destroyed after it and the buffer is released while its
    // device still exists.
    std::unique_ptr<audio::Device> device;
    std::unique_ptr<audio::Buffer> sample;
};

TEST_F(Mixer, StartFadesInAndAStopFadesOutFromWhereItWas)
{
    sample->Play(false);
    std::vector<int16_t> a = Render(300);
    // The first frame is already one step up, and full level is reached at frame kRamp - 1.
    for (int i = 0; i < kRamp; ++i)
        ASSERT_EQ(a[i], kLevel / kRamp * (i + 1)) << i;
    EXPECT_EQ(a[299], kLevel);
    EXPECT_EQ(sample->Position(), 300u);

    sample->Stop();
    std::vector<int16_t> b = Render(100);
    // The first frame after the stop is one step down and the last of the ramp is exactly 0, so
    // kRamp - 1 frames are audible. They do not move the position, which stays at 300 for the
    // resume.
    for (int i = 0; i < kRamp; ++i)
        ASSERT_EQ(b[i], kLevel / kRamp * (kRamp - 1 - i)) << i;
    EXPECT_EQ(CountNonZero(b), size_t(kRamp - 1));
    EXPECT_EQ(sample->Position(), 300u);
    EXPECT_FALSE(sample->Playing());

    // Resumed, it goes on from frame 300 to the end: every frame heard once,
    // plus the fade-out's frames.
    sample->Play(false);
    std::vector<int16_t> c = Render(1000);
    EXPECT_EQ(CountNonZero(a) + CountNonZero(b) + CountNonZero(c), kFrames + kRamp - 1);
    EXPECT_EQ(CountNonZero(c), kFrames - 300);
    EXPECT_FALSE(sample->Playing());
    EXPECT_EQ(sample->Position(), 0u) << "the end rewinds";
}

TEST_F(Mixer, RewindingWhilePlayingCrossfadesAndRestarts)
{
    sample->Play(false);
    Render(500);
    sample->Rewind();
    EXPECT_EQ(sample->Position(), 0u);
    // The old place fades out while the start fades in: a constant level stays constant.
    std::vector<int16_t> out = Render(kFrames + 10);
    // At frame i the old place has kRamp - 1 - i steps left and the new one has i + 1, always
    // kRamp steps together. The fade-out lies under the restart, so it adds no audible frames to
    // the 1000.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + kFrames, [](int16_t v) { return v == kLevel; }));
    EXPECT_EQ(CountNonZero(out), kFrames);
}

TEST_F(Mixer, DuplicatesShareDataAndOutliveTheOriginal)
{
    std::unique_ptr<audio::Buffer> a, b;
    ASSERT_EQ(device->DuplicateBuffer(*sample, &a), audio::kOk);
    ASSERT_EQ(device->DuplicateBuffer(*sample, &b), audio::kOk);
    EXPECT_TRUE(a->SharesDataWith(*sample));
    EXPECT_EQ(device->duplicates_made(), 2u);
    a->Play(false);
    Render(100);
    sample.reset();
    b->Play(false);
    std::vector<int16_t> out = Render(kFrames);
    // a plays on to its end (900 frames left), b from its start; together
    // they reach full scale until a ends.
    EXPECT_EQ(out[kRamp + 10], 32767);
    EXPECT_EQ(out[950], kLevel);
    EXPECT_FALSE(a->Playing());
    // Exactly b's 1000 frames have been mixed, and it still counts as playing at that point.
    EXPECT_TRUE(b->Playing());
}

TEST_F(Mixer, ReleasingAPlayingBufferFadesItOut)
{
    std::unique_ptr<audio::Buffer> dup;
    ASSERT_EQ(device->DuplicateBuffer(*sample, &dup), audio::kOk);
    dup->Play(true);
    Render(200);
    // The buffer object is gone before the fade is mixed, so the device must keep what the fade
    // needs, sample data included.
    dup.reset();
    std::vector<int16_t> out = Render(200);
    EXPECT_EQ(out[0], kLevel / kRamp * (kRamp - 1));
    EXPECT_EQ(CountNonZero(out), size_t(kRamp - 1));
}

TEST_F(Mixer, VolumeChangesRampInsteadOfJumping)
{
    sample->Play(true);
    Render(200);
    ASSERT_EQ(sample->SetVolume(-10000), audio::kOk);
    std::vector<int16_t> out = Render(200);
    EXPECT_EQ(out[0], kLevel / kRamp * (kRamp - 1));
    // -10000 is the lowest volume accepted and gives true silence, not just a low level.
    EXPECT_EQ(out[kRamp], 0);
    EXPECT_TRUE(sample->Playing()) << "silent, but still playing";
    EXPECT_EQ(sample->Position(), 400u);
}

} // namespace

TEST(MixerStereo, EachSideHearsItsOwnChannel)
{
    std::unique_ptr<audio::Device> device = audio::Device::OpenSilent();
    wave::Format f;
    f.format_tag = wave::kFormatPcm;
    f.channels = 2;
    f.samples_per_sec = 44100;
    f.avg_bytes_per_sec = 176400;
    f.block_align = 4;
    f.bits_per_sample = 16;
    constexpr int16_t kLeft = 8000, kRight = -3000;
    Bytes data;
    for (int i = 0; i < 500; ++i) {
        // Left comes first in each 4-byte frame. The two levels differ in size and sign, so
        // swapped or blended sides would show.
        Put16(data, uint16_t(kLeft));
        Put16(data, uint16_t(kRight));
    }
    std::unique_ptr<audio::Buffer> stereo;
    ASSERT_EQ(device->CreateBuffer(f, data.data(), uint32_t(data.size()), false, &stereo), audio::kOk);
    stereo->Play(false);
    std::vector<int16_t> out(2 * 400);
    device->Render(out.data(), 400);
    // Past the fade-in, both sides at full gain.
    EXPECT_EQ(out[2 * 300], kLeft);
    EXPECT_EQ(out[2 * 300 + 1], kRight);
}
