// Scene: path cache, window order with the modal and popup rules, layout
// from "move", Tab focus, hit tests and the per-frame input delivery.
#include "scene/scene.h"

#include "command/cmdhandler.h"
#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/log.h"
#include "input/inputstate.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

xmlnode_t* add(xmlnode_t* parent, const char* name, const char* id)
{
    xmlnode_t* n = new xmlnode_t(name, parent);
    n->id = id;
    return n;
}

// A control that answers hit tests inside its rectangle (parent x + x, ...).
struct probe_widget_t : widget_t {
    int hovers = 0, held = 0, focused = 0;
    probe_widget_t(xmlnode_t* n, widget_t* p, int32_t px, int32_t py, int32_t w, int32_t h) : widget_t(n, p)
    {
        n->set_object(this);
        x = px, y = py, width = w, height = h;
    }
    void draw(drawlist_t&) override {}
    widget_t* hit_test(int32_t mx, int32_t my) override
    {
        int32_t ox = parent ? parent->x : 0, oy = parent ? parent->y : 0;
        return mx >= ox + x && mx < ox + x + width && my >= oy + y && my < oy + y + height ? this : nullptr;
    }
    void hover() override { hovers++; }
    void held_step() override { held++; }
    void focus_step() override { focused++; }
};

// A window: screen rectangle, controls asked through the scene.
struct probe_window_t : widget_t {
    probe_window_t(xmlnode_t* n, int32_t px, int32_t py, int32_t w, int32_t h)
    {
        node = n;
        n->set_object(this);
        x = px, y = py, width = w, height = h;
    }
    void draw(drawlist_t&) override {}
    widget_t* hit_test(int32_t mx, int32_t my) override { return g_scene->hit_test_children(this, mx, my); }
    void hover() override {}
};

struct SceneTest : testing::Test {
    scene_t scene;
    xmlnode_t* ui = nullptr;
    SceneTest()
    {
        g_scene = &scene;
        add(scene.root, "", "Font");
        ui = add(scene.root, "", "UserInterface");
        add(scene.root, "", "Process");
    }
    ~SceneTest() override
    {
        log_enable(false);
        g_scene = nullptr;
    }
    probe_window_t* window(const char* id, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags = 0)
    {
        xmlnode_t* n = add(ui, "window", id);
        add(n, "", "resizedraw");
        probe_window_t* win = new probe_window_t(n, x, y, w, h);
        win->flags = flags;
        return win;
    }
    probe_widget_t* control(probe_window_t* win, const char* kind, const char* id, int32_t x, int32_t y, int32_t w,
                            int32_t h)
    {
        return new probe_widget_t(add(win->node, kind, id), win, x, y, w, h);
    }
    std::string order() const
    {
        std::string s;
        for (xmlnode_t* c : ui->children)
            s += (s.empty() ? "" : ",") + std::string(c->id.c_str());
        return s;
    }
    std::string logged(const char* path)
    {
        log_capture_t capture;
        scene.find(path);
        return capture.take();
    }
};

}  // namespace

