// The treemap control: what a click, a click on the path, a double-click
// and a resting mouse do; colours of a change.
#include "ui/controls/treemap.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/resource_loader.h"
#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TreemapTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    cmdmanager_t commands;
    drawlist_t list;
    xmlnode_t root{"treemap"};
    xmlnode_t font_node{"font"};
    bitmap_t skin{8, 8, 32};
    treemap_t* map = nullptr;
    xmlnode_t *big = nullptr, *small = nullptr, *leaf = nullptr;

    void SetUp() override
    {
        g_scene = &scene;
        g_input = &input;
        g_cmdmanager = &commands;
        root.attr("doubleclick") = "pick";
        // big.lib holds two object files (one of two functions), small.lib one function.
        big = entry(&root, "big.lib", 300);
        xmlnode_t* a = entry(big, "a.obj", 200);
        leaf = entry(a, "f", 150);
        entry(a, "g", 50);
        entry(entry(big, "b.obj", 100), "h", 100);
        small = entry(&root, "small.lib", 100);
        map = new treemap_t(&root, nullptr);
        root.set_object(map);
        // The path is measured in the control's font.
        list.register_image_page(skin);
        font_node.attr("fontname") = "DejaVu Sans";
        font_node.attr("fontsize") = "12";
        map->font = font_create(font_node, list, resource_loader_t());
        font_node.set_object(map->font);
        map->x = 0, map->y = 0, map->width = 400, map->height = 220;
        redraw();
    }
    void TearDown() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_cmdmanager = nullptr;
    }
    static xmlnode_t* entry(xmlnode_t* parent, const char* text, int size)
    {
        xmlnode_t* e = new xmlnode_t("", parent);
        e->attr("text") = text;
        e->attr("size") = std::to_string(size).c_str();
        return e;
    }
    void redraw()
    {
        list.clear();
        map->draw(list);
    }
    // A frame with the mouse at (x, y) and an optional button event.
    void frame(int32_t x, int32_t y, int entry = -1)
    {
        input.end_frame();
        input.mouse_x = x, input.mouse_y = y;
        if (entry >= 0)
            input.mouse_event((input_entry_t)entry);
        scene.hovered = map->hit_test(x, y);
        ASSERT_EQ(scene.hovered, map);
        map->hover();
        redraw();
    }
    // The middle of an entry's rectangle in this frame's layout.
    void middle(xmlnode_t* e, int32_t& x, int32_t& y)
    {
        for (int i = 0; i < map->outer.count(); i++)
            if (map->outer[i] == e) {
                x = map->outer_rects[i].x + map->outer_rects[i].w / 2;
                y = map->outer_rects[i].y + map->outer_rects[i].h / 2;
                return;
            }
        for (int i = 0; i < map->inner.count(); i++)
            if (map->inner[i] == e) {
                x = map->inner_rects[i].x + map->inner_rects[i].w / 2;
                y = map->inner_rects[i].y + map->inner_rects[i].h / 2;
                return;
            }
        ADD_FAILURE() << "not laid out: " << e->attr("text").c_str();
    }
};

TEST_F(TreemapTest, ClicksZoomInThePathZoomsOutDoubleClicksPickAFunction)
{
    EXPECT_EQ(map->level(), &root);
    ASSERT_EQ(map->outer.count(), 2);
    int32_t x = 0, y = 0;
    // A click on an object file inside big.lib zooms into the library it lies in.
    middle(big->child(0), x, y);
    frame(x, y, INPUT_LEFT_DOWN);
    EXPECT_EQ(map->level(), big);
    middle(big->child(0), x, y);
    frame(x, y, INPUT_LEFT_DOWN);
    EXPECT_EQ(map->level(), big->child(0));
    // An entry without children is as deep as it goes; a double-click picks it.
    middle(leaf, x, y);
    frame(x, y, INPUT_LEFT_DOWN);
    EXPECT_EQ(map->level(), big->child(0));
    frame(x, y, INPUT_LEFT_DOUBLE);
    ASSERT_EQ(commands.queue.count(), 1);
    EXPECT_STREQ(commands.queue[0]->text.c_str(), "pick");
    EXPECT_EQ(handle_node(commands.queue[0]->context_node), leaf);
    // The path: top, big.lib, a.obj. Its first segment goes back to the top.
    ASSERT_EQ(map->path_edges.count(), 3);
    frame(map->path_edges[1] - 2, 10, INPUT_LEFT_DOWN);
    EXPECT_EQ(map->level(), big);
    frame(2, 10, INPUT_LEFT_DOWN);
    EXPECT_EQ(map->level(), &root);
    // A library without children does not zoom; a double-click on a group picks nothing.
    middle(small, x, y);
    frame(x, y, INPUT_LEFT_DOWN);
    frame(x, y, INPUT_LEFT_DOUBLE);
    EXPECT_EQ(map->level(), &root);
    EXPECT_EQ(commands.queue.count(), 2);   // small.lib has no children: it is picked like a function
}

