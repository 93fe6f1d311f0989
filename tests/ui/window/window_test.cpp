// The widget half of a window without any window system: what build_window
// reads from the node, the tiles it draws and on which page, the layout and
// the "callback" command after a resize, and the lookup from a node.
#include "ui/window/window.h"

#include "command/cmdmanager.h"
#include "gfx/drawlist.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include "tests/ui/controls/ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the text of the commands that reach try1, in order, and leaves try1's flag as it is. try2
// and try3 only set theirs to false and record nothing, so a command offered to all three is still
// counted once.
struct recorder_t : cmdhandler_t {
    std::vector<std::string> seen;
    void try1(bool*) override { seen.push_back(command_text()); }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

struct WindowWidgetTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    recorder_t recorder;
    // Parent of the window nodes the tests make; it points into the scene's tree.
    xmlnode_t* ui = nullptr;

    WindowWidgetTest()
    {
        // The code under test reaches its surroundings through these globals, so they must point
        // at the fixture's members before the first build_window.
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        commands.register_handler(&recorder);
        // A picture region named "caption", 40 by 20 pixels, for the tile in window_node to name
        // in its "src".
        xmlnode_t* bitmap = add(scene.root, "", "Bitmap");
        xmlnode_t* r = add(bitmap, "rect", "caption");
        r->attr("pos") = "0,0";
        r->attr("size") = "40,20";
        ui = add(scene.root, "", "UserInterface");
    }
    ~WindowWidgetTest() override
    {
        // The destructor's body runs before the members are destroyed, so the globals are cleared
        // while their objects still exist and no later test finds a dangling pointer.
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }
    // A window node with one tile ("caption", stretched along the top) and a
    // button held 30 pixels from the right edge.
    xmlnode_t* window_node(const char* id, const char* flag)
    {
        xmlnode_t* n = add(ui, "window", id);
        n->attr("size") = "300,200";
        n->attr("pos") = "10,20";
        if (flag)
            n->attr("flag") = flag;
        // The order of the children matters: the tests take the tile layer as child 0 and the
        // button as child 1.
        xmlnode_t* layer = add(n, "", "resizedraw");
        add(layer, "", "top")->attr("src") = "caption";
        layer->child(0)->attr("move") = "0,0,5000,20";   // kept inside the window
        // A negative x counts from the right edge: -30 in a window 300 wide gives 270.
        add(n, "button", "close")->attr("move") = "-30,5,20,20";
        return n;
    }
};

TEST_F(WindowWidgetTest, TheNodeGivesFlagsPlaceAndSize)
{
    // "hidden" shows up on the node and not in the window's flags. The last row has no popup word
    // at all, yet WINDOW_POPUP is expected, so it is the id "popupmenu" that brings it.
    struct case_t {
        const char* id;
        const char* flag;
        uint32_t flags;
        bool hidden;
    } cases[] = {
        {"plain", nullptr, 0, false},
        {"sizable", "resizable", WINDOW_RESIZABLE, false},
        {"dialog", "hidden|solo|center", WINDOW_SOLO | WINDOW_CENTER, true},
        {"popupmenu", "hidden", WINDOW_POPUP, true},
    };
    for (const case_t& c : cases) {
        xmlnode_t* n = window_node(c.id, c.flag);
        n->attr("limit") = "120,80";
        window_t* w = build_window(n);
        // ASSERT and not EXPECT, because the lines after it read through w.
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->flags, c.flags) << c.id;
        EXPECT_EQ((n->flags & NODE_HIDDEN) != 0, c.hidden) << c.id;
        EXPECT_EQ(w->is_popup(), (c.flags & WINDOW_POPUP) != 0) << c.id;
        EXPECT_EQ(w->x, 10);
        EXPECT_EQ(w->y, 20);
        EXPECT_EQ(w->width, 300);
        EXPECT_EQ(w->height, 200);
        EXPECT_EQ(w->min_width, 120);
        EXPECT_EQ(w->min_height, 80);
        EXPECT_EQ(w->host, nullptr);   // the system window is the host's to make
        EXPECT_EQ(widget_of(n), w);
    }
}

