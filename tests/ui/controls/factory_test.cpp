// The widget factory and the button: kinds, common attributes, skin regions
// with "layer", fonts by id, cursor kinds, hover, press, capture, drag,
// focus pulse, the check box, and the by-path operations.
#include "ui/controls/factory.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/log.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/skin.h"

#include "tests/ui/controls/ui_test_support.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a small scene tree by hand, lets the factory turn its nodes into widgets, and drives
// those widgets without a running program. The fixture points the global scene, input, draw list
// and command manager at its own members, so they must be set before any widget is made. Tests
// then call hit_test, hover, held_step, focus_step and draw directly, after feeding a press or a
// mouse move to the input state. What happened is read back from the command queue, the recorder,
// the draw list, the log and the scene's captured widget.
xmlnode_t* region(xmlnode_t* bitmap, const char* id, const char* pos, const char* size)
{
    xmlnode_t* r = add(bitmap, "rect", id);
    r->attr("pos") = pos;
    r->attr("size") = size;
    return r;
}

// Records every command offered to it.
struct recorder_t : cmdhandler_t {
    // Filled in step with contexts: the same index in both describes one command.
    std::vector<std::string> seen;
    std::vector<uint32_t> contexts;
    void try1(bool*) override
    {
        seen.push_back(command_text());
        contexts.push_back(context_widget_handle);
    }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// GoogleTest builds a new fixture for each test, so nodes, queued commands and input do not carry
// over from one test to the next.
struct FactoryTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    recorder_t recorder;
    xmlnode_t *fonts = nullptr, *bitmap = nullptr, *ui = nullptr, *window_node = nullptr;
    test_window_t* window = nullptr;

    // The globals come first, since the nodes, regions and widgets made afterwards are looked up
    // through them.
    FactoryTest()
    {
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        commands.register_handler(&recorder);
        fonts = add(scene.root, "", "Font");
        bitmap = add(scene.root, "", "Bitmap");
        // Left 0, top 32, 80 wide and 24 high. The sizes, edges and source positions expected in
        // the tests below come from these numbers.
        region(bitmap, "btn", "0,32", "80,24");
        region(bitmap, "other", "100,100", "10,12");
        ui = add(scene.root, "", "UserInterface");
        window_node = add(ui, "window", "main");
        // Must stay the window's first child: the by-path test fetches it with child(0).
        add(window_node, "", "resizedraw");
        window = new test_window_t(window_node);
        // The offset is not zero, so mixing up window and screen coordinates shows in the results.
        window->x = 100, window->y = 50, window->width = 400, window->height = 300;
    }
    // The globals point at members that are about to be destroyed, so they are cleared here.
    ~FactoryTest() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }

    // Call it before make() when a test needs the font, because a widget gets its font when it is
    // created. The first font added also becomes the default.
    font_gdi_t* add_font(const char* id, int size)
    {
        xmlnode_t* f = add(fonts, "font", id);
        f->attr("fontname") = "DejaVu Sans";
        f->attr("fontsize").format("%d", size);
        f->attr("fontcolor") = "ffffff";
        resource_loader_t none;
        font_gdi_t* font = font_create(*f, list, none);
        f->set_object(font);
        return font;
    }
    // A control node under the window with the given attributes, built by the factory.
    widget_t* make(const char* kind, const char* id, std::vector<std::pair<const char*, const char*>> attrs = {})
    {
        // The new node goes to the end of the window's children, where the test of the kinds looks
        // for it.
        xmlnode_t* n = add(window_node, kind, id);
        // The attributes have to be in place before create_widget, which reads them. Without attrs
        // the node has just its kind and id.
        for (auto& a : attrs)
            n->attr(a.first) = a.second;
        return create_widget(n, window);
    }
    void frame_with(uint8_t entry)
    {
        // Closing the frame first drops the entry of the one before, so the new entry is the
        // single press that the widgets see.
        input.end_frame();
        input.mouse_event((input_entry_t)entry);
    }
};

