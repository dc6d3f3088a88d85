// The game's start and frame: the fixed scene, the states and their keys,
// the mouse moving the camera or the level, the state box and the pointer.
#include <cstring>

#include "game_private.h"

namespace quon::game {

// Sets up the window, worlds and cameras, then runs one frame per call and releases the buffers at
// the end. A frame reads the mouse and lets the menus claim it, handles the keys of the current
// state, draws the scene with texts, menus, pointer and console over it, and presents the result.
// Only then does the mouse movement change the camera or scene matrix, so it shows in the next
// frame. All steps share one global object. Start must succeed before frames run, and a resize
// must refresh the buffers and the views that share their pixels.
Game game;

namespace {

constexpr char kStartupImage[] = "c:\\quon\\fli\\1-1anim\\QRTEST\\pneu2.tga";
constexpr char kStartupCopy[] = "D:\\checkme.pix";
constexpr char kBackdrop[] = "data\\maps\\screens\\backscr.pix";
constexpr char kSnapshot[] = "c:\\quon.pix";

// The level's start orientation: a turn of 270.02 degrees about X.
constexpr vx_angle kSceneTilt = 0xC004;

// World units for each unit of mouse movement: a move of 10 shifts the actor by 3.
constexpr vx_scalar kMouseStep = 0.3f;
constexpr vx_int32 kBallRadius = 100;

// Indexed by the state's number, so the order must follow the state constants from GAME_STATE_PLAY
// to GAME_STATE_LIGHTS.
const char *const kStateTexts[] = {"No game files loaded!!!!", "Generic edit state", "Edit Lights state"};

void OriginCentre(vx_pixelmap *pm)
{
    if (pm == nullptr)
        return;
    // For a 640 x 480 buffer this gives (320, 240), so drawing coordinates run from -320 to 319
    // and from -240 to 239.
    pm->origin_x = static_cast<vx_int16>(pm->width / 2);
    pm->origin_y = static_cast<vx_int16>(pm->height / 2);
}

// The load reports its own failure, which ends the program.
void StartupImageCheck()
{
    vx_pixelmap *image = VxTgaLoad(kStartupImage, 0);
    if (image == nullptr)
        return;
    SaveReported(kStartupCopy, VxPixelmapSave(kStartupCopy, image) != 0);
    VxPixelmapFree(image);
}

void SceneRootOrient(vx_actor *root)
{
    // The rotation is applied to the present matrix, so it is cleared first. This also undoes any
    // movement by the mouse, which is what the C key relies on.
    VxMatrix34Identity(&root->t.t.mat);
    VxMatrix34PreRotateX(&root->t.t.mat, kSceneTilt);
}

// Translation in the actor's own frame for the left button, or both.
bool MouseTranslate(vx_matrix34 *m)
{
    if (game.buttons == (kButtonLeft | kButtonRight)) {
        VxMatrix34PostTranslate(m, kMouseStep * game.dx, 0, kMouseStep * game.dy);
        return true;
    }
    if (game.buttons == kButtonLeft) {
        // The vertical movement is negated: a dy of -10 gives +3 in y. With both buttons held it
        // drives z instead, without the sign change.
        VxMatrix34PostTranslate(m, kMouseStep * game.dx, -kMouseStep * game.dy, 0);
        return true;
    }
    return false;
}

// Each orientation row times R; the translation row stays.
void OrientationTurn(vx_matrix34 *m, vx_int32 dx, vx_int32 dy)
{
    vx_matrix34 r;
    VxMatrix34RollingBall(&r, dx, dy, kBallRadius);
    for (int i = 0; i < 3; i++) {
        // The row is copied out before its elements are overwritten, since each result needs all
        // three old values. Leaving row 3 alone turns the actor in place.
        const vx_vector3 row{m->m[i][0], m->m[i][1], m->m[i][2]};
        vx_vector3 turned;
        VxMatrix34ApplyV(&turned, &row, &r);
        m->m[i][0] = turned.x;
        m->m[i][1] = turned.y;
        m->m[i][2] = turned.z;
    }
}

void EditStateTexts()
{
    VxPixelmapText(game.back_buffer, -288, -160, kTextColour, &fntp7x9,
                   game.move_scene ? "Moving scene model" : "Moving camera model");
}

} // namespace

void CameraSettingsApply(vx_actor *camera)
{
    // The actor must have been allocated as a camera, or its type data would not be a vx_camera.
    auto *c = static_cast<vx_camera *>(camera->type_data);
    c->type = VX_CAMERA_PERSPECTIVE;
    // On the angle scale of kSceneTilt, where 65536 is a full turn, this is about 54.99 degrees.
    c->field_of_view = 0x271A;
    c->hither_z = 2.0f;
    c->yon_z = 20000.0f;
    c->aspect = 1.6f;
    camera->t.type = VX_TRANSFORM_MATRIX34;
}

vx_actor *CameraMake(const char *identifier, vx_scalar z)
{
    vx_actor *camera = VxActorAllocate(VX_ACTOR_CAMERA, nullptr);
    if (camera == nullptr)
        return nullptr;
    camera->identifier = VxResStrDup(camera, identifier);
    CameraSettingsApply(camera);
    VxMatrix34Translate(&camera->t.t.mat, 0, 0, z);
    return camera;
}

} // namespace quon::game

