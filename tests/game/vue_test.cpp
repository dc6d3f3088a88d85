// VUE keyframe files imported into the run's transform store.
#include <string>

#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

class VueTest : public GameTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start(), VXE_OK);
        // A level as the game hangs it: an unnamed root under the scene root.
        level = VxActorAllocate(VX_ACTOR_NONE, nullptr);
        car = Named(VxActorAllocate(VX_ACTOR_NONE, nullptr), "car");
        wheel = Named(VxActorAllocate(VX_ACTOR_NONE, nullptr), "wheel");
        VxActorAdd(level, car);
        VxActorAdd(car, wheel);
        VxActorAdd(game.scene_root, level);
    }

    static vx_actor *Named(vx_actor *a, const char *name)
    {
        a->identifier = VxResStrDup(a, name);
        return a;
    }

    // Imports the text as the next animation; its number.
    vx_int32 Import(const std::string &text)
    {
        const vx_int32 animation = AnimationCount();
        VueLoad(root.Write("anim.vue", text).c_str(), game.scene_root);
        return animation;
    }

    vx_actor *level, *car, *wheel;
};

TEST_F(VueTest, FramesAndTransformsResolvedUnderTheRoot)
{
    const vx_int32 a = Import("VERSION 201\n"
                              "frame 0\n"
                              "transform \"car\" 1 0 0 0 1 0 0 0 1 5 6 7\n"
                              "camera 0 0 0 0 0 0 0 50\n"
                              "frame 1\n"
                              "transform \"wheel\" 1 0 0 0 1 0 0 0 1 8 9 10\n"
                              "transform \"car\" 2 0 0 0 2 0 0 0 2 0 0 0\n");
    ASSERT_EQ(AnimationCount(), a + 1);
    EXPECT_EQ(AnimationFrames(a), 2);
    EXPECT_EQ(TransformsUsed(), 3u);
    // Frame 0 has its first record and no count.
    EXPECT_EQ(AnimationFrame(a, 0)->first, game.transforms);
    EXPECT_EQ(AnimationFrame(a, 0)->count, 0u);
    const animation_frame *f1 = AnimationFrame(a, 1);
    ASSERT_EQ(f1->first, game.transforms + 1);
    ASSERT_EQ(f1->count, 2u);
    EXPECT_EQ(game.transforms[0].actor, car);
    EXPECT_FLOAT_EQ(game.transforms[0].matrix.m[3][2], 7.0f);
    // Found below the level's unnamed root, however deep.
    EXPECT_EQ(f1->first[0].actor, wheel);
    EXPECT_FLOAT_EQ(f1->first[0].matrix.m[3][0], 8.0f);
    EXPECT_EQ(f1->first[1].actor, car);
    EXPECT_FLOAT_EQ(f1->first[1].matrix.m[2][2], 2.0f);
}

