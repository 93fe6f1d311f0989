// The input box widget: factory extras and the drop button, layout around
// the scroll bars, drawing (frame, lines, selection, caret, the candidates
// overlay), hit tests, and the per-frame mouse, keyboard, clipboard and
// input-method handling. The text itself is textmodel_t's.
//
//   set-up .......... inputbox_t, setup_from_node, set_text
//   layout .......... set_rect, reveal_caret, update_told_size
//   drawing ......... draw, draw_frame, draw_selection, draw_overlay
//   input ........... hit_test, hover, focus_step and its pieces
#include "ui/controls/inputbox.h"

#include "command/cmdmanager.h"
#include "common/platform/clipboard.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/skin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// focus_step offers these keys to the model in this order, so two of them pressed in the same step
// both move the caret.
const uint8_t kMoveKeys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END};
const int32_t kOverlayPad = 4;   // around the candidates' text
// Dark, so that the pale colours of completions and associations read.
const color_t kOverlayFill = 0xFF1F2933u;     // the skin's ink
const color_t kOverlayBorder = 0xFF2F6BD8u;   // the skin's accent

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// A byte from 0x80 up counts as the first half of a two-byte character only when another byte
// follows. At the end of the string t[i + 1] is the terminator, so the test is false and callers
// step by one.
bool lead_pair(const char* t, int i) { return (unsigned char)t[i] >= 0x80 && t[i + 1]; }

// Text from outside the program (typed, pasted): the escape byte would pair
// up with what follows into a colour or marker escape, so it is dropped.
string_t outside_text(const char* text)
{
    string_t out;
    for (const char* p = text ? text : ""; *p; p++)
        if (*p != TEXT_ESCAPE)
            out.append(*p);
    return out;
}

int32_t heights_above(const textmodel_t& m, int line)
{
    int32_t y = 0;
    for (int i = 0; i < line && i < m.lines.count(); i++)
        y += m.lines[i]->height;
    return y;
}

// Climbs to the widget without a parent, whose position and size draw_overlay uses as the
// window's.
const widget_t* top_of(const widget_t* w)
{
    while (w && w->parent)
        w = w->parent;
    return w;
}

}   // namespace

string_t strip_escapes(const char* text)
{
    string_t out;
    for (int i = 0; text && text[i];) {
        // An escape is four bytes long and goes as a whole. A lone escape byte that starts no
        // escape is dropped by itself, and the text after it stays.
        if (is_escape(text, i)) {
            i += 4;
            continue;
        }
        if (text[i] != TEXT_ESCAPE)
            out.append(text[i]);
        i++;
    }
    return out;
}

// Null for a null widget as well as for another kind, so a caller can pass on the result of
// widget_of unchecked.
inputbox_t* inputbox_of(widget_t* widget) { return widget ? dynamic_cast<inputbox_t*>(widget) : nullptr; }

// ---------------------------------------------------------------- set-up

inputbox_t::inputbox_t(xmlnode_t* owner, widget_t* parent_widget) : scroll_owner_t(owner, parent_widget)
{
    margin_top = 2;
    margin_left = 3;
    margin_bottom = 2;
    margin_right = 2;
    // The model keeps a pointer back to this box to report changes of the text, so the box must
    // stay at its address while the model lives.
    model.listener = this;
    create_scroll_bars();
}

inputbox_t::~inputbox_t() { delete drop_button; }

// The model works on its own copies of the font, flags, size and margins. Call this before using
// the model after any of them may have changed, as set_text, set_rect, draw and focus_step do. The
// mask relies on the TEXT_ flags having the same bits as the widget flags.
void inputbox_t::sync_model()
{
    model.font = font;
    model.flags = flags & (TEXT_READONLY | TEXT_WARPTEXT | TEXT_COMBO);
    model.width = width;
    model.top_margin = margin_top;
    model.left_margin = margin_left;
    model.bottom_margin = margin_bottom;
    model.right_margin = margin_right;
}

