// The candidate window follows the focus control; the text-input rectangle
// is set only when the point changes, so an idle frame makes no system call.
#include "host/ime_focus.h"

#include "host/ime_sdl.h"
#include "scene/widget.h"

bool ime_candidate_point(const widget_t* focus, int32_t& x, int32_t& y)
{
    x = y = 0;
    if (!focus)
        return false;
    // A box with a caret knows where its typing goes, scrolled and all.
    if (focus->caret_point(x, y))
        return true;
    // Controls are placed relative to their parent; a window's own position
    // is on the screen, which the text-input rectangle does not want.
    for (const widget_t* w = focus; w && w->parent; w = w->parent) {
        x += w->x;
        y += w->y;
    }
    if (focus->node && (focus->node->name == "input" || focus->node->name == "combo"))
        y += kImeLineBelow;
    return true;
}

void ime_follow_focus(const widget_t* focus)
{
    static const widget_t* last_focus = nullptr;
    static int32_t last_x = -1, last_y = -1;
    int32_t x, y;
    if (!ime_candidate_point(focus, x, y)) {
        last_focus = nullptr;
        return;
    }
    if (focus == last_focus && x == last_x && y == last_y)
        return;
    last_focus = focus;
    last_x = x;
    last_y = y;
    ime_place_candidate_window(x, y);
}
