// render_bench's shared pieces: options, timing, and the renderers it runs.
#ifndef QUON_BENCH_RENDER_BENCH_H
#define QUON_BENCH_RENDER_BENCH_H

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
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
    // With two threads: the processor time of the busier thread, what two
    // free processors would take when the threads overlap fully.
    bool busiest_thread = false;
};

struct Result {
    double ms = 0; // per frame, the median round
    std::string type;
};

// Milliseconds the busiest thread of this process has run: read from
// /proc/self/task/*/schedstat (nanoseconds on a processor, first), one
// snapshot of every thread.
struct ThreadTimes {
    std::vector<std::pair<long, double>> ms; // thread id, time
    static ThreadTimes Now()
    {
        ThreadTimes t;
        if (DIR *d = opendir("/proc/self/task")) {
            while (const dirent *e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                const std::string path = std::string("/proc/self/task/") + e->d_name + "/schedstat";
                if (FILE *f = std::fopen(path.c_str(), "r")) {
                    unsigned long long ns = 0;
                    if (std::fscanf(f, "%llu", &ns) == 1)
                        t.ms.emplace_back(std::atol(e->d_name), static_cast<double>(ns) * 1e-6);
                    std::fclose(f);
                }
            }
            closedir(d);
        }
        return t;
    }
    // The largest time a thread ran since the earlier snapshot.
    double BusiestSince(const ThreadTimes &earlier) const
    {
        double busiest = 0;
        for (const auto &[tid, ms_now] : ms) {
            double before = 0;
            for (const auto &[tid0, ms0] : earlier.ms)
                if (tid0 == tid)
                    before = ms0;
            busiest = std::max(busiest, ms_now - before);
        }
        return busiest;
    }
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
        const ThreadTimes threads = o.busiest_thread ? ThreadTimes::Now() : ThreadTimes{};
        for (int i = 0; i < o.frames; ++i)
            frame();
        const double ms = o.busiest_thread ? ThreadTimes::Now().BusiestSince(threads) : Milliseconds(clock) - start;
        rounds.push_back(ms / o.frames);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

bool RunBurnings(const Scene &scene, const Options &o, Result *result, std::string *error);
bool RunLlvmpipe(const Scene &scene, const Options &o, bool rgb565, Result *result, std::string *error);

} // namespace bench

#endif
