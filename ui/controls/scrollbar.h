// scrollbar_t: the pair of scroll bars that an input box or a tree list
// keeps at its right and bottom edges, and scroll_owner_t, the fields those
// controls share with their bars (offsets, content size, margins, header
// bands) plus the layout that makes room for the bars.
// A bar's shape decides its direction: one exactly 16 pixels wide never
// scrolls sideways, one exactly 16 pixels tall never scrolls up and down.
#pragma once
#include <cstdint>

#include "ui/controls/control.h"

struct scrollbar_t;

enum scroll_axis_t { SCROLL_HORIZONTAL, SCROLL_VERTICAL };

struct scroll_owner_t : control_t {
    int32_t scroll_x = 0, scroll_y = 0;              // content hidden at the left and the top
    int32_t content_width = 0, content_height = 0;   // set by the owner while drawing
    int32_t margin_top = 0, margin_left = 0, margin_bottom = 0, margin_right = 0;
    int32_t band_top = 0, band_left = 0;             // fixed header bands that never scroll
    int32_t outer_width = 0, outer_height = 0;       // the size layout gave, bars included
    scrollbar_t* bar_right = nullptr;                // owned; null until create_scroll_bars
    scrollbar_t* bar_bottom = nullptr;               // owned

    scroll_owner_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget) {}
    ~scroll_owner_t() override;

    void create_scroll_bars();
    int32_t visible_width() const { return width - band_left - margin_right - margin_left; }
    int32_t visible_height() const { return height - band_top - margin_bottom - margin_top; }

    // Makes room for the bars that have something to scroll; the owner
    // keeps what is left. Without bars, or too narrow for two arrows, the
    // rectangle is stored as it is.
    void set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height) override;
    // Both bars' thumbs after the owner changed its offsets or content.
    void update_scroll_bars();
    // Scroll just enough that content x, or the band y .. y + h, is visible.
    void reveal_x(int32_t content_x);
    void reveal_y(int32_t content_y, int32_t band_height);
    // For the owner's own draw and hit_test: the bars, right one first.
    void draw_scroll_bars(drawlist_t& list);
    widget_t* hit_test_scroll_bars(int32_t mouse_x, int32_t mouse_y);

private:
    void place_scroll_bars(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height);
};

struct scrollbar_t : control_t {
    static const int32_t kArrow = 16;       // side of the square arrow buttons
    static const int32_t kMinThumb = 8;
    static const int32_t kStep = 20;        // arrows and the wheel
    static const int32_t kWheelExtra = 40;
    static constexpr double kFirstRepeat = 0.4;   // seconds before a held arrow repeats
    static constexpr double kRepeat = 0.08;

    scroll_owner_t* owner;
    int32_t thumb_x = 0, thumb_y = 0;                // along the horizontal and the vertical track
    int32_t thumb_width = 100, thumb_height = 100;   // 0: that direction cannot scroll
    int32_t arrow = kArrow;

    explicit scrollbar_t(scroll_owner_t* scrolled);

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void held_step() override;

    // Thumb sizes and positions from the owner; clamps the owner's offsets.
    void update_thumbs();
    // Moves the owner's offset along the axis to the previous (or next)
    // multiple of step, plus extra; then the thumbs follow.
    void scroll_by_step(scroll_axis_t axis, bool forward, int32_t extra, int32_t step);
    // The owner's offsets from where the thumbs now are.
    void thumb_to_offset();

    int32_t track_x() const { return width - 2 * arrow; }
    int32_t track_y() const { return height - 2 * arrow; }

private:
    // Which arrow the mouse is over: -1 none; 0 up, 1 down, 2 left, 3 right.
    int arrow_at(int32_t mouse_x, int32_t mouse_y) const;
    void update_horizontal();
    void update_vertical();
};