TEST_F(FactoryTest, EachKindGetsItsWidgetAndOtherKindsNone)
{
    // widget tells whether the factory makes anything for the kind, button whether the result is a
    // button_t. "Button" is there to show that the case of the letters counts.
    struct row_t {
        const char* kind;
        bool widget;
        bool button;
    } rows[] = {{"button", true, true},   {"check", true, true},   {"input", true, false},
                {"combo", true, false},   {"menu", true, false},   {"treelist", true, false},
                {"panel", true, false},   {"tile", false, false},  {"window", false, false},
                {"Button", false, false}, {"static", false, false}};
    for (const row_t& r : rows) {
        widget_t* w = make(r.kind, r.kind, {{"src", "btn"}});
        EXPECT_EQ(w != nullptr, r.widget) << r.kind;
        xmlnode_t* n = window_node->children[window_node->child_count() - 1];
        // For the kinds without a widget both sides are null, so this also checks that the node
        // was left without an object.
        EXPECT_EQ(n->object, (nodeobject_t*)w) << r.kind;
        if (!w)
            continue;
        EXPECT_EQ(dynamic_cast<button_t*>(w) != nullptr, r.button) << r.kind;
        EXPECT_EQ(w->parent, window) << r.kind;
        EXPECT_EQ(w->node, n) << r.kind;
        // The size comes from the region "btn" named by "src", as no width or height is given.
        EXPECT_EQ(w->width, 80) << r.kind;
        EXPECT_EQ(w->height, 24) << r.kind;
    }
}

TEST_F(FactoryTest, InputAndComboGetInputBoxesWithTheirFirstText)
{
    for (const char* kind : {"input", "combo"}) {
        inputbox_t* box = inputbox_of(make(kind, kind, {{"src", "btn"}, {"text", "x"}}));
        ASSERT_NE(box, nullptr) << kind;
        EXPECT_STREQ(box->plain_text().c_str(), "x") << kind;
        EXPECT_TRUE(box->text.empty()) << kind << ": the model alone holds the text";
    }
    EXPECT_EQ(make("combo", "c")->flags & WIDGET_COMBO, (uint32_t)WIDGET_COMBO);
    EXPECT_EQ(make("input", "i")->flags & WIDGET_COMBO, 0u);
    // The literal holds a backslash and an n, not a line feed; the input box turns the pair into a
    // real one.
    EXPECT_STREQ(inputbox_of(make("input", "lines", {{"text", "a\\nb\\n"}}))->plain_text().c_str(), "a\nb\n");
    // A combo drops line feeds: the escaped breaks of its text join up.
    EXPECT_STREQ(inputbox_of(make("combo", "one", {{"text", "a\\nb"}}))->plain_text().c_str(), "ab");
    // A button does not translate the pair and keeps both characters.
    EXPECT_STREQ(make("button", "b", {{"text", "a\\nb"}})->text.c_str(), "a\\nb");
}

TEST_F(FactoryTest, FlagWordsAreFoundAnywhereInTheFlagText)
{
    // The third field is kept apart because "hidden" ends up in the node's flags, while the other
    // words set bits in the widget's. "xdragablex" shows that a word counts even inside a longer
    // one, and "HIDDEN" that case matters.
    struct row_t {
        const char* flag;
        uint32_t flags;
        bool hidden;
    } rows[] = {{"hidden|nodraw", WIDGET_NODRAW, true},
                {"disactive", WIDGET_DISABLED, false},
                {"readonly warptext", WIDGET_READONLY | WIDGET_WRAPTEXT, false},
                {"xdragablex|world", WIDGET_DRAGABLE | WIDGET_WORLD, false},
                {"", 0, false},
                {"HIDDEN", 0, false}};
    for (const row_t& r : rows) {
        widget_t* w = make("button", "b", {{"flag", r.flag}});
        // Compares the whole value, so a stray extra bit fails as well.
        EXPECT_EQ(w->flags, r.flags) << r.flag;
        EXPECT_EQ((w->node->flags & NODE_HIDDEN) != 0, r.hidden) << r.flag;
    }
    EXPECT_EQ(make("button", "l", {{"textalign", "left"}})->flags, (uint32_t)WIDGET_ALIGN_LEFT);
    // Right alignment has no bit of its own here: the flags stay 0.
    EXPECT_EQ(make("button", "r", {{"textalign", "right"}})->flags, 0u);
}

