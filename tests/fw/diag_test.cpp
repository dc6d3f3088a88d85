// Diagnostics: message formats, handler selection, and the default handler's exit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/engine_fixture.h"

namespace {

using quon::test::DiagCapture;
using quon::test::FwTest;

TEST(Diag, MessagesReachTheHandlerInTheirFormats)
{
    // The capture has to be in place first, because the default handler ends the program on a
    // failure. With it, fatal errors and assertions return too and are gathered with the failures.
    DiagCapture diag;
    VxWarning("x=%d", 5);
    VxFailure("could not open %s", "a.dat");
    VxFatal("datafile", 99, "bad chunk %d", 7);
    _VxAssert("a != NULL", "mem", 22);
    _VxUAssert("n < 4", "enables", 7);

    ASSERT_EQ(diag.warnings.size(), 1u);
    EXPECT_EQ(diag.warnings[0], "Warning: x=5");
    ASSERT_EQ(diag.failures.size(), 4u);
    EXPECT_EQ(diag.failures[0], "Failure: could not open a.dat");
    EXPECT_EQ(diag.failures[1], "FATAL datafile:99\nbad chunk 7");
    EXPECT_EQ(diag.failures[2], "ASSERTION FAILED mem:22: \"a != NULL\"\n");
    EXPECT_EQ(diag.failures[3], "ASSERTION FAILED enables:7: \"n < 4\"\n");
}

TEST(Diag, LongMessagesAreCutToTheBuffer)
{
    DiagCapture diag;
    std::string huge(100000, 'x');
    VxWarning("%s", huge.c_str());
    // Both the condition and the file name are too long, so the cut has to hold for each text put
    // into the message.
    _VxAssert(huge.c_str(), huge.c_str(), 1);
    ASSERT_EQ(diag.warnings.size(), 1u);
    EXPECT_GE(diag.warnings[0].size(), 112u);
    EXPECT_LT(diag.warnings[0].size(), huge.size());
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(diag.warnings[0].rfind("Warning: xxx", 0), 0u);
    ASSERT_EQ(diag.failures.size(), 1u);
    EXPECT_LT(diag.failures[0].size(), huge.size());
}

TEST(Diag, SetReturnsThePreviousHandlerAndNullRestoresTheDefault)
{
    static constexpr vx_diaghandler mine{"mine", nullptr, nullptr};
    const vx_diaghandler *before = VxDiagHandlerSet(&mine);
    EXPECT_EQ(VxDiagHandlerSet(nullptr), &mine);
    // Puts the earlier handler back and, in the same call, returns the default one that null had
    // installed.
    const vx_diaghandler *def = VxDiagHandlerSet(before);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->identifier, "Stdio DiagHandler");
}

TEST(DiagDeathTest, MissingWarningSlotAborts)
{
    static constexpr vx_diaghandler no_warning{"no warning", nullptr, nullptr};
    // The statement runs in a child process, so the handler set there does not reach the other
    // tests. The empty pattern accepts any output.
    EXPECT_DEATH(
        {
            VxDiagHandlerSet(&no_warning);
            VxWarning("never shown");
        },
        "");
}

TEST(DiagDeathTest, DefaultHandlerStopsTheEngineAndExitsWith10)
{
    // The exit function runs while the process ends and reports whether the engine was still
    // active. The anchored pattern demands "engine stopped" and leaves no room for "returned".
    EXPECT_EXIT(
        {
            VxDiagHandlerSet(nullptr);
            VxBegin();
            std::atexit([] { std::fputs(fw.active ? "engine running" : "engine stopped", stderr); });
            VxFailure("boom %d", 3);
            std::fputs("returned", stderr);
        },
        testing::ExitedWithCode(10), "^Failure: boom 3\nengine stopped$");
}

TEST(DiagDeathTest, DefaultHandlerWarningsGoToStandardErrorAndReturn)
{
    // A warning returns to its caller, so the child has to exit by itself to give a code to check.
    EXPECT_EXIT(
        {
            VxDiagHandlerSet(nullptr);
            VxWarning("careful");
            std::fputs("returned", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^Warning: careful\nreturned$");
}

TEST_F(FwTest, LastErrorIsKept)
{
    int value;
    VxLastErrorSet(42, &value);
    EXPECT_EQ(VxLastErrorGet(), 42);
    EXPECT_EQ(fw.last_error_value, &value);
}

TEST_F(FwTest, LogPrintfWritesToStandardErrorBoundedByTheScratchString)
{
    testing::internal::CaptureStderr();
    int n = VxLogPrintf("frame %d of %s\n", 3, "ten");
    std::string huge(2000, 'y');
    int m = VxLogPrintf("%s", huge.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 15);
    // The result is the length after the cut, unlike snprintf, which returns the length the whole
    // text would have had.
    EXPECT_EQ(m, VxScratchStringSize() - 1);
    EXPECT_EQ(out, "frame 3 of ten\n" + std::string(VxScratchStringSize() - 1, 'y'));
}

} // namespace
