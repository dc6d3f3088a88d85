// Token-value texts: parsing never writes outside the caller's list, and
// what it gives compares equal to itself and dumps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vexa/vexa.h>

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

int IgnoreLine(const char *, void *)
{
    return 0;
}

} // namespace

// The first byte chooses the list's size in bytes (four at a time, so sizes
// that are not whole pairs come too); the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        return VxFwBegin() == VXE_OK;
    }();
    if (!started || size == 0)
        return 0;
    size_t bytes = size_t{data[0]} * 4;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    // Exactly the bytes asked for, so any write past them is caught.
    std::vector<unsigned char> buffer(bytes ? bytes : 1);
    auto *tv = reinterpret_cast<vx_token_value *>(buffer.data());
    if (VxStringToTokenValue(tv, bytes, text.c_str()) != VXE_OK || bytes < sizeof(vx_token_value))
        return 0;
    if (!VxTokenValueCompare(tv, tv))
        __builtin_trap();
    VxTokenValueDump(tv, "", IgnoreLine, nullptr);
    return 0;
}
