// Test fixtures for the engine: RAII guards that install and restore tables.
#ifndef QUON_TESTS_ENGINE_FIXTURE_H
#define QUON_TESTS_ENGINE_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

namespace quon::test {

// Records every warning and failure instead of printing or exiting; failures
// return, so the engine goes on as it does under the program's own handler.
class DiagCapture {
public:
    DiagCapture();
    ~DiagCapture();
    DiagCapture(const DiagCapture &) = delete;
    DiagCapture &operator=(const DiagCapture &) = delete;

    std::vector<std::string> warnings;
    std::vector<std::string> failures;

    // True when some failure text contains the given text.
    bool Failed(const std::string &text) const;
    bool Warned(const std::string &text) const;

private:
    const vx_diaghandler *previous_;
};

// An engine framework running for the guard's lifetime, with diagnostics captured.
class FwSession {
public:
    FwSession();
    ~FwSession();
    FwSession(const FwSession &) = delete;
    FwSession &operator=(const FwSession &) = delete;

    DiagCapture diag;
};

// Base fixture: each test runs inside its own framework session.
class FwTest : public ::testing::Test {
protected:
    FwSession session;
    DiagCapture &diag = session.diag;
};

// Forwards to the default allocator and fails (returns null) from the Nth
// allocation on, counting from 1, or with FailOnly at the Nth alone; 0 never
// fails.
class FailingAllocator {
public:
    explicit FailingAllocator(int fail_from = 0);
    ~FailingAllocator();
    FailingAllocator(const FailingAllocator &) = delete;
    FailingAllocator &operator=(const FailingAllocator &) = delete;

    void FailFrom(int n);
    // Every allocation but the Nth succeeds, the count starting again.
    void FailOnly(int n);
    // No allocation fails from here on; the counts go on.
    void FailNoMore();
    int allocations() const;
    bool failed() const; // whether an allocation was refused since the count started
    // Blocks given minus blocks freed since the count started.
    long live() const;
    size_t last_size() const;    // of the last allocation asked for
    size_t largest_size() const; // of all asked for since it was made

private:
    const vx_allocator *previous_;
};

} // namespace quon::test

#endif
