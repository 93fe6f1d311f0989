// The treemap widget: layout of one level and its children, drawing
// through the draw list and the font's glyph cache, the path, zooming,
// the tip and the double-click on an entry without children.
#include "ui/controls/treemap.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/xmlnode.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/treelist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Fills and frames are drawn by stretching no picture: each colour below goes to the draw list
// with a null region, so it alone decides what shows, alpha included.
const color_t kPathFill = 0xFFF3F5F8u;
const color_t kPathText = 0xFF2456B5u;
const color_t kFrame = 0xFF3D4754u;
const color_t kInnerFrame = 0x80FFFFFFu;
const color_t kTipFill = 0xFFFFFFE1u;
const color_t kTipFrame = 0xFF767676u;
const color_t kNoColor = 0xFFB0BEC5u;
const color_t kRemovedStripe = 0x80FFFFFFu;   // over a removed entry's fill, every kStripeStep rows
const int32_t kStripeStep = 4;

// The four edges lie inside the rectangle, one pixel thick, so neighbouring cells each keep their
// own border. An empty rectangle draws nothing; layout keeps such rectangles for outer entries
// without area.
void frame(drawlist_t& list, const treemap_rect_t& r, color_t c)
{
    if (r.w <= 0 || r.h <= 0)
        return;
    list.add(r.x, r.y, r.w, 1, nullptr, c, DRAW_PAGE_SKIN);
    list.add(r.x, r.y + r.h - 1, r.w, 1, nullptr, c, DRAW_PAGE_SKIN);
    list.add(r.x, r.y, 1, r.h, nullptr, c, DRAW_PAGE_SKIN);
    list.add(r.x + r.w - 1, r.y, 1, r.h, nullptr, c, DRAW_PAGE_SKIN);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not. Two cells that
// touch therefore never claim the same pixel, and an empty rectangle holds no point.
bool inside(const treemap_rect_t& r, int32_t mx, int32_t my)
{
    return mx >= r.x && mx < r.x + r.w && my >= r.y && my < r.y + r.h;
}

// Averages each channel with 255 and makes the result opaque: 0xFFB0BEC5 becomes 0xFFD7DEE2 (176
// to 215, 190 to 222, 197 to 226). Inner entries get their fill this way, so they stand out from
// the group around them.
color_t lighter(color_t c)
{
    const uint32_t r = ((c >> 16) & 0xFF), g = ((c >> 8) & 0xFF), b = c & 0xFF;
    return 0xFF000000u | (((r + 255) / 2) << 16) | (((g + 255) / 2) << 8) | ((b + 255) / 2);
}

// A cell as a whole number above 0, else 0.
int64_t positive_cell(const xmlnode_t* entry, const char* key)
{
    const char* s = entry ? entry->attr_or_null(key) : nullptr;
    if (!s)
        return 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    // end == s means that no digits were found. Trailing text is ignored, so "12k" counts as 12,
    // while zero and negative numbers give 0.
    return end != s && v > 0 ? (int64_t)v : 0;
}

// Falls back from "key" to "text" to an empty string, so the result is never null and can go
// straight to strcmp. The entry itself must not be null. path_keys and follow_keys must both use
// this rule, or a saved path would not be found again.
const char* key_of(const xmlnode_t* entry)
{
    const char* key = entry->attr_or_null("key");
    const char* text = entry->attr_or_null("text");
    return key ? key : text ? text : "";
}

// Horizontal stripes mark an entry that is gone from the build shown.
void stripes(drawlist_t& list, const treemap_rect_t& r)
{
    // Starts below the top frame line and stops before the bottom one: a height of 12 gets stripes
    // at offsets 2, 6 and 10.
    for (int32_t y = r.y + 2; y < r.y + r.h - 1; y += kStripeStep)
        list.add(r.x + 1, y, r.w - 2, 1, nullptr, kRemovedStripe, DRAW_PAGE_SKIN);
}

}   // namespace

int64_t treemap_size_of(const xmlnode_t* entry) { return positive_cell(entry, "size"); }

int64_t treemap_weight_of(const xmlnode_t* entry)
{
    // The presence of "area" decides, not its value: an entry whose "area" is 0 or no number
    // weighs 0 and does not fall back to "size".
    return positive_cell(entry, entry && entry->attr_or_null("area") ? "area" : "size");
}

