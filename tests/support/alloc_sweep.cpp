/*
 * Reads the environment switch that makes sampled sweeps try every allocation, and counts the
 * running test's failures so that a sweep can stop at the first new one.
 */
#include "support/alloc_sweep.h"

#include <cstdlib>
#include <cstring>

namespace quon::test {

bool FullAllocSweep()
{
    const char *v = std::getenv("QUON_ALLOC_SWEEP");
    return v != nullptr && std::strcmp(v, "full") == 0;
}

int FailuresSoFar()
{
    const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed();
    return failures;
}

} // namespace quon::test
