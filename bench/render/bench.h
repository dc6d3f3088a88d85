// render_bench's shared pieces: options, timing, and the renderers it runs.
#ifndef QUON_BENCH_RENDER_BENCH_H
#define QUON_BENCH_RENDER_BENCH_H

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scene.h"

namespace bench {

struct Options {
    int warmup = 10;  // frames before timing
    int rounds = 7;   // the median of these is reported
    int frames = 30;  // per round
    std::string png;  // write the last frame here
    // Processor time of the process instead of the clock on the wall: the
    // same for a pinned process on a quiet machine, and unmoved by others
    // sharing it. Only for cases that draw on one thread.
    bool processor_time = false;
};

struct Result {
    double ms = 0; // per frame, the median round
    std::string type;
};

inline double Milliseconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Milliseconds per frame: the median of the rounds.
inline double Measure(const Options &o, const std::function<void()> &frame)
{
    const clockid_t clock = o.processor_time ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
    for (int i = 0; i < o.warmup; ++i)
        frame();
    std::vector<double> rounds;
    for (int r = 0; r < o.rounds; ++r) {
        const double start = Milliseconds(clock);
        for (int i = 0; i < o.frames; ++i)
            frame();
        rounds.push_back((Milliseconds(clock) - start) / o.frames);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

bool RunBurnings(const Scene &scene, const Options &o, Result *result, std::string *error);
bool RunLlvmpipe(const Scene &scene, const Options &o, bool rgb565, Result *result, std::string *error);

} // namespace bench

#endif
