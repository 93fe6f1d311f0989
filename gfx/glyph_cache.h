// The glyph cache's pages: 256 x 256 pages cut into square cells, shared
// by every font with the same cell size, registered in the draw list's page
// table. Cells are handed out in order and never freed.
#pragma once
#include <cstdint>

#include "gfx/drawlist.h"

// Cells larger than a page cannot be cached.
const int32_t GLYPH_MAX_CELL = GLYPH_PAGE_SIZE;

// Claims a cell of side `cell` (1..256) for the code: the first free cell of
// the first page in the table whose first slot is that wide, or of a new
// page. Null when the cell does not fit a page.
texslot_t* glyph_cache_claim(drawlist_t& list, int32_t cell, uint16_t code);
