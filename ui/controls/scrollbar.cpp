// Scroll bars: thumb arithmetic against the owner's offsets, stepping and
// revealing, the arrows with their hold-to-repeat, track clicks, thumb
// dragging and the wheel; and the owner's layout around its bars.
#include "ui/controls/scrollbar.h"

#include "gfx/drawlist.h"
#include "input/inputstate.h"
#include "scene/scene.h"

namespace {

// Where the scroll bar parts sit on the skin pages.
const int32_t kSkinX = 200, kSkinY = 190;
// Besides being the default size of a bar, this value acts as a marker: thumb_length,
// update_horizontal and update_vertical compare a bar's size with it to tell which direction the
// bar serves.
const int32_t kThickness = 16;

// The lower bound is tested last, so it wins when hi is below lo: a free track of -5 yields 0.
// Callers pass 64-bit sums so that they are clamped before being narrowed.
int32_t clamp_to(int64_t v, int64_t lo, int64_t hi)
{
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return (int32_t)v;
}

// Thumb length on a track showing `visible` of `content` pixels; 0 when
// the direction has nothing to scroll or no room for a thumb. `across` is
// the bar's size along the direction (16 means "not this direction").
int32_t thumb_length(int32_t track, int32_t visible, int32_t content, int32_t across)
{
    // No content at all would otherwise get a minimal thumb over nothing.
    if (content <= 0 || content < visible || track < 0 || across == kThickness || across == 0)
        return 0;
    // A track of 168 showing 200 of 800 pixels gives 0.25 and a thumb of 42. Margins larger than
    // the owner make `visible` negative; the ratio then becomes 0 and the thumb gets its minimum
    // length.
    double ratio = (double)visible / content;
    if (ratio < 0)
        ratio = 0;
    if (ratio > 1)
        ratio = 1;
    int32_t length = (int32_t)(track * ratio);
    if (length < scrollbar_t::kMinThumb)
        length = scrollbar_t::kMinThumb;
    if (length > track)
        length = track;
    // A thumb that fills its track has nowhere to go and counts as none. Content exactly as large
    // as the view ends here, since the first test rejects only smaller content.
    return length >= track ? 0 : length;
}

// The thumb offset on its free track for an owner offset.
int32_t thumb_offset(int32_t free_track, int32_t offset, int32_t range)
{
    double ratio = range > 0 ? (double)offset / range : 0;
    if (ratio < 0)
        ratio = 0;
    if (ratio > 1)
        ratio = 1;
    // Rounds down: with 126 free pixels, an offset of 300 in a range of 600 puts the thumb at 63.
    return (int32_t)(free_track * ratio);
}

// The owner offset for a thumb offset.
int32_t owner_offset(int32_t thumb, int32_t free_track, int32_t range)
{
    if (free_track <= 0 || range <= 0)
        return 0;
    // The inverse of thumb_offset, but both round down, so a round trip can lose a pixel: thumb 1
    // of 126 over a range of 600 gives offset 4, and offset 4 gives thumb 0.
    return clamp_to((int64_t)((double)thumb / free_track * range), 0, range);
}

// Takes an offset from the skin origin and a size, and returns edges: (60, 20, 16, 16) becomes
// 260, 210, 276, 226.
rect_t skin_part(int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    return make_rect(kSkinX + dx, kSkinY + dy, kSkinX + dx + w, kSkinY + dy + h);
}

}  // namespace

// ---------------------------------------------------------------- owner

scroll_owner_t::~scroll_owner_t()
{
    delete bar_right;
    delete bar_bottom;
}

// Calling it again keeps the existing bars. A new bar's thumbs are 100 long until update_thumbs
// runs, so the first layout starts as if the bottom bar were needed.
void scroll_owner_t::create_scroll_bars()
{
    if (!bar_right)
        bar_right = new scrollbar_t(this);
    if (!bar_bottom)
        bar_bottom = new scrollbar_t(this);
}

void scroll_owner_t::set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    outer_width = new_width;
    outer_height = new_height;
    // Only the width is tested here. On this path the bars keep their previous rectangles and
    // thumbs.
    if (!bar_right || !bar_bottom || new_width <= 2 * scrollbar_t::kArrow) {
        widget_t::set_rect(new_x, new_y, new_width, new_height);
        return;
    }
    // Where the bottom bar's thumb appears or goes, the right bar was sized
    // for the other case: one more pass sizes it for the case that holds.
    const bool had_bottom_thumb = bar_bottom->thumb_width != 0;
    place_scroll_bars(new_x, new_y, new_width, new_height);
    if ((bar_bottom->thumb_width != 0) != had_bottom_thumb)
        place_scroll_bars(new_x, new_y, new_width, new_height);
}

