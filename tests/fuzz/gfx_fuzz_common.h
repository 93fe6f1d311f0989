// What every image fuzz target does with a decoded bitmap: the checks that
// its buffer matches its sizes, and the loader's and compositor's steps on
// it (row order, depth conversion, a blit through a composed frame).
#pragma once
#include <cstdint>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/surface.h"

inline void fuzz_use_bitmap(bitmap_t& b)
{
    if (!b.pixels)
        return;
    if (b.width <= 0 || b.height <= 0 || (int64_t)b.width * b.height > 64ll * 1024 * 1024)
        __builtin_trap();
    // Touch the last byte the sizes promise: ASan reports a short buffer.
    // (A packed format narrower than a byte per row promises none.)
    if (b.byte_count() > 0) {
        volatile uint8_t last = b.pixels[b.byte_count() - 1];
        (void)last;
    }
    bitmap_flip_vertical(b);
    if (b.bpp == 8 || b.bpp == 24)
        bitmap_to_32(b, 255, 255, 255);
    if (b.bpp != 32 || (int64_t)b.width * b.height > 1 << 20)
        return;
    drawlist_t list;
    texpage_t* page = list.register_image_page(b);
    rect_t src = make_rect(0, 0, page->bitmap.width, page->bitmap.height);
    list.add(-3, -2, 70, 50, &src, 0x80FF8040, page->index);
    src = make_rect(page->bitmap.width - 1, page->bitmap.height - 1, page->bitmap.width + 5, page->bitmap.height + 5);
    list.add(5, 5, 20, 20, &src, 0xFFFFFFFF, page->index);
    surface_t s;
    window_rect_t win;
    win.width = 61;
    win.height = 37;
    s.compose(list, win, nullptr);
}
