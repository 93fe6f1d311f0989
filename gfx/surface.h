// surface_t: a window's 24-bit bottom-up pixel buffer and the compositor
// that redraws only what changed since the previous frame. Getting pixels
// onto the screen is left to the window layer behind present_sink_t.
#pragma once
#include <cstdint>

#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/rect.h"

// A window's position and size in scene coordinates.
struct window_rect_t {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The device-independent bitmap header that describes the buffer to a
// screen copy routine; laid out like the 40-byte header of a BMP file.
#pragma pack(push, 1)
struct dib_header_t {
    uint32_t size;            // 40
    int32_t width;            // rounded row width in pixels
    int32_t height;           // positive: rows are stored bottom-up
    uint16_t planes;          // 1
    uint16_t bit_count;       // 24
    uint32_t compression;     // 0: uncompressed
    uint32_t image_size;      // height * width * 3
    int32_t x_per_meter, y_per_meter;
    uint32_t colors_used, colors_important;
};
#pragma pack(pop)
static_assert(sizeof(dib_header_t) == 40, "the header is the 40-byte bitmap info header");

struct surface_t;

// The window layer's side of presentation.
struct present_sink_t {
    virtual ~present_sink_t() {}
    // The rectangle (window coordinates) must be repainted soon; the window
    // answers by calling surface_t::present.
    virtual void invalidate(const rect_t& r) = 0;
    // Copy rectangle r (window coordinates, top-down) of the surface to the
    // screen; its first line is memory row src_y + r.height() - 1 of the
    // bottom-up buffer, its last src_y.
    virtual void show(const surface_t& surface, const rect_t& r, int32_t src_y) = 0;
};

struct surface_t {
    bitmap_t bitmap;              // width rounded to 4, window height, 24 bpp, bottom-up rows
    int32_t alloc_width = 0;      // dimensions the pixel buffer was allocated for
    int32_t alloc_height = 0;
    dib_header_t header = {};     // describes bitmap to the screen copy
    rect_t clip;                  // clip while records are executed (scene coordinates)
    rect_t dirty;                 // changed region not yet presented (scene coordinates)
    drawcmd_t* previous = nullptr;// the last composed frame's records
    int32_t previous_capacity = 0;// records
    int32_t previous_bytes = 0;   // bytes in use

    surface_t() = default;
    surface_t(const surface_t&) = delete;
    surface_t& operator=(const surface_t&) = delete;
    ~surface_t();

    // Draws what changed since the last frame into the buffer, asks the sink
    // to repaint the changed rectangle, and empties the list.
    void compose(drawlist_t& list, const window_rect_t& window, present_sink_t* sink);
    // Hands the dirty rectangle united with the window's own update rectangle
    // (window coordinates) to the sink.
    void present(const window_rect_t& window, const rect_t& update, present_sink_t& sink);

    int32_t previous_count() const { return previous_bytes / (int32_t)sizeof(drawcmd_t); }
};

// A run of n surface pixels (B G R bytes) as 32-bit 0xFFRRGGBB words, the
// layout of most window system framebuffers. Reads only the 3 * n bytes.
void surface_row_to_xrgb(uint32_t* out, const uint8_t* bgr, int32_t n);

// One tile: src at (sx, sy) onto dst at (x, y), clip in dst coordinates.
// 32-bit sources blend onto the 24-bit bottom-up surface; equal depths copy
// rows top-down; anything else draws nothing.
void surface_blit(bitmap_t& dst, int32_t x, int32_t y, int32_t w, int32_t h, const bitmap_t& src, int32_t sx,
                  int32_t sy, color_t color, const rect_t& clip);