// Growth is red and shrinkage green. Going from 100 to 150 is a share of 0.5, so weak is 215 -
// 67.5, cut to 147, and the colour is (255, 147, 147); the same amount of shrinkage gives (147,
// 235, 147). An entry without an old size counts as a full share.
color_t treemap_delta_color(int64_t delta, int64_t old_size)
{
    if (delta == 0)
        return 0xFFCFD8DCu;
    // The share of the old size picks the depth: a function that doubled is as deep as it gets.
    double share = old_size > 0 ? (double)(delta < 0 ? -delta : delta) / (double)old_size : 1.0;
    // Keeps weak between 80 and 215. A share above about 1.6 would make it negative, which cannot
    // be converted to an unsigned number.
    if (share > 1)
        share = 1;
    // Pale at a small change so that the names stay readable; the other channels fall as the share grows.
    const uint32_t weak = (uint32_t)(215 - 135 * share);
    if (delta > 0)
        return 0xFF000000u | (255u << 16) | (weak << 8) | weak;
    return 0xFF000000u | (weak << 16) | (235u << 8) | weak;
}

// Looks from the deepest path handle upwards and takes the first that still leads to a record.
// When records were replaced while zoomed in, the map thus shows the nearest surviving level, at
// worst the widget's own node. The path itself is left as it is.
xmlnode_t* treemap_t::level() const
{
    for (int i = path.count() - 1; i >= 0; i--)
        if (xmlnode_t* n = handle_node(path[i]))
            return n;
    return node;
}

// Null and entries without children are ignored, so callers may pass whatever lies under the
// mouse. The path holds handles rather than pointers because the records may go away while it is
// kept.
void treemap_t::zoom_in(xmlnode_t* entry)
{
    if (entry && entry->child_count() > 0)
        path.push_back(handle_of_node(entry));
}

// depth is the number of path entries to keep, 0 being the top level. With three entries, a depth
// of 1 leaves the first; a depth equal to the count, or out of range, changes nothing.
void treemap_t::zoom_out(int depth)
{
    if (depth >= 0 && depth < path.count())
        path.resize(depth);
}

// Writes the path down as keys, which can be looked up again among other records where the handles
// mean nothing. It stops at the first dead handle, so the result is always an unbroken run from
// the top.
void treemap_t::path_keys(array_t<string_t>& keys) const
{
    keys.resize(0);
    for (uint32_t h : path) {
        xmlnode_t* e = handle_node(h);
        if (!e)
            break;
        keys.push_back(string_t(key_of(e)));
    }
}

// The counterpart of path_keys, and all or nothing: a key that is not found, or that leads to an
// entry without children, puts the map back at the top level. Among children with equal keys the
// first one wins.
void treemap_t::follow_keys(const array_t<string_t>& keys)
{
    path.resize(0);
    // A remembered press belongs to the old path; second_press would otherwise cut the new path to
    // the old depth.
    press_entry = 0;
    press_depth = -1;
    xmlnode_t* at = node;
    for (const string_t& key : keys) {
        xmlnode_t* next = nullptr;
        for (xmlnode_t* c : at->children)
            if (std::strcmp(key_of(c), key.c_str()) == 0) {
                next = c;
                break;
            }
        if (!next || next->child_count() == 0) {
            path.resize(0);
            return;
        }
        path.push_back(handle_of_node(next));
        at = next;
    }
}

// Rebuilds two sets of parallel arrays: outer with outer_rects, and inner with inner_rects and
// inner_owner, the index of the group in outer. Drawing, mouse lookup and the keyboard all read
// them, so they describe the level as of the latest call. Outer entries without area stay in to
// keep the indices matched.
void treemap_t::layout()
{
    outer.resize(0);
    inner.resize(0);
    outer_rects.resize(0);
    inner_rects.resize(0);
    inner_owner.resize(0);
    xmlnode_t* shown = level();
    if (!shown)
        return;
    const treemap_rect_t area = {screen_x(), screen_y() + kPathHeight, width, height - kPathHeight};
    weights.resize(0);
    for (xmlnode_t* e : shown->children) {
        outer.push_back(e);
        weights.push_back(treemap_weight_of(e));
    }
    treemap_layout(weights.begin(), weights.count(), area, outer_rects);
    // The children's rectangles go through scratch, because outer_rects must stay unchanged while
    // r refers into it.
    for (int k = 0; k < outer.count(); k++) {
        const treemap_rect_t& r = outer_rects[k];
        xmlnode_t* e = outer[k];
        // Below 6 pixels the margins would leave next to nothing for children.
        if (e->child_count() == 0 || r.w < 6 || r.h < 6)
            continue;
        // Room for the name band when the entry is tall enough to show it.
        const int32_t band = r.h > 2 * kLabelHeight + 6 ? kLabelHeight : 0;
        // Two pixels on each side stay free, so the group's frame and a rim of its colour remain
        // visible and can be pressed.
        const treemap_rect_t in = {r.x + 2, r.y + 2 + band, r.w - 4, r.h - 4 - band};
        weights.resize(0);
        for (xmlnode_t* c : e->children)
            weights.push_back(treemap_weight_of(c));
        treemap_layout(weights.begin(), weights.count(), in, scratch);
        for (int i = 0; i < scratch.count(); i++) {
            // Skipping the entry in all three inner arrays at once keeps their indices matched.
            if (scratch[i].w <= 0 || scratch[i].h <= 0)
                continue;
            inner.push_back(e->children[i]);
            inner_rects.push_back(scratch[i]);
            inner_owner.push_back(k);
        }
    }
}