void inputbox_t::setup_from_node()
{
    if (!node)
        return;
    // One number for all four margins; text that is no number gives 0. This has to precede the
    // drop button below, which adds its width to the right margin.
    if (const char* side = node->attr_or_null("pageside"))
        margin_top = margin_left = margin_bottom = margin_right = std::atoi(side);
    string_t first;
    if (const char* t = node->attr_or_null("text")) {
        first = t;
        // An attribute can hold a backslash followed by an 'n' for a line break; the two
        // characters become a real line feed here.
        if (first.find("\\n") >= 0)
            first.replace("\\n", "\n");
    }
    text.clear();   // the model holds the text
    if (node->attr_or_null("droplist")) {
        drop_button = new xmlnode_t("button");
        // The button gets the box's parent and not the box, so its x and y count from the same
        // origin as the box's own, which set_rect relies on when it places it.
        button_t* b = new button_t(drop_button, parent, BUTTON_PUSH);
        drop_button->set_object(b);
        find_region("btncombo", b->src);
        b->width = b->src.width();
        b->height = b->src.height();
        // The command carries the box's handle, so the handler can tell which box asked for its
        // list.
        drop_button->attr("command").format("popupcombo %p", handle());
        // Keeps the text clear of the button: a margin of 2 and a button 20 wide give 22.
        margin_right += b->width;
    }
    // Comes last, so that the text is laid out with the final margins.
    set_text(first.c_str());
}

widget_t* inputbox_t::drop_widget() const { return drop_button ? widget_of(drop_button) : nullptr; }

// 0 without a drop button, so callers can subtract it without asking.
int32_t inputbox_t::drop_width() const
{
    const widget_t* b = drop_widget();
    return b ? b->width : 0;
}

// The insert behind set text reveals the end of the text it adds; the view
// starts at the top with the caret all the same.
void inputbox_t::set_text(const char* new_text)
{
    // The model lays the new text out with its own font and width, so these are refreshed first.
    sync_model();
    ime_offset = 0;
    model.set_text(new_text);
    scroll_x = scroll_y = 0;
    // The thumbs are put back by hand to match the scroll offsets just set to 0.
    if (bar_bottom)
        bar_bottom->thumb_x = 0;
    if (bar_right)
        bar_right->thumb_y = 0;
}

// ---------------------------------------------------------------- layout

void inputbox_t::set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    // A box too low for a horizontal bar gives the bar no height before the base class divides up
    // the room.
    if (new_height < kNoHorizontalBar && bar_bottom)
        bar_bottom->height = 0;
    scroll_owner_t::set_rect(new_x, new_y, new_width, new_height);
    // Notes which bars had a thumb in this layout. update_told_size compares against it to notice
    // a bar that came or went.
    laid_right = bar_right && bar_right->thumb_height != 0;
    laid_bottom = bar_bottom && bar_bottom->thumb_width != 0;
    sync_model();
    // Wrapping is redone only when the size differs from the one last wrapped for, and not while
    // this box holds the mouse, when a selection may be being dragged. wrap_width keeps the old
    // value then, so a later set_rect catches up.
    if (model.warps() && (!g_scene || g_scene->captured != this) &&
        (width != model.wrap_width || height != model.wrap_height)) {
        model.rewrap();
        model.wrap_width = width;
        model.wrap_height = height;
    }
    // Placed from the full new width and not from the width field, which the bars may have
    // reduced: x 10, width 200 and a button 20 wide give 190.
    if (widget_t* b = drop_widget()) {
        b->x = new_x + new_width - b->width;
        b->y = new_y;
    }
}

// The content size is only measured while drawing; a caret that just moved
// past it must not be clamped back by the bars' stale idea of the content.
void inputbox_t::reveal_caret(int32_t pixel_x, int32_t pixel_y, int32_t line_height)
{
    int32_t total = 0;
    for (const textline_t* l : model.lines)
        total += l->height;
    // The sizes can only grow here; the next draw measures them afresh from 0.
    content_height = max32(content_height, total);
    content_width = max32(content_width, caret_extent());
    reveal_x(pixel_x);
    reveal_y(pixel_y, line_height);
}

// A bar whose thumb came or went since the last layout (while drawing, or
// when a caret move scrolled) gets or gives back its room: the layout is
// redone from the full size.
// A caret placed by typing stands one pixel past its line's text (its
// pixel x counts from 0 after a reset, not -1): the scrolled range keeps
// room for it, or a caret at the right edge would be clipped away.
int32_t inputbox_t::caret_extent() const { return max32(model.line_width(model.caret.line), model.caret.pixel_x + 1); }

