// VUE keyframe files: any text imports into the transform store or is passed
// over, never writing outside the store or the animation tables, and ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game_private.h"

// The one game global the import reads.
quon::game::Game quon::game::game;

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

vx_actor *Named(vx_actor *parent, const char *name)
{
    vx_actor *a = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    a->identifier = VxResStrDup(a, name);
    VxActorAdd(parent, a);
    return a;
}

// A scene root holding an unnamed level, as the game hangs one.
vx_actor *SceneMake()
{
    vx_actor *root = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *level = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    VxActorAdd(root, level);
    vx_actor *car = Named(level, "car");
    Named(car, "wheel");
    Named(level, "crate");
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using quon::game::game;
    static vx_actor *root = [] {
        VxDiagHandlerSet(&kQuiet);
        std::atexit([] { VxV1dbEnd(); });
        game.transforms = static_cast<quon::game::transform_record *>(
            std::calloc(quon::game::kTransformsMax, sizeof(quon::game::transform_record)));
        return VxV1dbBegin() == VXE_OK && game.transforms ? SceneMake() : nullptr;
    }();
    if (root == nullptr || size == 0)
        return 0;
    AnimationsReset();
    std::FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (f == nullptr)
        return 0;
    quon::game::VueRead(f, root);
    std::fclose(f);
    if (TransformsUsed() > quon::game::kTransformsMax)
        std::abort();
    return 0;
}
