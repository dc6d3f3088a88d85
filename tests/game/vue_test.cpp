// VUE keyframe files imported into the run's transform store.
#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

TEST_F(GameTest, VueFramesAndTransformsResolvedUnderTheRoot)
{
    ASSERT_EQ(Start(), VXE_OK);
    vx_actor *tree = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    vx_actor *car = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    car->identifier = VxResStrDup(car, "car");
    VxActorAdd(tree, car);
    const std::string file = (this->root / "anim.vue").string();
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("VIEW\n"
               "frame 1\n"
               "transform \"car\" 1 0 0 0 1 0 0 0 1 5 6 7\n"
               "transform \"ghost\" 1 0 0 0 1 0 0 0 1 0 0 0\n"
               "frame 2\n"
               "transform \"car\" 1 0 0 0 1 0 0 0 1 8 9 10\n",
               f);
    std::fclose(f);

    const vx_uint32 used = TransformsUsed();
    const vx_int32 animations = AnimationCount();
    VueLoad(file.c_str(), tree);
    ASSERT_EQ(AnimationCount(), animations + 1);
    EXPECT_EQ(AnimationFrames(animations), 3);
    // Both transforms count; only the one that names an actor is kept.
    EXPECT_EQ(TransformsUsed(), used + 3);
    const animation_frame *f1 = AnimationFrame(animations, 1);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->first, game.transforms + used);
    EXPECT_EQ(f1->count, 1u);
    EXPECT_EQ(f1->first->actor, car);
    EXPECT_FLOAT_EQ(f1->first->matrix.m[3][2], 7.0f);
    const animation_frame *f2 = AnimationFrame(animations, 2);
    EXPECT_EQ(f2->first, f1->first + 1);
    EXPECT_EQ(f2->count, 1u);
    EXPECT_FLOAT_EQ(f2->first->matrix.m[3][0], 8.0f);

    // Again: after everything the first import counted.
    VueLoad(file.c_str(), tree);
    EXPECT_EQ(AnimationFrame(animations + 1, 1)->first, game.transforms + used + 3);

    // A file that cannot be opened adds nothing.
    VueLoad((this->root / "missing.vue").c_str(), tree);
    EXPECT_EQ(AnimationCount(), animations + 2);
}

} // namespace
} // namespace quon::test