TEST_F(SceneTest, FindByPathWithTheCache)
{
    xmlnode_t* openfile = add(ui, "window", "openfile");
    xmlnode_t* list = add(openfile, "treelist", "treelist");
    EXPECT_EQ(scene.find("UserInterface/openfile/treelist"), list);
    EXPECT_EQ(scene.find("UserInterface//openfile///treelist"), list);   // runs of "/" are one
    EXPECT_EQ(scene.find("/UserInterface/openfile/treelist/"), list);

    struct case_t {
        const char* path;
        const char* log;
    } misses[] = {
        {"userinterface", "scene_t::error >> can't find node[userinterface]\r\n"},   // ids keep their case
        {"UserInterface/openfile/nothing", "scene_t::error >> can't find node[UserInterface/openfile/nothing]\r\n"},
        {"UserInterface/openfile/treelist/deeper",
         "scene_t::error >> can't find node[UserInterface/openfile/treelist/deeper]\r\n"},
        {"", "scene_t::error >> can't find node[]\r\n"},
        {"///", "scene_t::error >> can't find node[///]\r\n"},
    };
    for (const case_t& c : misses) {
        EXPECT_EQ(logged(c.path), c.log);
        EXPECT_EQ(logged(c.path), c.log);   // failures are not cached
        EXPECT_EQ(scene.find(c.path), nullptr);
    }
    EXPECT_EQ(logged(nullptr), "scene_t::error >> can't find node[]\r\n");

    // A repeated lookup is answered from the cache, not by walking: moved
    // elsewhere, the node is still found under its old path.
    xmlnode_t* other = add(scene.root, "", "Other");
    openfile->children.remove_at(0);
    other->append_child(list);
    EXPECT_EQ(logged("UserInterface/openfile/treelist"), "");
    EXPECT_EQ(scene.find("UserInterface/openfile/treelist"), list);
    // Once the node is gone its entry walks again instead of answering with freed memory.
    other->destroy_children();
    EXPECT_EQ(scene.find("UserInterface/openfile/treelist"), nullptr);
    xmlnode_t* again = add(openfile, "treelist", "treelist");
    EXPECT_EQ(scene.find("UserInterface/openfile/treelist"), again);
}

TEST_F(SceneTest, BringToTopAndClearModal)
{
    window("a", 0, 0, 10, 10);
    probe_window_t* b = window("b", 0, 0, 10, 10);
    probe_window_t* c = window("c", 0, 0, 10, 10);
    scene.bring_to_top(c->node);   // already last
    EXPECT_EQ(order(), "a,b,c");
    scene.bring_to_top(ui->child(0));
    EXPECT_EQ(order(), "b,c,a");
    scene.bring_to_top(scene.find("Process"));   // not a window: nothing moves
    EXPECT_EQ(order(), "b,c,a");

    scene.set_modal(b);
    scene.clear_modal();   // the window below the last one comes back on top
    EXPECT_EQ(scene.modal, nullptr);
    EXPECT_EQ(order(), "b,a,c");

    ui->children.remove_at(0);
    delete b->node;
    scene.set_modal(c);
    scene.clear_modal();   // exactly two windows: no reordering
    EXPECT_EQ(order(), "a,c");
}

TEST_F(SceneTest, ShowHideActivateWithModalAndPopup)
{
    probe_window_t* main = window("ruradoraze", 0, 0, 100, 100);
    probe_window_t* box = window("messagebox", 0, 0, 50, 50, WINDOW_SOLO | WINDOW_CENTER);
    probe_window_t* popup = window("popupmenu", 0, 0, 20, 40, WINDOW_POPUP);
    probe_window_t* other = window("console", 0, 0, 30, 30);
    box->node->flags |= NODE_HIDDEN;

    scene.window_shown(box);
    EXPECT_EQ(scene.modal, box);
    EXPECT_FALSE(box->hidden());
    EXPECT_EQ(order(), "ruradoraze,popupmenu,console,messagebox");

    // With the solo window open, activating or pressing another window keeps it on top.
    EXPECT_EQ(scene.window_activated(main), box);
    EXPECT_EQ(order(), "ruradoraze,popupmenu,console,messagebox");
    scene.window_pressed(other);
    EXPECT_EQ(order(), "ruradoraze,popupmenu,console,messagebox");

    scene.popup_owner = main;
    scene.popup_item = 7;
    scene.window_shown(popup);
    EXPECT_EQ(scene.popup, popup);
    EXPECT_EQ(order(), "ruradoraze,popupmenu,console,messagebox");   // the popup floats
    EXPECT_EQ(scene.window_activated(popup), nullptr);

    scene.window_hidden(other);   // not modal: the box stays modal
    EXPECT_EQ(scene.modal, box);
    scene.window_hidden(box);
    EXPECT_EQ(scene.modal, nullptr);
    EXPECT_TRUE(box->hidden());
    EXPECT_EQ(order(), "ruradoraze,popupmenu,messagebox,console");

    EXPECT_EQ(scene.window_activated(main), main);
    EXPECT_EQ(order(), "popupmenu,messagebox,console,ruradoraze");
    scene.window_pressed(popup);
    EXPECT_EQ(order(), "popupmenu,messagebox,console,ruradoraze");

    scene.window_hidden(popup);
    EXPECT_EQ(scene.popup, nullptr);
    EXPECT_EQ(scene.popup_owner, nullptr);
    EXPECT_EQ(scene.popup_item, 0u);
}

