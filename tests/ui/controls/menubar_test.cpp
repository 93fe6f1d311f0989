// The main menu bar (item layout from measured texts, hit tests, the
// drop-down request on a press, switching along an open bar) and the panel
// (children placed from "move", hit tests through the children, the fill).
#include "ui/controls/factory.h"

#include "command/cmdmanager.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/menubar.h"
#include "ui/controls/panel.h"

#include "tests/ui/controls/ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test its own scene, input, draw list and command queue, so no queued command or mouse
// state carries over between tests. The globals point at these members for exactly as long as the
// fixture lives.
struct MenuPanelTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    xmlnode_t *bitmap = nullptr, *window_node = nullptr;
    test_window_t* window = nullptr;
    font_gdi_t* font = nullptr;

    // The globals are set before any node or widget exists, so whatever the later steps create can
    // already rely on them. The font is built from its own node and then attached to it as the
    // node's object; the menus made below name that node in their "font" attribute.
    MenuPanelTest()
    {
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        xmlnode_t* fonts = add(scene.root, "", "Font");
        xmlnode_t* f = add(fonts, "font", "menu");
        f->attr("fontname") = "DejaVu Sans";
        f->attr("fontsize") = "12";
        f->attr("fontcolor") = "ffffff";
        resource_loader_t none;
        font = font_create(*f, list, none);
        f->set_object(font);
        bitmap = add(scene.root, "", "Bitmap");
        // The bar draws this 40 pixel wide picture in two parts: the cap from source x 232 to 242
        // and the body from 242 to 272. skin_records() recognises item pictures by these numbers,
        // so the two must change together.
        region("menu_item", "232,0", "40,25");
        region("btn", "0,32", "80,24");
        xmlnode_t* ui = add(scene.root, "", "UserInterface");
        window_node = add(ui, "window", "main");
        add(window_node, "", "resizedraw");
        window = new test_window_t(window_node);
        // The window sits away from the screen's origin, so mixing up window and screen
        // coordinates fails a test. The menu bar at 5,25 in the window starts at 105,75 on the
        // screen.
        window->x = 100, window->y = 50, window->width = 600, window->height = 400;
    }
    // This body runs before the members are destroyed, so no global is left pointing at a dead
    // object, and the members' own destructors see null globals.
    ~MenuPanelTest() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }
    void region(const char* id, const char* pos, const char* size)
    {
        xmlnode_t* r = add(bitmap, "rect", id);
        r->attr("pos") = pos;
        r->attr("size") = size;
    }
    // Builds the menu's nodes first and the widget afterwards, from the finished tree. Each item
    // gets one nested entry as its drop-down content. An empty list gives a bar without items, and
    // a second call adds another menu node under the same window.
    menubar_t* make_menu(std::vector<const char*> items)
    {
        xmlnode_t* n = add(window_node, "menu", "menu");
        n->attr("src") = "menu_item";
        n->attr("font") = "menu";
        for (const char* text : items) {
            xmlnode_t* item = add(n, "item", "");
            item->attr("text") = text;
            add(item, "item", "")->attr("text") = "entry";
        }
        menubar_t* m = dynamic_cast<menubar_t*>(create_widget(n, window));
        // A widget of another type comes back as null for the caller to check, rather than being
        // dereferenced here. The rectangle is relative to the window and much wider than the
        // items, which leaves bare bar to their right.
        if (m)
            m->set_rect(5, 25, 590, 25);
        return m;
    }
    // Starts a new input frame. end_frame() comes first so that a press from the previous step is
    // not seen again; then the mouse is placed in screen coordinates and at most one event is
    // added. With entry -1 the mouse only moves.
    void frame(int32_t mx, int32_t my, int entry = -1)
    {
        input.end_frame();
        input.mouse_x = mx, input.mouse_y = my;
        if (entry >= 0)
            input.mouse_event((input_entry_t)entry);
    }
    // Copies the texts of the waiting commands without running them. The queue keeps its records
    // until run_queue(), so a test that makes several requests must drain it in between to count
    // them separately.
    std::vector<std::string> queued()
    {
        std::vector<std::string> out;
        for (cmdrecord_t* r : commands.queue)
            out.push_back(r->text.c_str());
        return out;
    }
    // The item pictures of the last draw (by their source on the skin), glyphs left out.
    std::vector<drawcmd_t> skin_records()
    {
        std::vector<drawcmd_t> out;
        for (int i = 0; i < list.used; i++) {
            const drawcmd_t& r = list.records[i];
            // Each item leaves a cap record followed by a body record, so item i has its cap at
            // index 2 * i and its body at 2 * i + 1.
            if (r.page <= DRAW_PAGE_HOVER_SKIN && r.sy1 == 0 && r.sy2 == 25 && (r.sx1 == 232 || r.sx1 == 242))
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(MenuPanelTest, ItemsSpanTheirTextPlusTwentyOnTheCapAndTheBody)
{
    menubar_t* m = make_menu({"File", "Action", "Help"});
    ASSERT_NE(m, nullptr);
    ASSERT_NE(font, nullptr);
    list.clear();
    m->draw(list);
    std::vector<drawcmd_t> skin = skin_records();
    ASSERT_EQ(skin.size(), 6u);
    ASSERT_EQ(m->item_widths.count(), 3);
    int32_t px = window->x + 5;
    const char* texts[] = {"File", "Action", "Help"};
    for (int i = 0; i < 3; i++) {
        int32_t tw = measure_text(*font, texts[i]);
        ASSERT_GT(tw, 0);
        EXPECT_EQ(m->item_widths[i], tw + 20) << i;
        // item_left() counts from the bar's left edge, not the window's, so both the window's x
        // and the bar's 5 are taken off and the first item is at 0.
        EXPECT_EQ(m->item_left(i), px - window->x - 5) << i;
        const drawcmd_t& cap = skin[2 * i];
        const drawcmd_t& body = skin[2 * i + 1];
        EXPECT_EQ(cap.page, DRAW_PAGE_SKIN);
        EXPECT_EQ((int)cap.x1, px);
        EXPECT_EQ((int)cap.x2, px + 10);
        EXPECT_EQ((int)cap.y1, window->y + 25);
        EXPECT_EQ((int)cap.y2, window->y + 50);
        EXPECT_EQ((int)cap.sx1, 232);
        EXPECT_EQ((int)cap.sx2, 242);
        EXPECT_EQ((int)body.x1, px + 10);
        // For a text 30 pixels wide the first cap covers 105 to 115 and the body 115 to 155,
        // together 30 + 20. The next item starts at 155, with no gap.
        EXPECT_EQ((int)body.x2, px + 10 + tw + 10);
        EXPECT_EQ((int)body.sx1, 242);
        EXPECT_EQ((int)body.sx2, 272);
        px += tw + 20;
    }
    // The labels are drawn as well: glyph records beyond the six skin ones.
    EXPECT_GT(list.used, 6);
}

TEST_F(MenuPanelTest, HitTestsCoverTheItemsOnly)
{
    menubar_t* m = make_menu({"File", "Action"});
    const int32_t top = window->y + 25, left = window->x + 5;
    // Before the first draw the items have no width yet.
    EXPECT_EQ(m->hit_test(left + 1, top + 1), nullptr);
    list.clear();
    m->draw(list);
    // Left and top edges belong to an item, right and bottom edges do not. With the bar's top at
    // 75, y 99 still hits and y 100 misses; the first x of the second item is the first one no
    // longer in the first.
    const int32_t end = left + m->item_widths[0] + m->item_widths[1];
    struct row_t {
        int32_t x, y;
        int item;
    } rows[] = {
        {left, top, 0},
        {left + m->item_widths[0] - 1, top + 24, 0},
        {left + m->item_widths[0], top, 1},
        {end - 1, top, 1},
        {end, top, -1},            // past the last item
        {left, top + 25, -1},      // below the bar
        {left - 1, top, -1},
        {left + 3, top - 1, -1},
    };
    for (const row_t& r : rows) {
        EXPECT_EQ(m->item_at(r.x, r.y), r.item) << r.x << "," << r.y;
        EXPECT_EQ(m->hit_test(r.x, r.y), r.item >= 0 ? m : nullptr) << r.x << "," << r.y;
    }
    // The flag stays set on this bar, so this check has to come after the rows. The point tested
    // is one that hit the first item before.
    m->flags |= WIDGET_DISABLED;
    EXPECT_EQ(m->hit_test(left, top), nullptr);

    menubar_t* empty = make_menu({});
    list.clear();
    empty->draw(list);
    EXPECT_EQ(list.used, 0);
    EXPECT_EQ(empty->hit_test(left, top), nullptr);
}

TEST_F(MenuPanelTest, APressOnAnItemAsksForItsDropDown)
{
    menubar_t* m = make_menu({"File", "Action", "Help"});
    list.clear();
    m->draw(list);
    // Two pixels inside the second item. The widths it is computed from are only known after the
    // draw above.
    const int32_t top = window->y + 30, second = window->x + 5 + m->item_widths[0] + 2;
    struct row_t {
        int entry;
        int32_t x;
        const char* command;
    } rows[] = {
        {INPUT_LEFT_DOWN, second, "popupmainmenu 1"},
        {INPUT_LEFT_DOWN, window->x + 6, "popupmainmenu 0"},
        {-1, second, nullptr},                  // hovering alone opens nothing
        {INPUT_RIGHT_DOWN, second, nullptr},
        {INPUT_LEFT_UP, second, nullptr},
    };
    for (const row_t& r : rows) {
        frame(r.x, top, r.entry);
        // hover() takes no position: it reads the mouse and the press from the shared input state
        // that frame() has just filled.
        m->hover();
        std::vector<std::string> q = queued();
        if (r.command) {
            ASSERT_EQ(q.size(), 1u) << r.command;
            EXPECT_EQ(q[0], r.command);
            // The command carries the handle of the bar that asked, along with the item's index in
            // its text.
            EXPECT_EQ(commands.queue[0]->context_widget, m->handle());
        } else {
            EXPECT_TRUE(q.empty()) << r.entry;
        }
        // Empties the queue before the next row; otherwise the size checks would count this row's
        // command again.
        commands.run_queue();
    }
}

TEST_F(MenuPanelTest, MovingAlongAnOpenBarSwitchesTheDropDown)
{
    menubar_t* m = make_menu({"File", "Action", "Help"});
    list.clear();
    m->draw(list);
    const int32_t top = window->y + 30;
    const int32_t first = window->x + 6, third = window->x + 5 + m->item_left(2) + 1;
    // Looks at the cap's page in the last draw, so the list must be cleared and drawn again before
    // each use. Without the clear, the indexes would still find the older records.
    auto lit = [&](int item) { return skin_records()[2 * item].page == DRAW_PAGE_HOVER_SKIN; };

    // Nothing open: the item under the mouse lights up, nothing is asked for.
    scene.top_window = window;
    frame(third, top);
    list.clear();
    m->draw(list);
    EXPECT_TRUE(lit(2));
    EXPECT_FALSE(lit(0));
    EXPECT_TRUE(queued().empty());

    // Another window on top: no highlight from the mouse.
    scene.top_window = nullptr;
    list.clear();
    m->draw(list);
    EXPECT_FALSE(lit(2));

    // The first drop-down is open: it stays lit; moving to the third item switches once.
    scene.top_window = window;
    scene.popup_owner = m;
    scene.popup_item = 0;
    // The mouse is over the item that is already open, so there is nothing to switch to and no
    // command is expected.
    frame(first, top);
    list.clear();
    m->draw(list);
    EXPECT_TRUE(lit(0));
    EXPECT_TRUE(queued().empty());
    frame(third, top);
    list.clear();
    // The switch is requested while drawing; hover() is not called anywhere in this test.
    m->draw(list);
    ASSERT_EQ(queued(), std::vector<std::string>{"popupmainmenu 2"});
    EXPECT_EQ(commands.queue[0]->context_widget, m->handle());
    // The bar records the new item itself, before the queued command has run. That is why the next
    // draw, with the command still waiting, does not ask a second time.
    EXPECT_EQ(scene.popup_item, 2u);
    EXPECT_TRUE(lit(2));
    // From the next frame on only the newly open item is lit, and it is asked for once.
    list.clear();
    m->draw(list);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(lit(2));
    EXPECT_FALSE(lit(0));

    // The keyboard opened the second drop-down while the mouse rests over
    // the third: the mouse switches nothing back until it moves.
    commands.run_queue();
    scene.popup_item = 1;
    list.clear();
    m->draw(list);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(lit(1));
    // One pixel is enough, even within the same item: the request depends on the mouse having
    // moved since the last draw, not on entering another item.
    frame(third + 1, top);
    list.clear();
    m->draw(list);
    EXPECT_EQ(queued(), std::vector<std::string>{"popupmainmenu 2"});

    // A drop-down that some other control opened is left alone.
    commands.run_queue();
    // The mouse does move to a different item here, which would switch the drop-down if the bar
    // were its owner. Only the owner differs from the cases above.
    scene.popup_owner = window;
    frame(first, top);
    list.clear();
    m->draw(list);
    EXPECT_TRUE(queued().empty());
}

// "move" holds the left, top, right and bottom edges inside the panel, not a size. "10,20,110,40"
// in a panel at 40,30 gives position 50,50 and size 100 x 20. Negative edges are allowed and place
// a child outside the panel.
TEST_F(MenuPanelTest, APanelPlacesItsChildrenFromTheirMove)
{
    xmlnode_t* p = add(window_node, "panel", "panel");
    p->attr("src") = "btn";
    struct row_t {
        const char* move;   // null: no attribute
        int32_t x, y, w, h;
    } rows[] = {
        {"10,20,110,40", 40 + 10, 30 + 20, 100, 20},
        {"0,0,36,16", 40, 30, 36, 16},
        {"-5,-5,5,5", 35, 25, 10, 10},
        {"10,20,30", 1, 2, 80, 24},   // fewer than three commas: left where it was
        {nullptr, 1, 2, 80, 24},
    };
    for (const row_t& r : rows) {
        xmlnode_t* c = add(p, "button", "b");
        c->attr("src") = "btn";
        if (r.move)
            c->attr("move") = r.move;
    }
    panel_t* panel = dynamic_cast<panel_t*>(create_widget(p, window));
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < p->child_count(); i++) {
        widget_t* w = widget_of(p->child(i));
        ASSERT_NE(w, nullptr) << "the panel builds its children's widgets";
        // A recognisable position that no valid row produces, so a child that was left alone can
        // be told from one that was placed. The 80 x 24 expected for such children is the size of
        // the "btn" region.
        w->x = 1, w->y = 2;
    }
    panel->set_rect(40, 30, 200, 100);
    EXPECT_EQ(panel->x, 40);
    EXPECT_EQ(panel->width, 200);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const row_t& r = rows[i];
        widget_t* w = widget_of(p->child((int)i));
        EXPECT_EQ(w->x, r.x) << (r.move ? r.move : "none");
        EXPECT_EQ(w->y, r.y) << (r.move ? r.move : "none");
        EXPECT_EQ(w->width, r.w) << (r.move ? r.move : "none");
        EXPECT_EQ(w->height, r.h) << (r.move ? r.move : "none");
        EXPECT_EQ(w->parent, window) << "positions include the panel's offset";
    }
    EXPECT_NE(p->child(4)->attr_or_null("move"), nullptr) << "a missing move is added empty";

    // Laid out with its window, the panel moves its children along.
    p->attr("move") = "100,50,300,150";
    // The children are placed afresh from the new origin: 100 + 10 and 50 + 20. The earlier offset
    // of 40,30 is not added on top.
    scene.layout(window);
    EXPECT_EQ(panel->x, 100);
    EXPECT_EQ(widget_of(p->child(0))->x, 110);
    EXPECT_EQ(widget_of(p->child(0))->y, 70);
}

