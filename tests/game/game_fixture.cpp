/*
 * Runs the game with its window, input and renderer replaced by functions that read from and
 * record into one shared object, fake. A test starts the game, sets keys or the mouse, runs
 * frames, and then looks at the pixelmaps and the recorded renders. The constructor resets the
 * shared state and installs the data before the engine begins; the destructor ends the game first
 * and the engine after it.
 */
#include "game_fixture.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace quon::test {

FakeFramework fake;

GameTest::GameTest()
{
    fake = FakeFramework{};
    ConsoleReset();
    MenuMouseReset();
    LightsReset();
    AnimationsReset();
    // With an error code the copy reports a failure instead of throwing. The checks are EXPECT
    // because ASSERT returns from its function, which a constructor does not allow.
    std::error_code error;
    fs::copy(QUON_SHIP_DIR, root.path(), fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << "cannot install the shipped files: " << error.message();
    fs::create_directories(root / "drive_d");
    fs::create_directories(root / "drive_c/quon/data");
    // Entered only once the copy has made the folder.
    cwd.emplace(root / "drive_c/quon");
    EXPECT_EQ(VxV1dbBegin(), VXE_OK);
}

GameTest::~GameTest()
{
    End();
    VxV1dbEnd();
}

vx_error GameTest::Start()
{
    // Set before GameInit runs, so that a start that fails part way is still ended.
    started = true;
    return GameInit(0, nullptr);
}

void GameTest::End()
{
    // Makes a second call harmless, such as the destructor's after a test has ended the game
    // itself.
    if (started)
        GameEnd();
    started = false;
}

vx_error GameTest::Restart()
{
    End();
    VxV1dbEnd();
    EXPECT_EQ(VxV1dbBegin(), VXE_OK);
    return Start();
}

vx_error GameTest::Frame()
{
    vx_error e = GameFrame();
    // Keys last for one frame, while the mouse and its buttons stay as set until the next Mouse
    // call.
    fake.pressed.clear();
    fake.held.clear();
    return e;
}

void GameTest::Press(vx_uint32 key)
{
    fake.pressed.insert(key);
    fake.held.insert(key);
}

void GameTest::Mouse(vx_int32 x, vx_int32 y, vx_uint32 buttons)
{
    fake.mouse_x = x;
    fake.mouse_y = y;
    fake.buttons = buttons;
}

void GameTest::Click(vx_int32 x, vx_int32 y, vx_uint32 button)
{
    Mouse(x, y, button);
    Frame();
    Mouse(x, y, 0);
    Frame();
}

vx_uint32 GameTest::Pixel(vx_int32 x, vx_int32 y)
{
    return VxPixelmapPixelGet(quon::game::game.back_buffer, x, y);
}

bool GameTest::Exists(const char *relative) const
{
    return fs::exists(root / relative);
}

} // namespace quon::test

using quon::test::fake;

// The framework's side.
vx_error DemoWindowOpen(const char *, vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth,
                        vx_pixelmap **ppalette, const char *palette_file)
{
    fake.screen = VxPixelmapAllocate(fake.screen_type, fake.width, fake.height, nullptr, 0);
    if (fake.screen == nullptr)
        return VXE_FAIL;
    if (ppalette) {
        *ppalette = VxPixelmapLoad(palette_file);
        if (*ppalette == nullptr) {
            VxFailure("Could not load palette %s", palette_file);
            return VXE_FAIL;
        }
    }
    fake.back = VxPixelmapMatch(fake.screen, VX_MATCH_OFFSCREEN);
    // Depth is optional: a caller that passes no place for it gets none, and that is not a
    // failure.
    fake.depth = pdepth ? VxPixelmapMatch(fake.back, VX_MATCH_DEPTH_16) : nullptr;
    if (fake.back == nullptr || (pdepth && fake.depth == nullptr))
        return VXE_FAIL;
    return DemoBuffersGet(pscreen, pback, pdepth);
}

vx_error DemoBuffersGet(vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth)
{
    *pscreen = fake.screen;
    *pback = fake.back;
    if (pdepth)
        *pdepth = fake.depth;
    return VXE_OK;
}

vx_error DemoMouseRead(vx_int32 *px, vx_int32 *py, vx_uint32 *pbuttons)
{
    *px = fake.mouse_x;
    *py = fake.mouse_y;
    *pbuttons = fake.buttons;
    return VXE_OK;
}

// The fake's back buffer is the virtual screen's size: the pointer is where
// the mouse is.
vx_error DemoPointerRead(vx_int32 *px, vx_int32 *py)
{
    *px = fake.mouse_x;
    *py = fake.mouse_y;
    return VXE_OK;
}

char *DemoFileOpenDialog(const char *, vx_bool)
{
    return const_cast<char *>(fake.dialog_answer);
}

vx_uint32 KeyQuery(vx_uint32 key, vx_uint32 repeat)
{
    // Erasing answers 1 to the first query for a press and 0 to later ones. Other repeat modes see
    // the key as held until the frame ends.
    if (repeat == REPEAT_ONCE)
        return fake.pressed.erase(key) ? 1 : 0;
    return fake.held.count(key) ? 1 : 0;
}

bool quon::game::ConsoleEchoWanted()
{
    return false;
}

// The renderer's side: nothing is drawn, every call is recorded.
extern "C" vx_error VxZbBegin(vx_uint8, vx_uint8)
{
    fake.zb_begins++;
    return VXE_OK;
}

extern "C" vx_error VxZbEnd(void)
{
    fake.zb_ends++;
    return VXE_OK;
}

extern "C" void VxZbSceneRender(vx_actor *world, vx_actor *camera, vx_pixelmap *colour, vx_pixelmap *depth)
{
    fake.renders.push_back({world, camera, colour, depth});
}