TEST_F(SceneTest, HidingAWindowTakesTheFocusFromItsControls)
{
    probe_window_t* main = window("main", 0, 0, 100, 100);
    probe_window_t* console = window("console", 0, 0, 30, 30);
    probe_widget_t* list = control(main, "treelist", "list", 0, 0, 10, 10);
    probe_widget_t* line = control(console, "input", "editbox", 0, 0, 10, 10);
    struct hide_case_t {
        widget_t* focus;
        probe_window_t* hidden;
        widget_t* after;
    } cases[] = {
        {line, console, nullptr},   // the hidden window's own control
        {console, console, nullptr},
        {list, console, list},   // another window's control keeps it
    };
    for (const hide_case_t& c : cases) {
        c.hidden->node->flags &= ~NODE_HIDDEN;
        scene.focus = c.focus;
        scene.window_hidden(c.hidden);
        EXPECT_EQ(scene.focus, c.after);
    }
}

TEST_F(SceneTest, DeactivationEndsFocusCaptureAndThePopup)
{
    probe_window_t* main = window("main", 0, 0, 100, 100);
    probe_window_t* popup = window("popupmenu", 0, 0, 20, 40, WINDOW_POPUP);
    probe_widget_t* b = control(main, "button", "ok", 0, 0, 10, 10);
    static std::vector<widget_t*> hidden_by_host;
    hidden_by_host.clear();
    scene.hide_window_hook = [](widget_t* w) {
        hidden_by_host.push_back(w);
        g_scene->window_hidden(w);
    };
    scene.window_shown(popup);
    scene.focus = b;
    scene.set_capture(b, 3, 4);
    scene.deactivated();
    EXPECT_EQ(scene.focus, nullptr);
    EXPECT_EQ(scene.captured, nullptr);
    EXPECT_EQ(scene.popup, nullptr);
    EXPECT_EQ(hidden_by_host, std::vector<widget_t*>{popup});
}

TEST_F(SceneTest, LayoutFromMove)
{
    probe_window_t* win = window("w", 500, 400, 400, 300);
    struct case_t {
        const char* move;
        int32_t nat_w, nat_h;
        int32_t x, y, w, h;
    } cases[] = {
        {"8,50,-8,-38", 0, 0, 8, 50, 384, 212},
        {"10,-30,0,0", 40, 20, 10, 270, 40, 20},          // natural size, 30 above the bottom
        {"60,-35,w,h", 16, 16, 60, 265, 16, 16},          // a part that is no number reads 0
        {"0, 25,10,-25", 0, 0, 0, 25, 10, 250},           // blanks before numbers
        {"-20,-20,0,0", 20, 20, 380, 280, 20, 20},
        {"100,10,50,20", 0, 0, 100, 10, -50, 10},         // right edge left of x: negative width
        {"5,5,-5,-5,junk", 0, 0, 5, 5, 390, 290},
        {"+7,-0,300,+40", 0, 0, 7, 0, 293, 40},
        {"99999999999,0,0,0", 3, 3, 2147483647, 0, 3, 3},   // saturates, never overflows
    };
    int i = 0;
    for (const case_t& c : cases) {
        probe_widget_t* w = control(win, "button", ("b" + std::to_string(i++)).c_str(), -1, -1, -1, -1);
        w->src.right = c.nat_w;
        w->src.bottom = c.nat_h;
        w->node->attr("move") = c.move;
    }
    struct skipped_t {
        const char* move;
    } skipped[] = {{"1,2,3"}, {""}, {"a"}, {nullptr}};
    std::vector<probe_widget_t*> stay;
    for (const skipped_t& s : skipped) {
        probe_widget_t* w = control(win, "button", "skip", 11, 12, 13, 14);
        if (s.move)
            w->node->attr("move") = s.move;
        stay.push_back(w);
    }
    probe_widget_t* hidden = control(win, "button", "hidden", 11, 12, 13, 14);
    hidden->node->attr("move") = "0,0,-1,-1";
    hidden->node->flags |= NODE_HIDDEN;

    scene.layout(win);
    for (int k = 0; k < (int)(sizeof cases / sizeof cases[0]); k++) {
        const case_t& c = cases[k];
        widget_t* w = widget_of(win->node->child(k + 1));
        EXPECT_EQ(w->x, c.x) << c.move;
        EXPECT_EQ(w->y, c.y) << c.move;
        EXPECT_EQ(w->width, c.w) << c.move;
        EXPECT_EQ(w->height, c.h) << c.move;
    }
    for (probe_widget_t* w : stay) {
        EXPECT_EQ(w->x, 11);
        EXPECT_EQ(w->height, 14);
        EXPECT_GE(w->node->attr_find("move"), 0);   // a missing "move" is added empty
    }
    EXPECT_EQ(hidden->x, 11);
}

