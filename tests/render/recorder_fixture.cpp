/*
 * Turns the calls logged by a recording renderer into entries and text lines that tests can
 * compare. The constructor finds the renderer facility and then the control block exported by the
 * recorder's image; the log methods, Held and AnswerBounds work on that one shared block. A test
 * usually calls Clear, runs the code under test, then reads Entries or Lines, which format each
 * entry through FormatEntry.
 */
#include "render/recorder_fixture.h"

#include <cstdio>

namespace quon::test {
namespace {

const char *OpName(vx_uint32 op)
{
    // RECORDER_OPS supplies the names in list order after "none", so op values must follow that
    // same order from 1. Values past the table give "?".
    static const char *const kNames[] = {
        "none",
#define RECORDER_OP_TEXT(name, text) text,
        RECORDER_OPS(RECORDER_OP_TEXT)
#undef RECORDER_OP_TEXT
    };
    return op < RECORDER_OP_COUNT ? kNames[op] : "?";
}

std::string TokenName(vx_token t)
{
    if (t == 0)
        return "0";
    const char *name = VxTokenIdentifier(t);
    // A token without an identifier still gets a distinct name, such as "token812".
    return name ? name : "token" + std::to_string(t);
}

std::string Float(float f)
{
    char text[32];
    // Five significant digits hide small rounding differences: 0.333333 prints as 0.33333.
    std::snprintf(text, sizeof text, "%.5g", f == 0.0f ? 0.0f : f); // no "-0"
    return text;
}

std::string Floats(const float *f, int n)
{
    std::string s = "(";
    for (int i = 0; i < n; i++)
        s += (i ? " " : "") + Float(f[i]);
    return s + ")";
}

std::string Hex(vx_uint32 v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

} // namespace

std::string FormatValue(vx_token t, const vx_value &v)
{
    // The token's type decides which member of the value is read, so the token must be the one the
    // value was stored with.
    switch (VxTokenType(t)) {
    case VXT_BOOLEAN: return v.b ? "1" : "0";
    case VXT_TOKEN: return TokenName(v.t);
    case VXT_INT_32: return std::to_string(v.i32);
    case VXT_UINT_32: return std::to_string(v.u32);
    case VXT_FLOAT: return Float(v.f);
    case VXT_COLOUR_RGB: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06x", v.rgb);
        return text;
    }
    // Addresses change between runs, so other types show only whether the pointer is set.
    default: return v.p ? "set" : "null";
    }
}

std::string FormatEntry(const recorder_entry &e)
{
    std::string s = OpName(e.op);
    // Appends the token and its value, or nothing when the entry has no token. A non-zero nf means
    // the value is an array kept in e.f, which takes precedence over e.value.
    auto pair = [&] {
        if (e.token == 0)
            return;
        s += " " + TokenName(e.token) + " " + (e.nf ? Floats(e.f, e.nf) : FormatValue(e.token, e.value));
    };
    switch (e.op) {
    case RECORDER_PART_SET:
    case RECORDER_PART_SET_MANY:
    case RECORDER_PART_QUERY_MANY:
        s += " " + TokenName(e.part) + " " + std::to_string(e.index);
        pair();
        break;
    case RECORDER_PART_QUERY_BUFFER:
        s += " " + TokenName(e.part) + " " + std::to_string(e.index) + " " + TokenName(e.token);
        break;
    case RECORDER_STATE_PUSH:
    case RECORDER_STATE_POP:
    case RECORDER_STATE_SAVE:
    case RECORDER_STATE_RESTORE:
    case RECORDER_STATE_DEFAULT:
        s += " " + Hex(e.mask);
        break;
    case RECORDER_STATE_STORED_NEW:
        s += " " + Hex(e.mask);
        pair();
        break;
    case RECORDER_BUFFER_STORED_NEW:
    case RECORDER_STORED_NEW:
        s += " " + TokenName(e.part);
        pair();
        break;
    case RECORDER_BUFFER_UPDATE:
    case RECORDER_RENDERER_NEW:
        pair();
        break;
    case RECORDER_MODEL_MUL: s += " " + Floats(e.f, e.nf); break;
    case RECORDER_RENDER:
    case RECORDER_RENDER_ON_SCREEN: s += " " + TokenName(e.part) + " " + TokenName(e.token); break;
    case RECORDER_BOUNDS_TEST: s += " " + TokenName(e.token); break;
    case RECORDER_FREE: s += " " + TokenName(e.part); break;
    case RECORDER_BUCKETS:
    case RECORDER_PRIMITIVE: s += " " + std::to_string(e.index); break;
    default: break;
    }
    return s;
}

Recorder::Recorder()
{
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(VxDevContainedFind(&facility_, VXT_RENDERER_FACILITY, "Recording-Renderer", nullptr), VXE_OK)
        << "the recorder is not on the driver list";
    vx_image *image = VxImageFind("recorder");
    auto *control = image ? reinterpret_cast<recorder_control_fn *>(
                                VxImageLookupName(image, RECORDER_CONTROL_NAME, 0))
                          : nullptr;
    EXPECT_NE(control, nullptr);
    if (control)
        control_ = control();
}

vx_object *Recorder::NewRenderer(vx_pixelmap *destination) const
{
    // The list is passed without a count, so the second entry stays zero to end it. Without a
    // destination the first is zero too and the list is empty.
    vx_token_value tv[2] = {};
    if (destination) {
        tv[0].t = VXT_DESTINATION_O;
        tv[0].v.o = destination;
    }
    vx_object *r = nullptr;
    auto *ops = reinterpret_cast<const vx_renderer_facility_dispatch *>(facility_->dispatch);
    EXPECT_EQ(ops->rendererNew(facility_, &r, tv), VXE_OK);
    return r;
}

void Recorder::Clear() const
{
    // Resets the log only. Answers queued by AnswerBounds stay in place.
    control_->count = 0;
    control_->dropped = 0;
}

std::vector<recorder_entry> Recorder::Entries() const
{
    // The other Entries and both Lines read the log through here, so an overflow fails the test
    // whichever one it calls.
    EXPECT_EQ(control_->dropped, 0) << "the log overflowed";
    // Returns a copy, so the result survives a later Clear or further logging.
    return {control_->log, control_->log + control_->count};
}

std::vector<recorder_entry> Recorder::Entries(vx_uint32 op) const
{
    std::vector<recorder_entry> out;
    for (const recorder_entry &e : Entries())
        if (e.op == op)
            out.push_back(e);
    return out;
}

std::vector<std::string> Recorder::Lines() const
{
    std::vector<std::string> out;
    for (const recorder_entry &e : Entries())
        out.push_back(FormatEntry(e));
    return out;
}

std::vector<std::string> Recorder::Lines(std::initializer_list<vx_uint32> ops) const
{
    std::vector<std::string> out;
    // The log is the outer loop, so lines keep the order of the calls, not the order of ops. An op
    // listed twice gives its lines twice.
    for (const recorder_entry &e : Entries())
        for (vx_uint32 op : ops)
            if (e.op == op)
                out.push_back(FormatEntry(e));
    return out;
}

vx_error Recorder::Held(vx_object *holder, vx_token part, vx_int32 index, vx_token t, vx_value *v) const
{
    return control_->valueQuery(holder, part, index, t, v);
}

void Recorder::AnswerBounds(const vx_bounds3 &box, vx_token result) const
{
    // Stops before writing past the fixed array. Answers add up over calls, so the limit applies
    // to their total.
    ASSERT_LT(control_->nbounds, RECORDER_BOUNDS_MAX);
    control_->bounds[control_->nbounds++] = {box, result};
}

} // namespace quon::test
