// Scroll bars: thumb sizes and positions from the owner, clamping of the
// owner's offsets, stepping to multiples, revealing, the held arrow's
// repeat timing, track clicks and dragging, hit tests, and the owner's
// layout around its bars.
#include "ui/controls/scrollbar.h"

#include "gfx/drawlist.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct window_t : widget_t {
    void draw(drawlist_t&) override {}
    widget_t* hit_test(int32_t, int32_t) override { return nullptr; }
    void hover() override {}
};

struct owner_t : scroll_owner_t {
    explicit owner_t(widget_t* parent_widget) : scroll_owner_t(nullptr, parent_widget) {}
    void draw(drawlist_t& list) override { draw_scroll_bars(list); }
    widget_t* hit_test(int32_t mx, int32_t my) override { return hit_test_scroll_bars(mx, my); }
    void hover() override {}
};

struct ScrollBarTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    window_t window;
    owner_t owner{&window};

    ScrollBarTest()
    {
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        window.x = 100, window.y = 50, window.width = 640, window.height = 480;
        owner.create_scroll_bars();
    }
    ~ScrollBarTest() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
    }

    // The owner shows 300 x 200 pixels; the right bar is 16 x 200 beside it.
    scrollbar_t& vertical(int32_t content_height, int32_t scroll_y = 0, int32_t bar_height = 200)
    {
        owner.widget_t::set_rect(0, 0, 300, 200);
        owner.content_width = 300;
        owner.content_height = content_height;
        owner.scroll_y = scroll_y;
        owner.bar_bottom->set_rect(0, 200, 300, 16);
        owner.bar_bottom->update_thumbs();
        scrollbar_t& bar = *owner.bar_right;
        bar.set_rect(300, 0, 16, bar_height);
        bar.update_thumbs();
        return bar;
    }
    void press_at(int32_t mx, int32_t my, bool went_down)
    {
        input.end_frame();
        input.dx = mx - input.mouse_x, input.dy = my - input.mouse_y;
        input.mouse_x = mx, input.mouse_y = my;
        input.held[INPUT_HELD_LEFT] = 1;
        if (went_down)
            input.mouse_event(INPUT_LEFT_DOWN);
    }
};

TEST_F(ScrollBarTest, ThumbSizeAndPositionFollowTheOwner)
{
    struct row_t {
        int32_t content, scroll, bar_height;
        int32_t thumb, thumb_y, scroll_after;
    } rows[] = {
        {1000, 0, 200, 33, 0, 0},        // track 168, 168 x 0.2
        {1000, 400, 200, 33, 67, 400},   // (168 - 33) x 400 / 800
        {1000, 800, 200, 33, 135, 800},  // the end of the track
        {1000, 5000, 200, 33, 135, 800}, // past the end: clamped to content - view
        {1000, -30, 200, 33, 0, 0},      // before the start
        {100000, 0, 200, 8, 0, 0},       // never thinner than 8
        {201, 1, 200, 167, 1, 1},        // one pixel to scroll
        {200, 50, 200, 0, 0, 0},         // content as tall as the view: no thumb, offset reset
        {150, 50, 200, 0, 0, 0},         // shorter content
        {0, 50, 200, 0, 0, 0},           // no content at all
        {1000, 50, 16, 0, 0, 0},         // a bar 16 tall never scrolls vertically
        {1000, 50, 32, 0, 0, 0},         // no track between the arrows
        {1000, 50, 36, 0, 0, 0},         // a track of 4 is filled by the minimal thumb
    };
    for (const row_t& r : rows) {
        scrollbar_t& bar = vertical(r.content, r.scroll, r.bar_height);
        EXPECT_EQ(bar.thumb_height, r.thumb) << r.content << " " << r.scroll << " " << r.bar_height;
        EXPECT_EQ(bar.thumb_y, r.thumb_y) << r.content << " " << r.scroll << " " << r.bar_height;
        EXPECT_EQ(owner.scroll_y, r.scroll_after) << r.content << " " << r.scroll << " " << r.bar_height;
        EXPECT_EQ(bar.thumb_width, 0) << "a 16 pixel wide bar has no horizontal thumb";
    }
}

