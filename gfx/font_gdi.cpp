// font_gdi_t: creation from a "font" element, the glyph cache look-up, and
// the rasterise/finish pipeline (double-size smoothing, blurred outline,
// colour, trims) that turns a coverage bitmap into a cell of a glyph page.
#include "gfx/font_gdi.h"

#include <cstdlib>
#include <cstring>

#include "common/core/log.h"
#include "gfx/bitmap.h"
#include "gfx/font_faces.h"
#include "gfx/glyph_cache.h"
#include "gfx/richtext.h"

const uint8_t g_tone_table[256] = {
    0, 1, 2, 3, 6, 7, 8, 10, 12, 18, 20, 21, 23, 24, 27, 29,
    31, 33, 35, 37, 39, 40, 42, 44, 46, 48, 50, 54, 56, 59, 61, 62,
    63, 64, 66, 68, 70, 71, 72, 75, 80, 81, 82, 84, 86, 88, 90, 92,
    93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 103, 104, 105, 106, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 133, 134, 135, 136, 138, 139, 140, 140, 141, 142, 143, 144,
    145, 145, 146, 146, 149, 150, 151, 151, 152, 153, 154, 155, 155, 155, 156, 157,
    158, 158, 159, 159, 160, 160, 163, 164, 165, 165, 166, 167, 168, 169, 169, 170,
    170, 171, 171, 172, 172, 173, 173, 174, 174, 175, 177, 178, 179, 179, 180, 181,
    182, 182, 182, 183, 183, 184, 184, 185, 186, 187, 187, 188, 189, 190, 191, 192,
    192, 192, 193, 193, 194, 194, 195, 195, 196, 196, 197, 197, 197, 197, 198, 198,
    199, 200, 201, 202, 202, 203, 204, 205, 205, 206, 207, 208, 208, 209, 209, 211,
    212, 213, 213, 214, 214, 215, 216, 216, 216, 217, 217, 218, 219, 220, 220, 221,
    222, 222, 222, 223, 224, 224, 224, 225, 226, 227, 228, 228, 228, 229, 230, 231,
    231, 232, 232, 233, 233, 234, 234, 235, 236, 237, 237, 238, 238, 239, 239, 240,
    240, 242, 243, 244, 245, 246, 247, 248, 248, 249, 250, 251, 252, 253, 254, 255,
};

