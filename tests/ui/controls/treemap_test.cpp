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
