// panel_t: a container control that places its child controls from their
// "move" attributes (left, top, right, bottom inside the panel), draws a
// fill under them and passes hit tests and hover on to them.
// The children's widgets are built with the panel and take the panel's own
// parent as their parent, because their positions already include the
// panel's offset.
#pragma once

#include "ui/controls/control.h"

struct panel_t : control_t {
    static const color_t kFillColor = 0xFF1E90FFu;

    panel_t(xmlnode_t* owner, widget_t* parent_widget);

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height) override;
};
