// VUE keyframe files: per frame, named transforms stored in the run's
// transform store, their names resolved to actors of the level.
#include <cstdio>
#include <cstring>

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

// The level hangs below the root as an unnamed actor, so a name that does
// not resolve under the root itself is looked for under every actor below
// it, depth first. No recursion: a tree from a file can be very deep.
vx_actor *ActorFind(vx_actor *root, const char *name)
{
    if (vx_actor *found = VxActorSearch(root, name))
        return found;
    vx_actor *a = root->children;
    while (a != nullptr) {
        if (vx_actor *found = VxActorSearch(a, name))
            return found;
        if (a->children != nullptr) {
            a = a->children;
            continue;
        }
        while (a->next == nullptr) {
            a = a->parent;
            if (a == root)
                return nullptr;
        }
        a = a->next;
    }
    return nullptr;
}

// One line of at most kLineBytes - 1 characters; the rest of a longer line
// is read over, so it is never taken for a line of its own.
bool LineRead(std::FILE *file, char (&line)[kLineBytes])
{
    if (std::fgets(line, sizeof line, file) == nullptr)
        return false;
    if (std::strchr(line, '\n') == nullptr)
        for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
        }
    return true;
}

} // namespace

namespace quon::game {

void VueRead(std::FILE *file, vx_actor *root)
{
    Animations &a = g_animations;
    const vx_int32 animation = a.count;
    // What an import that stopped at the store's end left here goes.
    if (animation < kAnimationsMax) {
        a.frames[animation] = 0;
        std::memset(a.frame[animation], 0, sizeof a.frame[animation]);
    }
    transform_record *next = game.transforms + a.transforms_used;
    // Frame 0 gets a first record but never a count; -1: no frame open.
    vx_int32 open_frame = -1;
    vx_int32 last_frame = -1;
    auto frame_close = [&] {
        if (open_frame > 0 && Stored(animation, open_frame))
            a.frame[animation][open_frame].count =
                static_cast<vx_uint32>(next - a.frame[animation][open_frame].first);
    };
    char line[kLineBytes];
    while (LineRead(file, line)) {
        int number;
        char name[kLineBytes];
        float m[12];
        if (std::sscanf(line, "frame %d", &number) == 1) {
            frame_close();
            // A frame outside the table is not opened: its transforms belong
            // to no frame.
            open_frame = number >= 0 && number < kFramesMax ? number : -1;
            if (open_frame < 0)
                continue;
            last_frame = open_frame;
            if (Stored(animation, open_frame))
                a.frame[animation][open_frame].first = next;
        } else if (std::sscanf(line, "transform \"%1023[^\"]\" %f %f %f %f %f %f %f %f %f %f %f %f", name, &m[0],
                               &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10],
                               &m[11]) == 13) {
            // Once full, the store stays full for the rest of the run.
            if (a.transforms_used >= kTransformsMax) {
                VxFailure("Maximum transforms reached!!");
                return;
            }
            for (int i = 0; i < 12; i++)
                next->matrix.m[i / 3][i % 3] = m[i];
            next->actor = ActorFind(root, name);
            if (next->actor != nullptr)
                next++;
            if (++a.transforms_used == kTransformsMax) {
                // The framework's failure handler also asks the loop to quit.
                VxFailure("Maximum transforms reached!!");
                return;
            }
        }
    }
    frame_close();
    if (animation < kAnimationsMax) {
        a.frames[animation] = last_frame + 1;
        a.count++;
    }
}

} // namespace quon::game

void VueLoad(const char *filename, vx_actor *root)
{
    if (game.transforms == nullptr || root == nullptr)
        return;
    // The file is named as the engine's files are, but read with the C
    // library's buffered input.
    char path[kLineBytes];
    if (!VxHostPathMap(filename, path, sizeof path))
        return;
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    VueRead(file, root);
    std::fclose(file);
}

void AnimationsReset(void)
{
    g_animations.transforms_used = 0;
    g_animations.count = 0;
    std::memset(g_animations.frames, 0, sizeof g_animations.frames);
    std::memset(g_animations.frame, 0, sizeof g_animations.frame);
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
