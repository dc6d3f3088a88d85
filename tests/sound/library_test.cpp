// The twelve functions: slots, channels and their choice, results and messages.
#include <string>

#include "library_fixture.h"

namespace {

using namespace sonx;
using namespace sonx::test;

// Starting point for the tests that need a running library. The base constructor has already set
// the clock to 1000 and picked the dummy driver, so InitialiseSound runs against those. The files
// are written but not loaded: each test loads what it wants, and the order of its loads fixes the
// slot numbers it then passes to PlaySample.
class Library : public LibraryTest {
protected:
    // A 100 ms one-shot and a 100 ms loop.
    void SetUp() override
    {
        ASSERT_EQ(InitialiseSound(nullptr), 1);
        // 2205 frames at 22050 Hz last 100 ms, so a play at tick 1000 holds its channel until
        // 1100. The busy times in the tests follow from this length.
        one_shot = WriteWave("shot.wav", PcmWave(1, 22050, 8, Sine(22050, 1, 8, 440, 2205, 0.5)));
        looping = WriteWave("loop.wav", PcmWave(1, 22050, 8, Sine(22050, 1, 8, 441, 2205, 0.5), {SmplChunk(60, 0, 2205)}));
    }

    std::string one_shot, looping;
};

// Built on LibraryTest rather than Library, so InitialiseSound has not run. Failure is -3 for a
// load and -1 for a play, where 0 would be a valid slot or channel number.
TEST_F(LibraryTest, NothingHappensBeforeInitialisation)
{
    EXPECT_EQ(LoadSample("x.wav"), -3);
    EXPECT_EQ(PlaySample(0, 0), -1);
    EXPECT_EQ(FreeSample(0), 0);
    EXPECT_EQ(FreeAllSamples(), 0);
    EXPECT_EQ(ResumeSample(0), 0);
    EXPECT_EQ(SetSamplePan(0, 0), 0);
    StopSample(0);
    StopAllSamples();
    PauseSample(0);
    SetSampleVolume(0, 0);
    EXPECT_EQ(ShutdownSound(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LibraryTest, NoAudioOutputFailsSilently)
{
    // Replaces the dummy driver the base constructor chose; it must be set before InitialiseSound
    // to have an effect.
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(InitialiseSound(nullptr), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(LoadSample("x.wav"), -3);
}

TEST_F(LibraryTest, OutputThatWillNotStartShowsTheMessage)
{
    // The hook stays on until it is turned off, so the retry below has to clear it first. The
    // failed start must leave no device behind, or the second InitialiseSound would not begin from
    // nothing.
    hooks::FailOutputStart(true);
    EXPECT_EQ(InitialiseSound(nullptr), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"SONX: Failed to Initialise Sound"});
    EXPECT_EQ(hooks::CurrentDevice(), nullptr);
    hooks::FailOutputStart(false);
    EXPECT_EQ(InitialiseSound(nullptr), 1);
}

TEST_F(Library, InitialisingAgainKeepsWhatIsLoaded)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    EXPECT_EQ(InitialiseSound(nullptr), 1);
    // Slot 1 rather than 0 shows that the first sample still holds its slot after the second
    // initialisation.
    EXPECT_EQ(LoadSample(one_shot.c_str()), 1);
}

TEST_F(Library, TwoPlaysUseTwoChannelsAndTheFirstIsReusedWithoutANewDuplicate)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    ASSERT_EQ(LoadSample(looping.c_str()), 1);
    // With no channel that played this sample before, the highest free one is taken, and each such
    // first play makes a duplicate.
    EXPECT_EQ(PlaySample(0, 0), 31); // busy until 1100
    ticks = 1050;
    EXPECT_EQ(PlaySample(0, 0), 30); // busy until 1150
    EXPECT_EQ(Duplicates(), 2u);
    audio::Buffer *first = hooks::ChannelBuffer(31);

    ticks = 1100; // not yet: busy until is inclusive
    EXPECT_EQ(PlaySample(0, 0), 29);
    ticks = 1101;
    EXPECT_EQ(PlaySample(0, 0), 31);
    EXPECT_EQ(hooks::ChannelBuffer(31), first);
    EXPECT_EQ(Duplicates(), 3u);

    // Once all are free, the lowest channel that last played the sample wins;
    // another sample takes the highest free channel and a new duplicate.
    ticks = 5000;
    // Channels 29, 30 and 31 all last played sample 0 and are free, so the lowest is reused.
    // Sample 1 matches none of them and takes 31, the highest free, where its new duplicate
    // replaces sample 0's.
    EXPECT_EQ(PlaySample(0, 0), 29);
    EXPECT_EQ(Duplicates(), 3u);
    EXPECT_EQ(PlaySample(1, 0), 31);
    EXPECT_EQ(Duplicates(), 4u);
}

TEST_F(Library, WithAll32ChannelsBusyPlayFails)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    for (int c = 31; c >= 0; --c)
        ASSERT_EQ(PlaySample(0, -1000), c);
    EXPECT_EQ(PlaySample(0, 0), -1);
    // From 1000 to 1101, one tick past the inclusive end of all 32 plays. Every channel now
    // matches the sample, so the lowest, 0, wins, and the count of 32 shows that neither the
    // refused play nor the reuse made a duplicate.
    ticks += 101;
    EXPECT_EQ(PlaySample(0, 0), 0);
    EXPECT_EQ(Duplicates(), 32u);
}

