// Cursor words and the hit rectangle rule shared by the controls.
#include "ui/controls/control.h"

#include <cstring>

namespace {
// The position in this table is the kind that cursor_kind_of_word returns, so the words must keep
// the order of the CURSOR_ constants. A new kind without its word would leave a null entry for
// strcmp.
const char* const kCursorWords[CURSOR_KIND_COUNT] = {
    "arrow", "empty", "click", "ibeam", "resize_up", "resize_upright", "resize_right", "resize_rightdown",
    "panning", "rotate", "move", "vertical"};
}

int32_t cursor_kind_of_word(const char* word)
{
    if (!word)
        return -1;
    for (int32_t i = 0; i < CURSOR_KIND_COUNT; i++)
        if (std::strcmp(word, kCursorWords[i]) == 0)
            return i;
    return -1;
}

bool control_t::contains(int32_t mouse_x, int32_t mouse_y, int32_t hit_width) const
{
    // 64-bit, so that adding the hit width or the height cannot overflow.
    int64_t left = screen_x(), top = screen_y();
    return mouse_x >= left && mouse_x < left + hit_width && mouse_y >= top && mouse_y < top + height;
}
