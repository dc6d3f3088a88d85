/* The window record an output driver receives as WINDOW_HANDLE_H. Drivers
 * link nothing of the program, so the window comes with the few operations a
 * screen needs; the host owns the window itself, its menu strip and its
 * modal boxes. C, so drivers written in C include it. */
#ifndef QUON_HOST_WINDOW_H
#define QUON_HOST_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when a slot is added; a driver checks it before using later slots. */
#define QUON_HOST_WINDOW_OPS_VERSION 1

struct quon_host_window;

typedef struct quon_host_window_ops {
    uint32_t version; /* QUON_HOST_WINDOW_OPS_VERSION of the host that filled the table */

    /* Shows a frame: width x height pixels of the engine's pixel type
     * (VX_PMT_INDEX_8, VX_PMT_RGB_555 or VX_PMT_RGB_565), rows row_bytes
     * apart; palette holds 256 colours 0x00RRGGBB for indexed pixels and is
     * null otherwise. The host keeps a copy, shown again while a modal box
     * or dialog runs. 0 on success. Called by the screen's double buffer. */
    int (*present)(struct quon_host_window *window, const void *pixels, int32_t width, int32_t height,
                   int32_t row_bytes, int32_t pixel_type, const uint32_t *palette);

    /* The client area: what a windowed screen's size follows. In full
     * screen, the mode's size. */
    void (*clientSize)(struct quon_host_window *window, int32_t *pwidth, int32_t *pheight);

    /* Full screen at a mode of width x height, shown scaled to the display,
     * or (on = 0) back to the window; 0 on success. Called when a screen
     * starts. */
    int (*fullScreenSet)(struct quon_host_window *window, int32_t on, int32_t width, int32_t height);
} quon_host_window_ops;

/* The start of the host's own window record. */
typedef struct quon_host_window {
    const quon_host_window_ops *ops;
} quon_host_window;

#ifdef __cplusplus
}
#endif

#endif
