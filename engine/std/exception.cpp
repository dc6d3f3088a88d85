// Exceptions for drivers: a stack of set-jump records. The engine itself never
// throws; drivers written with this mechanism guard their own code with it.
#include <csetjmp>
#include <cstring>

#include <vexa/fw.h>
#include <vexa/std.h>

namespace {

vx_exception_handler *g_top;
void *g_thrown_value;

} // namespace

extern "C" {

vx_exception_handler *_VxExceptionBegin(void)
{
    auto *h = static_cast<vx_exception_handler *>(
        VxResAllocate(nullptr, sizeof(vx_exception_handler), VX_RES_EXCEPTION_HANDLER));
    if (h == nullptr)
        return nullptr;
    h->prev = g_top;
    g_top = h;
    return h;
}

void _VxExceptionEnd(void)
{
    if (g_top == nullptr) {
        VxFailure("Unhandled exception: %d", 0); // no exception type exists here
        return;
    }
    vx_exception_handler *h = g_top;
    g_top = h->prev;
    VxResFree(h);
}

void _VxExceptionThrow(vx_int32 type, void *value)
{
    if (g_top == nullptr) {
        VxFailure("Unhandled exception: %d", type);
        return;
    }
    // The record is freed before the jump, so its context is copied out first.
    jmp_buf context;
    std::memcpy(&context, &g_top->context, sizeof context);
    _VxExceptionEnd();
    g_thrown_value = value;
    std::longjmp(context, type);
}

vx_int32 _VxExceptionValueFetch(vx_int32 type, void **pvalue)
{
    if (type && pvalue)
        *pvalue = g_thrown_value;
    return type;
}

vx_exception_handler *_VxExceptionResource(void)
{
    return g_top;
}

} // extern "C"