// By delta, "color" is not looked at and a missing "delta" counts as no change. Otherwise the
// entry's own hexadecimal "color" comes first, then that of the outer entry it lies in, then
// level_color. The alpha is forced to opaque.
color_t treemap_t::color_of(xmlnode_t* entry, int outer_index, color_t level_color) const
{
    if (colors == TREEMAP_BY_DELTA) {
        const char* d = entry->attr_or_null("delta");
        const char* o = entry->attr_or_null("oldsize");
        return treemap_delta_color(d ? std::strtoll(d, nullptr, 10) : 0, o ? std::strtoll(o, nullptr, 10) : 0);
    }
    const char* c = entry->attr_or_null("color");
    if (!c && outer_index >= 0 && outer_index < outer.count())
        c = outer[outer_index]->attr_or_null("color");
    // Entries that leave it out take the colour of the level they are shown in.
    return c ? (color_t)(0xFF000000u | (uint32_t)std::strtoul(c, nullptr, 16)) : level_color;
}

// Besides drawing, this records in path_edges the right edge of each segment, relative to the
// widget. Element 0 is the top level and element i the level that zoom_out(i) leads to, which is
// how press finds the level clicked.
void treemap_t::draw_path(drawlist_t& list)
{
    const int32_t x0 = screen_x(), y0 = screen_y();
    list.add(x0, y0, width, kPathHeight, nullptr, kPathFill, DRAW_PAGE_SKIN);
    // Cleared before the font check, so that without a font no edges of an earlier drawing are
    // left for press to find.
    path_edges.resize(0);
    if (!font)
        return;
    int32_t x = x0 + 4;
    const char* top = node->attr_or_null("toptext");
    x += draw_run(*font, &list, top && *top ? top : "/", x, y0 + 4, kPathText, RUN_DRAW);
    path_edges.push_back(x - x0);
    for (int i = 0; i < path.count(); i++) {
        xmlnode_t* e = handle_node(path[i]);
        if (!e)
            break;
        x += draw_run(*font, &list, " > ", x, y0 + 4, kFrame, RUN_DRAW);
        x += draw_run(*font, &list, e->attr("text").c_str(), x, y0 + 4, kPathText, RUN_DRAW, TEXT_LITERAL);
        path_edges.push_back(x - x0);
    }
    // What the colours mean goes at the right end, while the path leaves room for it.
    const char* legend = node->attr_or_null("legend");
    if (legend && *legend) {
        const int32_t w = measure_text(*font, legend, TEXT_LITERAL);
        // The legend needs 16 pixels of space after the path and ends 4 pixels from the right
        // edge; when it does not fit it is left out whole.
        if (x + 16 + w <= x0 + width - 4)
            draw_run(*font, &list, legend, x0 + width - 4 - w, y0 + 4, kFrame, RUN_DRAW, TEXT_LITERAL);
    }
}