TEST_F(TreemapTest, ALevelThatIsGoneShowsTheOneAboveIt)
{
    map->zoom_in(big);
    map->zoom_in(big->child(1));
    EXPECT_EQ(map->level(), big->child(1));
    big->destroy_children();
    EXPECT_EQ(map->level(), big);
    redraw();
    EXPECT_EQ(map->outer.count(), 0);
}

// A double-click is two presses: the first zooms, so the second lands on
// whatever the zoom put under the mouse. The pair must do one thing to the
// entry aimed at: zoom into a group once, or pick a function from the level
// it was drawn on.
TEST_F(TreemapTest, ADoubleClickZoomsIntoAGroupOnceOrPicksTheFunctionAimedAt)
{
    enum aim_t { MIDDLE, NAME_BAND };
    struct {
        const char* name;
        int zoom;          // levels zoomed before: 0 the top, 1 big.lib, 2 a.obj
        const char* aim;   // the entry pressed, as laid out before the first press
        aim_t where;
        int level_after;      // 0 the top, 1 big.lib, 2 a.obj
        const char* picked;   // the entry the double-click posts, or none
    } const cases[] = {
        {"an object file inside a library", 0, "a.obj", MIDDLE, 1, nullptr},
        {"a library's name band", 0, "big.lib", NAME_BAND, 1, nullptr},
        {"a library without children", 0, "small.lib", MIDDLE, 0, "small.lib"},
        {"a function inside an object file", 1, "f", MIDDLE, 1, "f"},
        {"another function of that file", 1, "g", MIDDLE, 1, "g"},
        {"an object file's name band", 1, "a.obj", NAME_BAND, 2, nullptr},
        {"a function at its own level", 2, "g", MIDDLE, 2, "g"},
    };
    xmlnode_t* const levels[] = {&root, big, big->child(0)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commands.run_queue();   // no handler: it only empties the queue
        map->zoom_out(0);
        map->press_depth = -1;
        if (c.zoom >= 1)
            map->zoom_in(big);
        if (c.zoom >= 2)
            map->zoom_in(big->child(0));
        redraw();
        xmlnode_t* aimed = nullptr;
        for (xmlnode_t* e : map->outer)
            if (e->attr("text").equals(c.aim))
                aimed = e;
        for (xmlnode_t* e : map->inner)
            if (e->attr("text").equals(c.aim))
                aimed = e;
        ASSERT_NE(aimed, nullptr);
        int32_t x = 0, y = 0;
        middle(aimed, x, y);
        if (c.where == NAME_BAND)
            for (int i = 0; i < map->outer.count(); i++)
                if (map->outer[i] == aimed)
                    y = map->outer_rects[i].y + treemap_t::kLabelHeight / 2;
        frame(x, y, INPUT_LEFT_DOWN);
        frame(x, y, INPUT_LEFT_DOUBLE);
        EXPECT_EQ(map->level(), levels[c.level_after]);
        if (!c.picked) {
            EXPECT_EQ(commands.queue.count(), 0);
            continue;
        }
        ASSERT_EQ(commands.queue.count(), 1);
        EXPECT_STREQ(handle_node(commands.queue[0]->context_node)->attr("text").c_str(), c.picked);
    }
    // A double-click whose first press went to the path only goes up.
    map->zoom_in(big);
    redraw();
    commands.run_queue();
    frame(2, 10, INPUT_LEFT_DOWN);
    frame(2, 10, INPUT_LEFT_DOUBLE);
    EXPECT_EQ(map->level(), &root);
    EXPECT_EQ(commands.queue.count(), 0);
}

