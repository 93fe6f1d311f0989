// control_t: the fields every control shares on top of widget_t (hit width
// of a check box, cursor kind, text shadow), and the words of the "cursor"
// attribute (the kinds themselves: scene/cursor.h).
#pragma once
#include <cstdint>

#include "gfx/color.h"
#include "scene/cursor.h"
#include "scene/widget.h"

// The kind a cursor word names, or -1 for an unknown word.
int32_t cursor_kind_of_word(const char* word);

struct control_t : widget_t {
    int32_t check_width = 0;          // check box: hit width (text width + 25); 0 for every other control
    int32_t cursor = CURSOR_ARROW;    // shown while the control is under the mouse
    color_t text_shadow = 0;          // 0: no shadow

    control_t(xmlnode_t* owner, widget_t* parent_widget) : widget_t(owner, parent_widget) {}

    // Screen position: the parent's position plus the control's own.
    int32_t screen_x() const { return (parent ? parent->x : 0) + x; }
    int32_t screen_y() const { return (parent ? parent->y : 0) + y; }
    // Left and top inclusive, right and bottom exclusive.
    bool contains(int32_t mouse_x, int32_t mouse_y, int32_t hit_width) const;
};