TEST_F(SceneTest, LayoutOfTilesIsKeptInsideTheWindow)
{
    probe_window_t* win = window("popupmenu", 0, 0, 160, 300);
    xmlnode_t* layer = win->node->child(0);
    struct case_t {
        const char* move;
        int32_t nat_w, nat_h;
        int32_t x, y, w, h;
    } cases[] = {
        {"0,0,5000,5000", 0, 0, 0, 0, 160, 300},
        {"1,1,-1,-1", 0, 0, 1, 1, 158, 298},
        {"60,0,-60,0", 5, 25, 60, 0, 40, 25},
        {"-20,-20,0,0", 20, 20, 140, 280, 20, 20},
        {"150,290,0,0", 20, 20, 150, 290, 160, 300},   // past the edge: the window's size, as stored
    };
    for (const case_t& c : cases) {
        xmlnode_t* t = add(layer, "tile", "");
        tile_t* tile = new tile_t;
        tile->src.right = c.nat_w;
        tile->src.bottom = c.nat_h;
        t->set_object(tile);
        t->attr("move") = c.move;
    }
    xmlnode_t* hidden = add(layer, "tile", "");
    hidden->flags |= NODE_HIDDEN;   // tiles are placed even while hidden
    hidden->set_object(new tile_t);
    hidden->attr("move") = "2,3,4,5";
    scene.layout(win);
    for (int k = 0; k < (int)(sizeof cases / sizeof cases[0]); k++) {
        const case_t& c = cases[k];
        tile_t* t = tile_of(layer->child(k));
        EXPECT_EQ(t->x, c.x) << c.move;
        EXPECT_EQ(t->y, c.y) << c.move;
        EXPECT_EQ(t->width, c.w) << c.move;
        EXPECT_EQ(t->height, c.h) << c.move;
    }
    EXPECT_EQ(tile_of(hidden)->width, 2);
}

TEST_F(SceneTest, TabMovesTheFocusToTheNextFocusableControl)
{
    probe_window_t* win = window("openfile", 0, 0, 200, 200);
    probe_widget_t* a = control(win, "button", "a", 0, 0, 1, 1);
    probe_widget_t* b = control(win, "input", "b", 0, 0, 1, 1);
    b->node->flags |= NODE_HIDDEN;
    control(win, "check", "c", 0, 0, 1, 1);   // check boxes take no focus
    add(win->node, "input", "no-widget");
    probe_widget_t* d = control(win, "treelist", "d", 0, 0, 1, 1);
    probe_widget_t* e = control(win, "button", "e", 0, 0, 1, 1);
    e->flags |= WIDGET_DISABLED;

    scene.focus = a;
    scene.focus_next(win);
    EXPECT_EQ(scene.focus, d);
    scene.focus_next(win);
    EXPECT_EQ(scene.focus, a);   // wraps past the end

    probe_window_t* other = window("other", 0, 0, 10, 10);
    probe_widget_t* outside = control(other, "button", "x", 0, 0, 1, 1);
    scene.focus = outside;
    scene.focus_next(win);   // the focus is not in this window: nothing happens
    EXPECT_EQ(scene.focus, outside);
    scene.focus = nullptr;
    scene.focus_next(win);
    EXPECT_EQ(scene.focus, nullptr);

    // The only focusable control keeps the focus.
    probe_window_t* single = window("single", 0, 0, 10, 10);
    probe_widget_t* only = control(single, "button", "only", 0, 0, 1, 1);
    scene.focus = only;
    scene.focus_next(single);
    EXPECT_EQ(scene.focus, only);
}