TEST_F(MenuPanelTest, APanelIsHitOnlyThroughItsChildrenAndDrawsItsFillFirst)
{
    xmlnode_t* p = add(window_node, "panel", "panel");
    p->attr("src") = "btn";
    const char* moves[] = {"0,0,50,20", "20,10,80,40", "100,0,150,20"};
    for (const char* mv : moves) {
        xmlnode_t* c = add(p, "button", "b");
        c->attr("src") = "btn";
        c->attr("move") = mv;
    }
    // Hiding is a flag on the node, set here before the widgets are created, while disabling
    // further down is a flag on the widget.
    p->child(2)->flags |= NODE_HIDDEN;
    panel_t* panel = dynamic_cast<panel_t*>(create_widget(p, window));
    panel->set_rect(10, 10, 200, 60);
    widget_t* a = widget_of(p->child(0));
    widget_t* b = widget_of(p->child(1));
    // The panel's corner on the screen, 110,60. The first row's point, 25,15 from it, lies in both
    // the first child (0 to 50, 0 to 20) and the second (20 to 100, 10 to 50 at most).
    const int32_t ox = window->x + 10, oy = window->y + 10;
    struct row_t {
        int32_t x, y;
        widget_t* hit;
    } rows[] = {
        {ox + 25, oy + 15, a},     // overlap: the first child in order wins
        {ox + 60, oy + 30, b},
        {ox + 190, oy + 50, nullptr},   // inside the panel, over no child
        {ox + 120, oy + 5, nullptr},    // over the hidden child
    };
    for (const row_t& r : rows)
        EXPECT_EQ(panel->hit_test(r.x, r.y), r.hit) << r.x - ox << "," << r.y - oy;
    // Hover reaches the child under the mouse only: one press, one command.
    p->child(0)->attr("command") = "first";
    p->child(1)->attr("command") = "second";
    input.end_frame();
    input.mouse_x = ox + 60, input.mouse_y = oy + 30;
    input.mouse_event(INPUT_LEFT_DOWN);
    // The mouse is at 60,30 in the panel, which only the second child covers, so the first child's
    // command must not appear.
    panel->hover();
    EXPECT_EQ(queued(), std::vector<std::string>{"second"});
    commands.run_queue();

    // Disabling the panel blocks hits on its children too, although they are not disabled
    // themselves. The flag stays set for the rest of the test, which shows that a disabled panel
    // still draws.
    panel->flags |= WIDGET_DISABLED;
    EXPECT_EQ(panel->hit_test(ox + 25, oy + 15), nullptr);

    list.clear();
    panel->draw(list);
    ASSERT_EQ(list.used, 3);   // the fill and the two shown buttons
    const drawcmd_t& fill = list.records[0];
    EXPECT_EQ(fill.color, 0xFF1E90FFu);
    EXPECT_EQ(fill.page, DRAW_PAGE_SKIN);
    EXPECT_EQ((int)fill.x1, ox);
    EXPECT_EQ((int)fill.y1, oy);
    EXPECT_EQ((int)fill.x2, ox + 200);
    EXPECT_EQ((int)fill.y2, oy + 60);
    // The fill has no picture of its own: it stretches the skin's white patch over the whole panel
    // and takes its colour from the record.
    EXPECT_EQ((int)fill.sx1, DRAW_WHITE_PATCH.left);
    EXPECT_EQ((int)list.records[1].x1, ox);
    EXPECT_EQ((int)list.records[2].x1, ox + 20);
    // Being hovered moves the fill to the hover page. The panel is set as hovered by hand, since
    // its hit test returns a child or null in the cases above.
    scene.hovered = panel;
    list.clear();
    panel->draw(list);
    EXPECT_EQ(list.records[0].page, DRAW_PAGE_HOVER_SKIN);
}

}  // namespace
