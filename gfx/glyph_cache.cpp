// Finding or opening a glyph page with a free cell.
#include "gfx/glyph_cache.h"

// Searches the draw list's pages for one whose first slot has this width and which still has room,
// appends a new page if none fits, then takes that page's next slot.
texslot_t* glyph_cache_claim(drawlist_t& list, int32_t cell, uint16_t code)
{
    if (cell < 1 || cell > GLYPH_MAX_CELL)
        return nullptr;
    texpage_t* page = nullptr;
    for (texpage_t* p : list.pages)
        if (!p->slots.empty() && p->slots[0].right - p->slots[0].left == cell && p->has_free_slot()) {
            page = p;
            break;
        }
    if (!page) {
        page = new texpage_t;
        page->make_glyph_page(cell);
        list.add_page(page);
    }
    texslot_t* slot = &page->slots[page->next_free++];
    // The key marks the slot as taken, so a code equal to SLOT_FREE must not be passed.
    slot->key = code;
    return slot;
}
