// drawlist_t: the per-frame list of 24-byte draw records that every widget
// appends to, and the page table the records index into. Composing the
// list into a window is the surface's job (surface.h).
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "gfx/color.h"
#include "gfx/rect.h"
#include "gfx/texture_pages.h"

// Page field values that are not page indexes.
const uint32_t DRAW_CLIP = 0xFFFFFFFFu;          // the record sets the clip rectangle
const uint32_t DRAW_MARKER_BASE = 0xFFFFFFF0u;   // + 1..9: never drawn, only compared
const uint32_t DRAW_PAGE_SKIN = 0;               // normal skin
const uint32_t DRAW_PAGE_HOVER_SKIN = 1;         // hover skin

inline bool drawcmd_is_marker(uint32_t page) { return page > DRAW_MARKER_BASE && page <= DRAW_MARKER_BASE + 9; }

// Compared and copied as bytes by the compositor: no padding, no pointers.
struct drawcmd_t {
    uint32_t page;              // page-table index, DRAW_CLIP or a marker code  (4)
    int16_t x1, y1, x2, y2;     // destination in scene coordinates, x2/y2 exclusive (8)
    int16_t sx1, sy1, sx2, sy2; // source rectangle inside the page bitmap       (8)
    uint32_t color;             // modulates the texels; 0xFFFFFFFF draws them as they are (4)
};
static_assert(sizeof(drawcmd_t) == 24, "draw records are compared byte for byte");

// The white 10 x 10 patch of the skin page that turns a record into a fill.
const rect_t DRAW_WHITE_PATCH = {480, 220, 490, 230};

struct drawlist_t {
    static const int32_t kInitialRecords = 8192;
    static const int32_t kGrowRecords = 4096;

    drawcmd_t* records = nullptr;   // record buffer (capacity records)
    int32_t capacity = 0;           // records the buffer holds
    int32_t used = 0;               // records appended this frame
    array_t<texpage_t*> pages;      // owned; 0 and 1 are the skin pages
    int32_t cursor_kind = 0;        // cursor asked for by this frame's hit tests
    rect_t clip;                    // current clip while the list is built

    drawlist_t();
    drawlist_t(const drawlist_t&) = delete;
    drawlist_t& operator=(const drawlist_t&) = delete;
    ~drawlist_t();

    // Appends a record unless it is empty, wholly outside the current clip, or
    // has the source (0, 0, 0, 0). A null source fills with the white patch; a
    // source (0, 0, 0, k) with k in 1..9 adds the marker k.
    void add(int32_t x, int32_t y, int32_t w, int32_t h, const rect_t* src, color_t color, uint32_t page);
    void set_clip(int32_t x, int32_t y, int32_t w, int32_t h) { add(x, y, w, h, nullptr, 0, DRAW_CLIP); }
    // Each window's list starts unclipped: a clip left by the window composed
    // before would drop this one's records, and the pixels under them would stay stale.
    void clear()
    {
        used = 0;
        clip = rect_t();
    }

    // Wraps the bitmap (taken over) in a page with one image slot.
    texpage_t* register_image_page(bitmap_t& image);
    // Appends a page built by the caller (glyph pages); the list owns it from now on.
    texpage_t* add_page(texpage_t* page);
    texpage_t* page(uint32_t index) const { return index < (uint32_t)pages.count() ? pages[(int)index] : nullptr; }
};

extern drawlist_t* g_drawlist;
