// The demo framework the game runs in: the window, the chosen device and
// its buffers, keyboard and mouse state, the file dialog. The game asks it
// for these through the functions below.
#ifndef QUON_APP_DEMO_H
#define QUON_APP_DEMO_H

#include <vexa/vexa.h>

namespace quon::host {
struct Window;
}

// Render methods a mode identifier's "Render=" entry names.
enum {
    DIRECT3D_RAMP = VXT_DIRECT3D_RAMP,
    DIRECT3D_RGB = VXT_DIRECT3D_RGB,
    DIRECT3D_HAL = VXT_DIRECT3D_HAL,
};

// Repeat types of KeyQuery.
enum {
    REPEAT_HELD = 0,  // the key is down now
    REPEAT_ONCE = 16, // once per press
    REPEAT_AUTO = 32, // once per key-down message, auto-repeat included
};

typedef struct demo_state {
    const char *title;
    vx_uint32 started;
    vx_uint8 device_index;
    vx_pixelmap *screen;
    vx_pixelmap *back_buffer;
    vx_pixelmap *depth_buffer;
    vx_uint32 wants_depth;
    vx_pixelmap *palette;
    char *palette_file;
    vx_uint32 wants_palette;
    quon::host::Window *window;
    vx_uint32 width, height; // full-screen mode
    vx_uint8 bits_per_pixel;
    vx_uint8 windowed_bits_per_pixel; // for a message only
    vx_uint16 stretch_width, stretch_height;
    vx_uint32 full_screen;
    vx_uint32 stretch;
    vx_uint32 mouse_x, mouse_y;
    vx_actor *world; // what Solid, Wireframe and Points act on
    vx_int8 directdraw_name_index;
    vx_uint32 render_method;
    vx_uint32 mmx;
} demo_state;

extern demo_state demo;

vx_error DemoWindowOpen(const char *title, vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth,
                        vx_pixelmap **ppalette, const char *palette_file);
vx_error DemoBuffersGet(vx_pixelmap **pscreen, vx_pixelmap **pback, vx_pixelmap **pdepth);
vx_error DemoBuffersResize(vx_uint32 width, vx_uint32 height);
// A position on a virtual 640 x 480 screen centred on (0, 0); buttons: 1
// left, 2 right.
vx_error DemoMouseRead(vx_int32 *px, vx_int32 *py, vx_uint32 *pbuttons);
// The same mouse in the back buffer's pixels from its origin, wherever the
// back buffer is shown and whatever its size: where the pointer is drawn and
// the panels are hit. Kept when DemoMouseRead keeps its position.
vx_error DemoPointerRead(vx_int32 *px, vx_int32 *py);
// The chosen path (valid until the next call), or null.
char *DemoFileOpenDialog(const char *title, vx_bool must_exist);

vx_error KeyMapInit(void);
vx_error KeyEvent(vx_uint32 virtual_key, vx_uint32 down);
vx_uint32 KeyQuery(vx_uint32 key, vx_uint32 repeat);

#endif
