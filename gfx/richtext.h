// Glyph runs: one line of code page 936 text with inline escapes (0x0B and
// three bytes: colour, one-shot colour, shadow, underline, input-box
// markers), drawn or measured with a font_gdi_t into a draw list. Line
// breaking and alignment belong to the widgets.
#pragma once
#include <cstdint>

#include "gfx/color.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"

const char TEXT_ESCAPE = 0x0B;
const int32_t PALETTE_SIZE = 141;
const color_t UNDERLINE_GLYPH_COLOR = 0xFF483D8B;
const color_t UNDERLINE_COLOR = 0xFFDC143C;

enum run_mode_t { RUN_DRAW, RUN_MEASURE };
// Whether escapes in the text format it (the skin's texts) or are shown as
// the placeholder glyph (text from a map, a file name or the clipboard).
enum text_markup_t { TEXT_MARKUP, TEXT_LITERAL };
const uint16_t TEXT_PLACEHOLDER_GLYPH = 0xA1F5;   // a white square in code page 936

extern const color_t g_text_palette[PALETTE_SIZE];

// A palette colour for an index; 141 and above are opaque red.
color_t palette_color(int index);
// Two hex digits of an escape: "1"-"9", "a"-"f", "A"-"F"; anything else is 0.
int escape_index(char hi, char lo);
// True when text[i] starts a complete escape (0x0B and three non-zero bytes).
bool is_escape(const char* text, int i);

// Draws the text with its top-left at (x, y) into the list (unless
// measuring; the list may then be null) and returns the total advance.
int32_t draw_run(font_gdi_t& font, drawlist_t* list, const char* text, int32_t x, int32_t y, color_t color,
                 run_mode_t mode, text_markup_t markup = TEXT_MARKUP);
int32_t measure_text(font_gdi_t& font, const char* text, text_markup_t markup = TEXT_MARKUP);
// Advance of the first character at or after pos, skipping escapes; 0 at the end.
int32_t char_width(font_gdi_t& font, const char* text, int pos);
// Index after the character at index (escapes first, then 1 or 2 bytes).
int next_char(const char* text, int index);
// Start of the last character beginning before index.
int char_start_before(const char* text, int index);
// Tallest glyph of the text (slot height + 2); the space's for an empty text.
int32_t text_height(font_gdi_t& font, const char* text);
