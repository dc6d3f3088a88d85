// The recording renderer itself: the scene tests lean on its matrix stack
// and stored states doing what a renderer does.
#include "render/recorder_fixture.h"

namespace quon::test {
namespace {

// Members are built in the order declared and torn down in reverse: the driver list is in the
// environment before VxBegin runs, and the recorder is looked up only once the engine is up.
// Reordering them breaks that lookup.
class RecorderTest : public ::testing::Test {
protected:
    // Reads the object's table as a renderer table, so it may be given renderers only; the cast
    // checks nothing.
    const vx_renderer_dispatch *Ops(vx_object *r) const
    {
        return reinterpret_cast<const vx_renderer_dispatch *>(r->dispatch);
    }

    struct Engine {
        Engine() { EXPECT_EQ(VxBegin(), VXE_OK); }
        ~Engine() { VxEnd(); }
    };
    RecorderDrivers drivers;
    DiagCapture diag;
    Engine engine;
    Recorder rec;
};

// Gives the query its own storage and expects the value to point into it, which proves the matrix
// was written to the caller's buffer and may be kept after the call.
vx_matrix34 ModelToView(const vx_renderer_dispatch *ops, vx_object *r)
{
    vx_matrix34 m{};
    vx_value v{};
    EXPECT_EQ(ops->partQueryBuffer(r, VXT_MATRIX, 0, &v, &m, sizeof m, VXT_MODEL_TO_VIEW_M34_F), VXE_OK);
    EXPECT_EQ(v.v_f, &m.m[0][0]);
    return m;
}

void ExpectMatrix(const vx_matrix34 &got, const vx_matrix34 &want)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5) << "row " << i << " column " << j;
}

TEST_F(RecorderTest, ModelMatrixMultipliesOnTheLeftInvertsAndPopsBack)
{
    vx_object *r = rec.NewRenderer();
    ASSERT_NE(r, nullptr);
    const vx_renderer_dispatch *ops = Ops(r);
    vx_matrix34 identity, place, scale, expect;
    VxMatrix34Identity(&identity);
    ExpectMatrix(ModelToView(ops, r), identity);

    VxMatrix34Translate(&place, 1, 2, 3);
    vx_value v{};
    v.v_f = &place.m[0][0];
    ASSERT_EQ(ops->partSet(r, VXT_MATRIX, 0, VXT_MODEL_TO_VIEW_M34_F, v), VXE_OK);
    VxMatrix34Scale(&scale, 2, 2, 2);
    // Points are rows here and the last row moves them, so scale times place has 2 on the diagonal
    // and a last row of 1 2 3. The other order would give 2 4 6.
    ASSERT_EQ(ops->modelMul(r, &scale), VXE_OK);
    VxMatrix34Mul(&expect, &scale, &place); // the scale acts first
    ExpectMatrix(ModelToView(ops, r), expect);

    // The push and the pop name the same mask, and the inverted matrix set in between must vanish
    // with the pop.
    ASSERT_EQ(ops->statePush(r, 2), VXE_OK);
    ASSERT_EQ(ops->modelInvert(r), VXE_OK);
    vx_matrix34 inverse;
    ASSERT_NE(VxMatrix34Inverse(&inverse, &expect), 0.0f);
    ExpectMatrix(ModelToView(ops, r), inverse);
    ASSERT_EQ(ops->statePop(r, 2), VXE_OK);
    ExpectMatrix(ModelToView(ops, r), expect);

    EXPECT_EQ(rec.Lines({RECORDER_MODEL_INVERT, RECORDER_STATE_PUSH, RECORDER_STATE_POP}),
              (std::vector<std::string>{"statePush 0x2", "modelInvert", "statePop 0x2"}));
    ops->free(r);
    EXPECT_EQ(rec->renderers, 0);
}

// A stored state keeps the masked parts only; restoring it brings them back
// over whatever was set since.
TEST_F(RecorderTest, StoredStateCapturesMaskedPartsAndRestoresThem)
{
    vx_object *r = rec.NewRenderer();
    ASSERT_NE(r, nullptr);
    const vx_renderer_dispatch *ops = Ops(r);
    vx_value v{};
    v.f = 0.5f;
    ops->partSet(r, VXT_PRIMITIVE, 0, VXT_OPACITY_F, v);
    // A value is a union, so it is emptied before another member is written.
    v = {};
    v.t = VXT_TWO_SIDED;
    ops->partSet(r, VXT_CULL, 0, VXT_TYPE_T, v);
    v = {};
    v.t = VXT_NONE;
    ops->partSet(r, VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, v);

    vx_object *stored = nullptr;
    ASSERT_EQ(ops->stateStoredNew(r, &stored, 0x80000000u, nullptr), VXE_OK);
    EXPECT_EQ(rec.Held(stored, VXT_PRIMITIVE, 0, VXT_OPACITY_F, &v), VXE_OK);
    EXPECT_EQ(v.f, 0.5f);
    EXPECT_EQ(rec.Held(stored, VXT_CULL, 0, VXT_TYPE_T, &v), VXE_FAIL);

    // This mask is wider than the one the state was stored with, yet leaves out hidden surface,
    // whose value must survive both the reset and the restore.
    ops->stateDefault(r, 0x80000041u);
    EXPECT_EQ(rec.Held(r, VXT_PRIMITIVE, 0, VXT_OPACITY_F, &v), VXE_FAIL);
    EXPECT_EQ(rec.Held(r, VXT_HIDDEN_SURFACE, 0, VXT_TYPE_T, &v), VXE_OK) << "outside the mask";
    ASSERT_EQ(ops->stateRestore(r, stored, 0x80000041u), VXE_OK);
    EXPECT_EQ(rec.Held(r, VXT_PRIMITIVE, 0, VXT_OPACITY_F, &v), VXE_OK);
    EXPECT_EQ(v.f, 0.5f);
    EXPECT_EQ(rec->stored_live, 1);
    ops->free(r); // takes its stored state with it
    EXPECT_EQ(rec->stored_live, 0);
}

} // namespace
} // namespace quon::test
