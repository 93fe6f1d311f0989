// Plain-text clipboard. The program's text is code page 936; the system's
// clipboard holds UTF-8, so text is converted on the way in and out.
#pragma once

#include "common/core/string.h"

// The conversions at the boundary: a byte that does not convert is left out
// and the rest is kept. Line breaks pass through unchanged.
void clipboard_text_to_utf8(const char* text, string_t& utf8);
void clipboard_text_from_utf8(const char* utf8, string_t& text);

// Puts the text (up to its NUL) on the clipboard; false when the system refuses.
bool clipboard_put(const char* text);
// The clipboard's text; empty when it holds none.
string_t clipboard_get();
