// match_extract: pulls fields out of a line with a pattern of plain bytes and
// wildcards ("[%]" captures, "[*]" skips, "[d]" skips digits) and lays them
// out with a format whose "[%]" slots take the captures in order.
#pragma once
#include "common/core/string.h"

// The filled-in format, or the empty string when the text does not match.
string_t match_extract(const string_t& text, const char* pattern, const char* format);
// The same, writing into out (reusing its storage); returns whether it matched.
bool match_extract_into(const char* text, int len, const char* pattern, const char* format, string_t& out);