TEST_F(ScrollBarTest, BandsAndMarginsNarrowTheView)
{
    owner.band_top = 20, owner.margin_top = 5, owner.margin_bottom = 5;
    owner.widget_t::set_rect(0, 0, 300, 230);
    owner.content_height = 1000;
    scrollbar_t& bar = *owner.bar_right;
    bar.set_rect(300, 0, 16, 200);
    bar.update_thumbs();
    EXPECT_EQ(owner.visible_height(), 200);
    EXPECT_EQ(bar.thumb_height, 33);

    // Horizontally: a 300 x 16 bottom bar, view 300 - 10 - 20 - 30 = 240 wide.
    owner.band_left = 10, owner.margin_left = 20, owner.margin_right = 30;
    owner.content_width = 480;
    owner.scroll_x = 1000;
    scrollbar_t& bottom = *owner.bar_bottom;
    bottom.set_rect(0, 230, 300, 16);
    bottom.update_thumbs();
    EXPECT_EQ(bottom.thumb_width, 134);   // track 268 x 0.5
    EXPECT_EQ(owner.scroll_x, 240);
    EXPECT_EQ(bottom.thumb_x, 268 - 134);
    EXPECT_EQ(bottom.thumb_height, 0);
    // A 16 pixel tall bar without a horizontal thumb resets the offset; the
    // right bar, which is not, leaves it.
    owner.content_width = 200;
    owner.scroll_x = 30;
    bar.update_thumbs();
    EXPECT_EQ(owner.scroll_x, 30);
    bottom.update_thumbs();
    EXPECT_EQ(bottom.thumb_width, 0);
    EXPECT_EQ(owner.scroll_x, 0);
}

TEST_F(ScrollBarTest, StepsLandOnMultiplesAndStayInRange)
{
    struct row_t {
        int32_t from;
        bool forward;
        int32_t extra, to;
    } rows[] = {
        {45, false, 0, 40}, {45, true, 0, 60},   {40, false, 0, 20},  {40, true, 0, 60},
        {0, false, 0, 0},   {790, true, 0, 800}, {800, true, 0, 800}, {45, true, 40, 100},
        {45, false, 40, 0}, {100, false, 40, 40},
    };
    for (const row_t& r : rows) {
        scrollbar_t& bar = vertical(1000, r.from);
        bar.scroll_by_step(SCROLL_VERTICAL, r.forward, r.extra, 20);
        EXPECT_EQ(owner.scroll_y, r.to) << r.from << (r.forward ? " down" : " up") << " extra " << r.extra;
        // The thumb follows the new offset.
        EXPECT_EQ(bar.thumb_y, (int32_t)(135.0 * r.to / 800)) << r.from;
    }
    // Without anything to scroll, stepping keeps the offset at 0.
    scrollbar_t& bar = vertical(100, 0);
    bar.scroll_by_step(SCROLL_VERTICAL, true, 0, 20);
    EXPECT_EQ(owner.scroll_y, 0);
}

TEST_F(ScrollBarTest, RevealScrollsJustEnough)
{
    struct row_t {
        int32_t scroll, y, h, after;
    } rows[] = {
        {0, 150, 20, 0},      // visible already
        {0, 190, 20, 10},     // bottom edge below the view
        {100, 50, 20, 50},    // above the view
        {100, 100, 200, 100}, // exactly the view
        {0, 300, 300, 300},   // taller than the view: its top shows
        {50, -10, 5, 0},      // never before the start
    };
    for (const row_t& r : rows) {
        vertical(1000, r.scroll);
        owner.reveal_y(r.y, r.h);
        EXPECT_EQ(owner.scroll_y, r.after) << r.scroll << " " << r.y << " " << r.h;
        EXPECT_EQ(owner.bar_right->thumb_y, (int32_t)(135.0 * r.after / 800)) << r.y;
    }

    struct xrow_t {
        int32_t scroll, x, after;
    } xrows[] = {{0, 299, 0}, {0, 300, 1}, {50, 10, 10}, {50, -5, 0}, {10, 200, 10}};
    for (const xrow_t& r : xrows) {
        owner.widget_t::set_rect(0, 0, 300, 200);
        owner.content_width = 1000;
        owner.scroll_x = r.scroll;
        owner.reveal_x(r.x);
        EXPECT_EQ(owner.scroll_x, r.after) << r.scroll << " " << r.x;
    }
}

