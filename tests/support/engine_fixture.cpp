/*
 * Collects engine diagnostics as text that tests can search, and puts a counting allocator in
 * front of the default one. The engine calls both through tables of plain functions, so their
 * state sits in file-scope variables and only one guard of each kind can be in use at a time. A
 * guard installs its table when built, keeps the table it replaced and puts that back when it
 * ends.
 */
#include "support/engine_fixture.h"

#include <algorithm>

namespace quon::test {
namespace {

DiagCapture *g_capture;

void CaptureWarning(const char *message)
{
    if (g_capture)
        g_capture->warnings.emplace_back(message);
}

void CaptureFailure(const char *message)
{
    if (g_capture)
        g_capture->failures.emplace_back(message);
}

constexpr vx_diaghandler kCaptureHandler{
    .identifier = "Test DiagHandler",
    .warning = CaptureWarning,
    .failure = CaptureFailure,
};

bool AnyContains(const std::vector<std::string> &texts, const std::string &text)
{
    for (const auto &t : texts)
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

// The allocator a FailingAllocator forwards to, and its countdown.
const vx_allocator *g_inner;
int g_fail_from;
bool g_fail_only;
int g_allocations;
bool g_failed;
long g_live;
size_t g_last_size;
size_t g_largest_size;

void *CountingAllocate(size_t size, vx_uint8 type)
{
    ++g_allocations;
    g_last_size = size;
    g_largest_size = std::max(g_largest_size, size);
    // With 3 set, FailFrom refuses calls 3, 4, 5 and on, FailOnly just call 3. Refused calls are
    // counted too, and their sizes recorded.
    if (g_fail_from != 0 && (g_fail_only ? g_allocations == g_fail_from : g_allocations >= g_fail_from)) {
        g_failed = true;
        return nullptr;
    }
    void *block = g_inner->allocate(size, type);
    g_live += block != nullptr;
    return block;
}

void CountingFree(void *block)
{
    // Freeing a block handed out before the count started also lowers this, so it can go below
    // zero.
    g_live -= block != nullptr;
    g_inner->free(block);
}
size_t CountingInquire(vx_uint8 type) { return g_inner->inquire(type); }
vx_int32 CountingAlign(vx_uint8 type) { return g_inner->align(type); }

constexpr vx_allocator kFailingAllocator{
    .identifier = "failing",
    .allocate = CountingAllocate,
    .free = CountingFree,
    .inquire = CountingInquire,
    .align = CountingAlign,
};

} // namespace

DiagCapture::DiagCapture() : previous_(VxDiagHandlerSet(&kCaptureHandler))
{
    g_capture = this;
}

DiagCapture::~DiagCapture()
{
    // Cleared first, so a message arriving from now on is dropped and not added to vectors about
    // to be destroyed.
    g_capture = nullptr;
    VxDiagHandlerSet(previous_);
}

bool DiagCapture::Failed(const std::string &text) const { return AnyContains(failures, text); }
bool DiagCapture::Warned(const std::string &text) const { return AnyContains(warnings, text); }

FwSession::FwSession()
{
    // The diag member is already built, so messages from startup are captured; it also outlives
    // the VxFwEnd call in the destructor.
    EXPECT_EQ(VxFwBegin(), VXE_OK);
}

FwSession::~FwSession()
{
    VxFwEnd();
}

FailingAllocator::FailingAllocator(int fail_from) : previous_(VxAllocatorSet(nullptr))
{
    g_inner = fw.mem; // the default, which the null set just installed
    FailFrom(fail_from);
    // FailFrom leaves this one alone, so it spans every restart of the count.
    g_largest_size = 0;
    VxAllocatorSet(&kFailingAllocator);
}

FailingAllocator::~FailingAllocator()
{
    VxAllocatorSet(previous_);
}

void FailingAllocator::FailFrom(int n)
{
    g_fail_from = n;
    g_fail_only = false;
    g_allocations = 0;
    g_failed = false;
    g_live = 0;
}

void FailingAllocator::FailOnly(int n)
{
    // FailFrom clears g_fail_only, so the flag must be set after it.
    FailFrom(n);
    g_fail_only = true;
}

void FailingAllocator::FailNoMore()
{
    g_fail_from = 0;
}

int FailingAllocator::allocations() const { return g_allocations; }
bool FailingAllocator::failed() const { return g_failed; }
long FailingAllocator::live() const { return g_live; }
size_t FailingAllocator::last_size() const { return g_last_size; }
size_t FailingAllocator::largest_size() const { return g_largest_size; }

} // namespace quon::test
