// The recording renderer as the scene tests see it: loaded through the
// driver list, its log printed one line per entry.
#ifndef QUON_TESTS_RENDER_RECORDER_FIXTURE_H
#define QUON_TESTS_RENDER_RECORDER_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

#include "recorder/recorder.h"
#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

// One log entry as text: the call's name, then what it was given, such as
// "partSet MATRIX 0 MODEL_TO_VIEW_HINT_T NONE", "statePush 0x2",
// "render GEOMETRY_V1_MODEL TRIANGLE", "boundsTest ACCEPT". Values print by
// their token's type: tokens by name, floats with 5 significant digits,
// vectors and matrices as (a b c ...), colours as 0xRRGGBB, objects and
// pointers as "null" or "set".
std::string FormatEntry(const recorder_entry &e);
std::string FormatValue(vx_token t, const vx_value &v);

// An object's name, through its own table.
inline const char *ObjectName(vx_object *o)
{
    return o ? o->dispatch->identifier(o) : nullptr;
}

// The driver list names the recorder before the engine starts, so the
// first device lookup loads it.
class RecorderDrivers {
public:
    RecorderDrivers() : drivers_("VEXA_DRIVERS", "recorder") {}

private:
    ScopedEnv drivers_;
};

// The recorder's control record and its log, once the engine runs.
class Recorder {
public:
    // Loads the configured drivers if need be and finds the recorder.
    Recorder();

    recorder_control *operator->() const { return control_; }
    vx_object *Facility() const { return facility_; }

    // A renderer from the recording facility, as an application makes one.
    vx_object *NewRenderer(vx_pixelmap *destination = nullptr) const;

    void Clear() const;
    std::vector<recorder_entry> Entries() const;
    std::vector<recorder_entry> Entries(vx_uint32 op) const;
    // Every entry as a line.
    std::vector<std::string> Lines() const;
    // The lines of the entries of these operations only.
    std::vector<std::string> Lines(std::initializer_list<vx_uint32> ops) const;
    // The value a renderer or stored state holds; VXE_FAIL when nothing was set.
    vx_error Held(vx_object *holder, vx_token part, vx_int32 index, vx_token t, vx_value *v) const;
    void AnswerBounds(const vx_bounds3 &box, vx_token result) const;

private:
    recorder_control *control_ = nullptr;
    vx_object *facility_ = nullptr;
};

} // namespace quon::test

#endif
