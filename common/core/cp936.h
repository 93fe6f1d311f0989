// The byte rules of code page 936 text, the program's own: how long the
// character at a position is. No conversion here (common/platform/codepage).
#pragma once

// Bytes of the character at p: 1 (ASCII), 2, or 4 (a GB18030 four-byte
// sequence); 0 when p does not start a valid character.
int cp936_char_length(const unsigned char* p);
