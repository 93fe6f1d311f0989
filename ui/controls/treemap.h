// treemap_t: the widget of "treemap" nodes. The node's records form a tree
// of weighted entries ("text", "size", optional "area" that the layout
// uses instead of the size, "color" ARGB hex, else the one of the entry above, "delta", "oldsize",
// "removed", "key"); the widget draws the entries of one level as a
// squarified treemap with their children inside, a path of the levels
// above, a tip with the name and size under the mouse, and zooms in on a
// click and out on a click on the path. A double-click on an entry without
// children posts the node's "doubleclick" command with that entry as its
// context. The node's "legend" shows at the path's right end, and its
// "removedtext" in the tip of a removed entry. With the keyboard the
// arrows step through the entries of the level, largest first, Enter zooms
// into one (or picks a function) and Backspace goes up a level.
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
    // The last press in the map: what lay under it and how deep the path was
    // before it zoomed, so that the second click of a double-click acts on
    // what the user aimed at, not on what the zoom put there.
    uint32_t press_entry = 0;   // node handle; 0: the press met no entry or was on the path
    int32_t press_depth = -1;   // -1: no press seen
    uint32_t cursor = 0;        // node handle of the entry the keyboard is on; 0: none yet
    bool cursor_shown = false;   // the keyboard moved it last: it is framed, with its tip

    treemap_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget) {}

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void draw_tip(drawlist_t& list) override;
    void focus_step() override;
    void draw_overlay(drawlist_t& list) override;

    // The level shown: the node itself or the last live entry of the path.
    xmlnode_t* level() const;
    // Zooms into an entry of the level shown (one with children), or out to
    // `depth` levels of the path (0: the top).
    void zoom_in(xmlnode_t* entry);
    void zoom_out(int depth);
    // The zoomed levels by their "key" (else their "text"), top first; and
    // back from them after the entries were made anew: the whole path when
    // every level is there again, else the top.
    void path_keys(array_t<string_t>& keys) const;
    void follow_keys(const array_t<string_t>& keys);
    // Lays the level out in the widget's map area (below the path).
    void layout();
    // The deepest laid-out entry under a screen point, or null.
    xmlnode_t* entry_at(int32_t mouse_x, int32_t mouse_y) const;
    // The outer entry under a screen point, or null.
    xmlnode_t* outer_at(int32_t mouse_x, int32_t mouse_y) const;

private:
    // The first and the second click of a left double-click in the map.
    void press(int32_t mouse_x, int32_t mouse_y);
    void second_press(int32_t mouse_x, int32_t mouse_y);
    void draw_path(drawlist_t& list);
    // The entry's name and size (with its change, or that it was removed).
    string_t tip_text(xmlnode_t* entry) const;
    // The box with the tip text at (x, y), kept inside the parent window.
    void tip_box(drawlist_t& list, const string_t& text, int32_t x, int32_t y);
    // The entries of the level shown, largest first (their index in outer).
    void size_order(array_t<int32_t>& out) const;
    // Its own colour, else its outer entry's, else the level's.
    color_t color_of(xmlnode_t* entry, int outer_index, color_t level_color) const;
};

// An entry's "size" as a whole number, 0 when it is none.
int64_t treemap_size_of(const xmlnode_t* entry);
// The share of the parent it covers: its "area" when it has one, else its size.
int64_t treemap_weight_of(const xmlnode_t* entry);
// The colour of a change: grey when none, red for growth, green for shrinkage, deeper with the share.
color_t treemap_delta_color(int64_t delta, int64_t old_size);
