// An engine running with the project's test drivers reachable: the drivers
// beside the test program, the broken ones by path.
#ifndef QUON_TESTS_FW_DRIVER_SESSION_H
#define QUON_TESTS_FW_DRIVER_SESSION_H

#include <initializer_list>
#include <list>
#include <string>
#include <utility>

#include <vexa/vexa.h>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

// The configuration is read at start, so the variables are set first; "@"
// in a value stands for the data root.
class DriverSession {
public:
    explicit DriverSession(std::initializer_list<std::pair<const char *, const char *>> env = {})
    {
        for (auto &[name, value] : env) {
            std::string v = value;
            if (auto at = v.find('@'); at != std::string::npos)
                v.replace(at, 1, root.path().string());
            env_.emplace_back(name, v.c_str());
        }
        EXPECT_EQ(VxBegin(), VXE_OK);
    }
    ~DriverSession() { VxEnd(); }
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    DiagCapture diag;
    TempRoot root;

private:
    std::list<ScopedEnv> env_;
};

inline std::string TestDriver(const char *name)
{
    return std::string(QUON_TEST_DRIVER_DIR) + "/" + name + ".so";
}

// A driver the project ships, as found beside the program.
inline std::string ShippedDriver(const char *name)
{
    return std::string(QUON_DRIVER_DIR) + "/" + name + ".so";
}

inline vx_int32 OpenDevices()
{
    vx_int32 n = -1;
    EXPECT_EQ(VxDevCount(&n, nullptr), VXE_OK);
    return n;
}

// Calls through an object's own table, as the engine does.
inline const char *Identifier(void *object)
{
    auto *o = static_cast<vx_object *>(object);
    return o->dispatch->identifier(o);
}

inline vx_value Query(void *object, vx_token t)
{
    auto *o = static_cast<vx_object *>(object);
    vx_value v{};
    EXPECT_EQ(o->dispatch->query(o, &v, t), VXE_OK) << "token " << t;
    return v;
}

inline const vx_object_container_dispatch *Container(void *object)
{
    return reinterpret_cast<const vx_object_container_dispatch *>(static_cast<vx_object *>(object)->dispatch);
}

} // namespace quon::test

#endif