TEST_F(VueTest, EdgesOfTheFormat)
{
    const std::string transform = "transform \"car\" 1 0 0 0 1 0 0 0 1 0 0 0";
    struct Case {
        const char *what;
        std::string text;
        vx_int32 frames;
        vx_uint32 used;
        vx_int32 frame; // whose count is checked
        vx_uint32 count;
    } const cases[] = {
        // Frame 0 is there, with no records; the last line break repeats nothing.
        {"first frame 1", "frame 1\n" + transform + "\n", 2, 1, 1, 1},
        {"no such actor", "frame 1\ntransform \"ghost\" 1 0 0 0 1 0 0 0 1 0 0 0\n" + transform + "\n", 2, 2, 1, 1},
        {"last line not ended", "frame 1\n" + transform, 2, 1, 1, 1},
        {"no frame line", transform + "\n", 0, 1, 0, 0},
        // Frames outside the table open nothing: their transforms belong to no frame.
        {"frames outside the table",
         "frame 3\n" + transform + "\nframe 700\n" + transform + "\nframe -2\n" + transform + "\n", 4, 3, 3, 1},
        // The rest of an overlong line is no line of its own.
        {"overlong line", "frame 1\n" + std::string(1100, ' ') + "frame 5\n" + transform + "\n", 2, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AnimationsReset();
        const vx_int32 a = Import(c.text);
        ASSERT_EQ(AnimationCount(), a + 1);
        EXPECT_EQ(AnimationFrames(a), c.frames);
        EXPECT_EQ(TransformsUsed(), c.used);
        if (c.frames > 0) {
            ASSERT_NE(AnimationFrame(a, c.frame), nullptr);
            EXPECT_EQ(AnimationFrame(a, c.frame)->count, c.count);
        }
    }
}

TEST_F(VueTest, SameFileTwiceStartsAfterEverythingTheFirstCounted)
{
    const std::string text = "frame 1\n"
                             "transform \"ghost\" 1 0 0 0 1 0 0 0 1 0 0 0\n"
                             "transform \"car\" 1 0 0 0 1 0 0 0 1 0 0 0\n";
    const vx_int32 a = Import(text);
    const vx_int32 b = Import(text);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(TransformsUsed(), 4u);
    EXPECT_EQ(AnimationFrame(a, 1)->first, game.transforms);
    EXPECT_EQ(AnimationFrame(b, 1)->first, game.transforms + 2);
    EXPECT_EQ(AnimationFrame(b, 1)->count, 1u);

    // A file that cannot be opened adds nothing.
    VueLoad((root / "missing.vue").c_str(), game.scene_root);
    EXPECT_EQ(AnimationCount(), b + 1);
}

TEST_F(VueTest, TenAnimationsAreKept)
{
    for (int i = 0; i < 11; i++)
        Import("frame 2\ntransform \"car\" 1 0 0 0 1 0 0 0 1 0 0 0\n");
    EXPECT_EQ(AnimationCount(), 10);
    // The eleventh still used its record.
    EXPECT_EQ(TransformsUsed(), 11u);
}

TEST_F(VueTest, StoreFullIsAFailureAndAddsNoAnimation)
{
    std::string text = "frame 0\n";
    for (vx_uint32 i = 0; i < kTransformsMax + 5; i++)
        text += "transform \"car\" 1 0 0 0 1 0 0 0 1 0 0 0\n";
    Import(text);
    EXPECT_TRUE(diag.Failed("Maximum transforms reached!!"));
    EXPECT_EQ(AnimationCount(), 0);
    EXPECT_EQ(TransformsUsed(), kTransformsMax);
    EXPECT_EQ(game.transforms[kTransformsMax - 1].actor, car);

    // The store stays full.
    diag.failures.clear();
    Import("frame 0\ntransform \"car\" 1 0 0 0 1 0 0 0 1 0 0 0\n");
    EXPECT_TRUE(diag.Failed("Maximum transforms reached!!"));
    EXPECT_EQ(AnimationCount(), 0);
    EXPECT_EQ(TransformsUsed(), kTransformsMax);
}

// The item reads the file the sample level ships, naming actors of it.
TEST_F(VueTest, ImportVueItemAnimatesTheSampleLevel)
{
    fake.dialog_answer = "c:\\quon\\workdir\\room.3ds";
    LevelOpen();
    ASSERT_NE(game.level, nullptr);
    MenuItemActivate(panels.animation, 5, MENU_EVENT_CHOSEN);
    ASSERT_EQ(AnimationCount(), 1);
    EXPECT_EQ(AnimationFrames(0), 60);
    EXPECT_EQ(TransformsUsed(), 180u);
    for (vx_int32 f = 1; f < 60; f++) {
        const animation_frame *frame = AnimationFrame(0, f);
        ASSERT_EQ(frame->count, 3u) << f;
        for (vx_uint32 i = 0; i < 3; i++)
            ASSERT_EQ(frame->first[i].actor->parent, game.level->actors[0]) << f;
    }
    EXPECT_STREQ(AnimationFrame(0, 59)->first[2].actor->identifier, "globe");
}

} // namespace
} // namespace quon::test