void treemap_t::draw(drawlist_t& list)
{
    if (!node)
        return;
    // Everything below reads the arrays that layout fills, so it has to come first. The passes
    // then go from back to front: outer fills, inner fills, and the names last so that no fill
    // covers them.
    layout();
    list.set_clip(screen_x(), screen_y(), width, height);
    draw_path(list);
    const xmlnode_t* level_shown = level();
    const char* level_text = level_shown ? level_shown->attr_or_null("color") : nullptr;
    const color_t level_color =
        level_text ? (color_t)(0xFF000000u | (uint32_t)std::strtoul(level_text, nullptr, 16)) : kNoColor;
    for (int k = 0; k < outer.count(); k++) {
        const treemap_rect_t& r = outer_rects[k];
        if (r.w <= 0 || r.h <= 0)
            continue;
        list.add(r.x, r.y, r.w, r.h, nullptr, color_of(outer[k], k, level_color), DRAW_PAGE_SKIN);
        // The attribute only has to be present; its value does not matter. The stripes go between
        // fill and frame so that the frame stays whole.
        if (outer[k]->attr_or_null("removed"))
            stripes(list, r);
        frame(list, r, kFrame);
    }
    for (int i = 0; i < inner.count(); i++) {
        const treemap_rect_t& r = inner_rects[i];
        list.add(r.x, r.y, r.w, r.h, nullptr, lighter(color_of(inner[i], inner_owner[i], level_color)), DRAW_PAGE_SKIN);
        if (inner[i]->attr_or_null("removed"))
            stripes(list, r);
        frame(list, r, kInnerFrame);
    }
    if (!font)
        return;
    // Names where they fit: outer entries in their band (or their middle), cut to the width.
    for (int k = 0; k < outer.count(); k++) {
        const treemap_rect_t& r = outer_rects[k];
        if (r.w < 24 || r.h < kLabelHeight)
            continue;
        const string_t& name = outer[k]->attr("text");
        const string_t shown = table_fit_text(*font, name.c_str(), r.w - 4, TEXT_LITERAL);
        // Each name is clipped to the inside of its own cell, so it cannot run over the frame or a
        // neighbour.
        list.set_clip(r.x + 1, r.y + 1, r.w - 2, r.h - 2);
        draw_run(*font, &list, shown.c_str(), r.x + 4, r.y + 3, COLOR_BLACK, RUN_DRAW, TEXT_LITERAL);
    }
    for (int i = 0; i < inner.count(); i++) {
        const treemap_rect_t& r = inner_rects[i];
        if (r.w < 30 || r.h < kLabelHeight)
            continue;
        const string_t shown = table_fit_text(*font, inner[i]->attr("text").c_str(), r.w - 4, TEXT_LITERAL);
        list.set_clip(r.x + 1, r.y + 1, r.w - 2, r.h - 2);
        draw_run(*font, &list, shown.c_str(), r.x + 4, r.y + 3, kFrame, RUN_DRAW, TEXT_LITERAL);
    }
    // The last name left the clip at its own cell; the whole widget is set again for what is drawn
    // next.
    list.set_clip(screen_x(), screen_y(), width, height);
}

widget_t* treemap_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    return !(flags & WIDGET_DISABLED) && contains(mouse_x, mouse_y, width) ? this : nullptr;
}

xmlnode_t* treemap_t::outer_at(int32_t mx, int32_t my) const
{
    for (int k = 0; k < outer.count(); k++)
        if (inside(outer_rects[k], mx, my))
            return outer[k];
    return nullptr;
}

// Inner entries are tried first because they are drawn on top of their group. The name band and
// the margins hold no inner entry, so there the group itself is found.
xmlnode_t* treemap_t::entry_at(int32_t mx, int32_t my) const
{
    for (int i = 0; i < inner.count(); i++)
        if (inside(inner_rects[i], mx, my))
            return inner[i];
    return outer_at(mx, my);
}

void treemap_t::hover()
{
    if (!g_input)
        return;
    const int32_t mx = g_input->mouse_x, my = g_input->mouse_y;
    xmlnode_t* under = entry_at(mx, my);
    const uint32_t h = under ? handle_of_node(under) : 0;
    // Moving to another entry restarts the tip's delay, and so does a press on the same entry,
    // which keeps the tip away while clicking.
    if (h != tip_entry || g_input->went(INPUT_LEFT_DOWN)) {
        tip_entry = h;
        tip_since = g_scene ? g_scene->clock.total : 0;
    }
    if (g_input->went(INPUT_LEFT_DOWN))
        press(mx, my);
    if (g_input->went(INPUT_LEFT_DOUBLE))
        second_press(mx, my);
}

