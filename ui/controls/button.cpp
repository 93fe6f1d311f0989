// The button and the check box: drawing with the hover and focus pages,
// the hit rectangle (a check box's includes its label), clicks, dragging.
#include "ui/controls/button.h"

#include "command/cmdmanager.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <cmath>

namespace {
const int32_t kCheckBoxWidth = 25;     // the box picture and the gap before the label
const int32_t kCheckLabelOffset = 22;  // label start from the control's left edge
const int32_t kDisabledShift = 20;     // disabled check box picture, right of the normal one
const int32_t kCheckedShift = 40;      // checked picture
}

// A check box starts with a hit width of 25, so its picture can be clicked before draw has
// measured the label. A push button keeps 0, which makes hit_test use its full width.
button_t::button_t(xmlnode_t* owner, widget_t* parent_widget, button_kind_t button_kind)
    : control_t(owner, parent_widget), kind(button_kind)
{
    cursor = CURSOR_CLICK;
    if (is_check())
        check_width = kCheckBoxWidth;
}

// The sine term runs from 50 to 305 and is cut at 255, so the pulse rests at full strength for a
// while. At t = 0 it is 1 * 127.5 + 50 = 177.5, truncated to 177.
uint8_t button_t::pulse_alpha(double t)
{
    double a = std::trunc((std::sin(4.0 * t) + 1.0) * 127.5 + 50.0);
    return a < 0 ? 0 : a > 255 ? 255 : (uint8_t)a;
}

void button_t::draw(drawlist_t& list)
{
    if (flags & WIDGET_NODRAW)
        return;
    // A copy, because the shift below must not add up in src from frame to frame.
    rect_t s = src;
    int32_t shift = 0;
    // Disabled wins over checked, so a disabled box looks the same whether or not it is checked.
    if (is_check())
        shift = (flags & WIDGET_DISABLED) ? kDisabledShift : (flags & WIDGET_CHECKED) ? kCheckedShift : 0;
    s.left += shift;
    s.right += shift;
    const int32_t sx = screen_x(), sy = screen_y();
    bool hovered = g_scene && g_scene->hovered == this;
    list.add(sx, sy, width, height, &s, COLOR_WHITE, hovered ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN);
    // The focus pulse is a second copy of the picture from the hover page, laid over the first;
    // only its alpha changes with the clock.
    if (g_scene && g_scene->focus == this) {
        color_t pulse = ((color_t)pulse_alpha(g_scene->clock.total) << 24) | 0xFFFFFFu;
        list.add(sx, sy, width, height, &s, pulse, DRAW_PAGE_HOVER_SKIN);
    }
    if (text.empty() || !font)
        return;
    int32_t text_width = measure_text(*font, text.c_str());
    int32_t tx = sx;
    if (is_check())
        tx += kCheckLabelOffset;
    else if (!(flags & WIDGET_ALIGN_LEFT))
        tx += (width - text_width) / 2;
    int32_t ty = sy + (height - font->cell) / 2;
    // The shadow goes first, one pixel right and down, so that the label covers it.
    if (text_shadow)
        draw_run(*font, &list, text.c_str(), tx + 1, ty + 1, text_shadow, RUN_DRAW);
    draw_run(*font, &list, text.c_str(), tx, ty, text_color, RUN_DRAW);
    // Refreshed at each drawing of a label, so a changed text moves the hit width along: 60 pixels
    // of text give 85. An empty label or a missing font returns earlier and leaves the old value.
    if (is_check())
        check_width = text_width + kCheckBoxWidth;
}

widget_t* button_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    // A disabled control reports no hit, so it gets neither hover nor clicks and leaves the cursor
    // alone.
    if (flags & WIDGET_DISABLED)
        return nullptr;
    if (!contains(mouse_x, mouse_y, check_width ? check_width : width))
        return nullptr;
    if (g_drawlist)
        g_drawlist->cursor_kind = cursor;
    return this;
}

// Shared by the click and the Enter key. A missing or empty "command" posts nothing.
void button_t::post_command()
{
    const char* command = node ? node->attr_or_null("command") : nullptr;
    if (command && *command && g_cmdmanager)
        g_cmdmanager->post(command, this, nullptr);
}

void button_t::hover()
{
    if (!g_input || !g_scene)
        return;
    const inputstate_t& in = *g_input;
    if (in.went(INPUT_LEFT_DOWN)) {
        // Flipped before the command is posted, so whoever handles it already finds the new state.
        if (is_check())
            flags ^= WIDGET_CHECKED;
        if (flags & WIDGET_DRAGABLE)
            g_scene->set_capture(this, in.mouse_x, in.mouse_y);
        post_command();
    }
    // A "world" control captures on any mouse button, but held_step returns early for it, so it
    // stays in place while held.
    if ((flags & WIDGET_WORLD) && in.any_button_went_down())
        g_scene->set_capture(this, in.mouse_x, in.mouse_y);
}

void button_t::held_step()
{
    if (!g_input || !g_scene || (flags & WIDGET_WORLD))
        return;
    const inputstate_t& in = *g_input;
    if (in.dx == 0 && in.dy == 0)
        return;
    // Worked out from the start of the drag and not by adding dx, so nothing drifts: with drag_x
    // 100, drag_mouse_x 210 and the mouse at 225, x becomes 115.
    x = g_scene->drag_x - g_scene->drag_mouse_x + in.mouse_x;
    y = g_scene->drag_y - g_scene->drag_mouse_y + in.mouse_y;
    const char* callback = node ? node->attr_or_null("callback") : nullptr;
    if (callback && g_cmdmanager) {
        string_t copy(callback);   // the command may change the node's attributes
        g_cmdmanager->execute(copy.c_str());
    }
}

// Enter posts the command but, unlike a click, does not flip a check box's mark.
void button_t::focus_step()
{
    if (g_input && g_input->went(KEY_ENTER))
        post_command();
}