TEST_F(FactoryTest, RegionsWithALayerMoveDownOnceByWholePages)
{
    xmlnode_t* r = region(bitmap, "layered", "10,20", "8,6");
    // One layer is 256 pixels: top 20 becomes 276, and bottom 20 + 6 becomes 282. Left and right
    // stay as they were.
    r->attr("layer") = "1";
    rect_t a, b;
    ASSERT_TRUE(find_region("layered", a));
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.top, 276);
    EXPECT_EQ(a.right, 18);
    EXPECT_EQ(a.bottom, 282);
    EXPECT_STREQ(r->attr("pos").c_str(), "10,276");
    // The moved position is written back and the layer emptied, so the second lookup below gives
    // 276 again and not 532.
    EXPECT_TRUE(r->attr("layer").empty());
    ASSERT_TRUE(find_region("layered", b));
    EXPECT_EQ(b.top, 276);
}

TEST_F(FactoryTest, AnUnknownRegionIsLoggedAndLeavesTheRectangleAlone)
{
    // Has to live before the first lookup. take() empties it, so each check sees the messages of
    // its own step.
    log_capture_t capture;
    for (const char* name : {"", "nope"}) {
        // Known values, to show that a failed lookup writes nothing into the rectangle.
        rect_t r = make_rect(1, 2, 3, 4);
        EXPECT_FALSE(find_region(name, r));
        std::string log = capture.take();
        // The space after the name is part of the search, so a longer name starting the same way
        // would not match.
        EXPECT_NE(log.find(std::string("bitmap_setrect failed! ") + name + " "), std::string::npos) << log;
        EXPECT_EQ(r.left, 1);
        EXPECT_EQ(r.bottom, 4);
    }
    // A control without "src" gets the attribute, an all-zero picture and the log line.
    widget_t* w = make("button", "nosrc");
    EXPECT_NE(capture.take().find("bitmap_setrect failed!"), std::string::npos);
    EXPECT_GE(w->node->attr_find("src"), 0);
    EXPECT_TRUE(w->src.empty());
    EXPECT_EQ(w->width, 0);
    // A size without a comma is not read.
    region(bitmap, "bad", "5,6", "20");
    rect_t bad;
    // The lookup still succeeds: the position is read, and the size without a comma leaves the
    // width at 0.
    ASSERT_TRUE(find_region("bad", bad));
    EXPECT_EQ(bad.left, 5);
    EXPECT_EQ(bad.width(), 0);
}

TEST_F(FactoryTest, FontsAreFoundByIdWithTheFirstAsTheDefault)
{
    // The order matters: "normal" is added first and is therefore what an unknown or absent font
    // id falls back to.
    font_gdi_t* first = add_font("normal", 12);
    font_gdi_t* title = add_font("title", 16);
    EXPECT_EQ(make("button", "a", {{"font", "title"}})->font, title);
    EXPECT_EQ(make("button", "b", {{"font", "nosuch"}})->font, first);
    widget_t* c = make("button", "c");
    EXPECT_EQ(c->font, first);
    // The node had no "font" attribute; after creation it has one.
    EXPECT_GE(c->node->attr_find("font"), 0);
}

TEST_F(FactoryTest, WithoutAFontNodeTheLookupIsLoggedAndGivesNoFont)
{
    // A scene without the Font node that the fixture adds. The global is switched to it just for
    // the lookup and put back before this scene goes out of scope.
    scene_t bare;
    g_scene = &bare;
    std::string log;
    {
        log_capture_t capture;
        EXPECT_EQ(find_font("title"), nullptr);
        // The text is taken out while the capture lives, because the capture and its text end with
        // the block.
        log = capture.take();
    }
    g_scene = &scene;
    EXPECT_NE(log.find("scene_t::error >> can't find node[Font]"), std::string::npos) << log;
}

