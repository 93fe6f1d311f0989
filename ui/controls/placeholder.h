// placeholder_t: the widget of the kinds whose controls are not built yet
// (input, combo). It keeps the common attributes and
// the text, draws nothing and is never under the mouse.
#pragma once

#include "ui/controls/control.h"

struct placeholder_t : control_t {
    placeholder_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget) {}

    void draw(drawlist_t&) override {}
    widget_t* hit_test(int32_t, int32_t) override { return nullptr; }
    void hover() override {}
};