// The treemap takes the keyboard too: Tab goes in and out of it past the
// window's buttons.
TEST_F(SceneTest, TabStopsAtATreemap)
{
    probe_window_t* win = window("celdramap.treemap", 0, 0, 200, 200);
    probe_widget_t* close = control(win, "button", "btnclose", 0, 0, 1, 1);
    probe_widget_t* map = control(win, "treemap", "map", 0, 0, 1, 1);
    scene.focus = map;
    scene.focus_next(win);
    EXPECT_EQ(scene.focus, close);
    scene.focus_next(win);
    EXPECT_EQ(scene.focus, map);
}

TEST_F(SceneTest, HitTestSkipsHiddenChildrenAndTheFirstMatchWins)
{
    probe_window_t* win = window("w", 100, 100, 200, 200);
    probe_widget_t* hidden = control(win, "button", "hidden", 0, 0, 50, 50);
    hidden->node->flags |= NODE_HIDDEN;
    probe_widget_t* first = control(win, "button", "first", 10, 10, 50, 50);
    control(win, "button", "drawn-above", 0, 0, 100, 100);
    EXPECT_EQ(win->hit_test(105, 105), widget_of(win->node->child(3)));
    EXPECT_EQ(win->hit_test(115, 115), first);
    EXPECT_EQ(scene.hovered, first);
    EXPECT_EQ(win->hit_test(299, 299), nullptr);
}

TEST_F(SceneTest, FrameDeliversMouseToPopupOrTopWindow)
{
    probe_window_t* below = window("below", 0, 0, 400, 400);
    probe_widget_t* under = control(below, "button", "u", 0, 0, 400, 400);
    probe_window_t* top = window("top", 0, 0, 300, 300);
    probe_widget_t* button = control(top, "button", "b", 10, 10, 100, 100);
    probe_window_t* popup = window("popupmenu", 50, 50, 40, 40, WINDOW_POPUP);
    probe_widget_t* item = control(popup, "treelist", "treelist", 0, 0, 40, 20);
    scene.bring_to_top(top->node);
    scene.window_shown(popup);

    inputstate_t in;
    // Over the popup's list: the popup takes the mouse, the window below does not.
    in.mouse_x = 60, in.mouse_y = 55;
    scene.set_capture(button, 0, 0);
    scene.begin_frame();
    scene.deliver_input(in);
    EXPECT_EQ(item->hovers, 1);
    EXPECT_EQ(button->hovers, 0);
    EXPECT_EQ(scene.captured, nullptr);   // another widget had the capture
    EXPECT_EQ(scene.hovered, item);
    EXPECT_EQ(scene.top_window, top);

    // Inside the popup but on no widget: the top window below is served,
    // and a left press closes the popup.
    scene.bring_to_top(top->node);
    in.mouse_x = 60, in.mouse_y = 85;
    scene.begin_frame();
    scene.deliver_input(in);
    EXPECT_EQ(button->hovers, 1);
    EXPECT_EQ(scene.popup, popup);
    in.mouse_event(INPUT_LEFT_DOWN);
    scene.deliver_input(in);
    EXPECT_EQ(scene.popup, nullptr);
    EXPECT_EQ(button->hovers, 2);   // the press was not spent on the popup
    in.end_frame();

    // Outside the popup a press closes it and the click is spent.
    scene.window_shown(popup);
    scene.bring_to_top(top->node);
    in.mouse_x = 20, in.mouse_y = 20;
    in.mouse_event(INPUT_RIGHT_DOWN);
    scene.deliver_input(in);
    EXPECT_EQ(scene.popup, nullptr);
    EXPECT_EQ(button->hovers, 2);
    in.end_frame();

    // No popup: the top window's control gets hover; the one below never does.
    scene.begin_frame();
    scene.deliver_input(in);
    EXPECT_EQ(button->hovers, 3);
    EXPECT_EQ(under->hovers, 0);

    // While something is captured, hover stops and the captured widget steps.
    scene.set_capture(under, 20, 20);
    scene.focus = button;
    scene.deliver_input(in);
    EXPECT_EQ(button->hovers, 3);
    EXPECT_EQ(under->held, 1);
    EXPECT_EQ(button->focused, 1);
    scene.end_frame(in);
    EXPECT_EQ(scene.captured, under);   // no button went up
    in.mouse_event(INPUT_MIDDLE_UP);
    scene.end_frame(in);
    EXPECT_EQ(scene.captured, nullptr);

    // A hidden top window takes no mouse.
    top->node->flags |= NODE_HIDDEN;
    in.end_frame();
    scene.deliver_input(in);
    EXPECT_EQ(button->hovers, 3);
    EXPECT_EQ(under->hovers, 0);
}