// With both directions scrolling, 300 by 200 leaves the owner 284 by 184, the right bar 184 tall
// and the bottom bar 284 wide. The owner's size is stored through widget_t::set_rect, because its
// own set_rect would come back here.
void scroll_owner_t::place_scroll_bars(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    scrollbar_t& r = *bar_right;
    scrollbar_t& b = *bar_bottom;
    // The bars' thumbs depend on the owner's visible size, so the owner
    // takes each intermediate size before a bar is measured against it.
    int32_t w = new_width - r.width;
    int32_t h = new_height;
    // The bottom thumb is still the one from the previous layout or pass; set_rect repeats the
    // placement if this guess proves wrong.
    if (b.thumb_width)
        h -= b.height;
    r.set_rect(new_x + w, new_y, r.width, h);
    widget_t::set_rect(new_x, new_y, w, h);
    // Measures the right bar against the narrowed owner. Without a vertical thumb the owner gets
    // that strip back before the bottom bar is sized, so the bottom bar can use the full width.
    r.update_thumbs();
    if (!r.thumb_height)
        w += r.width;
    if (b.thumb_width)
        h += b.height;

    // The bottom bar is always measured with its own strip taken off, whatever the guess above
    // was; the strip is returned below if no horizontal thumb results.
    h -= b.height;
    b.set_rect(new_x, new_y + h, w, b.height);
    widget_t::set_rect(new_x, new_y, w, h);
    b.update_thumbs();
    if (!b.thumb_width)
        h += b.height;
    widget_t::set_rect(new_x, new_y, w, h);
}

void scroll_owner_t::update_scroll_bars()
{
    if (bar_right)
        bar_right->update_thumbs();
    if (bar_bottom)
        bar_bottom->update_thumbs();
}

void scroll_owner_t::reveal_x(int32_t content_x)
{
    if (content_x < 0)
        content_x = 0;
    int32_t vw = visible_width();
    // With a view of 100 at offset 0, content x 150 moves the offset to 51, so that 150 is the
    // last visible pixel. The sum is 64-bit so that it cannot overflow.
    if ((int64_t)content_x + 1 > (int64_t)scroll_x + vw)
        scroll_x = content_x + 1 - vw;
    else if (scroll_x > content_x)
        scroll_x = content_x;
    if (scroll_x < 0)
        scroll_x = 0;
    // This also clamps the offset to the current content width, so the owner must have updated
    // content_width first for a newly grown position to be reachable.
    update_scroll_bars();
}

void scroll_owner_t::reveal_y(int32_t content_y, int32_t band_height)
{
    int32_t vh = visible_height();
    // A band of 20 at 300 in a view of 100 gives offset 220. A band of 150 there first gives 350,
    // and the next test pulls it back to 300.
    if ((int64_t)content_y + band_height > (int64_t)scroll_y + vh)
        scroll_y = content_y + band_height - vh;
    // Checked after the bottom edge as well: a band taller than the view
    // shows its top rather than its bottom.
    if (scroll_y > content_y)
        scroll_y = content_y;
    if (scroll_y < 0)
        scroll_y = 0;
    update_scroll_bars();
}

void scroll_owner_t::draw_scroll_bars(drawlist_t& list)
{
    if (bar_right)
        bar_right->draw(list);
    if (bar_bottom)
        bar_bottom->draw(list);
}

widget_t* scroll_owner_t::hit_test_scroll_bars(int32_t mouse_x, int32_t mouse_y)
{
    // The right bar is asked first and a hit ends the search, so the bottom bar cannot change the
    // cursor after it.
    if (bar_right)
        if (widget_t* hit = bar_right->hit_test(mouse_x, mouse_y))
            return hit;
    if (bar_bottom)
        return bar_bottom->hit_test(mouse_x, mouse_y);
    return nullptr;
}

// ---------------------------------------------------------------- bar

scrollbar_t::scrollbar_t(scroll_owner_t* scrolled) : control_t(nullptr, scrolled->parent), owner(scrolled)
{
    // At 16 by 16 neither direction can have a thumb; layout has to stretch one side first.
    // Positions are relative to the owner's parent, which is also this bar's parent.
    width = height = kThickness;
    src = make_rect(kSkinX, kSkinY, kSkinX + kThickness, kSkinY + kThickness);
    cursor = CURSOR_ARROW;
}

