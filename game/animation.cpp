// The animation editor's world, its two cameras and the two quarter-screen
// views they are seen in.
#include <utility>

#include "game_private.h"

using namespace quon::game;

namespace {

void ViewFree(vx_pixelmap *&view)
{
    if (view)
        VxPixelmapFree(view);
    view = nullptr;
}

// x and y from the buffer's top-left corner, whatever its origin.
vx_pixelmap *ViewMake(vx_int32 x, vx_int32 y, vx_int32 w, vx_int32 h)
{
    vx_pixelmap *pm = game.back_buffer;
    vx_pixelmap *view = VxPixelmapAllocateSub(pm, x - pm->origin_x, y - pm->origin_y, w, h);
    if (view) {
        view->origin_x = static_cast<vx_int16>(view->width / 2);
        view->origin_y = static_cast<vx_int16>(view->height / 2);
    }
    return view;
}

} // namespace

vx_error AnimationEditorBuild(void)
{
    game.animation_camera1 = CameraMake("anim_camera1", 50.0f);
    game.animation_camera2 = CameraMake("anim_camera2", 100.0f);
    if (game.animation_camera1 == nullptr || game.animation_camera2 == nullptr)
        return VXE_NO_MEMORY;
    VxActorAdd(game.animation_world, game.animation_camera1);
    VxActorAdd(game.animation_world, game.animation_camera2);
    return VXE_OK;
}

// The top-left and bottom-right quarters of the back buffer, made again
// whenever the buffer is resized: they share its pixels.
void AnimationViewsMake(void)
{
    ViewFree(game.top_view);
    ViewFree(game.free_view);
    if (game.back_buffer == nullptr)
        return;
    const vx_int32 w = game.back_buffer->width, h = game.back_buffer->height;
    game.top_view = ViewMake(0, 0, w / 2, h / 2);
    game.free_view = ViewMake(w / 2, h / 2, w - w / 2, h - h / 2);
}

void AnimationViewsRender(void)
{
    // One depth buffer serves both views.
    if (game.top_view)
        VxZbSceneRender(game.animation_world, game.animation_camera1, game.top_view, game.depth_buffer);
    if (game.free_view)
        VxZbSceneRender(game.animation_world, game.animation_camera2, game.free_view, game.depth_buffer);
    const vx_int32 w = game.back_buffer->width / 2, h = game.back_buffer->height / 2;
    VxPixelmapLine(game.back_buffer, -w, 0, w, 0, 0xFFFFFF);
    VxPixelmapLine(game.back_buffer, 0, -h, 0, h, 0xFFFFFF);
}

void AnimationViewsTexts(void)
{
    VxPixelmapText(game.back_buffer, 224, -231, kTextColour, &fntp7x9, "Animation editor");
    for (auto [view, label] : {std::pair{game.top_view, "Top view"}, std::pair{game.free_view, "Free view"}})
        if (view)
            VxPixelmapText(view, 2 - view->width / 2, 2 - view->height / 2, kTextColour, &fntp7x9, label);
}
