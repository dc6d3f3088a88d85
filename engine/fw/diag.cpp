// Diagnostics: every warning, failure and broken invariant of the engine is
// formatted here and handed to the installed handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vexa/fw.h>
#include <vexa/std.h>

namespace {

// One bounded buffer for every report; longer messages are cut to fit.
char g_message[1024];

void StdioWarning(const char *message)
{
    // Pending stdout text goes out first, so that it stands ahead of the message where both
    // streams share a terminal or log.
    std::fflush(stdout);
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void StdioFailure(const char *message)
{
    // Ending the engine may itself report, which would overwrite the shared
    // buffer the message lives in.
    char copy[sizeof g_message];
    VxSprintfN(copy, sizeof copy, "%s", message);
    VxEnd();
    StdioWarning(copy);
    std::exit(10);
}

constexpr vx_diaghandler kStdioDiagHandler{
    .identifier = "Stdio DiagHandler",
    .warning = StdioWarning,
    .failure = StdioFailure,
};

// fw.diag is null before VxFwBegin and again after VxFwEnd clears the state, so reports made then
// still reach stderr through the stdio handler.
const vx_diaghandler *Handler()
{
    return fw.diag ? fw.diag : &kStdioDiagHandler;
}

// An installed failure callback may return, and then this does too; callers of VxFailure must
// still back out themselves, as BindImports does by returning false.
void Fail(const char *message)
{
    const vx_diaghandler *h = Handler();
    if (h->failure == nullptr)
        VxAbort();
    h->failure(message);
}

void Assert(const char *condition, const char *file, unsigned line)
{
    VxSprintfN(g_message, sizeof g_message, "ASSERTION FAILED %s:%u: \"%s\"\n", file, line, condition);
    Fail(g_message);
}

} // namespace

extern "C" {

// Null selects the stdio handler. The result is the handler that was in place, null if none was
// set yet, and can be passed back to restore it.
const vx_diaghandler *VxDiagHandlerSet(const vx_diaghandler *handler)
{
    const vx_diaghandler *old = fw.diag;
    fw.diag = handler ? handler : &kStdioDiagHandler;
    return old;
}

void VxFailure(const char *format, ...)
{
    // The prefix takes 9 characters, so the caller's text starts at g_message[9] with 1015 bytes
    // left for it. Arguments must not point into g_message: the prefix is written before they are
    // read.
    int n = VxSprintfN(g_message, sizeof g_message, "Failure: ");
    va_list args;
    va_start(args, format);
    VxVSprintfN(g_message + n, sizeof g_message - n, format, args);
    va_end(args);
    Fail(g_message);
}

void VxWarning(const char *format, ...)
{
    int n = VxSprintfN(g_message, sizeof g_message, "Warning: ");
    va_list args;
    va_start(args, format);
    VxVSprintfN(g_message + n, sizeof g_message - n, format, args);
    va_end(args);
    const vx_diaghandler *h = Handler();
    if (h->warning == nullptr)
        VxAbort();
    h->warning(g_message);
}

void VxFatal(const char *file, int line, const char *format, ...)
{
    int n = VxSprintfN(g_message, sizeof g_message, "FATAL %s:%d\n", file, line);
    va_list args;
    va_start(args, format);
    VxVSprintfN(g_message + n, sizeof g_message - n, format, args);
    va_end(args);
    Fail(g_message);
}

void _VxAssert(const char *condition, const char *file, unsigned line)
{
    Assert(condition, file, line);
}

void _VxUAssert(const char *condition, const char *file, unsigned line)
{
    Assert(condition, file, line);
}

void VxAbort(void)
{
    std::abort();
}

// Both fields live in fw, so VxFwEnd wipes them; the pointer is stored as given.
void VxLastErrorSet(vx_int32 type, void *value)
{
    fw.last_error_type = type;
    fw.last_error_value = value;
}

vx_int32 VxLastErrorGet(void)
{
    return fw.last_error_type;
}

int VxLogPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VxVSprintfN(VxScratchString(), VxScratchStringSize(), format, args);
    va_end(args);
    std::fwrite(VxScratchString(), 1, n, stderr);
    return n;
}

} // extern "C"