// The told sizes are what the bars last heard, so the thumbs are worked out again only after a
// change. That has to happen before the bars are checked below, since update_thumbs is what makes
// a thumb appear or vanish.
void inputbox_t::update_told_size()
{
    if (content_height != told_height) {
        told_height = content_height;
        if (bar_right)
            bar_right->update_thumbs();
    }
    if (content_width != told_width) {
        told_width = content_width;
        if (bar_bottom)
            bar_bottom->update_thumbs();
    }
    const bool has_right = bar_right && bar_right->thumb_height != 0;
    const bool has_bottom = bar_bottom && bar_bottom->thumb_width != 0;
    // Gives the room of the bars in the old layout back first: a width of 184 beside a bar of 16
    // is laid out again as 200. Passing the reduced width would shrink the box at every change.
    if (has_right != laid_right || has_bottom != laid_bottom)
        set_rect(x, y, width + (laid_right ? bar_right->width : 0), height + (laid_bottom ? bar_bottom->height : 0));
}

// ---------------------------------------------------------------- drawing

void inputbox_t::draw_frame(drawlist_t& list, int32_t bx, int32_t by, uint32_t page)
{
    // The frame picture is a square of side kFrameSide cut into a grid of three by three, whose
    // middle piece is not drawn. "far" is where the last column and row begin; with a side of 12
    // and an edge of 4 it would be 8, and "inner" 4.
    const int32_t sx = src.left, sy = src.top, e = kFrameEdge, far = kFrameSide - kFrameEdge;
    const int32_t inner = kFrameSide - 2 * kFrameEdge;
    const rect_t corners[4] = {make_rect(sx, sy, sx + e, sy + e), make_rect(sx + far, sy, sx + kFrameSide, sy + e),
                               make_rect(sx, sy + far, sx + e, sy + kFrameSide),
                               make_rect(sx + far, sy + far, sx + kFrameSide, sy + kFrameSide)};
    // The corners keep their size, so the frame's edge is equally thick on a box of any size.
    list.add(bx, by, e, e, &corners[0], COLOR_WHITE, page);
    list.add(bx + width - e, by, e, e, &corners[1], COLOR_WHITE, page);
    list.add(bx, by + height - e, e, e, &corners[2], COLOR_WHITE, page);
    list.add(bx + width - e, by + height - e, e, e, &corners[3], COLOR_WHITE, page);
    const rect_t top = make_rect(sx + e, sy, sx + e + inner, sy + e);
    const rect_t bottom = make_rect(sx + e, sy + far, sx + e + inner, sy + kFrameSide);
    const rect_t left = make_rect(sx, sy + e, sx + e, sy + e + inner);
    const rect_t right = make_rect(sx + far, sy + e, sx + kFrameSide, sy + e + inner);
    // The sides are stretched over what the two corners leave, the box's width or height less
    // twice the edge.
    list.add(bx + e, by, width - 2 * e, e, &top, COLOR_WHITE, page);
    list.add(bx + e, by + height - e, width - 2 * e, e, &bottom, COLOR_WHITE, page);
    list.add(bx, by + e, e, height - 2 * e, &left, COLOR_WHITE, page);
    list.add(bx + width - e, by + e, e, height - 2 * e, &right, COLOR_WHITE, page);
}

