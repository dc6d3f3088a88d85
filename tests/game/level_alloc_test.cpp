// The sample level opened through File/Open with one allocation failing:
// the import, the data files and material scripts it goes through, its
// textures and the shade table its materials name. Every open ends with
// the level or a message, the game draws its next frame, and the next
// open works. The first 50 allocations and every 7th after are tried here;
// QUON_ALLOC_SWEEP=full tries every one.
#include <string>

#include "game_fixture.h"
#include "support/alloc_sweep.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

class LevelOpenFailure : public GameTest {
protected:
    void SetUp() override { ASSERT_EQ(Start(), VXE_OK); }

    // Whether a console line from the last "Loading level" on is the text.
    bool Printed(const std::string &text) const
    {
        bool found = false;
        for (vx_int32 i = 0; i < 40; i++) {
            const std::string line = ConsoleLine(i);
            if (line.rfind("Loading level", 0) == 0)
                found = false;
            found = found || line == text;
        }
        return found;
    }
};

TEST_F(LevelOpenFailure, SampledAllocationsOfTheOpen)
{
    FailingAllocator allocator;
    const SweepResult result = SweepSingleFailures(
        allocator,
        [&] {
            const size_t messages = diag.failures.size() + diag.warnings.size();
            fake.dialog_answer = "c:\\quon\\workdir\\room.3ds";
            EXPECT_EQ(LevelOpen(), VXE_OK);
            const bool complete = Printed("Scene startup OK") && game.level != nullptr &&
                                  VxModelFind("globe") != nullptr && VxMaterialFind("BRICK") != nullptr &&
                                  VxMapFind("BRICK") != nullptr;
            if (!allocator.failed()) {
                EXPECT_TRUE(complete) << "a level with memory to spare";
            } else if (!complete) {
                EXPECT_TRUE(Printed("Level load failed") || diag.failures.size() + diag.warnings.size() > messages)
                    << "a level left out in silence";
            }
            EXPECT_EQ(ConsoleMode(), CONSOLE_CLOSED);
            EXPECT_EQ(Frame(), VXE_OK);
        },
        SweepPlan{.first = 50, .step = 7, .again = false});
    EXPECT_GT(result.runs, 50);
}

} // namespace
} // namespace quon::test
