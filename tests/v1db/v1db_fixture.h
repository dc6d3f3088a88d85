// Tests of the scene database run inside a started database.
#ifndef QUON_TESTS_V1DB_FIXTURE_H
#define QUON_TESTS_V1DB_FIXTURE_H

#include <gtest/gtest.h>
#include <vexa/vexa.h>

#include "support/engine_fixture.h"

namespace quon::test {

// The database (and the engine under it) from VxV1dbBegin to VxV1dbEnd,
// with diagnostics captured from before the start.
class V1dbTest : public ::testing::Test {
protected:
    V1dbTest() { EXPECT_EQ(VxV1dbBegin(), VXE_OK); }
    ~V1dbTest() override { VxV1dbEnd(); }

    DiagCapture diag;
};

// A named model with a box, never prepared: enough for the actor queries.
inline vx_model *BoxModel(const char *name, vx_vector3 min, vx_vector3 max)
{
    vx_model *m = VxModelAllocate(name, 0, 0);
    m->bounds = {min, max};
    return m;
}

inline vx_actor *NamedActor(vx_actor *parent, const char *name, vx_uint8 type = VX_ACTOR_NONE)
{
    vx_actor *a = VxActorAllocate(type, nullptr);
    if (name != nullptr)
        a->identifier = VxResStrDup(a, name);
    if (parent != nullptr)
        VxActorAdd(parent, a);
    return a;
}

} // namespace quon::test

#endif