using namespace quon::game;

vx_error GameInit(int, char **)
{
    if (vx_error e = DemoWindowOpen("Automa Demo", &game.screen, &game.back_buffer, &game.depth_buffer,
                                    &game.palette, "winstd.pal"))
        return e;
    // What the engine of the last start held is gone with it.
    ConsoleOverlayForget();
    LightsListForget();
    game.level = nullptr;
    StartupImageCheck();

    AnimationViewsMake();
    OriginCentre(game.screen);
    OriginCentre(game.back_buffer);

    if (vx_error e = VxZbBegin(game.back_buffer->type, game.depth_buffer->type))
        return e;

    game.backdrop = VxPixelmapLoad(kBackdrop);
    if (game.backdrop == nullptr)
        return VXE_FAIL;
    VxMapAdd(game.backdrop);

    ConsolePrint("Quon V1.01 + Editor");
    ConsolePrint("===================");
    ConsolePrint("");
    ConsolePrint("Init screens");
    ConsolePrint("Init worlds");
    ConsoleUpdate();
    VxPixelmapDoubleBuffer(game.screen, game.back_buffer);

    game.state = GAME_STATE_PLAY;
    MenuCloseAll();
    MenuReset();
    GameMenusBuild();

    // A store that is already there is used again.
    if (game.transforms == nullptr)
        game.transforms = static_cast<transform_record *>(
            VxMemAllocate(sizeof(transform_record) * kTransformsMax, kTransformStoreClass));

    game.world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    game.animation_world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    if (game.world == nullptr || game.animation_world == nullptr)
        return VXE_NO_MEMORY;
    if (vx_actor *model = VxActorAllocate(VX_ACTOR_MODEL, nullptr))
        VxActorAdd(game.world, model);

    ShadeTableLoad(game.back_buffer->type);

    game.scene_root = VxActorAllocate(VX_ACTOR_NONE, nullptr);
    if (game.scene_root == nullptr)
        return VXE_NO_MEMORY;
    SceneRootOrient(game.scene_root);
    VxActorAdd(game.world, game.scene_root);

    ConsolePrint("Loading VUE animations");

    game.camera = CameraMake("camera", 0);
    if (game.camera == nullptr)
        return VXE_NO_MEMORY;
    // Replaces the position that CameraMake set.
    VxMatrix34Translate(&game.camera->t.t.mat, 0, 6.0f, 100.0f);
    VxActorAdd(game.world, game.camera);

    // Needs the animation world made above, because it hangs both cameras in it.
    if (vx_error e = AnimationEditorBuild())
        return e;

    MaterialsInterpolationOn();
    // Ends the immediate drawing of printed lines. The panel is still at full height and slides
    // away over the first 24 drawn frames.
    ConsoleModeSet(CONSOLE_CLOSED);
    return VXE_OK;
}

vx_error GameFrame(void)
{
    game.previous_x = game.mouse_x;
    game.previous_y = game.mouse_y;
    DemoMouseRead(&game.mouse_x, &game.mouse_y, &game.buttons);
    DemoPointerRead(&game.pointer_x, &game.pointer_y);
    // A menu that takes the mouse also takes its buttons; otherwise the same drag would move the
    // camera or scene behind it.
    if (MenuMouse(game.pointer_x, game.pointer_y, game.buttons) != -1)
        game.buttons = 0;
    game.dx = game.mouse_x - game.previous_x;
    game.dy = game.mouse_y - game.previous_y;

    // The previous position is already updated here, so movement during frames without a buffer is
    // dropped and does not cause a jump later.
    if (game.back_buffer == nullptr)
        return VXE_OK;

    // Tested before the state blocks, so pressing E leaves the play keys unread and runs the edit
    // keys in this same frame. L is therefore asked for in only one of the two blocks.
    if (game.state == GAME_STATE_PLAY && KeyQuery(kKeyE, REPEAT_ONCE))
        GameStateSet(GAME_STATE_EDIT, panels.main);
    if (game.state == GAME_STATE_PLAY) {
        if (KeyQuery(kKeyL, REPEAT_ONCE))
            game.move_scene = !game.move_scene;
        if (KeyQuery(kKeyC, REPEAT_ONCE))
            SceneRootOrient(game.scene_root);
    }
    if (game.state == GAME_STATE_EDIT) {
        // The snapshot is of the frame before: nothing is drawn yet.
        if (KeyQuery(kKeyA, REPEAT_ONCE))
            SaveReported(kSnapshot, VxPixelmapSave(kSnapshot, game.back_buffer) != 0);
        if (KeyQuery(kKeyL, REPEAT_ONCE))
            game.move_scene = !game.move_scene;
    }
    if (game.state == GAME_STATE_LIGHTS)
        LightEditorKeys();

    VxPixelmapFill(game.back_buffer, 0);
    VxPixelmapFill(game.depth_buffer, 0xFFFFFFFF);
    if (game.state == GAME_STATE_ANIMATION)
        AnimationViewsRender();
    else
        VxZbSceneRender(game.world, game.camera, game.back_buffer, game.depth_buffer);

    StateBoxDraw();
    if (game.state == GAME_STATE_LIGHTS)
        LightEditorTexts();
    else if (game.state == GAME_STATE_EDIT)
        EditStateTexts();
    else if (game.state == GAME_STATE_ANIMATION)
        AnimationViewsTexts();

    MenuDrawAll(game.back_buffer);
    PointerDraw(game.back_buffer, 0xFFFF, game.pointer_x, game.pointer_y);
    // Comes last so that the panel covers menus and pointer. It may also reset the depth buffer,
    // so the scene must be finished by now.
    ConsoleUpdate();
    VxPixelmapDoubleBuffer(game.screen, game.back_buffer);

    if (game.move_scene)
        SceneModelMove(game.scene_root);
    else
        CameraMove(game.camera);

    if (KeyQuery(kKeyQ, REPEAT_ONCE))
        return VXE_FAIL;
    return VXE_OK;
}

