// VUE keyframe files: per frame, named transforms stored in the run's
// transform store.
#include <cstdio>

#include "game_private.h"

using namespace quon::game;

namespace {

constexpr vx_int32 kAnimationsMax = 10;
constexpr vx_int32 kFramesMax = 700;
constexpr int kLineBytes = 1024;

struct Animations {
    vx_uint32 transforms_used = 0; // over all imports of the run
    vx_int32 count = 0;
    vx_int32 frames[kAnimationsMax] = {};
    animation_frame frame[kAnimationsMax][kFramesMax] = {};
};

Animations g_animations;

bool Stored(vx_int32 animation, vx_int32 frame)
{
    return animation >= 0 && animation < kAnimationsMax && frame >= 0 && frame < kFramesMax;
}

} // namespace

void VueLoad(const char *filename, vx_actor *root)
{
    Animations &a = g_animations;
    const vx_int32 animation = a.count;
    if (animation < kAnimationsMax)
        a.frames[animation] = 0;
    if (game.transforms == nullptr)
        return;
    transform_record *next = game.transforms + a.transforms_used;

    char path[1024];
    std::FILE *file = VxHostPathMap(filename, path, sizeof path) ? std::fopen(path, "r") : nullptr;
    if (file == nullptr)
        return;
    // Frame 0 gets a first record but never a count.
    vx_int32 open_frame = -1;
    auto frame_close = [&] {
        if (open_frame > 0 && Stored(animation, open_frame))
            a.frame[animation][open_frame].count =
                static_cast<vx_uint32>(next - a.frame[animation][open_frame].first);
    };
    char line[kLineBytes];
    while (std::fgets(line, sizeof line, file)) {
        int number;
        char name[kLineBytes];
        float m[12];
        if (std::sscanf(line, "frame %d", &number) == 1) {
            frame_close();
            open_frame = number;
            if (Stored(animation, open_frame))
                a.frame[animation][open_frame].first = next;
        } else if (std::sscanf(line, "transform \"%1023[^\"]\" %f %f %f %f %f %f %f %f %f %f %f %f", name, &m[0],
                               &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10],
                               &m[11]) == 13) {
            for (int i = 0; i < 12; i++)
                next->matrix.m[i / 3][i % 3] = m[i];
            next->actor = VxActorSearch(root, name);
            if (next->actor != nullptr)
                next++;
            if (++a.transforms_used == kTransformsMax) {
                // The framework's failure handler asks the loop to quit.
                VxFailure("Maximum transforms reached!!");
                std::fclose(file);
                return;
            }
        }
    }
    std::fclose(file);
    frame_close();
    if (animation < kAnimationsMax) {
        a.frames[animation] = open_frame + 1;
        a.count++;
    }
}

vx_int32 AnimationCount(void)
{
    return g_animations.count;
}

vx_int32 AnimationFrames(vx_int32 animation)
{
    return animation >= 0 && animation < g_animations.count ? g_animations.frames[animation] : 0;
}

const animation_frame *AnimationFrame(vx_int32 animation, vx_int32 frame)
{
    return animation < g_animations.count && Stored(animation, frame) ? &g_animations.frame[animation][frame]
                                                                      : nullptr;
}

vx_uint32 TransformsUsed(void)
{
    return g_animations.transforms_used;
}
