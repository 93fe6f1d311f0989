// Lookups of the skin document that every control makes: regions of the
// skin pages under "Bitmap" (with the one-time "layer" rewrite), fonts under
// "Font" by id, and the "x,y" pair reader their attributes use.
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "gfx/rect.h"

struct font_gdi_t;

// Two decimal integers (optional sign) split at the first comma; false and
// nothing written when the value has no comma.
bool read_pair(const char* value, int32_t& a, int32_t& b);

// The rectangle of the region named `name` on the skin pages. An empty or
// unknown name logs "bitmap_setrect failed! %s \n" and leaves `out` alone.
bool find_region(const char* name, rect_t& out);

// The font of the child of "Font" whose id is `id`; the first font of
// "Font" when the id is empty or unknown; null without a "Font" node.
font_gdi_t* find_font(const char* id);