TEST_F(FactoryTest, CursorWordsAndTextAttributes)
{
    // The last two rows give the same cursor: "hand" and an empty word both end as 2.
    struct row_t {
        const char* word;
        int32_t kind;
    } rows[] = {{"arrow", 0}, {"empty", 1},     {"ibeam", 3}, {"resize_rightdown", 7},
                {"move", 10}, {"vertical", 11}, {"hand", 2},  {"", 2}};
    for (const row_t& r : rows) {
        control_t* w = (control_t*)make("button", "b", {{"cursor", r.word}});
        EXPECT_EQ(w->cursor, r.kind) << r.word;
    }
    // Two ways to write a colour: six hex digits, or three decimal numbers with commas. Both come
    // out opaque, with FF in the top byte.
    control_t* b = (control_t*)make("check", "c", {{"text", "Hi"}, {"textcolor", "ff0000"}, {"textshadow", "0,0,255"}});
    EXPECT_STREQ(b->text.c_str(), "Hi");
    EXPECT_EQ(b->text_color, 0xFFFF0000u);
    EXPECT_EQ(b->text_shadow, 0xFF0000FFu);
    // The width before any draw; the label's own width is added by the first draw, as the check
    // box test shows.
    EXPECT_EQ(b->check_width, 25);
    EXPECT_EQ(b->cursor, CURSOR_CLICK);
    control_t* plain = (control_t*)make("button", "p");
    EXPECT_EQ(plain->check_width, 0);
    // Without attributes the text is opaque black and the shadow is 0.
    EXPECT_EQ(plain->text_color, 0xFF000000u);
    EXPECT_EQ(plain->text_shadow, 0u);
    // Only buttons read "cursor": other controls show the arrow.
    EXPECT_EQ(((control_t*)make("input", "i", {{"cursor", "ibeam"}}))->cursor, CURSOR_ARROW);
}

TEST_F(FactoryTest, ADisabledButtonIsNeverHitAndLeavesTheCursor)
{
    widget_t* b = make("button", "b", {{"src", "btn"}, {"flag", "disactive"}, {"cursor", "ibeam"}});
    // Set to a known value, so that a change made by hit_test would show.
    list.cursor_kind = 0;
    // The button sits at 0,0 in the window, and hit_test takes screen coordinates, hence the
    // window's position is added.
    EXPECT_EQ(b->hit_test(window->x + 5, window->y + 5), nullptr);
    EXPECT_EQ(list.cursor_kind, 0);
    widget_t* e = make("button", "e", {{"src", "btn"}, {"cursor", "ibeam"}});
    EXPECT_EQ(e->hit_test(window->x + 5, window->y + 5), e);
    // hit_test itself sets the cursor when it hits.
    EXPECT_EQ(list.cursor_kind, CURSOR_IBEAM);
    // Right and bottom edges are outside.
    EXPECT_EQ(e->hit_test(window->x + 80, window->y + 5), nullptr);
    // With a size of 80 by 24, x offset 80 and y offset 24 are the first ones outside; 79,23 is
    // the last point inside.
    EXPECT_EQ(e->hit_test(window->x + 79, window->y + 24), nullptr);
    EXPECT_EQ(e->hit_test(window->x + 79, window->y + 23), e);
}

