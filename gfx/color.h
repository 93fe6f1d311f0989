// Colour values (0xAARRGGBB, stored as the bytes B G R A) and parse_color,
// the one reader of every colour attribute in the skin documents.
#pragma once
#include <cstdint>

typedef uint32_t color_t;

const color_t COLOR_OPAQUE_RED = 0xFFFF0000u;
const color_t COLOR_WHITE = 0xFFFFFFFFu;
const color_t COLOR_BLACK = 0xFF000000u;

inline uint8_t color_blue(color_t c) { return (uint8_t)c; }
inline uint8_t color_green(color_t c) { return (uint8_t)(c >> 8); }
inline uint8_t color_red(color_t c) { return (uint8_t)(c >> 16); }
inline uint8_t color_alpha(color_t c) { return (uint8_t)(c >> 24); }

// "ffaaaaaa", "aaaaaa", "255,0,0", "0,0,255,128"; anything else is opaque red.
// Reads at most `length` bytes and never past a NUL.
color_t parse_color(const char* text, int length);
color_t parse_color(const char* text);