// Lights the selected part of one line. lx and ly are where the line was drawn, after scrolling
// and centring, and lw is the width its text took.
void inputbox_t::draw_selection(drawlist_t& list, int line, int32_t lx, int32_t ly, int32_t lw, int32_t lh,
                                uint32_t page)
{
    if (model.selection_empty())
        return;
    const textpos_t& a = model.anchor;
    const textpos_t& b = model.end;
    // A selection dragged backwards has its end before its anchor, so the two are put in order by
    // line and then by column.
    const bool a_first = a.line < b.line || (a.line == b.line && a.column <= b.column);
    const textpos_t& s = a_first ? a : b;
    const textpos_t& e = a_first ? b : a;
    if (line < s.line || line > e.line)
        return;
    if (s.line == e.line) {
        // Measured from the smaller pixel position, so the width cannot be negative: 30 and 12
        // give 18 pixels from 12.
        const int32_t from = s.pixel_x < e.pixel_x ? s.pixel_x : e.pixel_x;
        const int32_t span = s.pixel_x < e.pixel_x ? e.pixel_x - s.pixel_x : s.pixel_x - e.pixel_x;
        list.add(lx + from, ly, span, lh, nullptr, kSelection, page);
        return;
    }
    // Past a hard line end a little more is lit, so that a selected line
    // break shows.
    const int32_t k = model.lines[line]->soft_wrap ? 0 : 4;
    // The first line is lit from the selection's start to its end, the last from its left edge up
    // to the selection's end, those between in full. With text 100 wide, a start at 40 and a hard
    // line end, the first gets 100 + 4 - 40 = 64 pixels.
    if (line == s.line)
        list.add(lx + s.pixel_x, ly, lw + k - s.pixel_x, lh, nullptr, kSelection, page);
    else if (line == e.line)
        list.add(lx - 1, ly, e.pixel_x + 1, lh, nullptr, kSelection, page);
    else
        list.add(lx - 1, ly, lw + k + 1, lh, nullptr, kSelection, page);
}

void inputbox_t::draw(drawlist_t& list)
{
    if (flags & WIDGET_NODRAW)
        return;
    // Brings the model up to date with fields that may have been set from outside since the last
    // frame.
    sync_model();
    const int32_t bx = screen_x(), by = screen_y();
    const bool hovered = g_scene && g_scene->hovered == this;
    const uint32_t page = hovered ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN;
    draw_frame(list, bx, by, page);
    // hit_test hands the whole of a read-only combo to its drop button, so the button being
    // hovered is what lights the box.
    if (readonly() && drop_button) {
        const bool hot = g_scene && g_scene->hovered && g_scene->hovered == drop_widget();
        list.add(bx + 1, by + 1, width - 2, height - 2, nullptr, hot ? kReadonlyHot : kReadonlyFill, DRAW_PAGE_SKIN);
    }
    // Measured anew by the loop below, which replaces any larger value left by reveal_caret.
    content_width = content_height = 0;
    // The clip starts one pixel left of the margin because a caret at column 0 can stand at pixel
    // -1.
    list.set_clip(bx + margin_left - 1, by + margin_top, width - margin_right - margin_left + 1,
                  height - margin_top - margin_bottom);
    const bool focused = g_scene && g_scene->focus == this;
    const bool centre = centred();
    const int32_t shift_y = centre ? centre_shift_y() : 0;
    const int n = model.lines.count();
    const double t = g_scene ? g_scene->clock.total : 0;
    const bool moving = g_input && (g_input->held[KEY_UP] || g_input->held[KEY_LEFT] || g_input->held[KEY_RIGHT] ||
                                    g_input->held[KEY_DOWN]);
    // The caret is lit while the whole part of 2t is odd: at t = 0.6 it is 1 and the caret shows,
    // at 1.2 it is 2 and it does not. A held arrow key keeps it lit, so it can be followed as it
    // moves.
    const bool caret_on = ((int64_t)std::trunc(2 * t)) % 2 == 1 || moving;
    int32_t above = 0;
    for (int i = 0; i < n; i++) {
        const textline_t& line = *model.lines[i];
        int32_t lx = bx + margin_left - scroll_x, ly = by + margin_top - scroll_y + above;
        above += line.height;
        // Lines out of view are not drawn but still measured; otherwise the width of the content,
        // and with it the horizontal bar, would change with the vertical scroll position.
        if (ly + line.height < by || ly > by + height - margin_top - margin_bottom) {
            if (font)
                content_width = max32(content_width, measure_text(*font, line.text.c_str()));
            continue;
        }
        if (centre && font) {
            lx += centre_shift_x(measure_text(*font, line.text.c_str()));
            ly += shift_y;
        }
        int32_t lw = 0;
        if (!line.text.empty() && font)
            lw = draw_run(*font, &list, line.text.c_str(), lx, ly + (line.height - font->cell) / 2, text_color,
                          RUN_DRAW);
        content_width = max32(content_width, lw);
        // The caret may stand past its line's text, so the content is made wide enough to scroll
        // to it.
        if (i == model.caret.line)
            content_width = max32(content_width, caret_extent());
        // Without the focus neither selection nor caret is shown, though the model keeps both.
        if (!focused)
            continue;
        draw_selection(list, i, lx, ly, lw, line.height, page);
        // ime_offset moves the caret back from the end of a composition to the input method's
        // cursor within it.
        if (i == model.caret.line && caret_on)
            list.add(lx + model.caret.pixel_x - ime_offset, ly, 1, line.height, nullptr, COLOR_BLACK, DRAW_PAGE_SKIN);
    }
    content_height = above;
    // The text clip is reset before the bars and the drop button are drawn, because they lie
    // outside the text's rectangle.
    list.set_clip(0, 0, 0, 0);
    // Before the bars are drawn, since it can lay the box out again and so move, show or hide
    // them.
    update_told_size();
    if (bar_bottom)
        bar_bottom->draw(list);
    if (bar_right)
        bar_right->draw(list);
    if (widget_t* b = drop_widget())
        b->draw(list);
}

