// font_gdi_t: a font of the skin documents with its glyph cache. Glyphs are
// rasterised once (system fonts through font_faces, or the font's art-font
// file), smoothed, outlined, coloured and stored in cells of glyph pages.
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "gfx/artfont.h"
#include "gfx/color.h"
#include "gfx/drawlist.h"
#include "common/core/resource_loader.h"

enum font_flag_t : uint8_t {
    FONT_BOLD = 1,
    FONT_ANTIALIAS = 4,
    FONT_SAME_ENGLISH_WIDTH = 16
};

struct font_gdi_t : nodeobject_t {
    int32_t cell = 0;                  // side of the square glyph cell: fontsize + 2 * outlinesize
    string_t face_name;                // code page 936; empty: the default face
    int32_t fontsize = 0;              // character height in pixels
    uint8_t flags = 0;                 // font_flag_t bits
    color_t fontcolor = 0;             // glyph body colour baked into the texels
    color_t outlinecolor = 0;
    int32_t outlinesize = 0;           // outline radius in pixels, 0: none
    texslot_t** glyphs = nullptr;      // 65536 entries: the slot of each code, or null
    artfont_t* artfont = nullptr;      // owned, or null
    drawlist_t* list = nullptr;        // whose page table holds the glyph pages
    int32_t rasterised = 0;            // glyphs rendered so far (each code once)

    font_gdi_t();
    font_gdi_t(const font_gdi_t&) = delete;
    font_gdi_t& operator=(const font_gdi_t&) = delete;
    ~font_gdi_t() override;

    // The cached slot, or a new one rasterised now; never null for a font
    // whose cell fits a page.
    texslot_t* get_glyph(uint16_t code);
    // Advance of a glyph: cell - left trim - right trim + 1.
    int32_t advance(const texslot_t* g) const { return cell - g->left_trim - g->right_trim + 1; }
};

// Builds a font from a "font" element (fontname, fontcolor, outlinecolor,
// fontsize, outlinesize, gfx, artfont) for the given draw list.
font_gdi_t* font_create(xmlnode_t& node, drawlist_t& list, const resource_loader_t& resources);

// The 256-entry table that brightens coverage values.
extern const uint8_t g_tone_table[256];
