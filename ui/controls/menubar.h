// menubar_t: the main menu bar, a row of text items (the child nodes of the
// menu node) on the skin's item picture. A press on an item asks for its
// drop-down with "popupmainmenu <index>"; while one of its drop-downs is
// open, moving along the bar switches to the item under the mouse.
#pragma once

#include "common/core/array.h"
#include "ui/controls/control.h"

struct menubar_t : control_t {
    static const int32_t kCap = 10;       // left cap of the item picture
    static const int32_t kPadding = 20;   // item width beyond its text

    array_t<int32_t> item_widths;         // as last drawn, one per item
    int32_t last_mouse_x = INT32_MIN, last_mouse_y = INT32_MIN;   // where the mouse was at the last drawing

    menubar_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget) {}

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;

    int item_count() const { return node ? node->child_count() : 0; }
    // The item under the mouse (screen coordinates), or -1.
    int item_at(int32_t mouse_x, int32_t mouse_y) const;
    // Offset of item i from the bar's left edge: the widths before it.
    int32_t item_left(int i) const;

private:
    void post_popup(int item);
};