TEST_F(Library, ALoopKeepsItsChannelWhilePlayingOrPausedUntilStopped)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    ASSERT_EQ(LoadSample(looping.c_str()), 1);
    const int loop = PlaySample(1, 0);
    ASSERT_EQ(loop, 31);
    ticks = 1000000; // long after its playing time
    for (int c = 30; c >= 0; --c)
        ASSERT_EQ(PlaySample(0, 0), c);
    EXPECT_EQ(PlaySample(0, 0), -1);

    PauseSample(loop);
    EXPECT_FALSE(hooks::ChannelBuffer(loop)->Playing());
    ticks += 1000;
    EXPECT_EQ(PlaySample(0, 0), 0) << "the one-shots are over";
    // Channel 0 has just been taken again and 31 belongs to the paused loop, so the highest free
    // channel is 30.
    EXPECT_EQ(PlaySample(1, 0), 30) << "the paused loop still holds channel 31";
    // A resume returns 0 when it restarts a paused channel and 1 when the channel is already
    // playing.
    EXPECT_EQ(ResumeSample(loop), 0);
    EXPECT_EQ(ResumeSample(loop), 1);

    StopSample(loop);
    ticks += 1000;
    EXPECT_EQ(PlaySample(1, 0), 31);
    // A paused loop is freed by a stop as well.
    PauseSample(31);
    StopSample(31);
    ticks += 1000;
    EXPECT_EQ(PlaySample(1, 0), 31);
    StopAllSamples();
    EXPECT_FALSE(hooks::ChannelBuffer(31)->Playing());
}

TEST_F(Library, The65thLoadFailsWithTheMessage)
{
    for (int s = 0; s < 64; ++s)
        ASSERT_EQ(LoadSample(one_shot.c_str()), s);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(LoadSample(one_shot.c_str()), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"SONX: Max Sample Limit reached"});

    // The result is the number of samples still loaded, 63 of 64. An empty slot also gives 0, so 0
    // alone does not mean that the library is empty.
    EXPECT_EQ(FreeSample(10), 63);
    EXPECT_EQ(FreeSample(10), 0) << "already empty";
    EXPECT_EQ(LoadSample(one_shot.c_str()), 10);
    EXPECT_EQ(FreeAllSamples(), 0);
    EXPECT_EQ(LoadSample(one_shot.c_str()), 0);
    EXPECT_EQ(FreeSample(0), 0) << "no sample left";
}

TEST_F(Library, AFileThatCannotBeLoadedShowsTheMessageAndLeavesItsSlotFree)
{
    const std::string bad[] = {
        WriteWave("short.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}),
        WriteWave("empty-data.wav", PcmWave(1, 22050, 16, {})),
        WriteWave("24bit.wav", PcmWave(1, 22050, 24, Bytes(300, 1))),
        (root / "missing.wav").string(),
        root.path().string(),
    };
    for (const std::string &path : bad) {
        SCOPED_TRACE(path);
        // The message list is static and grows with each failure, so it is emptied to check that
        // each file adds exactly one message.
        messages.clear();
        EXPECT_EQ(LoadSample(path.c_str()), -2);
        EXPECT_EQ(messages, std::vector<std::string>{"SONX: Failed to Load WAVE file"});
    }
    EXPECT_EQ(LoadSample(nullptr), -2);
    // Slot 0 is still free after six failed loads, the null name included.
    EXPECT_EQ(LoadSample(one_shot.c_str()), 0);
}

TEST_F(Library, NumbersOutOfRangeDoNothing)
{
    ASSERT_EQ(LoadSample(looping.c_str()), 0);
    ASSERT_EQ(PlaySample(0, 0), 31);
    // -1 and 64 are outside both ranges. 32 and 40 are too high for a channel but valid as slots,
    // which are empty here, so PlaySample and FreeSample must refuse those too.
    for (int n : {-1, 32, 40, 64}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PlaySample(n, 0), -1);
        EXPECT_EQ(FreeSample(n), 0);
        StopSample(n);
        PauseSample(n);
        SetSampleVolume(n, -500);
        EXPECT_EQ(ResumeSample(n), 0);
        EXPECT_EQ(SetSamplePan(n, 0), 0);
    }
    EXPECT_EQ(PlaySample(5, 0), -1) << "empty slot";
    // The 1 also shows that none of the stops and pauses above reached the loop on channel 31.
    EXPECT_EQ(ResumeSample(31), 1) << "still playing";
    EXPECT_EQ(ResumeSample(0), 0) << "channel without a buffer";
    EXPECT_EQ(SetSamplePan(0, 0), 0);
}