TEST_F(FactoryTest, AClickQueuesTheCommandWithTheButtonAsContext)
{
    button_t* b = (button_t*)make("button", "b", {{"src", "btn"}, {"command", "ui.show UserInterface/x"}});
    frame_with(INPUT_LEFT_DOWN);
    // hover() is called directly, so the mouse position plays no part in choosing the button.
    b->hover();
    ASSERT_EQ(commands.queue.count(), 1);
    EXPECT_EQ(commands.queue[0]->context_widget, b->handle());
    // The command reaches the recorder at this point and not at the click; running the queue also
    // empties it, which the later counts rely on.
    commands.run_queue();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], "ui.show UserInterface/x");
    EXPECT_EQ(recorder.contexts[0], b->handle());
    // Hovering without a press, or a right press, posts nothing.
    frame_with(INPUT_RIGHT_DOWN);
    b->hover();
    input.end_frame();
    b->hover();
    EXPECT_EQ(commands.queue.count(), 0);
    // A button without the dragable or world flag does not capture the mouse.
    EXPECT_EQ(scene.captured, nullptr);
    // Enter on the focused button posts it as well.
    frame_with(KEY_ENTER);
    // Called on the button itself; scene.focus is not set in this test.
    b->focus_step();
    EXPECT_EQ(commands.queue.count(), 1);
}

TEST_F(FactoryTest, ACheckBoxTogglesOnItsLabelAndQueuesItsCommand)
{
    // The font has to exist before the check box, which needs it to measure its label.
    font_gdi_t* font = add_font("normal", 12);
    button_t* c = (button_t*)make("check", "c", {{"src", "btn"}, {"text", "Show hidden files"}, {"command", "user.toogle k"}});
    ASSERT_EQ(c->font, font);
    c->width = 20;   // the box alone; the label lies to its right
    int32_t label = measure_text(*font, "Show hidden files");
    // Keeps the probe point clear of the box: it lies label + 15 from the left edge, at least 56
    // here, while the box is 20 wide.
    ASSERT_GT(label, 40);
    const int32_t mx = window->x + 20 + label - 5, my = window->y + 5;
    EXPECT_EQ(c->hit_test(mx, my), nullptr);   // before the first draw only the box counts
    list.clear();
    c->draw(list);
    // Drawing measures the label. The probe point at label + 15 now lies within label + 25, so the
    // same point is hit.
    EXPECT_EQ(c->check_width, label + 25);
    EXPECT_EQ(c->hit_test(mx, my), c);
    input.mouse_x = mx, input.mouse_y = my;
    frame_with(INPUT_LEFT_DOWN);
    c->hover();
    EXPECT_TRUE(c->flags & WIDGET_CHECKED);
    EXPECT_EQ(commands.queue.count(), 1);
    // The frame was not ended, so the same press is seen a second time and switches the mark off
    // again.
    c->hover();
    EXPECT_FALSE(c->flags & WIDGET_CHECKED);
}

TEST_F(FactoryTest, DraggingMovesTheButtonWithTheMouseAndRunsItsCallbackAtOnce)
{
    button_t* b = (button_t*)make("button", "b", {{"src", "btn"}, {"flag", "dragable"}, {"callback", "drag.step"}});
    b->x = 30, b->y = 40;
    input.mouse_x = 200, input.mouse_y = 100;
    frame_with(INPUT_LEFT_DOWN);
    b->hover();
    ASSERT_EQ(scene.captured, b);
    // Drops the press but not the capture, as in a later frame with the button still held.
    input.end_frame();
    b->held_step();   // the mouse did not move: nothing happens
    EXPECT_EQ(recorder.seen.size(), 0u);
    // Position and step are changed together so that they agree: 200 + 15 is 215 and 100 - 10 is
    // 90. The button moves by the same step, from 30,40 to 45,30.
    input.mouse_x = 215, input.mouse_y = 90, input.dx = 15, input.dy = -10;
    b->held_step();
    EXPECT_EQ(b->x, 45);
    EXPECT_EQ(b->y, 30);
    ASSERT_EQ(recorder.seen.size(), 1u);   // executed, not queued
    EXPECT_EQ(recorder.seen[0], "drag.step");
    EXPECT_EQ(commands.queue.count(), 0);
}