// The entries are made anew when the map changes: the zoom follows them by
// key (or name), or goes to the top when a level is gone.
TEST_F(TreemapTest, TheZoomFollowsEntriesMadeAnewOrGoesToTheTop)
{
    struct {
        const char* name;
        const char* object;        // the object file's name in the new entries
        const char* library_key;   // big.lib's "key" in the new entries, or none
        const char* library_text;
        bool kept;
    } const cases[] = {
        {"the same names", "a.obj", nullptr, "big.lib", true},
        {"a new label, the same key", "a.obj", "big.lib", "(renamed)", true},
        {"the object file is gone", "c.obj", nullptr, "big.lib", false},
        {"the library is gone", "a.obj", nullptr, "other.lib", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.destroy_children();
        big = entry(&root, "big.lib", 300);
        entry(entry(big, "a.obj", 200), "f", 200);
        entry(&root, "small.lib", 100);
        map->zoom_out(0);
        map->zoom_in(big);
        map->zoom_in(big->child(0));
        array_t<string_t> keys;
        map->path_keys(keys);
        root.destroy_children();
        xmlnode_t* lib = entry(&root, c.library_text, 300);
        if (c.library_key)
            lib->attr("key") = c.library_key;
        xmlnode_t* obj = entry(lib, c.object, 200);
        entry(obj, "f", 200);
        map->follow_keys(keys);
        EXPECT_EQ(map->level(), c.kept ? obj : &root);
        EXPECT_EQ(map->path.count(), c.kept ? 2 : 0);
    }
}

// An entry's area, when it has one, is what the layout shares out: a
// function removed from the build keeps its old size on the map.
TEST_F(TreemapTest, AnAreaSharesTheMapInPlaceOfTheSize)
{
    root.destroy_children();
    xmlnode_t* kept = entry(&root, "kept", 100);
    xmlnode_t* removed = entry(&root, "removed", 0);
    removed->attr("area") = "300";
    removed->attr("removed") = "1";
    redraw();
    ASSERT_EQ(map->outer.count(), 2);
    const treemap_rect_t& a = map->outer_rects[map->outer[0] == kept ? 0 : 1];
    const treemap_rect_t& b = map->outer_rects[map->outer[0] == kept ? 1 : 0];
    EXPECT_NEAR((double)b.w * b.h, 3.0 * a.w * a.h, 0.02 * b.w * b.h);
    EXPECT_EQ(treemap_weight_of(removed), 300);
    EXPECT_EQ(treemap_size_of(removed), 0);
}

// The keyboard reaches what the mouse does: the arrows step through the
// level's entries largest first, Enter zooms into a group or picks a
// function, Backspace goes up with the keyboard on the level it left.
TEST_F(TreemapTest, TheKeyboardStepsZoomsPicksAndGoesUp)
{
    struct {
        const char* keys;     // R right, L left, D down, U up, E Enter, B Backspace, T Tab (arriving)
        const char* level;    // the text of the level shown after them ("" the top)
        const char* cursor;   // the entry the keyboard is on, or "" for none
        const char* picked;   // the entry posted, or "" for none
    } const cases[] = {
        {"R", "", "big.lib", ""},
        {"RR", "", "small.lib", ""},
        {"RRRRL", "", "big.lib", ""},
        {"L", "", "big.lib", ""},
        {"RE", "big.lib", "a.obj", ""},
        {"REDE", "b.obj", "h", ""},
        {"REEUDE", "a.obj", "g", "g"},
        {"REEB", "big.lib", "a.obj", ""},
        {"REEBB", "", "big.lib", ""},
        {"B", "", "", ""},
        {"RRE", "", "small.lib", "small.lib"},   // no children: picked like a function
        // Tab brings the keyboard onto the largest entry, or leaves it where it was.
        {"T", "", "big.lib", ""},
        {"TR", "", "small.lib", ""},
        {"RRT", "", "small.lib", ""},
        {"TE", "big.lib", "a.obj", ""},
        {"RETD", "big.lib", "b.obj", ""},
        {"RETTE", "a.obj", "f", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        map->zoom_out(0);
        map->cursor = 0;
        commands.run_queue();
        redraw();
        for (const char* k = c.keys; *k; k++) {
            input.end_frame();
            const uint8_t code = *k == 'R'   ? KEY_RIGHT
                                 : *k == 'L' ? KEY_LEFT
                                 : *k == 'D' ? KEY_DOWN
                                 : *k == 'U' ? KEY_UP
                                 : *k == 'E' ? KEY_ENTER
                                 : *k == 'T' ? KEY_TAB
                                             : KEY_BACKSPACE;
            input.key_down(code);
            map->focus_step();
            input.key_up(code);
            redraw();
        }
        xmlnode_t* level = map->level();
        EXPECT_STREQ(level == &root ? "" : level->attr("text").c_str(), c.level);
        xmlnode_t* on = handle_node(map->cursor);
        EXPECT_STREQ(on ? on->attr("text").c_str() : "", c.cursor);
        xmlnode_t* posted = commands.queue.count() > 0 ? handle_node(commands.queue[0]->context_node) : nullptr;
        EXPECT_STREQ(posted ? posted->attr("text").c_str() : "", c.picked);
    }
}

// Arriving by Tab the map shows (frames, with its tip) the entry the
// keyboard is on before any arrow; an empty map has none to show.
TEST_F(TreemapTest, TabShowsTheKeyboardsEntryAtOnce)
{
    scene.focus = map;
    map->cursor = 0;
    map->cursor_shown = false;
    input.end_frame();
    input.key_down(KEY_TAB);
    map->focus_step();
    input.key_up(KEY_TAB);
    EXPECT_TRUE(map->cursor_shown);
    EXPECT_EQ(handle_node(map->cursor), big);

    root.destroy_children();
    map->cursor = 0;
    map->cursor_shown = false;
    redraw();
    input.end_frame();
    input.key_down(KEY_TAB);
    map->focus_step();
    EXPECT_EQ(map->cursor, 0u);
}

TEST(TreemapColors, ChangesShowAsRedAndGreenByShare)
{
    struct {
        int64_t delta, old_size;
        bool red, green;
    } const cases[] = {
        {0, 100, false, false},   {10, 100, true, false}, {-10, 100, false, true}, {500, 0, true, false},   // added
        {-100, 100, false, true},
    };
    for (const auto& c : cases) {
        const color_t col = treemap_delta_color(c.delta, c.old_size);
        const int r = (col >> 16) & 0xFF, g = (col >> 8) & 0xFF;
        EXPECT_EQ(r > g + 20, c.red) << c.delta;
        EXPECT_EQ(g > r + 20, c.green) << c.delta;
    }
    // A larger share is a deeper colour.
    EXPECT_LT((treemap_delta_color(90, 100) >> 8) & 0xFF, (treemap_delta_color(10, 100) >> 8) & 0xFF);
}

}   // namespace

namespace {

// Whether this frame's list fills a rectangle with the colour, as it is drawn or lightened.
bool fills_with(const drawlist_t& list, color_t color)
{
    for (int i = 0; i < list.used; i++)
        if (list.records[i].color == color)
            return true;
    return false;
}

}   // namespace

// Entries that hold no colour take the one of the entry above: functions
// drawn inside their object file, and an object file or function drawn as
// an entry of the level it is in once zoomed. Where nothing above holds
// one (the top), an entry without one is grey.
TEST_F(TreemapTest, EntriesWithoutAColourTakeTheOneAbove)
{
    const color_t library = 0xFF102030u, grey = 0xFFB0BEC5u;
    big->attr("color") = "102030";
    big->child(0)->attr("color") = "102030";   // a.obj; b.obj and every function hold none
    struct step_t {
        int depth;   // 0: the top, 1: big.lib, 2: a.obj
        bool grey;   // some fill is grey
    };
    const step_t steps[] = {
        {0, true},    // small.lib
        {1, false},   // b.obj from big.lib, the functions from their files
        {2, false},   // f and g from a.obj
    };
    for (const step_t& s : steps) {
        map->zoom_out(0);
        if (s.depth >= 1)
            map->zoom_in(big);
        if (s.depth >= 2)
            map->zoom_in(big->child(0));
        redraw();
        EXPECT_TRUE(fills_with(list, library)) << "depth " << s.depth;
        EXPECT_EQ(fills_with(list, grey), s.grey) << "depth " << s.depth;
    }
}