bool inputbox_t::caret_point(int32_t& out_x, int32_t& out_y) const
{
    out_x = out_y = 0;
    // Adds up the positions from this box upwards but stops short of the topmost widget, so the
    // point is relative to the window. draw_overlay adds the window's own position.
    for (const widget_t* w = this; w && w->parent; w = w->parent) {
        out_x += w->x;
        out_y += w->y;
    }
    const int line = model.caret.line;
    // A caret line outside the text counts as having no height, which avoids reading past the
    // lines.
    const int32_t line_height = line >= 0 && line < model.lines.count() ? model.lines[line]->height : 0;
    out_x += margin_left + model.caret.pixel_x - ime_offset - scroll_x;
    out_y += margin_top + model.caret.pixel_y - scroll_y + line_height + kFrameEdge;
    return true;
}

// Shows the input method's name and the candidates, separated by a space, in a small box near the
// caret. It draws nothing when both are empty or when the box is read-only.
void inputbox_t::draw_overlay(drawlist_t& list)
{
    if (!g_input || !font || readonly())
        return;
    string_t shown(g_input->ime_name);
    if (!g_input->candidate_text.empty()) {
        if (!shown.empty())
            shown.append(' ');
        shown.append(g_input->candidate_text);
    }
    if (shown.empty())
        return;
    const widget_t* window = top_of(this);
    int32_t px, py;
    caret_point(px, py);
    const int32_t w = measure_text(*font, shown.c_str()) + 2 * kOverlayPad;
    const int32_t h = font->cell + 2 * kOverlayPad;
    // Inside the window: below the caret's line when there is room, else above the box.
    if (py + h > window->height)
        py = y - h - 1;
    // Pushed left to end at the window's right edge: at px 280 with w 60 in a window 300 wide it
    // moves to 240.
    if (px + w > window->width)
        px = window->width - w;
    // Clamped to 0 after the other adjustments, so an overlay larger than the window loses its
    // right or lower end and keeps its beginning.
    px = max32(px, 0);
    py = max32(py, 0);
    const int32_t sx = window->x + px, sy = window->y + py;
    // The border is a full rectangle; the fill, one pixel smaller on each side, leaves just its
    // outline showing.
    list.add(sx, sy, w, h, nullptr, kOverlayBorder, DRAW_PAGE_SKIN);
    list.add(sx + 1, sy + 1, w - 2, h - 2, nullptr, kOverlayFill, DRAW_PAGE_SKIN);
    draw_run(*font, &list, shown.c_str(), sx + kOverlayPad, sy + kOverlayPad, COLOR_WHITE, RUN_DRAW);
}

// ---------------------------------------------------------------- input

widget_t* inputbox_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    if (flags & WIDGET_DISABLED)
        return nullptr;
    if (widget_t* bar = bar_bottom ? bar_bottom->hit_test(mouse_x, mouse_y) : nullptr)
        return bar;
    if (widget_t* bar = bar_right ? bar_right->hit_test(mouse_x, mouse_y) : nullptr)
        return bar;
    // Asked before the box itself, because the drop button lies over the box's right end and the
    // box would otherwise claim the click.
    widget_t* drop = drop_widget();
    if (drop)
        if (widget_t* hit = drop->hit_test(mouse_x, mouse_y))
            return hit;
    if (!contains(mouse_x, mouse_y, width))
        return nullptr;
    // A read-only combo is one big drop button.
    if (readonly() && drop) {
        if (g_drawlist)
            g_drawlist->cursor_kind = CURSOR_CLICK;
        return drop;
    }
    if (g_drawlist)
        g_drawlist->cursor_kind = CURSOR_IBEAM;
    return this;
}

