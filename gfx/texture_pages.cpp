// Building image pages and cutting glyph pages into cells.
#include "gfx/texture_pages.h"

void texpage_t::make_image_page(bitmap_t& image)
{
    // Swapping leaves the page's former bitmap in the caller's `image`.
    bitmap.swap(image);
    slots.clear();
    texslot_t s;
    s.key = SLOT_IMAGE;
    s.right = bitmap.width;
    s.bottom = bitmap.height;
    s.page = this;
    slots.push_back(s);
    // Equals the slot count, so has_free_slot() is false for an image page.
    next_free = 1;
}

void texpage_t::make_glyph_page(int32_t cell)
{
    bitmap_t fresh(GLYPH_PAGE_SIZE, GLYPH_PAGE_SIZE, 32);
    bitmap.swap(fresh);
    slots.clear();
    next_free = 0;
    // Such a page keeps its bitmap but has no slots; a zero side must not reach the division
    // below.
    if (cell < 1 || cell > GLYPH_PAGE_SIZE)
        return;
    // Side 24 gives 10 per side, so 100 slots; the last 16 columns and rows stay unused.
    int32_t per_side = GLYPH_PAGE_SIZE / cell;
    slots.set_capacity(per_side * per_side);
    for (int32_t y = 0; y + cell <= GLYPH_PAGE_SIZE; y += cell)
        for (int32_t x = 0; x + cell <= GLYPH_PAGE_SIZE; x += cell) {
            texslot_t s;
            s.left = x;
            s.top = y;
            s.right = x + cell;
            s.bottom = y + cell;
            s.page = this;
            slots.push_back(s);
        }
}
