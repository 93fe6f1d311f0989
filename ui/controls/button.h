// button_t: the push button and the check box (kind "check"): skin picture
// with its hover page, label, focus pulse, click command, dragging and the
// "world" capture.
#pragma once

#include "ui/controls/control.h"

enum button_kind_t { BUTTON_PUSH, BUTTON_CHECK };

struct button_t : control_t {
    button_kind_t kind;

    button_t(xmlnode_t* owner, widget_t* parent_widget, button_kind_t button_kind);

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void held_step() override;
    void focus_step() override;

    bool is_check() const { return kind == BUTTON_CHECK; }
    // Alpha of the focus pulse at frame-clock time t.
    static uint8_t pulse_alpha(double t);

private:
    void post_command();
};