// Any mouse button gives the box the focus, but only the left one captures the mouse. focus_step
// needs that capture to go on extending a selection when the pointer leaves the box.
void inputbox_t::hover()
{
    if (!g_input || !g_scene)
        return;
    const inputstate_t& in = *g_input;
    if (in.any_button_went_down())
        g_scene->focus = this;
    if (in.went(INPUT_LEFT_DOWN))
        g_scene->set_capture(this, in.mouse_x, in.mouse_y);
    if (bar_right) {
        if (in.went(INPUT_WHEEL_AWAY))
            bar_right->scroll_by_step(SCROLL_VERTICAL, false, scrollbar_t::kWheelExtra, scrollbar_t::kStep);
        else if (in.went(INPUT_WHEEL_TOWARD))
            bar_right->scroll_by_step(SCROLL_VERTICAL, true, scrollbar_t::kWheelExtra, scrollbar_t::kStep);
    }
}

// Leaves out the strip at the right that the drop button covers, so a press there does not move
// the caret.
bool inputbox_t::mouse_in_text(int32_t mouse_x, int32_t mouse_y) const
{
    return contains(mouse_x, mouse_y, width - drop_width());
}

// Centred text is drawn shifted; the mouse is shifted back the same way, so
// that a click or a drag selects what is under the pointer.
void inputbox_t::caret_to_mouse(const inputstate_t& in)
{
    // The reverse of the sum in draw: a mouse at 150, the box at 100, a margin of 3 and a scroll
    // of 40 give pixel 87 in the content.
    int32_t px = in.mouse_x - screen_x() - margin_left + scroll_x;
    int32_t py = in.mouse_y - screen_y() - margin_top + scroll_y;
    if (centred() && font) {
        py -= centre_shift_y();
        int32_t top = 0;
        int line = 0;
        // The line has to be found first, since each centred line has its own sideways shift. A
        // point below the text stays with the last line.
        while (line + 1 < model.lines.count() && py >= top + model.lines[line]->height)
            top += model.lines[line++]->height;
        if (line < model.lines.count())
            px -= centre_shift_x(measure_text(*font, model.lines[line]->text.c_str()));
    }
    model.caret_from_point(px, py);
}

// Read from the node at each call, so a changed "align" takes effect in the next frame.
bool inputbox_t::centred() const
{
    const char* align = node ? node->attr_or_null("align") : nullptr;
    return align && std::strcmp(align, "center") == 0;
}

// 200 wide with a line of 80 gives 60. The margins do not enter into it, and caret_to_mouse has to
// undo exactly this value.
int32_t inputbox_t::centre_shift_x(int32_t line_width) const { return (width - line_width) / 2; }

// The first line's height stands for all of them: three lines of 16 in a box 100 high give (100 -
// 48) / 2 = 26.
int32_t inputbox_t::centre_shift_y() const
{
    const int n = model.lines.count();
    const int32_t first = n > 0 && font ? text_height(*font, model.lines[0]->text.c_str()) : 0;
    return (height - first * n) / 2;
}

void inputbox_t::text_changing()
{
    // Nothing is posted while a composition is pending, so the callback is not run for text that
    // is merely being composed.
    if (!node || !g_cmdmanager || (g_input && g_input->composition_text[0]))
        return;
    const char* callback = node->attr_or_null("callback");
    if (callback && *callback)
        g_cmdmanager->post(callback, this, nullptr);
}

