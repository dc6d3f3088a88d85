// render_bench's shared pieces: options, timing, and the renderers it runs.
#ifndef QUON_BENCH_RENDER_BENCH_H
#define QUON_BENCH_RENDER_BENCH_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "scene.h"

namespace bench {

struct Options {
    int warmup = 10;  // frames before timing
    int rounds = 7;   // the median of these is reported
    int frames = 30;  // per round
    std::string png;  // write the last frame here (our renderer only)
};

struct Result {
    double ms = 0; // per frame, the median round
    std::string type;
};

// Milliseconds per frame: the median of the rounds.
inline double Measure(const Options &o, const std::function<void()> &frame)
{
    for (int i = 0; i < o.warmup; ++i)
        frame();
    std::vector<double> rounds;
    for (int r = 0; r < o.rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < o.frames; ++i)
            frame();
        std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
        rounds.push_back(d.count() / o.frames);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

bool RunBurnings(const Scene &scene, const Options &o, Result *result, std::string *error);
bool RunLlvmpipe(const Scene &scene, const Options &o, bool rgb565, Result *result, std::string *error);

} // namespace bench

#endif
