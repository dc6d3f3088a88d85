// Operations run with one allocation failing, the first, then the second,
// and so on until a run completes without meeting the failure.
#ifndef QUON_TESTS_ALLOC_SWEEP_H
#define QUON_TESTS_ALLOC_SWEEP_H

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace quon::test {

// QUON_ALLOC_SWEEP=full makes every sampled sweep try every n (the campaign
// runs them so); otherwise a sampled sweep tries the first few and every
// step-th after.
bool FullAllocSweep();

struct SweepPlan {
    int first = INT_MAX; // every n up to this one
    int step = 1;        // then every step-th
    // After each run that met the failure, the operation once more with
    // memory to spare, which must then work (for operations whose next
    // run is no such check by itself).
    bool again = true;

    bool Tries(int n) const { return FullAllocSweep() || n <= first || n % step == 0; }
};

struct SweepResult {
    int allocations = 0; // of the run that met no failure
    int runs = 0;        // that met one
};

// run() performs the operation under the allocator and checks how it ended;
// the sweep sets which allocation fails before each call. A first run with
// no failure counts the allocations, so a sampled sweep knows where to stop;
// past that count every n is tried until a run meets no failure. The sweep
// stops at the first n whose run failed a check; run() sees whether its
// run met the failure through the allocator's failed().
// Failures the running test has had so far.
int FailuresSoFar();

template <class Run>
SweepResult SweepSingleFailures(FailingAllocator &allocator, Run &&run, SweepPlan plan = {})
{
    SweepResult result;
    const int failures = FailuresSoFar();
    allocator.FailOnly(0);
    run();
    const int counted = allocator.allocations();
    for (int n = 1;; ++n) {
        if (n <= counted && !plan.Tries(n))
            continue;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        allocator.FailOnly(n);
        run();
        if (FailuresSoFar() > failures || !allocator.failed()) {
            result.allocations = allocator.allocations();
            return result;
        }
        ++result.runs;
        if (plan.again) {
            SCOPED_TRACE("the run after it, with no failure");
            allocator.FailOnly(0);
            run();
            if (FailuresSoFar() > failures)
                return result;
        }
    }
}

} // namespace quon::test

#endif