// Copying works everywhere; cutting and pasting only where the text may change.
void inputbox_t::clipboard_keys(inputstate_t& in)
{
    if (!in.held[KEY_CTRL])
        return;
    if (in.went(KEY_C) || in.went(KEY_X)) {
        // Colour and marker escapes are taken out, so other programs receive just the text.
        string_t copied = strip_escapes(model.selection_text().c_str());
        clipboard_put(copied.c_str());
        // A read-only box treats cutting as copying.
        if (in.went(KEY_X) && !readonly())
            model.delete_selection();
    }
    if (in.went(KEY_V) && !readonly()) {
        string_t pasted = outside_text(clipboard_get().c_str());
        // The selection goes first; the caret is read afterwards, so the pasted text lands where
        // the selection was.
        model.delete_selection();
        model.insert(pasted.c_str(), model.caret.column, model.caret.line);
    }
}

// Takes the composition shown so far (its "\v2" escapes and their
// characters) out of every line; the caret goes where the topmost one began.
bool inputbox_t::remove_composition()
{
    bool removed = false;
    for (int i = 0; i < model.lines.count(); i++) {
        string_t& t = model.lines[i]->text;
        int first = -1;
        for (int j = 0; j < t.length();) {
            if (is_escape(t.c_str(), j) && t[j + 1] == '2') {
                // The end of the piece to cut: four bytes of escape plus the one or two bytes of
                // its character. In "ab\v210xc" j is 2 and the end is 7, which leaves "abc". An
                // escape at the very end has no character and goes alone.
                const int after = j + 4 < t.length() ? j + 4 + (lead_pair(t.c_str(), j + 4) ? 2 : 1) : j + 4;
                t.erase(j, after);
                if (first < 0)
                    first = j;
                // j stays where it is, because the text behind the cut has moved up to it and may
                // begin with the next escape.
                continue;
            }
            j += is_escape(t.c_str(), j) ? 4 : lead_pair(t.c_str(), j) ? 2 : 1;
        }
        // Only the topmost line sets the caret; the loop still goes on, as a wrapped composition
        // can reach into later lines.
        if (first >= 0 && !removed) {
            removed = true;
            model.caret.column = first;
            model.caret.line = i;
            string_t head(t.c_str(), first);
            // A caret stands one pixel left of the character it precedes, so column 0 gives -1.
            model.caret.pixel_x = (font ? measure_text(*font, head.c_str()) : 0) - 1;
            model.caret.pixel_y = heights_above(model, i);
            // Anchor and end follow the caret, so no selection is left pointing at text that has
            // just been removed.
            model.anchor = model.end = model.caret;
        }
    }
    return removed;
}

void inputbox_t::take_typing(inputstate_t& in)
{
    const bool typed = in.typed_text[0] != 0, composing = in.composition_text[0] != 0;
    // A cursor of -1 calls for a reset even when there is no text, so the composition still shown
    // gets removed below.
    if (!typed && !composing && in.composition_cursor != -1)
        return;
    // A composition that ended without a result replaces nothing.
    if (typed || composing)
        model.delete_selection();
    if (in.composition_cursor == -1) {
        in.composition_cursor = 0;
        ime_offset = 0;
    }
    // What the last step showed comes out before anything goes in. This also moves the caret to
    // where the composition began, so the new text takes its place.
    remove_composition();
    if (typed) {
        string_t t = outside_text(in.typed_text);
        model.insert(t.c_str(), model.caret.column, model.caret.line);
        // Cleared at once, or the next step would insert the same text again.
        in.clear_typed();
        ime_offset = 0;
        return;
    }
    if (!composing)
        return;
    const char* c = in.composition_text;
    // Limited to the text's length, so that c + cursor stays inside the string.
    const int cursor = in.composition_cursor < (int)std::strlen(c) ? in.composition_cursor : (int)std::strlen(c);
    // The width of the composed text behind the cursor. The caret stands at the end of the
    // insertion, and draw takes this off: 60 pixels composed with the cursor after 20 give 40.
    ime_offset = font ? measure_text(*font, c + cursor) : 0;
    string_t shown;
    for (int i = 0; c[i];) {
        // Every shown character carries its escape; a byte that is no
        // character (a control byte, a lead byte without its second one)
        // would leave an escape that later takes the text's next character
        // away with it.
        if ((unsigned char)c[i] < 0x20 || ((unsigned char)c[i] >= 0x80 && !lead_pair(c, i))) {
            i++;
            continue;
        }
        const int n = lead_pair(c, i) ? 2 : 1;
        const char mark = in.composition_marks[i] ? in.composition_marks[i] : '0';
        // The mark of the character's first byte becomes the third byte of its escape: mark '1'
        // gives "\v210", a missing mark '0'. The leading "\v2" is what remove_composition looks
        // for.
        shown.append_format("\v2%c0", mark);
        shown.append(c + i, n);
        i += n;
    }
    model.insert(shown.c_str(), model.caret.column, model.caret.line);
    // Emptied only after the insert, because text_changing uses it to tell a composition from real
    // typing.
    in.composition_text[0] = 0;
}