namespace {

const char* const kYaheiNames[] = {"Microsoft YaHei", "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA"};
const char* const kShiftJisFace = "MS Gothic";
const float kBlankTrim = 0.375f;   // share of the cell a glyph without ink keeps blank on each side

// Handed out for fonts whose cell cannot be cached: draws nothing, advances by its trims.
texslot_t g_blank_slot;

void bitmap_clone(bitmap_t& dst, const bitmap_t& src)
{
    bitmap_t copy(src.width, src.height, src.bpp);
    if (copy.pixels && src.pixels)
        memcpy(copy.pixels, src.pixels, (size_t)src.byte_count());
    dst.swap(copy);
}

void tone_map(bitmap_t& b)
{
    if (!b.pixels || b.bpp != 8)
        return;
    for (int64_t i = 0, n = b.byte_count(); i < n; i++)
        b.pixels[i] = g_tone_table[b.pixels[i]];
}

uint8_t clamp_trim(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

int32_t atoi_or_zero(const char* text) { return text ? atoi(text) : 0; }

bool is_yahei(const string_t& face)
{
    for (const char* n : kYaheiNames)
        if (face.equals(n))
            return true;
    return false;
}

// Everything after the coverage bitmap: smoothing, outline, colour, trims,
// and the copy into the slot's cell.
void finish(const font_gdi_t& f, bitmap_t& glyph, texslot_t& slot, uint16_t code)
{
    int32_t o = f.outlinesize, c = f.cell;
    if (f.flags & FONT_ANTIALIAS) {
        bitmap_t blurred;
        bitmap_clone(blurred, glyph);
        bitmap_gaussian_blur(blurred, 1);
        bitmap_screen(glyph, blurred);
        bitmap_halve(glyph);
        tone_map(glyph);
    }
    if (o != 0) {
        bitmap_t outline;
        bitmap_clone(outline, glyph);
        bitmap_gaussian_blur(outline, o);
        tone_map(outline);
        tone_map(outline);
        bitmap_to_32(glyph, f.fontcolor);
        bitmap_to_32(outline, f.outlinecolor);
        bitmap_composite_over(outline, glyph, 0, 0);
        glyph.swap(outline);
    } else {
        bitmap_to_32(glyph, f.fontcolor);
    }

    if (code >= 255) {
        slot.left_trim = slot.right_trim = clamp_trim(o);
    } else if (f.flags & FONT_SAME_ENGLISH_WIDTH) {
        slot.left_trim = 0;
        slot.right_trim = clamp_trim(f.fontsize - 5);
    } else {
        rect_t ink = bitmap_ink_bounds(glyph, 0);
        if (ink.empty()) {
            slot.left_trim = slot.right_trim = clamp_trim((int32_t)((float)c * kBlankTrim));
        } else {
            slot.left_trim = clamp_trim(ink.left);
            slot.right_trim = clamp_trim(c - ink.right);
        }
    }
    if (code < 255 && o != 0)
        slot.left_trim = clamp_trim(slot.left_trim + o);

    bitmap_copy_into(slot.page->bitmap, slot.left, slot.top, glyph);
}

void rasterise(font_gdi_t& f, texslot_t& slot, uint16_t code)
{
    int32_t s = f.fontsize, o = f.outlinesize, c = f.cell;
    if (f.flags & FONT_ANTIALIAS)
        s *= 2, o *= 2, c *= 2;
    bitmap_t glyph(c, c, 8);
    const uint8_t* record = f.artfont ? f.artfont->record(code) : nullptr;
    if (record) {
        artfont_draw(glyph, record, s, o);
        bitmap_flip_vertical(glyph);
    } else {
        glyph_request_t rq;
        rq.face_name = f.face_name.c_str();
        rq.weight = (f.flags & FONT_BOLD) ? WEIGHT_BOLD : WEIGHT_NORMAL;
        rq.charset = f.face_name.equals(kShiftJisFace) ? CHARSET_SHIFTJIS : CHARSET_GB2312;
        rq.pixel_size = s;
        rq.code = code;
        // YaHei's tall ascent pushed its glyphs down in the cell; they were lifted by a fifth.
        rq.lift = is_yahei(f.face_name) ? (int32_t)((float)abs(s) * -0.2f) : 0;
        // A character no installed font has (an emoji in a file name comes
        // as two such halves) shows as the white square, or else "?", so
        // that the rest of its text stays readable around a visible mark.
        const uint16_t fallbacks[] = {code, TEXT_PLACEHOLDER_GLYPH, '?'};
        for (uint16_t tried : fallbacks) {
            rq.code = tried;
            if (face_render_glyph(rq, glyph, o, o) || code < 0x100)
                break;
        }
    }
    f.rasterised++;
    finish(f, glyph, slot, code);
}

}  // namespace

font_gdi_t::font_gdi_t()
{
    glyphs = (texslot_t**)calloc(65536, sizeof(texslot_t*));
}

font_gdi_t::~font_gdi_t()
{
    free(glyphs);
    delete artfont;
}

texslot_t* font_gdi_t::get_glyph(uint16_t code)
{
    // Code 0 would claim a cell that still looks free; nothing draws it.
    if (code == 0)
        code = ' ';
    texslot_t* slot = glyphs[code];
    if (slot && slot->key != SLOT_FREE)
        return slot;
    slot = list ? glyph_cache_claim(*list, cell, code) : nullptr;
    if (!slot) {
        g_blank_slot.left_trim = g_blank_slot.right_trim = 0;
        return &g_blank_slot;
    }
    rasterise(*this, *slot, code);
    glyphs[code] = slot;
    return slot;
}

font_gdi_t* font_create(xmlnode_t& node, drawlist_t& list, const resource_loader_t& resources)
{
    font_gdi_t* f = new font_gdi_t;
    f->list = &list;
    f->face_name = node.attr("fontname");
    if (const char* t = node.attr_or_null("fontcolor"))
        f->fontcolor = parse_color(t);
    if (const char* t = node.attr_or_null("outlinecolor"))
        f->outlinecolor = parse_color(t);
    f->fontsize = atoi_or_zero(node.attr_or_null("fontsize"));
    f->outlinesize = atoi_or_zero(node.attr_or_null("outlinesize"));
    // Negative sizes come only from broken skins; they would turn the cell inside out.
    if (f->fontsize < 0)
        f->fontsize = 0;
    if (f->outlinesize < 0)
        f->outlinesize = 0;
    f->cell = f->fontsize + 2 * f->outlinesize;
    if (const char* g = node.attr_or_null("gfx")) {
        if (strstr(g, "bold"))
            f->flags |= FONT_BOLD;
        if (strstr(g, "antialiasing"))
            f->flags |= FONT_ANTIALIAS;
        if (strstr(g, "sameenglishwidth"))
            f->flags |= FONT_SAME_ENGLISH_WIDTH;
    }
    if (const char* name = node.attr_or_null("artfont")) {
        memfile_t file;
        if (resources(name, file)) {
            artfont_t* a = new artfont_t;
            if (a->load((const uint8_t*)file.data, file.data ? (size_t)file.size : 0)) {
                f->artfont = a;
            } else {
                log_printf("font_gdi_t >> bad art font %s\r\n", name);
                delete a;
            }
        }
    }
    return f;
}
