// The driver exception mechanism.
#include <csetjmp>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

// Only the address matters: the throw passes it and the tests compare the pointer they get back.
int g_value = 99;

// A guarded call in the style drivers use; plain C frames only between set and jump.
int Guarded(bool do_throw, void **caught)
{
    vx_exception_handler *h = _VxExceptionBegin();
    if (h == nullptr)
        return -1;
    // Returns 0 when called directly, then a second time with the thrown type, here 7, once the
    // throw jumps back to h->context.
    int type = setjmp(h->context);
    if (type == 0) {
        if (do_throw)
            _VxExceptionThrow(7, &g_value);
        // Without a throw the record is still on the stack and must be popped here. After a throw
        // it is already gone, so that path has no second call.
        _VxExceptionEnd();
        return 0;
    }
    return _VxExceptionValueFetch(type, caught);
}

TEST_F(FwTest, ThrowResumesAtTheSavedContextWithTypeAndValue)
{
    void *caught = nullptr;
    EXPECT_EQ(Guarded(true, &caught), 7);
    EXPECT_EQ(caught, &g_value);
    EXPECT_EQ(_VxExceptionResource(), nullptr) << "the record was popped";

    EXPECT_EQ(Guarded(false, &caught), 0);
    EXPECT_EQ(_VxExceptionResource(), nullptr);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(FwTest, NestedHandlersUnwindOneAtATime)
{
    vx_exception_handler *outer = _VxExceptionBegin();
    vx_exception_handler *inner = _VxExceptionBegin();
    EXPECT_EQ(_VxExceptionResource(), inner);
    EXPECT_EQ(VxResClass(inner), VX_RES_EXCEPTION_HANDLER);
    _VxExceptionEnd();
    EXPECT_EQ(_VxExceptionResource(), outer);
    _VxExceptionEnd();
    EXPECT_EQ(_VxExceptionResource(), nullptr);
}

TEST_F(FwTest, EmptyStackIsAnUnhandledException)
{
    // With no record to jump to, the throw reports and returns. The end call below, on the same
    // empty stack, adds the second failure.
    _VxExceptionThrow(5, nullptr);
    EXPECT_TRUE(diag.Failed("Failure: Unhandled exception: 5"));
    _VxExceptionEnd();
    EXPECT_EQ(diag.failures.size(), 2u);
    void *v = &g_value;
    EXPECT_EQ(_VxExceptionValueFetch(0, &v), 0);
    EXPECT_EQ(v, &g_value) << "nothing stored for type 0";
}

} // namespace