void inputbox_t::page_keys(const inputstate_t& in)
{
    if (!bar_right || !font || !(in.went(KEY_PAGEUP) || in.went(KEY_PAGEDOWN)))
        return;
    const int32_t line = text_height(*font, " ");
    // Guards the division below against a font that reports no height.
    if (line <= 0)
        return;
    // A page is two lines less than fit, so some of the old text stays in view: 200 high with
    // margins of 2 and lines of 16 holds 12, so it moves by 10 lines or 160 pixels.
    const int32_t page = ((height - margin_bottom - margin_top) / line - 2) * line;
    if (in.went(KEY_PAGEUP))
        bar_right->scroll_by_step(SCROLL_VERTICAL, false, page, line);
    if (in.went(KEY_PAGEDOWN))
        bar_right->scroll_by_step(SCROLL_VERTICAL, true, page, line);
}

// A "command" takes the place of the line break. Without one a combo ignores the key, and any
// other box replaces the selection with a new line.
void inputbox_t::enter_key()
{
    string_t command = node ? node->attr("command") : string_t();
    if (!command.empty()) {
        if (g_cmdmanager)
            g_cmdmanager->post(command.c_str(), this, nullptr);
        return;
    }
    if (is_combo())
        return;
    model.delete_selection();
    model.insert("\n", model.caret.column, model.caret.line);
}

// One frame of input for the focused box. The mouse branches and select-all return early, so keys
// pressed in the same frame as one of them are not handled, apart from the clipboard keys, which
// come first.
void inputbox_t::focus_step()
{
    if (!g_input || !g_scene)
        return;
    inputstate_t& in = *g_input;
    sync_model();
    clipboard_keys(in);
    if (in.went(INPUT_LEFT_DOWN) && mouse_in_text(in.mouse_x, in.mouse_y)) {
        caret_to_mouse(in);
        // A press collapses the selection onto the caret and so sets the anchor that a following
        // drag starts from.
        model.anchor = model.end = model.caret;
        return;
    }
    if (g_scene->captured == this && (in.dx != 0 || in.dy != 0)) {
        caret_to_mouse(in);
        // Dragging moves only the end; the anchor stays where the button went down.
        model.end = model.caret;
        return;
    }
    if ((in.went(INPUT_LEFT_DOUBLE) && mouse_in_text(in.mouse_x, in.mouse_y)) ||
        (in.held[KEY_CTRL] && in.went(KEY_A))) {
        model.select_all();
        return;
    }
    // With Shift held the move extends the selection, without it just the caret moves.
    const move_select_t select = in.held[KEY_SHIFT] ? MOVE_EXTEND : MOVE_CARET;
    for (uint8_t key : kMoveKeys)
        if (in.went(key))
            model.move_caret(key, select);
    page_keys(in);
    // An in-place editor ends here; it is gone once its owner has heard.
    if (editor_owner && (in.went(KEY_ESCAPE) || in.went(KEY_ENTER))) {
        // Escape is looked at first, so it wins if Enter went down in the same frame. No member
        // may be used after this call.
        editor_owner->editor_finished(in.went(KEY_ESCAPE) ? EDITOR_DROP : EDITOR_KEEP);
        return;
    }
    // Moving, selecting, copying and paging work in a read-only box; everything below changes the
    // text.
    if (readonly())
        return;
    // Typed text goes in before Backspace and Delete are looked at, so they act on the text
    // including it.
    take_typing(in);
    if (in.went(KEY_BACKSPACE)) {
        model.backspace();
        // Taking a character out can leave room for a word from the next line, so the lines are
        // wrapped again.
        model.rewrap();
    }
    if (in.went(KEY_DELETE)) {
        model.delete_forward();
        model.rewrap();
    }
    if (in.went(KEY_ENTER))
        enter_key();
}