TEST_F(Library, PanAndVolumeOutsideTheirRangesAreRefused)
{
    ASSERT_EQ(LoadSample(looping.c_str()), 0);
    const int c = PlaySample(0, 0);
    EXPECT_EQ(SetSamplePan(c, -10000), 0);
    EXPECT_EQ(SetSamplePan(c, 10000), 0);
    // The limits themselves are accepted and one step beyond is refused. Volume differs from pan
    // in ending at 0, so 1 is already too high.
    EXPECT_EQ(SetSamplePan(c, 10001), audio::kErrInvalidParam);
    EXPECT_EQ(SetSamplePan(c, -10001), audio::kErrInvalidParam);
    EXPECT_EQ(hooks::ChannelBuffer(c)->SetVolume(1), audio::kErrInvalidParam);
    EXPECT_EQ(hooks::ChannelBuffer(c)->SetVolume(-10001), audio::kErrInvalidParam);
    EXPECT_EQ(PlaySample(0, -20000), 30) << "the play goes ahead at the buffer's own volume";
}

TEST_F(Library, AReloadedSlotIsNeverPlayedWithTheOldSamplesDuplicate)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    ASSERT_EQ(PlaySample(0, 0), 31);
    EXPECT_EQ(FreeSample(0), 0);
    ASSERT_EQ(LoadSample(looping.c_str()), 0);
    ticks += 1000;
    ASSERT_EQ(PlaySample(0, 0), 31);
    // Channel 31 last played slot 0, but with the freed one-shot. A match on the slot number alone
    // would reuse that duplicate and leave the count at 1.
    EXPECT_EQ(Duplicates(), 2u);
    ticks += 1000;
    EXPECT_EQ(PlaySample(0, 0), 30) << "now the loop holds channel 31";
}

TEST_F(Library, BusyTimesSurviveTheTickCountWrapping)
{
    ShutdownSound();
    // The library was started by SetUp with the clock at 1000, so it is shut down and started
    // again near the wrap. 0xFFFFFFF0 plus 100 wraps to 0x54: at 0x40 the channel is still busy,
    // at 0x60 it is free.
    ticks = 0xFFFFFFF0u;
    ASSERT_EQ(InitialiseSound(nullptr), 1);
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    ASSERT_EQ(PlaySample(0, 0), 31); // busy for 100 ms, past the wrap
    ticks = 0x40;                    // 80 ms later
    EXPECT_EQ(PlaySample(0, 0), 30);
    ticks = 0x60; // 112 ms after the first play
    EXPECT_EQ(PlaySample(0, 0), 31);
}

TEST_F(Library, ShutdownReleasesSamplesAndChannels)
{
    ASSERT_EQ(LoadSample(one_shot.c_str()), 0);
    ASSERT_EQ(LoadSample(looping.c_str()), 1);
    ASSERT_EQ(PlaySample(1, 0), 31);
    EXPECT_EQ(ShutdownSound(), 0);
    EXPECT_EQ(hooks::ChannelBuffer(31), nullptr);
    EXPECT_EQ(ShutdownSound(), 0);

    ASSERT_EQ(InitialiseSound(nullptr), 1);
    EXPECT_EQ(PlaySample(1, 0), -1) << "the slot is empty";
    EXPECT_EQ(LoadSample(looping.c_str()), 0);
    // One tick is far less than the 100 ms of the earlier play, so getting channel 31 shows that
    // the restart cleared its busy state and did not just outlast it.
    ticks += 1;
    EXPECT_EQ(PlaySample(0, 0), 31) << "the old loop no longer holds a channel";
}

} // namespace