TEST_F(ScrollBarTest, HoldingAnArrowStepsAtOnceThenAfterTheFirstDelayThenSteadily)
{
    scrollbar_t& bar = vertical(10000, 0);
    // Down arrow of the bar at screen (400, 50): its bottom 16 pixels.
    const int32_t mx = 405, my = 50 + 200 - 5;
    std::vector<double> steps;
    input_sample_t sample;
    sample.x = mx, sample.y = my, sample.left = true;
    for (int frame = 0; frame <= 100; frame++) {
        double now = frame * 0.01;
        scene.clock.total = now;
        input.end_frame();
        input.poll(sample, now);   // clears the deadline once it has passed
        if (frame == 0)
            input.mouse_event(INPUT_LEFT_DOWN);
        input.held[INPUT_HELD_LEFT] = 1;
        ASSERT_EQ(bar.hit_test(mx, my), &bar);
        int32_t before = owner.scroll_y;
        bar.hover();
        if (owner.scroll_y != before) {
            EXPECT_EQ(owner.scroll_y - before, 20);
            steps.push_back(now);
        }
    }
    // Steps at 0, just after 0.4, then every 0.08 (plus at most one frame).
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], 0.0);
    EXPECT_NEAR(steps[1], 0.40, 0.0101);
    for (size_t i = 2; i < steps.size(); i++)
        EXPECT_NEAR(steps[i] - steps[i - 1], 0.08, 0.0101) << i;
    EXPECT_LE(steps.size(), 9u);
    EXPECT_EQ(list.cursor_kind, CURSOR_CLICK);

    // The up arrow steps back.
    input.fast_run_deadline = 0;
    int32_t at = owner.scroll_y;
    press_at(405, 52, true);
    bar.hover();
    EXPECT_EQ(owner.scroll_y, at - 20);
}

TEST_F(ScrollBarTest, ClickingTheTrackCentresTheThumbAndDragging)
{
    scrollbar_t& bar = vertical(1000, 0);
    ASSERT_EQ(bar.thumb_height, 33);
    // Below the thumb: 100 pixels down the track (screen y 50 + 16 + 100).
    press_at(405, 166, true);
    bar.hover();
    EXPECT_EQ(bar.thumb_y, 100 - 33 / 2);
    EXPECT_EQ(owner.scroll_y, (int32_t)(84.0 / 135 * 800));
    EXPECT_EQ(scene.captured, &bar);
    EXPECT_EQ(scene.drag_y, 84);
    EXPECT_EQ(scene.drag_mouse_y, 166);

    // Dragging moves the thumb with the mouse, clamped to the track.
    press_at(405, 196, false);
    bar.held_step();
    EXPECT_EQ(bar.thumb_y, 114);
    EXPECT_EQ(owner.scroll_y, (int32_t)(114.0 / 135 * 800));
    press_at(405, 900, false);
    bar.held_step();
    EXPECT_EQ(bar.thumb_y, 135);
    EXPECT_EQ(owner.scroll_y, 800);
    press_at(405, -500, false);
    bar.held_step();
    EXPECT_EQ(bar.thumb_y, 0);
    EXPECT_EQ(owner.scroll_y, 0);

    // A press on the thumb itself only starts the drag; the bottom end of
    // the track clamps the centred thumb.
    scene.captured = nullptr;
    press_at(405, 50 + 16 + 10, true);
    bar.hover();
    EXPECT_EQ(bar.thumb_y, 0);
    EXPECT_EQ(scene.captured, &bar);
    press_at(405, 50 + 16 + 167, true);
    bar.hover();
    EXPECT_EQ(bar.thumb_y, 135);
    EXPECT_EQ(owner.scroll_y, 800);
}

TEST_F(ScrollBarTest, TheWheelScrollsVerticallyWithTheExtra)
{
    scrollbar_t& bar = vertical(1000, 45);
    input.end_frame();
    input.mouse_x = 405, input.mouse_y = 150;
    input.mouse_event(INPUT_WHEEL_TOWARD);
    bar.hover();
    EXPECT_EQ(owner.scroll_y, 100);
    input.end_frame();
    input.mouse_event(INPUT_WHEEL_AWAY);
    bar.hover();
    EXPECT_EQ(owner.scroll_y, 40);
}

