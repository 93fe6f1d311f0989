// Art fonts: the program's own outline glyphs (polygons on a 256 x 256 em
// square, y up) and the scanline rasteriser that draws them by inversion.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/bitmap.h"

struct artfont_t {
    uint8_t* data = nullptr;                 // owned copy of the file
    size_t size = 0;
    const uint8_t* records[65536] = {};      // per code: the record (its 4-byte length first), or null

    artfont_t() = default;
    artfont_t(const artfont_t&) = delete;
    artfont_t& operator=(const artfont_t&) = delete;
    ~artfont_t();

    // False (and nothing kept) when a length or a contour runs past its record or the file.
    bool load(const uint8_t* bytes, size_t count);
    const uint8_t* record(uint16_t code) const { return records[code]; }
};

// Draws every contour of a record into the 8-bit glyph, at offset (o, o)
// with an em of s pixels; each contour inverts what it covers.
void artfont_draw(bitmap_t& glyph, const uint8_t* record, int32_t s, int32_t o);
// One contour of n points (x, y bytes), closed back to its first point.
void artfont_fill_contour(bitmap_t& glyph, const uint8_t* points, int n, int32_t s, int32_t o);
