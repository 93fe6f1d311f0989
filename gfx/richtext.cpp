// The escape grammar, the palette and the glyph run.
#include "gfx/richtext.h"

// Steps through a string, turning escapes into colour, shadow and underline state and characters
// into glyph slots, which draw_run places as draw-list records. Measuring runs the same loop
// without adding records, so measured and drawn widths agree. Even a measurement fetches glyphs
// from the font and may therefore rasterise them. The index helpers share is_escape and char_at
// with draw_run, so they split characters at the same places.
const color_t g_text_palette[PALETTE_SIZE] = {
    0x00000000, 0xFFFFB6C1, 0xFFFFC0CB, 0xFFDC143C, 0xFFDB7093, 0xFFFFF0F5, 0xFFFF69B4, 0xFFFF1493,
    0xFFC71585, 0xFFDA70D6, 0xFFD8BFD8, 0xFFDDA0DD, 0xFF800080, 0xFF8B008B, 0xFFEE82EE, 0xFFFF00FF,
    0xFFFF00FF, 0xFFBA55D3, 0xFF9400D3, 0xFF9932CC, 0xFF4B0082, 0xFF8A2BE2, 0xFF9370DB, 0xFF7B68EE,
    0xFF483D8B, 0xFF6A5ACD, 0xFF000080, 0xFFF8F8FF, 0xFF00008B, 0xFF191970, 0xFFE6E6FA, 0xFF0000CD,
    0xFF0000FF, 0xFF4169E1, 0xFF6495ED, 0xFFB0C4DE, 0xFF708090, 0xFF778899, 0xFF1E90FF, 0xFFF0F8FF,
    0xFF4682B4, 0xFF87CEFA, 0xFF87CEEB, 0xFF00BFFF, 0xFFADD8E6, 0xFFB0E0E6, 0xFF5F9EA0, 0xFF00CED1,
    0xFFE0FFFF, 0xFFF0FFFF, 0xFFAFEEEE, 0xFF00FFFF, 0xFF00FFFF, 0xFF008B8B, 0xFF008080, 0xFF2F4F4F,
    0xFF48D1CC, 0xFF20B2AA, 0xFF40E0D0, 0xFF7FFFD4, 0xFF66CDAA, 0xFF00FA9A, 0xFFF5FFFA, 0xFF00FF7F,
    0xFF3CB371, 0xFF2E8B57, 0xFFF0FFF0, 0xFF006400, 0xFF008000, 0xFF228B22, 0xFF32CD32, 0xFF8FBC8F,
    0xFF00FF00, 0xFF98FB98, 0xFF90EE90, 0xFF7CFC00, 0xFF7FFF00, 0xFFADFF2F, 0xFF556B2F, 0xFF9ACD32,
    0xFF6B8E23, 0xFFF5F5DC, 0xFFFAFAD2, 0xFFFFFFF0, 0xFFFFFFE0, 0xFF808000, 0xFFFFFF00, 0xFFBDB76B,
    0xFFEEE8AA, 0xFFFFFACD, 0xFFF0E68C, 0xFFFFD700, 0xFFFFF8DC, 0xFFDAA520, 0xFFB8860B, 0xFFFFFAF0,
    0xFFFDF5E6, 0xFFF5DEB3, 0xFFFFA500, 0xFFFFE4B5, 0xFFFFEFD5, 0xFFFFEBCD, 0xFFFFDEAD, 0xFFFAEBD7,
    0xFFD2B48C, 0xFFDEB887, 0xFFFF8C00, 0xFFFFE4C4, 0xFFFAF0E6, 0xFFCD853F, 0xFFFFDAB9, 0xFFF4A460,
    0xFFD2691E, 0xFF8B4513, 0xFFFFF5EE, 0xFFA0522D, 0xFFFFA07A, 0xFFFF4500, 0xFFFF7F50, 0xFFE9967A,
    0xFFFF6347, 0xFFFA8072, 0xFFFFE4E1, 0xFFA9A9A9, 0xFF808080, 0xFF696969, 0xFFC0C0C0, 0xFFD3D3D3,
    0xFFDCDCDC, 0xFFF5F5F5, 0xFF000000, 0xFFFFFFFF, 0xFFFFFAFA, 0xFFBC8F8F, 0xFFF08080, 0xFFCD5C5C,
    0xFFFF0000, 0xFFA52A2A, 0xFFB22222, 0xFF8B0000, 0xFF800000,
};

namespace {

int hex_value(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // '0' needs no case of its own, as it ends here with the invalid digits.
    return 0;
}

// One character at i: its code and its length (a lead byte takes the next
// byte too, unless the text ends there).
uint16_t char_at(const char* text, int i, int* length)
{
    unsigned char b = (unsigned char)text[i];
    // The test of the next byte keeps a lone lead byte at the end of the text from pulling in the
    // terminator as its trail byte.
    if (b >= 0x80 && text[i + 1]) {
        *length = 2;
        return (uint16_t)(b << 8 | (unsigned char)text[i + 1]);
    }
    *length = 1;
    return b;
}

}  // namespace

color_t palette_color(int index)
{
    // The last entry is 140, written "8C" in an escape; "8D" gives 141 and so opaque red.
    return index >= 0 && index < PALETTE_SIZE ? g_text_palette[index] : COLOR_OPAQUE_RED;
}

int escape_index(char hi, char lo) { return hex_value(hi) * 16 + hex_value(lo); }

bool is_escape(const char* text, int i)
{
    // The tests run left to right and stop at the first zero byte, so nothing past the terminator
    // is read.
    return text[i] == TEXT_ESCAPE && text[i + 1] && text[i + 2] && text[i + 3];
}

