// treemap_t: the widget of "treemap" nodes. The node's records form a tree
// of weighted entries ("text", "size", optional "color" ARGB hex and
// "delta"); the widget draws the entries of one level as a squarified
// treemap with their children inside, a path of the levels above, a tip
// with the name and size under the mouse, and zooms in on a click and out
// on a click on the path. A double-click on an entry without children posts
// the node's "doubleclick" command with that entry as its context.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "gfx/treemap_layout.h"
#include "ui/controls/control.h"

enum treemap_colors_t { TREEMAP_BY_COLOR, TREEMAP_BY_DELTA };

struct treemap_t : control_t {
    static constexpr int32_t kPathHeight = 20;    // the path of levels above the map
    static constexpr int32_t kLabelHeight = 16;   // an outer entry's name band, when it fits
    static constexpr double kTipDelay = 0.4;

    array_t<uint32_t> path;   // node handles of the zoomed levels below the node; empty: the top
    treemap_colors_t colors = TREEMAP_BY_COLOR;
    // This frame's layout: the outer entries and, inside them, their children (kept between frames).
    array_t<xmlnode_t*> outer, inner;
    array_t<treemap_rect_t> outer_rects, inner_rects;
    array_t<int32_t> inner_owner;   // index into outer of each inner entry
    array_t<int64_t> weights;
    array_t<treemap_rect_t> scratch;
    array_t<int32_t> path_edges;   // right edge of each path segment (the top, then each level)
    uint32_t tip_entry = 0;        // node handle of the entry under the mouse
    double tip_since = 0;

    treemap_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget) {}

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void draw_tip(drawlist_t& list) override;

    // The level shown: the node itself or the last live entry of the path.
    xmlnode_t* level() const;
    // Zooms into an entry of the level shown (one with children), or out to
    // `depth` levels of the path (0: the top).
    void zoom_in(xmlnode_t* entry);
    void zoom_out(int depth);
    // Lays the level out in the widget's map area (below the path).
    void layout();
    // The deepest laid-out entry under a screen point, or null.
    xmlnode_t* entry_at(int32_t mouse_x, int32_t mouse_y) const;
    // The outer entry under a screen point, or null.
    xmlnode_t* outer_at(int32_t mouse_x, int32_t mouse_y) const;

private:
    void draw_path(drawlist_t& list);
    color_t color_of(xmlnode_t* entry, int outer_index) const;
};

// An entry's weight: its "size" as a whole number, 0 when it is none.
int64_t treemap_size_of(const xmlnode_t* entry);
// The colour of a change: grey when none, red for growth, green for shrinkage, deeper with the share.
color_t treemap_delta_color(int64_t delta, int64_t old_size);
