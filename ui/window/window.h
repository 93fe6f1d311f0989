// window_t: the widget of a "window" node: its window file, flags and size
// from the node's attributes, background tiles, controls, drawing, hit
// testing and the layout after a resize. The system window behind it
// belongs to host/window; this side sees no window system.
#pragma once
#include <cstdint>

#include "scene/window_widget.h"

struct window_t : window_widget_t {
    explicit window_t(xmlnode_t* owner) : window_widget_t(owner) {}

    // Background tiles, their texts, then the controls.
    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override {}
    bool size_changed(int32_t new_width, int32_t new_height) override;
    const char* title() const override;
};

// Builds the window widget of a "window" node with its window file, tiles
// and controls, and lays it out; the host makes the system window for it.
window_t* build_window(xmlnode_t* node);