TEST_F(ScrollBarTest, HitTestsAndDrawing)
{
    scrollbar_t& bar = vertical(1000, 400);
    list.cursor_kind = 7;
    EXPECT_EQ(bar.hit_test(405, 150), &bar);
    EXPECT_EQ(list.cursor_kind, CURSOR_ARROW);
    EXPECT_EQ(bar.hit_test(416, 150), nullptr);   // right edge is outside
    EXPECT_EQ(bar.hit_test(399, 150), nullptr);
    list.cursor_kind = 0;
    EXPECT_EQ(bar.hit_test(405, 50), &bar);
    EXPECT_EQ(list.cursor_kind, CURSOR_CLICK);

    list.clear();
    bar.draw(list);
    ASSERT_EQ(list.used, 4);
    struct rec_t {
        int x1, y1, x2, y2, sx1, sy1, sx2, sy2;
    } want[] = {
        {400, 50, 416, 66, 260, 190, 276, 206},     // up arrow
        {400, 234, 416, 250, 260, 210, 276, 226},   // down arrow
        {400, 66, 416, 234, 200, 190, 216, 230},    // track
        {400, 133, 416, 166, 220, 190, 236, 230},   // thumb at 16 + 67, 33 long
    };
    for (int i = 0; i < 4; i++) {
        const drawcmd_t& r = list.records[i];
        EXPECT_EQ(r.page, DRAW_PAGE_SKIN) << i;
        EXPECT_EQ(r.color, 0xFFFFFFFFu) << i;
        EXPECT_EQ((int)r.x1, want[i].x1) << i;
        EXPECT_EQ((int)r.y1, want[i].y1) << i;
        EXPECT_EQ((int)r.x2, want[i].x2) << i;
        EXPECT_EQ((int)r.y2, want[i].y2) << i;
        EXPECT_EQ((int)r.sx1, want[i].sx1) << i;
        EXPECT_EQ((int)r.sy1, want[i].sy1) << i;
        EXPECT_EQ((int)r.sx2, want[i].sx2) << i;
        EXPECT_EQ((int)r.sy2, want[i].sy2) << i;
    }
    // Hovered: page 1; captured: the held thumb picture.
    scene.hovered = &bar;
    scene.captured = &bar;
    list.clear();
    bar.draw(list);
    ASSERT_EQ(list.used, 4);
    EXPECT_EQ(list.records[0].page, DRAW_PAGE_HOVER_SKIN);
    EXPECT_EQ((int)list.records[3].sx1, 240);
    scene.hovered = scene.captured = nullptr;

    bar.flags |= WIDGET_NODRAW;
    list.clear();
    bar.draw(list);
    EXPECT_EQ(list.used, 0);
    bar.flags = WIDGET_DISABLED;
    EXPECT_EQ(bar.hit_test(405, 150), nullptr);

    // Nothing to scroll: nothing drawn, never hit.
    bar.flags = 0;
    vertical(200, 0);
    EXPECT_EQ(bar.hit_test(405, 150), nullptr);
    EXPECT_EQ(bar.hit_test(405, 52), nullptr);
    list.clear();
    bar.draw(list);
    EXPECT_EQ(list.used, 0);
}

TEST_F(ScrollBarTest, TheOwnerMakesRoomForTheBarsThatScroll)
{
    struct row_t {
        int32_t content_w, content_h;
        int32_t owner_w, owner_h;
        bool right, bottom;
        int32_t right_h, bottom_w;
    } rows[] = {
        {100, 1000, 284, 200, true, false, 200, 0},
        {1000, 1000, 284, 184, true, true, 184, 284},
        {1000, 100, 300, 184, false, true, 0, 300},
        {100, 100, 300, 200, false, false, 0, 0},
    };
    for (const row_t& r : rows) {
        // Each row starts from freshly made bars, whose thumbs are not known yet.
        owner_t o(&window);
        o.create_scroll_bars();
        o.content_width = r.content_w, o.content_height = r.content_h;
        o.set_rect(10, 20, 300, 200);
        EXPECT_EQ(o.x, 10);
        EXPECT_EQ(o.y, 20);
        EXPECT_EQ(o.width, r.owner_w) << r.content_w << "x" << r.content_h;
        EXPECT_EQ(o.height, r.owner_h) << r.content_w << "x" << r.content_h;
        EXPECT_EQ(o.bar_right->thumb_height != 0, r.right) << r.content_w << "x" << r.content_h;
        EXPECT_EQ(o.bar_bottom->thumb_width != 0, r.bottom) << r.content_w << "x" << r.content_h;
        EXPECT_EQ(o.bar_right->parent, &window);
        if (r.right) {
            EXPECT_EQ(o.bar_right->x, 294);
            EXPECT_EQ(o.bar_right->y, 20);
            EXPECT_EQ(o.bar_right->height, r.right_h) << r.content_w << "x" << r.content_h;
        }
        if (r.bottom) {
            EXPECT_EQ(o.bar_bottom->x, 10);
            EXPECT_EQ(o.bar_bottom->y, 204);
            EXPECT_EQ(o.bar_bottom->width, r.bottom_w) << r.content_w << "x" << r.content_h;
        }
    }
    // Too narrow for two arrows: stored as given.
    owner.content_width = owner.content_height = 1000;
    owner.set_rect(1, 2, 32, 50);
    EXPECT_EQ(owner.width, 32);
    EXPECT_EQ(owner.height, 50);
}

}  // namespace