void scrollbar_t::update_horizontal()
{
    const int32_t tx = track_x();
    const int32_t vw = owner->visible_width(), cw = owner->content_width;
    thumb_width = thumb_length(tx, vw, cw, width);
    if (!thumb_width) {
        thumb_x = 0;
        // Only the bar lying along this direction may reset the offset. The right bar has no
        // horizontal thumb either, but must leave the bottom bar's scroll_x alone.
        if (height == kThickness || height == 0)
            owner->scroll_x = 0;
        return;
    }
    const int32_t range = cw - vw;
    thumb_x = clamp_to(thumb_x, 0, tx - thumb_width);
    // The offset is clamped before the thumb is derived from it, so content that shrank pulls the
    // view back. With track 268, view 300, content 1200 and offset 450, the thumb is 67 long and
    // sits at 100.
    owner->scroll_x = clamp_to(owner->scroll_x, 0, range);
    thumb_x = thumb_offset(tx - thumb_width, owner->scroll_x, range);
}

void scrollbar_t::update_vertical()
{
    const int32_t ty = track_y();
    const int32_t vh = owner->visible_height(), ch = owner->content_height;
    thumb_height = thumb_length(ty, vh, ch, height);
    if (!thumb_height) {
        thumb_y = 0;
        if (width == kThickness || width == 0)
            owner->scroll_y = 0;
        return;
    }
    const int32_t range = ch - vh;
    thumb_y = clamp_to(thumb_y, 0, ty - thumb_height);
    owner->scroll_y = clamp_to(owner->scroll_y, 0, range);
    thumb_y = thumb_offset(ty - thumb_height, owner->scroll_y, range);
}

// Every bar runs both directions; its 16-pixel side makes one of them drop out.
void scrollbar_t::update_thumbs()
{
    if (!owner)
        return;
    update_horizontal();
    update_vertical();
}

void scrollbar_t::thumb_to_offset()
{
    if (!owner)
        return;
    // A direction without a thumb keeps its offset. The thumb is not recomputed from the result,
    // so rounding does not shift it under the mouse.
    if (thumb_width)
        owner->scroll_x = owner_offset(thumb_x, track_x() - thumb_width, owner->content_width - owner->visible_width());
    if (thumb_height)
        owner->scroll_y =
            owner_offset(thumb_y, track_y() - thumb_height, owner->content_height - owner->visible_height());
}

void scrollbar_t::scroll_by_step(scroll_axis_t axis, bool forward, int32_t extra, int32_t step)
{
    if (!owner || step <= 0)
        return;
    const bool vertical = axis == SCROLL_VERTICAL;
    int32_t& offset = vertical ? owner->scroll_y : owner->scroll_x;
    int64_t range = vertical ? (int64_t)owner->content_height - owner->visible_height()
                             : (int64_t)owner->content_width - owner->visible_width();
    // With step 20, offset 50 goes forward to 60 or back to 40, while 60 goes to 80 or 40. An
    // extra of 40 turns the first pair into 100 and 0. A step of 0 was refused above because of
    // the remainder.
    int64_t at = offset < 0 ? 0 : offset;
    int64_t rest = at % step;
    if (forward)
        at += (rest ? step - rest : step) + extra;
    else
        at -= (rest ? rest : step) + extra;
    offset = clamp_to(at, 0, range < 0 ? 0 : range);
    // Refreshes both bars, since the offset moved may belong to the other one, as when the wheel
    // turns over the bottom bar.
    owner->update_scroll_bars();
}

int scrollbar_t::arrow_at(int32_t mx, int32_t my) const
{
    if (arrow <= 0)
        return -1;
    const int64_t left = screen_x(), top = screen_y();
    const int64_t right = left + width, bottom = top + height;
    if (mx < left || mx >= right || my < top || my >= bottom)
        return -1;
    // Arrows answer only in a direction that has a thumb, matching what draw shows.
    if (thumb_height && width != 0) {
        if (my < top + arrow)
            return 0;
        if (my >= bottom - arrow)
            return 1;
    }
    if (thumb_width && height != 0) {
        if (mx < left + arrow)
            return 2;
        if (mx >= right - arrow)
            return 3;
    }
    return -1;
}