TEST_F(FactoryTest, AWorldButtonCapturesOnAnyButtonAndIsNotMoved)
{
    button_t* b = (button_t*)make("button", "w", {{"src", "btn"}, {"flag", "world"}, {"callback", "drag.step"}});
    for (uint8_t entry : {INPUT_LEFT_DOWN, INPUT_MIDDLE_DOWN, INPUT_RIGHT_DOWN}) {
        // Cleared in each round, so that every one of the three presses has to capture by itself.
        scene.captured = nullptr;
        frame_with(entry);
        b->hover();
        EXPECT_EQ(scene.captured, b) << (int)entry;
    }
    // A move that would drag a dragable button; here x stays 0 and the callback is not run.
    input.mouse_x = 300, input.dx = 50;
    b->held_step();
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(recorder.seen.size(), 0u);
}

TEST_F(FactoryTest, TheHoverPageTheFocusPulseAndTheCheckStates)
{
    button_t* b = (button_t*)make("check", "c", {{"src", "btn"}});
    b->x = 10, b->y = 20;
    list.clear();
    b->draw(list);
    ASSERT_EQ(list.used, 1);
    // A copy, since the list is cleared and refilled further down.
    drawcmd_t r = list.records[0];
    EXPECT_EQ(r.page, DRAW_PAGE_SKIN);
    // Window 100 plus button 10; y is 50 + 20 in the same way, and the right edge is 110 + 80.
    EXPECT_EQ(r.x1, 110);
    EXPECT_EQ(r.y1, 70);
    EXPECT_EQ(r.x2, 190);
    EXPECT_EQ(r.sx1, 0);
    EXPECT_EQ(r.sy1, 32);
    EXPECT_EQ(r.color, 0xFFFFFFFFu);

    scene.hovered = b;
    b->flags |= WIDGET_CHECKED;
    list.clear();
    b->draw(list);
    EXPECT_EQ(list.records[0].page, DRAW_PAGE_HOVER_SKIN);
    // The state moves the source rectangle sideways: left goes from 0 to 40 when checked, and to
    // 20 when disabled.
    EXPECT_EQ(list.records[0].sx1, 40);
    b->flags |= WIDGET_DISABLED;   // disabled wins over checked
    list.clear();
    b->draw(list);
    EXPECT_EQ(list.records[0].sx1, 20);

    scene.hovered = nullptr;
    scene.focus = b;
    // Fixes the pulse at its starting value, so the alpha below is exactly 177.
    scene.clock.total = 0;
    list.clear();
    b->draw(list);
    // Focus adds a second record over the normal picture: white, with the pulse as its alpha.
    ASSERT_EQ(list.used, 2);
    EXPECT_EQ(list.records[1].page, DRAW_PAGE_HOVER_SKIN);
    EXPECT_EQ(list.records[1].color, ((uint32_t)177 << 24) | 0xFFFFFFu);

    // Suppresses the focus record too, although the button still has the focus.
    b->flags |= WIDGET_NODRAW;
    list.clear();
    b->draw(list);
    EXPECT_EQ(list.used, 0);
}

TEST_F(FactoryTest, ThePulseFollowsTheFrameClock)
{
    const double pi = 3.14159265358979;
    // The three results fit 50 + 127.5 * (1 + sin 4t), cut to a whole number: 177.5 gives 177, 305
    // is held at 255, and the lowest point is 50.
    EXPECT_EQ(button_t::pulse_alpha(0), 177);
    EXPECT_EQ(button_t::pulse_alpha(pi / 8), 255);       // sin = 1: 305 clamps
    EXPECT_EQ(button_t::pulse_alpha(3 * pi / 8), 50);    // sin = -1
}