int32_t draw_run(font_gdi_t& font, drawlist_t* list, const char* text, int32_t x, int32_t y, color_t color,
                 run_mode_t mode, text_markup_t markup)
{
    if (!text)
        return 0;
    // Zero means unset for all three colours. Palette entry 0 is zero, so an escape with index 0
    // switches its colour off.
    color_t persistent = 0, once = 0, shadow = 0;
    bool underline = false;
    char style = '0';
    int32_t line_end = 0;
    int32_t pen = x;
    const bool drawing = mode == RUN_DRAW && list;
    for (int i = 0; text[i];) {
        // A newline neither advances the pen nor resets any state.
        if (text[i] == '\n') {
            i++;
            continue;
        }
        if (markup == TEXT_MARKUP && is_escape(text, i)) {
            char kind = text[i + 1];
            int index = escape_index(text[i + 2], text[i + 3]);
            if (kind == '0') {
                persistent = palette_color(index);
                // Index 0 also ends the shadow; other persistent colours leave it on.
                if (index == 0)
                    shadow = 0;
            } else if (kind == '1') {
                once = palette_color(index);
            } else if (kind == '4') {
                shadow = palette_color(index);
            } else if (kind == '2') {
                underline = true;
                // The style is the raw third byte, not a hex value; the fourth byte is ignored for
                // underlines.
                style = text[i + 2];
                once = UNDERLINE_GLYPH_COLOR;
            }
            // Escapes of any other kind are skipped here without effect.
            i += 4;
            continue;
        }
        int length;
        uint16_t code = char_at(text, i, &length);
        // Only the escape byte itself is replaced; the bytes after it are drawn as ordinary
        // characters.
        if (markup == TEXT_LITERAL && text[i] == TEXT_ESCAPE)
            code = TEXT_PLACEHOLDER_GLYPH;
        i += length;
        texslot_t* g = font.get_glyph(code);
        // A persistent colour overrides a one-shot one, including the underline's glyph colour;
        // the caller's colour comes last.
        color_t c = persistent ? persistent : once ? once : color;
        // A slot without a page draws nothing, but the pen still advances.
        if (drawing && g->page) {
            rect_t src = make_rect(g->left, g->top, g->right, g->bottom);
            if (shadow)
                list->add(pen - g->left_trim + 1, y + 1, font.cell, font.cell, &src, shadow, g->page->index);
            // Moving the cell left by its left trim puts the first untrimmed column at the pen.
            list->add(pen - g->left_trim, y, font.cell, font.cell, &src, c, g->page->index);
        }
        if (drawing && underline) {
            int32_t a = pen - g->left_trim;
            int32_t w = font.advance(g);
            // Styles '2' and '3' start one pixel in and are not joined to the previous line.
            if (style == '2' || style == '3') {
                a += 1;
            } else if (line_end != 0 && a != line_end) {
                // Starts the line where the last one ended while keeping its right end: with
                // line_end 50, a 47 and w 10, it becomes a 50 and w 7, still ending at 57.
                w += a - line_end;
                a = line_end;
            }
            if (style == '1' || style == '2')
                w -= 1;
            else if (style == '3')
                w -= 2;
            line_end = a + w;
            list->add(a, y + font.cell, w, 1, nullptr, UNDERLINE_COLOR, DRAW_PAGE_SKIN);
        }
        // With a cell of 16 and trims of 2 and 3, the pen moves 16 - 2 - 3 + 1 = 12.
        pen += font.advance(g);
        // One-shot state is cleared after a character, not after an escape, so several escapes can
        // act on the same glyph.
        once = 0;
        underline = false;
    }
    return pen - x;
}

int32_t measure_text(font_gdi_t& font, const char* text, text_markup_t markup)
{
    return draw_run(font, nullptr, text, 0, 0, 0, RUN_MEASURE, markup);
}

int next_char(const char* text, int index)
{
    if (!text || index < 0)
        return index;
    while (is_escape(text, index))
        index += 4;
    // Escapes at the end of the text are still stepped over, so the result can be larger than the
    // index passed in.
    if (!text[index])
        return index;
    int length;
    char_at(text, index, &length);
    return index + length;
}

int char_start_before(const char* text, int index)
{
    if (!text || index <= 0)
        return 0;
    // The walk starts at the beginning because a trail byte can also be 0x80 or above, so looking
    // backwards cannot tell it from a lead byte.
    int start = 0;
    for (int i = 0; i < index;) {
        int n = next_char(text, i);
        // No progress means the end of the text, reached when index lies beyond it.
        if (n == i)
            break;
        // The start includes escapes before the character: for one escape followed by "A", index 5
        // gives 0, not 4.
        start = i;
        i = n;
    }
    return start;
}

int32_t char_width(font_gdi_t& font, const char* text, int pos)
{
    if (!text || pos < 0)
        return 0;
    while (is_escape(text, pos))
        pos += 4;
    if (!text[pos])
        return 0;
    int length;
    char_at(text, pos, &length);
    // Copies the character into its own terminated string so that measure_text sees nothing after
    // it.
    char one[3] = {text[pos], length == 2 ? text[pos + 1] : (char)0, 0};
    return measure_text(font, one);
}

int32_t text_height(font_gdi_t& font, const char* text)
{
    int32_t best = 0;
    bool any = false;
    for (int i = 0; text && text[i];) {
        if (is_escape(text, i) || text[i] == '\n') {
            i += text[i] == '\n' ? 1 : 4;
            continue;
        }
        int length;
        texslot_t* g = font.get_glyph(char_at(text, i, &length));
        i += length;
        any = true;
        if (g->bottom - g->top + 2 > best)
            best = g->bottom - g->top + 2;
    }
    // Null text, or text of only escapes and newlines, also takes the height of a space.
    if (!any) {
        texslot_t* g = font.get_glyph(' ');
        best = g->bottom - g->top + 2;
    }
    return best;
}
