// Glyph coverage from the system's fonts: fontconfig finds the installed
// font for a skin face name (per character, with a Chinese or Japanese
// language preference for double-byte characters) and FreeType renders the
// character in monochrome, the way the non-antialiased GDI quality did.
#pragma once
#include <cstdint>

#include "gfx/bitmap.h"

enum font_charset_t {
    CHARSET_GB2312 = 134,     // text bytes are code page 936
    CHARSET_SHIFTJIS = 128    // text bytes are code page 932 ("MS Gothic")
};

enum font_weight_t { WEIGHT_NORMAL = 400, WEIGHT_BOLD = 700 };

struct glyph_request_t {
    const char* face_name;    // code page 936 bytes; empty: the default face
    font_weight_t weight;
    font_charset_t charset;
    int32_t pixel_size;       // em height in pixels
    uint16_t code;            // a byte below 0x80, or lead * 256 + trail
    int32_t lift;             // rows GDI moved this face's glyphs by (Microsoft YaHei: up a fifth)
};

// Renders the character into the 8-bit bitmap (255 ink, 0 background) with
// the top of its character cell at row y (plus the lift when the named face
// itself is installed) and its pen at column x; pixels
// outside the bitmap are dropped. False when no installed font has the
// character (the bitmap is left as it was).
bool face_render_glyph(const glyph_request_t& request, bitmap_t& cell, int32_t x, int32_t y);

// The Unicode code point of a character code in the given character set, or 0.
uint32_t charset_to_unicode(uint16_t code, font_charset_t charset);

// Forgets every loaded face and font list (tests and shutdown).
void face_cache_release();
