// Each test of the library runs against a fresh state: its own temporary
// root, messages captured, the tick clock in the test's hands, and SDL's
// dummy audio driver unless the test captures the output.
#ifndef QUON_TESTS_SOUND_LIBRARY_FIXTURE_H
#define QUON_TESTS_SOUND_LIBRARY_FIXTURE_H

#include <sonx/sonx.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message.h"
#include "sound_support.h"
#include "hooks.h"

namespace sonx::test {

class LibraryTest : public ::testing::Test {
public:
    static uint32_t ticks;                    // the library's clock
    static std::vector<std::string> messages; // "caption: text"

protected:
    LibraryTest();
    ~LibraryTest() override;

    // Sends the output to a raw file through SDL's disk driver, written
    // faster than real time; call before InitialiseSound.
    void CaptureOutput();
    // Reads what was captured; call after ShutdownSound.
    Capture Captured() const { return ReadCapture(capture_path_); }

    std::string WriteWave(const std::string &name, const Bytes &file);
    // Polls until the channel's buffer stops playing; false on a time-out.
    bool WaitUntilStopped(int channel);
    // Polls until the mixer has mixed this many more frames; false on a time-out.
    bool Mix(uint64_t frames);
    // How many duplicate buffers the library has made since it started.
    uint64_t Duplicates() const { return hooks::CurrentDevice()->duplicates_made(); }

    TempRoot root;
    EnvGuard env;

private:
    std::string capture_path_;
    MessageSink old_sink_;
    hooks::TickSource old_ticks_;
};

} // namespace sonx::test

#endif