TEST_F(SceneTest, TabInTheFrameMovesFocusInTheTopWindow)
{
    probe_window_t* win = window("w", 0, 0, 100, 100);
    probe_widget_t* a = control(win, "button", "a", 0, 0, 1, 1);
    probe_widget_t* b = control(win, "input", "b", 0, 0, 1, 1);
    scene.focus = a;
    inputstate_t in;
    in.mouse_x = -50;   // outside every window
    in.key_down(KEY_TAB);
    scene.deliver_input(in);
    EXPECT_EQ(scene.focus, b);
    EXPECT_EQ(b->focused, 1);   // the new focus widget steps in the same frame
}

// Escape presses the front window's escape button: a modal window's, or a
// tool window's that names one; a hidden front window or one behind a
// modal window takes none.
TEST_F(SceneTest, EscapePressesTheFrontWindowsEscapeButton)
{
    cmdmanager_t commands;
    g_cmdmanager = &commands;
    struct {
        const char* name;
        bool names_button;
        bool modal_behind;   // another window is modal and this one is in front of it
        bool hidden;
        int posted;
    } cases[] = {
        {"a tool window naming its close button", true, false, false, 1},
        {"a window naming none", false, false, false, 0},
        {"a hidden front window", true, false, true, 0},
        {"a window over another modal window", true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui->destroy_children();
        scene.modal = nullptr;
        probe_window_t* other = window("other", 0, 0, 10, 10);
        probe_window_t* front = window("front", 0, 0, 10, 10);
        probe_widget_t* close = control(front, "button", "close", 0, 0, 1, 1);
        close->node->attr("command") = "sysmenu.hide";
        if (c.names_button)
            front->node->attr("escape") = "close";
        if (c.modal_behind)
            scene.modal = other;
        if (c.hidden)
            front->node->flags |= NODE_HIDDEN;
        inputstate_t in;
        in.mouse_x = -50;
        in.key_down(KEY_ESCAPE);
        scene.deliver_input(in);
        EXPECT_EQ(commands.queue.count(), c.posted);
        for (cmdrecord_t* r : commands.queue)
            delete r;
        commands.queue.resize(0);
    }
    scene.modal = nullptr;
    g_cmdmanager = nullptr;
}

TEST_F(SceneTest, DeadWidgetsLeaveNoPointersOrHandles)
{
    probe_window_t* win = window("w", 0, 0, 100, 100);
    probe_widget_t* b = control(win, "button", "b", 0, 0, 1, 1);
    probe_window_t* popup = window("popupmenu", 0, 0, 20, 20, WINDOW_POPUP);
    scene.window_shown(popup);
    scene.popup_owner = b;
    scene.popup_item = 5;
    scene.focus = b;
    scene.hovered = b;
    scene.set_capture(b, 0, 0);
    uint32_t h = b->handle();
    EXPECT_EQ(widget_of_handle(h), b);
    EXPECT_EQ(node_of_handle(h), b->node);
    uint32_t nh = handle_of_node(b->node);
    EXPECT_EQ(node_of_handle(nh), b->node);

    b->node->set_object(nullptr);   // the widget dies, its node lives on
    EXPECT_EQ(scene.focus, nullptr);
    EXPECT_EQ(scene.hovered, nullptr);
    EXPECT_EQ(scene.captured, nullptr);
    EXPECT_EQ(scene.popup_owner, nullptr);
    EXPECT_EQ(scene.popup_item, 0u);
    EXPECT_EQ(scene.popup, popup);
    EXPECT_EQ(widget_of_handle(h), nullptr);
    EXPECT_EQ(node_of_handle(h), nullptr);
    EXPECT_NE(node_of_handle(nh), nullptr);
}

TEST_F(SceneTest, QueuedCommandOutlivingItsWidgetRunsWithoutContext)
{
    struct context_probe_t : cmdhandler_t {
        std::vector<widget_t*> widgets;
        std::vector<xmlnode_t*> nodes;
        void try1(bool* f) override
        {
            widgets.push_back(context_widget());
            nodes.push_back(context_node());
        }
        void try2(bool* f) override { *f = false; }
        void try3(bool* f) override { *f = false; }
    } probe;
    cmdmanager_t m;
    m.register_handler(&probe);
    probe_window_t* win = window("w", 0, 0, 100, 100);
    probe_widget_t* keep = control(win, "treelist", "list", 0, 0, 1, 1);
    probe_widget_t* doomed = control(win, "button", "b", 0, 0, 1, 1);
    xmlnode_t* row = add(keep->node, "", "row");
    m.post("ui.show a", keep, row);
    m.post("ui.show b", doomed, nullptr);
    doomed->node->set_object(nullptr);
    m.run_queue();
    EXPECT_EQ(probe.widgets, (std::vector<widget_t*>{keep, nullptr}));
    EXPECT_EQ(probe.nodes, (std::vector<xmlnode_t*>{row, nullptr}));
}

TEST_F(SceneTest, ToolsStepInChildOrder)
{
    struct tool_probe_t : tool_t {
        std::vector<int>* log;
        int id;
        tool_probe_t(std::vector<int>* l, int i) : log(l), id(i) {}
        void try1(bool* f) override { *f = false; }
        void try2(bool* f) override { *f = false; }
        void try3(bool* f) override { *f = false; }
        void process_step() override { log->push_back(id); }
    };
    std::vector<int> steps;
    xmlnode_t* process = scene.find("Process");
    add(process, "ruradoraze", "")->set_object(new tool_probe_t(&steps, 1));
    add(process, "notatool", "");
    add(process, "other", "")->set_object(new tool_probe_t(&steps, 2));
    scene.run_tools();
    scene.run_tools();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 1, 2}));
}

