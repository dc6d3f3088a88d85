#include "library_fixture.h"

#include <chrono>
#include <thread>

#include "message.h"

namespace sonx::test {
namespace {

uint32_t FakeTicks() { return LibraryTest::ticks; }

void RecordMessage(const char *caption, const char *text)
{
    LibraryTest::messages.push_back(std::string(caption) + ": " + text);
}

// Polls a condition for up to ten seconds (the disk driver is much faster).
template <typename Fn>
bool WaitFor(Fn done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

uint32_t LibraryTest::ticks;
std::vector<std::string> LibraryTest::messages;

LibraryTest::LibraryTest()
{
    env.Set("SDL_AUDIODRIVER", "dummy");
    env.Set("SONX_NO_MESSAGE_BOX", "1");
    ticks = 1000;
    messages.clear();
    old_sink_ = SetMessageSink(RecordMessage);
    old_ticks_ = hooks::SetTickSource(FakeTicks);
}

LibraryTest::~LibraryTest()
{
    ShutdownSound();
    hooks::FailOutputStart(false);
    hooks::SetTickSource(old_ticks_);
    SetMessageSink(old_sink_);
}

void LibraryTest::CaptureOutput()
{
    capture_path_ = (root / "output.raw").string();
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", capture_path_);
    // A millisecond between mixing periods: about 20 times real time, and
    // time enough for the test's own calls to take the mixer lock.
    env.Set("SDL_DISKAUDIODELAY", "1");
}

std::string LibraryTest::WriteWave(const std::string &name, const Bytes &file)
{
    std::string path = (root / name).string();
    WriteFile(path, file);
    return path;
}

bool LibraryTest::WaitUntilStopped(int channel)
{
    return WaitFor([&] {
        audio::Buffer *b = hooks::ChannelBuffer(channel);
        return !b || !b->Playing();
    });
}

bool LibraryTest::Mix(uint64_t frames)
{
    audio::Device *device = hooks::CurrentDevice();
    const uint64_t until = device->FramesMixed() + frames;
    return WaitFor([&] { return device->FramesMixed() >= until; });
}

} // namespace sonx::test