vx_error GameEnd(void)
{
    // The views share the back buffer's pixels: they go first.
    if (game.top_view)
        VxPixelmapFree(game.top_view);
    if (game.free_view)
        VxPixelmapFree(game.free_view);
    // Cleared because AnimationViewsMake frees any view that is not null, and the next GameInit
    // calls it.
    game.top_view = game.free_view = nullptr;
    if (game.depth_buffer)
        VxPixelmapFree(game.depth_buffer);
    if (game.back_buffer)
        VxPixelmapFree(game.back_buffer);
    game.depth_buffer = game.back_buffer = nullptr;
    ConsoleOverlayForget();
    VxZbEnd();
    return VXE_OK;
}

vx_error GameBuffersRefresh(void)
{
    // An error is returned only after the origins and views are redone; both helpers accept a
    // missing back buffer.
    vx_error e = DemoBuffersGet(&game.screen, &game.back_buffer, &game.depth_buffer);
    // A resize gives the buffers new pixels and a new size.
    OriginCentre(game.screen);
    OriginCentre(game.back_buffer);
    // The views need new pixels too. ViewMake subtracts the centred origin: in a 640 x 480 buffer
    // the corner (0, 0) becomes (-320, -240).
    AnimationViewsMake();
    return e;
}

vx_error GameStateSet(vx_int32 state, vx_int32 context_menu)
{
    game.state = state;
    MenuContextSet(context_menu);
    return VXE_OK;
}

void CameraMove(vx_actor *actor)
{
    vx_matrix34 *m = &actor->t.t.mat;
    // The right button alone turns the camera by horizontal movement only; SceneModelMove passes
    // both directions.
    if (!MouseTranslate(m) && game.buttons == kButtonRight)
        OrientationTurn(m, game.dx, 0);
}

void SceneModelMove(vx_actor *actor)
{
    vx_matrix34 *m = &actor->t.t.mat;
    if (!MouseTranslate(m) && game.buttons == kButtonRight)
        OrientationTurn(m, game.dx, game.dy);
}

void StateBoxDraw(void)
{
    // Guards the table index below: states outside this range have no text and get no box.
    if (game.state < GAME_STATE_PLAY || game.state > GAME_STATE_LIGHTS)
        return;
    VxPixelmapRectangleFill(game.back_buffer, -320, -240, 160, 64, kBoxColour);
    VxPixelmapText(game.back_buffer, -304, -224, kTextColour, &fntp7x9, kStateTexts[game.state]);
}

void PointerDraw(vx_pixelmap *pm, vx_uint32 colour, vx_int32 x, vx_int32 y)
{
    static const char *const kArrow[] = {
        "KK.......", "KWK......", "KWWK.....", "KWWWK....", "KWWWWK...",
        "KWWWWWK..", "KWWWWWWK.", "KWWKWWKKK", "KKKKKWWK.", ".....KKK.",
    };
    for (vx_int32 row = 0; row < 10; row++)
        for (vx_int32 column = 0; column < 9; column++) {
            // The arrow's tip is at (x, y). A dot leaves the pixel as it was, W takes the given
            // colour, and K becomes 0, the outline.
            const char c = kArrow[row][column];
            if (c != '.')
                VxPixelmapPixelSet(pm, x + column, y + row, c == 'W' ? colour : 0);
        }
}
