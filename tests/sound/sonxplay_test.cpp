// The player, run as users run it, on the shared library.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound_support.h"

extern char **environ;

namespace {

using namespace sonx::test;

class Sonxplay : public ::testing::Test {
protected:
    Sonxplay()
    {
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", capture);
        env.Set("SDL_DISKAUDIODELAY", "1"); // about 20 times real time
        env.Set("SONX_NO_MESSAGE_BOX", "1");
    }

    // Runs the player to its end; returns its exit status, stderr in `err`.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), SONXPLAY);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string err_path = (root / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        Bytes e = ReadFile(err_path);
        err.assign(e.begin(), e.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }


    TempRoot root;
    EnvGuard env;
    const std::string capture = (root / "output.raw").string();
    std::string err;
};

TEST_F(Sonxplay, PlaysAFileToItsEnd)
{
    ASSERT_EQ(Run({WavFile("ramp_wave.wav")}), 0) << err;
    Bytes file = ReadFile(WavFile("ramp_wave.wav"));
    std::vector<int16_t> ramp = Samples16(Bytes(file.begin() + 44, file.end()));
    Capture out = ReadCapture(capture);
    // Past the fade-in, the ramp comes out as it is in the file.
    EXPECT_NE(std::search(out.left.begin(), out.left.end(), ramp.begin() + 64, ramp.end()), out.left.end());
}

TEST_F(Sonxplay, VolumeAndPanApplyToTheFilesAfterThem)
{
    const std::string tone = (root / "tone.wav").string();
    WriteFile(tone, PcmWave(1, 44100, 16, Sine(44100, 1, 16, 500, 22050, 0.5)));
    // Nearer real time: the pan follows the start as a separate call, so the
    // first mixing periods may still be centred.
    env.Set("SDL_DISKAUDIODELAY", "10");
    ASSERT_EQ(Run({"-v", "-600", "-p", "-10000", tone}), 0) << err;
    Capture out = ReadCapture(capture);
    Span s = Active(out.left, 0);
    ASSERT_GT(s.size(), 20000u);
    EXPECT_NEAR(Rms(out.left, s.begin + 200, s.end - 200), 0.5012 * 0.5 * 32767 / std::sqrt(2.0), 0.5 * 32767 * 0.005);
    const size_t half = (s.begin + s.end) / 2;
    EXPECT_EQ(CountNonZero(std::vector<int16_t>(out.right.begin() + long(half), out.right.end())), 0u);
}

TEST_F(Sonxplay, LoopingFilesPlayUntilTheTimeGiven)
{
    // A tenth of a second, looping by its sampler chunk.
    const std::string loop = (root / "loop.wav").string();
    WriteFile(loop, PcmWave(1, 22050, 16, Sine(22050, 1, 16, 441, 2205, 0.5), {SmplChunk(60, 0, 2205)}));
    ASSERT_EQ(Run({"-t", "0.5", loop}), 0) << err;
    // Written faster than real time, the output holds several turns of it.
    EXPECT_GT(Active(ReadCapture(capture).left, 0).size(), 3 * 4410u);
}

TEST_F(Sonxplay, FilesThatCannotBePlayedAreReported)
{
    ASSERT_EQ(Run({WavFile("RIFX-16bit-mono.wav"), WavFile("ramp_wave.wav")}), 1);
    EXPECT_NE(err.find("SONX: Failed to Load WAVE file"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot play " + WavFile("RIFX-16bit-mono.wav") + ": not a RIFF/WAVE file"), std::string::npos)
        << err;
    // The good file still played.
    EXPECT_GT(Active(ReadCapture(capture).left, 0).size(), 900u);
}

TEST_F(Sonxplay, BadArgumentsShowTheUsage)
{
    EXPECT_EQ(Run({}), 2);
    EXPECT_NE(err.find("usage: sonxplay"), std::string::npos);
    EXPECT_EQ(Run({"-v", "10", WavFile("ramp_wave.wav")}), 2);
    EXPECT_NE(err.find("volume must be from -10000 to 0"), std::string::npos);
    EXPECT_EQ(Run({"-p", "left", WavFile("ramp_wave.wav")}), 2);
    EXPECT_EQ(Run({"-x", WavFile("ramp_wave.wav")}), 2);
}

TEST_F(Sonxplay, NoAudioOutputIsReported)
{
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(Run({WavFile("ramp_wave.wav")}), 2);
    EXPECT_NE(err.find("no audio output could be opened"), std::string::npos) << err;
}

} // namespace