TEST_F(WindowWidgetTest, TilesAndControlsComeFromTheNodeAndAreLaidOut)
{
    xmlnode_t* n = window_node("main", nullptr);
    window_t* w = build_window(n);
    xmlnode_t* top = n->child(0)->child(0);
    tile_t* tile = tile_of(top);
    ASSERT_NE(tile, nullptr);
    // window_node passes an empty kind for this node. After the build it must be called "tile",
    // the name the by-path functions in factory.cpp look for.
    EXPECT_EQ(top->name, "tile");
    EXPECT_EQ(tile->src.width(), 40);
    EXPECT_EQ(tile->width, 300);   // stretched to the window's width
    widget_t* close = widget_of(n->child(1));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->parent, w);
    EXPECT_EQ(close->x, 300 - 30);
    EXPECT_EQ(window_of(n), w);
    EXPECT_EQ(window_of(n->child(1)), w);   // a button names its window
    // Only the window and its controls lead to a window; a tile node and a null node give null.
    EXPECT_EQ(window_of(top), nullptr);
    EXPECT_EQ(window_of(nullptr), nullptr);
}

TEST_F(WindowWidgetTest, AResizeLaysOutAndRunsTheCallbackOnlyWhenTheSizeChanges)
{
    xmlnode_t* n = window_node("main", "resizable");
    n->attr("callback") = "test.resized";
    window_t* w = build_window(n);
    widget_t* close = widget_of(n->child(1));
    struct case_t {
        int32_t width, height;
        bool changed;
    } cases[] = {
        {300, 200, false},   // the size it has
        {0, 0, false},       // what X11 reports for a window not mapped yet
        {500, 400, true},    // larger
        {500, 400, false},   // the same again
        {480, 400, true},    // one side only
    };
    size_t runs = 0;
    for (const case_t& c : cases) {
        // Remembered because a refused size must leave the old one: after the 0 by 0 row the width
        // is still 300.
        const int32_t before = w->width;
        EXPECT_EQ(w->size_changed(c.width, c.height), c.changed) << c.width << "x" << c.height;
        runs += c.changed ? 1 : 0;
        // The command must already have run when size_changed returns; the recorder is read
        // straight away.
        EXPECT_EQ(recorder.seen.size(), runs) << c.width << "x" << c.height;
        EXPECT_EQ(w->width, c.changed ? c.width : before);
        // The button follows the right edge through the relayout: 270 at width 300, 470 at 500,
        // 450 at 480.
        EXPECT_EQ(close->x, w->width - 30);
    }
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.back(), "test.resized");
}

TEST_F(WindowWidgetTest, TheTopWindowDrawsItsTilesFromTheHoverPage)
{
    window_t* back = build_window(window_node("back", nullptr));
    window_t* front = build_window(window_node("front", nullptr));
    for (window_t* w : {back, front}) {
        scene.top_window = front;
        // Without clearing, records[0] would still belong to the window drawn in the pass before.
        list.clear();
        w->draw(list);
        ASSERT_GE(list.used, 1) << w->node->id.c_str();
        // The first record has to be the caption tile: it spans the window's whole width from x 10
        // to 310 and ends at y 40, the window's y of 20 plus the tile's height of 20.
        const drawcmd_t& r = list.records[0];
        EXPECT_EQ(r.page, w == front ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN);
        EXPECT_EQ(r.x1, 10);
        EXPECT_EQ(r.x2, 10 + 300);
        EXPECT_EQ(r.y2, 20 + 20);
    }
}

TEST_F(WindowWidgetTest, TheTitleIsTheNodesText)
{
    xmlnode_t* n = window_node("main", nullptr);
    window_t* w = build_window(n);
    // The title is an empty string, not null, while the node has no text. Text set after the build
    // shows up at once, so the title is not a copy made by build_window.
    EXPECT_STREQ(w->title(), "");
    n->attr("text") = "Celdra";
    EXPECT_STREQ(w->title(), "Celdra");
}

}   // namespace