TEST(FrameClock, AdvanceAndFps)
{
    frameclock_t c;
    c.reset();
    EXPECT_EQ(c.frequency, 1000000000ull);
    EXPECT_GT(c.start, 0ull);
    EXPECT_EQ(c.total, 0);
    uint64_t s = c.start;
    c.advance_to(s + 100000000ull);   // 0.1 s
    EXPECT_DOUBLE_EQ(c.total, 0.1);
    EXPECT_DOUBLE_EQ(c.delta, 0.1);
    EXPECT_EQ(c.fps, 0.0f);
    c.advance_to(s + 500000000ull);   // exactly 0.5 s since the last computation: not yet
    EXPECT_EQ(c.fps, 0.0f);
    EXPECT_EQ(c.frames, 2u);
    c.advance_to(s + 600000000ull);
    EXPECT_FLOAT_EQ(c.fps, 3 / 0.6f);
    EXPECT_EQ(c.frames, 0u);
    EXPECT_DOUBLE_EQ(c.last_fps_time, 0.6);
    EXPECT_NEAR(c.delta, 0.1, 1e-9);
    c.advance();   // the real clock moves forward
    EXPECT_GE(c.total, 0.0);
    EXPECT_LT(c.total, 0.6);   // real time since reset is far less than our fake 0.6 s
    frameclock_t never;
    never.advance();   // an unstarted clock stays at 0 instead of dividing by zero
    EXPECT_EQ(never.total, 0);
}
