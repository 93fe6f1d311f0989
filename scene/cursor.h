// The cursor kinds that a control asks for while it is under the mouse and
// that the host turns into system cursors; both sides read them from here.
#pragma once
#include <cstdint>

enum cursor_kind_t : int32_t {
    CURSOR_ARROW = 0,
    CURSOR_EMPTY = 1,
    CURSOR_CLICK = 2,
    CURSOR_IBEAM = 3,
    CURSOR_RESIZE_UP = 4,
    CURSOR_RESIZE_UPRIGHT = 5,
    CURSOR_RESIZE_RIGHT = 6,
    CURSOR_RESIZE_RIGHTDOWN = 7,
    CURSOR_PANNING = 8,
    CURSOR_ROTATE = 9,
    CURSOR_MOVE = 10,
    CURSOR_VERTICAL = 11,
    CURSOR_KIND_COUNT = 12
};