void scrollbar_t::draw(drawlist_t& list)
{
    if (flags & WIDGET_NODRAW)
        return;
    const int32_t sx = screen_x(), sy = screen_y();
    const uint32_t page = g_scene && g_scene->hovered == this ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN;
    const bool held = g_scene && g_scene->captured == this;
    if (thumb_height && width != 0) {
        if (arrow) {
            rect_t up = skin_part(60, 0, kThickness, kThickness), down = skin_part(60, 20, kThickness, kThickness);
            list.add(sx, sy, kThickness, arrow, &up, COLOR_WHITE, page);
            list.add(sx, sy + height - arrow, kThickness, arrow, &down, COLOR_WHITE, page);
        }
        // Thumb offsets count from the end of the first arrow, hence the added arrow. The track
        // goes into the list before the thumb that lies on it.
        rect_t track = skin_part(0, 0, kThickness, 40), thumb = skin_part(held ? 40 : 20, 0, kThickness, 40);
        list.add(sx, sy + arrow, kThickness, track_y(), &track, COLOR_WHITE, page);
        list.add(sx, sy + arrow + thumb_y, kThickness, thumb_height, &thumb, COLOR_WHITE, page);
    }
    if (thumb_width && height != 0) {
        if (arrow) {
            rect_t left = skin_part(80, 0, kThickness, kThickness), right = skin_part(80, 20, kThickness, kThickness);
            list.add(sx, sy, arrow, kThickness, &left, COLOR_WHITE, page);
            list.add(sx + width - arrow, sy, arrow, kThickness, &right, COLOR_WHITE, page);
        }
        rect_t track = skin_part(0, 40, 40, kThickness), thumb = skin_part(held ? 80 : 40, 40, 40, kThickness);
        list.add(sx + arrow, sy, track_x(), kThickness, &track, COLOR_WHITE, page);
        list.add(sx + arrow + thumb_x, sy, thumb_width, kThickness, &thumb, COLOR_WHITE, page);
    }
}

widget_t* scrollbar_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    if (flags & WIDGET_DISABLED)
        return nullptr;
    // Arrows come first because they set a different cursor. A bar with no thumb fails both tests
    // and leaves the mouse to others.
    if (arrow_at(mouse_x, mouse_y) >= 0) {
        if (g_drawlist)
            g_drawlist->cursor_kind = CURSOR_CLICK;
        return this;
    }
    if ((!thumb_width && !thumb_height) || !contains(mouse_x, mouse_y, width))
        return nullptr;
    if (g_drawlist)
        g_drawlist->cursor_kind = cursor;
    return this;
}

void scrollbar_t::hover()
{
    if (!g_input || !g_scene || !owner)
        return;
    inputstate_t& in = *g_input;
    const int which = arrow_at(in.mouse_x, in.mouse_y);
    if (which >= 0) {
        // A pending deadline blocks further steps, so a held button steps once per deadline: 0.4
        // seconds after the press, then 0.08 seconds after each repeat.
        if (in.held[INPUT_HELD_LEFT] && in.fast_run_deadline == 0) {
            scroll_by_step(which < 2 ? SCROLL_VERTICAL : SCROLL_HORIZONTAL, which == 1 || which == 3, 0, kStep);
            in.set_fast_run(g_scene->clock.total + (in.went(INPUT_LEFT_DOWN) ? kFirstRepeat : kRepeat));
        }
    } else if (in.went(INPUT_LEFT_DOWN)) {
        const int32_t along_x = in.mouse_x - screen_x() - arrow, along_y = in.mouse_y - screen_y() - arrow;
        bool on_thumb = (thumb_width && along_x >= thumb_x && along_x < thumb_x + thumb_width) ||
                        (thumb_height && along_y >= thumb_y && along_y < thumb_y + thumb_height);
        if (!on_thumb) {
            // A click on the bare track centres the thumb on the mouse: at 100 with a thumb of 42
            // it moves to 79, and the owner's offset follows.
            if (thumb_width)
                thumb_x = clamp_to(along_x - thumb_width / 2, 0, track_x() - thumb_width);
            if (thumb_height)
                thumb_y = clamp_to(along_y - thumb_height / 2, 0, track_y() - thumb_height);
            thumb_to_offset();
        }
        g_scene->set_capture(this, in.mouse_x, in.mouse_y);
        // Stored after any jump, so that held_step drags from where the thumb is now.
        g_scene->drag_x = thumb_x;
        g_scene->drag_y = thumb_y;
    }
    if (in.went(INPUT_WHEEL_AWAY))
        scroll_by_step(SCROLL_VERTICAL, false, kWheelExtra, kStep);
    if (in.went(INPUT_WHEEL_TOWARD))
        scroll_by_step(SCROLL_VERTICAL, true, kWheelExtra, kStep);
}

void scrollbar_t::held_step()
{
    if (!g_input || !g_scene || !owner)
        return;
    const inputstate_t& in = *g_input;
    if (in.dx == 0 && in.dy == 0)
        return;
    // The position is computed from the press point, not added up from dx: a thumb grabbed at 30
    // with the mouse moved 15 pixels goes to 45. Past the track's end it waits until the mouse has
    // come back.
    if (thumb_width)
        thumb_x = clamp_to((int64_t)g_scene->drag_x - g_scene->drag_mouse_x + in.mouse_x, 0, track_x() - thumb_width);
    if (thumb_height)
        thumb_y =
            clamp_to((int64_t)g_scene->drag_y - g_scene->drag_mouse_y + in.mouse_y, 0, track_y() - thumb_height);
    thumb_to_offset();
}
