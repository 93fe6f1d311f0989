// Code page 936 text (the program's own) against Unicode and UTF-8 at the
// boundary. GB18030 stands in for 936 when converting, so every character a
// file name or typed text can hold has a form here.
#pragma once
#include <cstdint>

#include "common/core/cp936.h"
#include "common/core/string.h"

// The Unicode code point of the character of len bytes at p; 0 when it has
// none. The single byte 0x80 is the euro sign, as in the Windows code page.
uint32_t cp936_code_point(const unsigned char* p, int len);

// Whole-text conversions; false (out holds what converted) on a bad sequence.
bool utf8_to_cp936(const char* utf8, string_t& out);
bool cp936_to_utf8(const char* text, string_t& out);
// For showing a name that did not convert: each byte that starts no valid
// UTF-8 sequence becomes "?", the rest converts as above.
void utf8_to_cp936_lossy(const char* utf8, string_t& out);
