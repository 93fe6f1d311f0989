// Appending draw records with the clip rule, and the page table.
#include "gfx/drawlist.h"

#include <cstdlib>
#include <cstring>

drawlist_t* g_drawlist = nullptr;

drawlist_t::drawlist_t()
{
    records = (drawcmd_t*)malloc(sizeof(drawcmd_t) * kInitialRecords);
    capacity = kInitialRecords;
}

drawlist_t::~drawlist_t()
{
    free(records);
    for (texpage_t* p : pages)
        delete p;
}

void drawlist_t::add(int32_t x, int32_t y, int32_t w, int32_t h, const rect_t* src, color_t color, uint32_t page_id)
{
    if (w < 0 || h < 0 || x + w < 0 || y + h < 0)
        return;
    // The record is built in place in the slot after the last one. The count moves only at the
    // end, so a rejected record is overwritten by the next. Growth at the end of add() keeps used
    // below capacity here.
    drawcmd_t& r = records[used];
    r.page = page_id;
    r.x1 = (int16_t)x;
    r.y1 = (int16_t)y;
    r.x2 = (int16_t)(x + w);
    r.y2 = (int16_t)(y + h);
    // A clip record is not tested against the old clip, and an empty clip rejects nothing.
    if (page_id == DRAW_CLIP) {
        clip = make_rect(r.x1, r.y1, r.x2, r.y2);
    } else if (!clip.empty() &&
               (r.x2 <= clip.left || r.x1 >= clip.right || r.y2 <= clip.top || r.y1 >= clip.bottom)) {
        return;
    }
    if (!src) {
        src = &DRAW_WHITE_PATCH;
    } else if (src->left == 0 && src->top == 0 && src->right == 0) {
        if (src->bottom == 0)
            return;
        // A source (0, 0, 0, 3) becomes page 0xFFFFFFF3.
        if (src->bottom >= 1 && src->bottom <= 9)
            r.page = DRAW_MARKER_BASE + (uint32_t)src->bottom;
    }
    r.sx1 = (int16_t)src->left;
    r.sy1 = (int16_t)src->top;
    r.sx2 = (int16_t)src->right;
    r.sy2 = (int16_t)src->bottom;
    r.color = color;
    // Growing may move the buffer, so a pointer to a record must not be kept across add().
    if (++used == capacity) {
        capacity += kGrowRecords;
        records = (drawcmd_t*)realloc(records, sizeof(drawcmd_t) * (size_t)capacity);
    }
}

texpage_t* drawlist_t::add_page(texpage_t* p)
{
    // Taken before the push, the count is the position the page will get, which page() looks up.
    p->index = (uint32_t)pages.count();
    pages.push_back(p);
    return p;
}

texpage_t* drawlist_t::register_image_page(bitmap_t& image)
{
    texpage_t* p = new texpage_t;
    p->make_image_page(image);
    return add_page(p);
}