void treemap_t::press(int32_t mx, int32_t my)
{
    // Taken before zoom_in below changes the path, so that second_press can return to the level
    // the click was made on.
    press_depth = path.count();
    press_entry = 0;
    if (g_scene)
        g_scene->focus = this;   // the keys go on from where the mouse left the map
    if (my < screen_y() + kPathHeight) {
        // The path: a click on a level shows it (the first segment is the top).
        for (int i = 0; i < path_edges.count(); i++)
            if (mx - screen_x() < path_edges[i]) {
                zoom_out(i);
                return;
            }
        return;
    }
    // Two different entries matter here: the innermost one is remembered for a double-click, while
    // the zoom goes into the outer group around it.
    if (xmlnode_t* e = entry_at(mx, my))
        press_entry = handle_of_node(e);
    xmlnode_t* group = outer_at(mx, my);
    cursor = group ? handle_of_node(group) : 0;
    // The mouse has taken over, so the keyboard's marking is hidden until the next key; cursor
    // still remembers where the keys go on from.
    cursor_shown = false;
    zoom_in(group);
}

// Suppose the top level is shown and a function inside group A is double-clicked. The first click
// stores depth 0 and the function, then zooms into A; the second cuts the path back to 0 and posts
// the command for the function.
void treemap_t::second_press(int32_t mx, int32_t my)
{
    // The first click of the pair has zoomed already, so what lies under the
    // mouse now may be another entry: the pair acts on the one pressed first.
    const bool pressed = press_depth >= 0;
    xmlnode_t* e = pressed ? handle_node(press_entry) : entry_at(mx, my);
    const int32_t depth = press_depth;
    // The remembered press serves one pair only. Without one (press_depth is -1), the entry under
    // the mouse is used and the level is not touched.
    press_entry = 0;
    press_depth = -1;
    if (!e || e->child_count() > 0)
        return;   // a group: the first click's zoom is all the pair does
    // A function: the pair picks it, and the level stays the one it was picked from.
    if (pressed)
        zoom_out(depth);
    // The node's "doubleclick" command is posted with this widget and the picked entry; without a
    // command nothing more happens.
    const char* command = node->attr_or_null("doubleclick");
    if (command && *command && g_cmdmanager)
        g_cmdmanager->post(command, this, e);
}

string_t treemap_t::tip_text(xmlnode_t* e) const
{
    string_t text(e->attr("text"));
    const char* removed = node->attr_or_null("removedtext");
    if (e->attr_or_null("removed") && removed && *removed) {
        // Its area is its old size; the tip says so rather than show a size of 0.
        text.append_format(": %s %m", removed, (int)positive_cell(e, "oldsize"));
    } else {
        text.append_format(": %m", (int)treemap_size_of(e));
        if (const char* d = e->attr_or_null("delta")) {
            // The sign is written separately and the number passed as its magnitude, so growth
            // shows a plus and a delta of 0 has no sign.
            const long long v = std::strtoll(d, nullptr, 10);
            text.append_format(" (%s%m)", v > 0 ? "+" : v < 0 ? "-" : "", (int)(v < 0 ? -v : v));
        }
    }
    return text;
}

// Font and parent must be set; both callers check them. Clipping to the parent instead of the map
// lets the tip reach beyond the map's edges. The 8 extra pixels are the margins of 4 left and
// right of the text.
void treemap_t::tip_box(drawlist_t& list, const string_t& text, int32_t x, int32_t y)
{
    const int32_t w = measure_text(*font, text.c_str(), TEXT_LITERAL) + 8, h = 20;
    int32_t tx, ty;
    table_tip_place(x, y, w, h, parent->x, parent->y, parent->width, parent->height, tx, ty);
    list.set_clip(parent->x, parent->y, parent->width, parent->height);
    list.add(tx, ty, w, h, nullptr, kTipFill, DRAW_PAGE_SKIN);
    frame(list, treemap_rect_t{tx, ty, w, h}, kTipFrame);
    draw_run(*font, &list, text.c_str(), tx + 4, ty + 4, COLOR_BLACK, RUN_DRAW, TEXT_LITERAL);
}

void treemap_t::draw_tip(drawlist_t& list)
{
    if (!font || !g_scene || !g_input || !tip_entry || !parent || g_scene->clock.total - tip_since < kTipDelay)
        return;
    // The record may have gone since the mouse came to it; then no tip is drawn.
    if (xmlnode_t* e = handle_node(tip_entry))
        tip_box(list, tip_text(e), g_input->mouse_x, g_input->mouse_y);
}