TEST_F(FactoryTest, LabelsAreCentredOrLeftAlignedOnTheFontCell)
{
    font_gdi_t* font = add_font("normal", 12);
    // A null shadow means that the attribute is not set at all.
    struct row_t {
        const char* align;
        const char* shadow;
    } rows[] = {{"left", nullptr}, {"center", nullptr}, {"left", "808080"}};
    for (const row_t& r : rows) {
        std::vector<std::pair<const char*, const char*>> attrs = {{"src", "btn"}, {"text", "OK"}, {"textalign", r.align}};
        if (r.shadow)
            attrs.push_back({"textshadow", r.shadow});
        button_t* b = (button_t*)make("button", "b", attrs);
        b->x = 10, b->y = 20;
        list.clear();
        b->draw(list);
        const int32_t sx = window->x + 10, sy = window->y + 20;
        // 80 and 24 are the size of "btn". Centred text gets half of the space left over: a 20
        // pixel label would start 30 pixels in.
        int32_t tx = sx + (std::strcmp(r.align, "left") == 0 ? 0 : (80 - measure_text(*font, "OK")) / 2);
        int32_t ty = sy + (24 - font->cell) / 2;
        drawlist_t expected;
        // The shadow goes one pixel right and down, and is drawn before the text: the records are
        // compared in order, so swapping the two would fail.
        if (r.shadow)
            draw_run(*font, &expected, "OK", tx + 1, ty + 1, 0xFF808080u, RUN_DRAW);
        draw_run(*font, &expected, "OK", tx, ty, 0xFF000000u, RUN_DRAW);
        // The extra record is the button's picture, which comes first and is skipped in the
        // comparison below.
        ASSERT_EQ(list.used, 1 + expected.used) << r.align;
        EXPECT_EQ(std::memcmp(list.records + 1, expected.records, sizeof(drawcmd_t) * expected.used), 0) << r.align;
    }
}

TEST_F(FactoryTest, TextAndImagesByPath)
{
    make("button", "ok", {{"src", "btn"}, {"text", "OK"}});
    make("input", "edit", {{"src", "btn"}, {"text", "typed"}});
    xmlnode_t* layer = window_node->child(0);
    xmlnode_t* t = add(layer, "tile", "title");
    // Made by hand and attached to its node, because the factory creates nothing for the kind
    // "tile".
    tile_t* tile = new tile_t;
    t->set_object(tile);
    tile->text = "Title";

    EXPECT_STREQ(get_text_by_path("UserInterface/main/ok").c_str(), "OK");
    // The text of an input box is held by its model and not by the widget's text field, so the
    // lookup has to go through the box.
    EXPECT_STREQ(get_text_by_path("UserInterface/main/edit").c_str(), "typed");
    EXPECT_STREQ(get_text_by_path("UserInterface/main/resizedraw/title").c_str(), "Title");
    set_text_by_path("UserInterface/main/ok", "Yes");
    set_text_by_path("UserInterface/main/resizedraw/title", "New");
    EXPECT_STREQ(widget_of(scene.find("UserInterface/main/ok"))->text.c_str(), "Yes");
    set_text_by_path("UserInterface/main/edit", "one\ntwo");
    EXPECT_STREQ(get_text_by_path("UserInterface/main/edit").c_str(), "one\ntwo");
    EXPECT_STREQ(tile->text.c_str(), "New");

    set_image_by_path("UserInterface/main/ok", "other");
    // The region "other" starts at 100,100, which differs from the 0,32 of "btn", so a changed
    // picture is easy to tell.
    EXPECT_EQ(widget_of(scene.find("UserInterface/main/ok"))->src.left, 100);
    set_image_by_path("UserInterface/main/resizedraw/title", "other");
    EXPECT_EQ(tile->src.top, 100);
    set_image_by_path("UserInterface/main/edit", "other");   // not a button: left alone
    EXPECT_EQ(widget_of(scene.find("UserInterface/main/edit"))->src.left, 0);

    log_capture_t capture;
    // A path that leads nowhere gives an empty text, and setting one there does no more than log.
    EXPECT_TRUE(get_text_by_path("UserInterface/main/none").empty());
    set_text_by_path("UserInterface/main/none", "x");
    std::string log = capture.take();
    EXPECT_NE(log.find("can't find node[UserInterface/main/none]"), std::string::npos);
}

}  // namespace
