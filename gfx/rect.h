// rect_t: the left/top/right/bottom rectangle the compositor and the
// glyph cache pass around (right and bottom exclusive).
#pragma once
#include <cstdint>

struct rect_t {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    // Empty in the compositor's sense: no width or no height.
    bool empty() const { return left == right || top == bottom; }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

inline rect_t make_rect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    rect_t x;
    x.left = l, x.top = t, x.right = r, x.bottom = b;
    return x;
}
