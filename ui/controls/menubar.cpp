// The main menu bar: item layout from the measured texts, the highlight of
// the open or hovered item, and the drop-down requests.
#include "ui/controls/menubar.h"

#include "command/cmdmanager.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"

namespace {
// The window that holds a control, through any panels.
const widget_t* window_of(const widget_t* w)
{
    // Climbs until a widget has no parent, so a bar nested in panels still yields its outermost
    // widget; null in gives null out.
    while (w && w->parent)
        w = w->parent;
    return w;
}
}  // namespace

int32_t menubar_t::item_left(int i) const
{
    int64_t left = 0;
    // The second bound keeps an index past the measured items from reading outside the array.
    // Widths 60 and 75 put item 2 at 135.
    for (int k = 0; k < i && k < item_widths.count(); k++)
        left += item_widths[k];
    return (int32_t)left;
}

int menubar_t::item_at(int32_t mouse_x, int32_t mouse_y) const
{
    const int64_t top = screen_y();
    if (mouse_y < top || mouse_y >= top + height)
        return -1;
    int64_t left = screen_x();
    // The widths date from the last draw while the child nodes may have changed since, so only
    // indices valid in both are tested. Before the first draw there are no widths and the result
    // is -1.
    const int n = item_count() < item_widths.count() ? item_count() : item_widths.count();
    for (int i = 0; i < n; i++) {
        if (mouse_x >= left && mouse_x < left + item_widths[i])
            return i;
        left += item_widths[i];
    }
    return -1;
}

void menubar_t::post_popup(int item)
{
    if (!g_cmdmanager)
        return;
    string_t command;
    command.format("popupmainmenu %d", item);
    g_cmdmanager->post(command.c_str(), this, nullptr);
}

void menubar_t::draw(drawlist_t& list)
{
    const int n = item_count();
    // Sized before the loop, which stores each item's width for item_at to use between draws.
    item_widths.resize(n);
    const int32_t y = screen_y();
    int64_t px = screen_x();
    // Being true also proves g_scene and g_input non-null, which the mouse test in the loop relies
    // on.
    const bool on_top = g_scene && g_input && g_scene->top_window && g_scene->top_window == window_of(this);
    const rect_t cap = make_rect(src.left, src.top, src.left + kCap, src.bottom);
    // Must be worked out before the stored position is overwritten below, or it would always be
    // false.
    const bool moved = g_input && (g_input->mouse_x != last_mouse_x || g_input->mouse_y != last_mouse_y);
    if (g_input) {
        last_mouse_x = g_input->mouse_x;
        last_mouse_y = g_input->mouse_y;
    }
    const rect_t body = make_rect(src.left + kCap, src.top, src.right, src.bottom);
    for (int i = 0; i < n; i++) {
        const char* text = node->child(i)->attr_or_null("text");
        if (!text)
            text = "";
        const int32_t text_width = font ? measure_text(*font, text) : 0;
        // Covers the cap plus the body drawn below: a 40 pixel text gives 60, as 10 for the cap
        // and 50 for the body.
        const int32_t span = text_width + kPadding;
        bool lit = g_scene && g_scene->popup_owner == this && g_scene->popup_item == (uint32_t)i;
        if (on_top && g_input->mouse_x >= px && g_input->mouse_x < px + span && g_input->mouse_y >= y &&
            (int64_t)g_input->mouse_y < (int64_t)y + height) {
            lit = true;
            // Only a mouse that moves switches: the keyboard may have opened
            // another drop-down while the mouse rests over this item.
            if (moved && g_scene->popup_owner == this && g_scene->popup_item != (uint32_t)i) {
                // Updating the index here makes the test above fail on the next frame, so resting
                // on the item does not post again.
                g_scene->popup_item = (uint32_t)i;
                post_popup(i);
            }
        }
        const uint32_t page = lit ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN;
        list.add((int32_t)px, y, kCap, height, &cap, COLOR_WHITE, page);
        list.add((int32_t)px + kCap, y, text_width + kCap, height, &body, COLOR_WHITE, page);
        if (font && *text)
            draw_run(*font, &list, text, (int32_t)px + kCap, y + (height - font->cell) / 2, COLOR_WHITE, RUN_DRAW);
        item_widths[i] = span;
        px += span;
    }
}

widget_t* menubar_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    if ((flags & WIDGET_DISABLED) || item_count() == 0)
        return nullptr;
    if (item_at(mouse_x, mouse_y) < 0)
        return nullptr;
    // The cursor changes only once an item is hit; the bar's empty remainder leaves it alone.
    if (g_drawlist)
        g_drawlist->cursor_kind = cursor;
    return this;
}

void menubar_t::hover()
{
    if (!g_input || !g_input->went(INPUT_LEFT_DOWN))
        return;
    int i = item_at(g_input->mouse_x, g_input->mouse_y);
    if (i >= 0)
        post_popup(i);
}
