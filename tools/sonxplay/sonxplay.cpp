// sonxplay: plays WAVE files together through libsonx and waits until they end.
#include <sonx/sonx.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "standard_options.h"
#include <vector>

#include "convert.h"
#include "wave.h"

namespace {

// Set by the signal handler and polled by the wait loop in main; volatile sig_atomic_t is a type
// the language lets a handler write.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

// What the output adds on top of a sample's own length before it is heard out.
constexpr int kOutputLatencyMs = 200;

const char kUsage[] =
    "usage: sonxplay [-v VOLUME] [-p PAN] [-t SECONDS] FILE...\n"
    "Plays WAVE files together and waits until they end.\n"
    "  -v VOLUME   attenuation in hundredths of a decibel, 0 (full) to -10000 (silent),\n"
    "              for the files after it\n"
    "  -p PAN      -10000 (left) to 10000 (right), for the files after it\n"
    "  -t SECONDS  stop after this long; without it looping files play until Ctrl+C\n";

// Holds the volume and pan in force when the file name was read, so "-v -600 a.wav -v 0 b.wav"
// gives a.wav -600 and b.wav 0.
struct Entry {
    std::string path;
    int volume;
    int pan;
};

// Accepts only a whole decimal number within lo..hi, so "12x" and an empty string fail. On failure
// *value keeps its old content.
bool ParseInt(const char *text, long lo, long hi, int *value)
{
    char *end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so a stale error
    // would reject a good number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    *value = int(v);
    return true;
}

// Why a file cannot be played, as the library's own reading would find.
sonx::wave::Status Inspect(const char *path, uint32_t *play_ms, bool *looping)
{
    sonx::wave::Wave wave;
    sonx::wave::Status status = sonx::wave::Load(path, &wave);
    // The format check runs only on a file that loaded, so a load error is returned unchanged.
    if (status == sonx::wave::Status::kOk)
        status = sonx::convert::Check(wave.format, wave.data_size);
    *play_ms = wave.play_ms;
    *looping = wave.loop.looping != 0;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = quon::tools::StandardOptions(argc, argv, "sonxplay", kUsage))
        return *status;
    std::vector<Entry> entries;
    int volume = 0, pan = 0;
    // Negative means no -t was given; the parser below refuses negative times, so the two cannot
    // be confused.
    double seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // An option that ends the command line without its value fails this test and falls through
        // to the usage error.
        bool has_value = i + 1 < argc;
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(arg, "-v") && has_value) {
            if (!ParseInt(argv[++i], -10000, 0, &volume)) {
                std::fprintf(stderr, "sonxplay: volume must be from -10000 to 0: %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "-p") && has_value) {
            if (!ParseInt(argv[++i], -10000, 10000, &pan)) {
                std::fprintf(stderr, "sonxplay: pan must be from -10000 to 10000: %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "-t") && has_value) {
            char *end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // Written as a negated range so that NaN, which strtod accepts and which fails both
            // comparisons, is refused too.
            if (end == argv[i] || *end != '\0' || !(seconds >= 0 && seconds <= 86400)) {
                std::fprintf(stderr, "sonxplay: -t needs a number of seconds: %s\n", argv[i]);
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            entries.push_back({arg, volume, pan});
        }
    }
    if (entries.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    if (!InitialiseSound(nullptr)) {
        std::fputs("sonxplay: no audio output could be opened\n", stderr);
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int status = 0;
    uint32_t longest_ms = 0;
    bool any_looping = false;
    for (const Entry &e : entries) {
        uint32_t play_ms = 0;
        bool looping = false;
        // LoadSample returns just a number, so the file is inspected first to have a reason to
        // print and a length to wait for.
        sonx::wave::Status why = Inspect(e.path.c_str(), &play_ms, &looping);
        int slot = LoadSample(e.path.c_str());
        if (slot < 0) {
            std::fprintf(stderr, "sonxplay: cannot play %s: %s\n", e.path.c_str(),
                         slot == -1 ? "no free sample slot" : sonx::wave::StatusText(why));
            // One bad file does not stop the rest; it only turns the exit status to 1.
            status = 1;
            continue;
        }
        int channel = PlaySample(slot, e.volume);
        if (channel < 0) {
            std::fprintf(stderr, "sonxplay: no free channel for %s\n", e.path.c_str());
            status = 1;
            continue;
        }
        SetSamplePan(channel, e.pan);
        // Reached only by files that got a channel. They play side by side, so the longest counts,
        // not the sum: 1500 and 4000 ms give a wait of 4.2 s with the latency.
        longest_ms = std::max(longest_ms, play_ms);
        any_looping |= looping;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // An explicit -t takes precedence over looping.
    const bool forever = seconds < 0 && any_looping;
    const auto wait = seconds >= 0 ? std::chrono::duration<double>(seconds)
                                   : std::chrono::duration<double>((longest_ms + kOutputLatencyMs) / 1000.0);
    // Sleeping in 10 ms steps lets an interrupt end the wait early and still reach ShutdownSound.
    while (!g_interrupted && (forever || Clock::now() - start < wait))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    ShutdownSound();
    return status;
}