// Gives indices into outer, heaviest first, so layout must have run for the level shown. The sort
// is stable, so equal weights keep their record order and the arrow keys step through them the
// same way each time: weights 5, 9, 5 give 1, 0, 2.
void treemap_t::size_order(array_t<int32_t>& out) const
{
    out.resize(0);
    for (int k = 0; k < outer.count(); k++)
        out.push_back(k);
    std::stable_sort(out.begin(), out.end(),
                     [&](int32_t a, int32_t b) { return treemap_weight_of(outer[a]) > treemap_weight_of(outer[b]); });
}

// Arrow keys walk the outer entries in size_order: right and down go to smaller ones, left and up
// to larger ones. Enter opens a group or posts the command of an entry without children, and
// Backspace goes up. The position is kept as a handle in cursor and looked up again on each key.
void treemap_t::focus_step()
{
    if (!g_input || !node)
        return;
    const inputstate_t& in = *g_input;
    if (in.went(KEY_TAB)) {
        // Tab has just brought the keyboard here (Tab from here goes on
        // before the map hears it): the entry it is on shows at once.
        cursor_shown = true;
        layout();
        bool on_level = false;
        for (const xmlnode_t* e : outer)
            on_level = on_level || handle_of_node(e) == cursor;
        // A cursor that is still on this level is kept; otherwise the keyboard starts at the
        // heaviest entry.
        if (!on_level) {
            array_t<int32_t> order;
            size_order(order);
            cursor = order.count() > 0 ? handle_of_node(outer[order[0]]) : 0;
        }
        return;
    }
    const bool moves = in.went(KEY_RIGHT) || in.went(KEY_DOWN) || in.went(KEY_LEFT) || in.went(KEY_UP);
    if (moves || in.went(KEY_ENTER) || in.went(KEY_BACKSPACE))
        cursor_shown = true;
    if (in.went(KEY_BACKSPACE)) {
        // Up a level, with the keyboard on the entry it showed.
        if (path.count() > 0) {
            // Read before zoom_out drops it from the path: the group just left is an entry of the
            // level above.
            cursor = path[path.count() - 1];
            zoom_out(path.count() - 1);
        }
        return;
    }
    const int step = in.went(KEY_RIGHT) || in.went(KEY_DOWN) ? 1 : in.went(KEY_LEFT) || in.went(KEY_UP) ? -1 : 0;
    if (step == 0 && !in.went(KEY_ENTER))
        return;
    // The path or the records may have changed since the last drawing, so the order is built from
    // a fresh layout.
    layout();
    array_t<int32_t> order;
    size_order(order);
    int at = -1;
    for (int i = 0; i < order.count(); i++)
        if (handle_of_node(outer[order[i]]) == cursor)
            at = i;
    if (step != 0) {
        // The first arrow starts at the largest entry; the ends hold.
        at = at < 0 ? 0 : at + step < 0 ? 0 : at + step >= order.count() ? order.count() - 1 : at + step;
        // An empty level gives at = 0 with nothing to index, hence the check of the count.
        cursor = order.count() > 0 ? handle_of_node(outer[order[at]]) : 0;
        return;
    }
    xmlnode_t* e = at >= 0 ? outer[order[at]] : nullptr;
    if (!e)
        return;
    if (e->child_count() == 0) {
        const char* command = node->attr_or_null("doubleclick");
        if (command && *command && g_cmdmanager)
            g_cmdmanager->post(command, this, e);
        return;
    }
    // The second layout is needed because outer still holds the old level after the zoom; only
    // then can the cursor go to the heaviest entry of the group opened.
    zoom_in(e);
    layout();
    size_order(order);
    cursor = order.count() > 0 ? handle_of_node(outer[order[0]]) : 0;
}

// Marks the keyboard's entry if it is on the level shown; a cursor that is not among the outer
// entries draws nothing. Its tip appears at the middle of the entry without the delay the mouse
// has.
void treemap_t::draw_overlay(drawlist_t& list)
{
    if (!cursor || !cursor_shown || !font || !parent)
        return;
    for (int k = 0; k < outer.count(); k++) {
        if (handle_of_node(outer[k]) != cursor)
            continue;
        const treemap_rect_t& r = outer_rects[k];
        if (r.w <= 0 || r.h <= 0)
            return;
        list.set_clip(screen_x(), screen_y(), width, height);
        // Two frames, one inside the other, make a border two pixels thick, which tells the entry
        // from its neighbours' single lines.
        frame(list, r, kPathText);
        frame(list, treemap_rect_t{r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kPathText);
        tip_box(list, tip_text(outer[k]), r.x + r.w / 2, r.y + r.h / 2);
        return;
    }
}
