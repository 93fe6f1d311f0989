// format_text: the program's own printf-style formatter.
// Conversions: %c %s %d (zero-padded width) %m (thousands with ",")
// %p/%P (eight hex digits of a 32-bit value) %f %%. Other bytes inside a
// conversion are ignored, so "%ld" is "%d". 32-bit integers only: pass
// handles, never pointers, to %p.
#pragma once
#include <cstdarg>
#include <cstddef>

void format_text(char* dst, size_t size, const char* fmt, ...);
void format_text_v(char* dst, size_t size, const char* fmt, va_list args);
