// The tree list and its table mode: column set-up and last-column fit,
// cell formats and cutting, the drawn row range for a scroll position,
// hit tests of rows, columns, borders and titles, title clicks, column
// resizing, sorting (numeric columns by value), selection and select_row
// scrolling, the row flag bits, row actions and the arrow keys.
#include "ui/controls/factory.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/script/table.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/treelist.h"

#include "tests/ui/controls/ui_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct command_t {
    std::string text;
    uint32_t widget, node;
};

struct TreeListTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    xmlnode_t *bitmap = nullptr, *window_node = nullptr;
    test_window_t* window = nullptr;
    font_gdi_t* font = nullptr;

    TreeListTest()
    {
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        xmlnode_t* fonts = add(scene.root, "", "Font");
        xmlnode_t* f = add(fonts, "font", "list");
        f->attr("fontname") = "DejaVu Sans";
        f->attr("fontsize") = "12";
        f->attr("fontcolor") = "ffffff";
        resource_loader_t none;
        font = font_create(*f, list, none);
        f->set_object(font);
        bitmap = add(scene.root, "", "Bitmap");
        xmlnode_t* r = add(bitmap, "rect", "tree_btn");
        r->attr("pos") = "300,0";
        r->attr("size") = "20,20";
        xmlnode_t* ui = add(scene.root, "", "UserInterface");
        window_node = add(ui, "window", "main");
        window = new test_window_t(window_node);
        window->x = 100, window->y = 50, window->width = 800, window->height = 600;
        scene.top_window = window;
    }
    ~TreeListTest() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }

    treelist_t* make(const char* type, int32_t w, int32_t h)
    {
        xmlnode_t* n = add(window_node, "treelist", "list");
        if (type)
            n->attr("treetype") = type;
        n->attr("font") = "list";
        n->attr("src") = "tree_btn";
        treelist_t* t = dynamic_cast<treelist_t*>(create_widget(n, window));
        if (t)
            t->set_rect(10, 20, w, h);
        return t;
    }
    // Table rows with the given column values, in key order a, b, c...
    void fill(treelist_t* t, std::vector<std::vector<const char*>> rows)
    {
        for (auto& cells : rows) {
            xmlnode_t* row = new xmlnode_t("", t->node);
            char key[2] = {'a', 0};
            for (const char* c : cells) {
                row->attr(key) = c;
                key[0]++;
            }
        }
    }
    void columns(treelist_t* t, const char* names, const char* widths, const char* formats = "",
                 const char* texts = "")
    {
        t->node->attr("tablename") = names;
        t->node->attr("tablewidth") = widths;
        t->node->attr("tableformat") = formats;
        t->node->attr("tabletext") = texts;
        redraw(t);
    }
    void redraw(treelist_t* t)
    {
        list.clear();
        t->draw(list);
    }
    void frame(int32_t mx, int32_t my, int entry = -1)
    {
        input.end_frame();
        input.mouse_x = mx, input.mouse_y = my;
        if (entry >= 0)
            input.mouse_event((input_entry_t)entry);
    }
    void key(uint8_t code)
    {
        input.end_frame();
        input.key_down(code);
        input.key_up(code);
    }
    // Hovers the widget at a point relative to its top-left corner.
    void click(treelist_t* t, int32_t rx, int32_t ry, int entry)
    {
        frame(t->screen_x() + rx, t->screen_y() + ry, entry);
        scene.hovered = t->hit_test(input.mouse_x, input.mouse_y);
        ASSERT_EQ(scene.hovered, t) << rx << "," << ry;
        t->hover();
    }
    std::vector<command_t> queued()
    {
        std::vector<command_t> out;
        for (cmdrecord_t* r : commands.queue)
            out.push_back({r->text.c_str(), r->context_widget, r->context_node});
        return out;
    }
    void drop_queue()
    {
        for (cmdrecord_t* r : commands.queue)
            delete r;
        commands.queue.clear();
    }
    std::vector<std::string> column_of(treelist_t* t, const char* key)
    {
        std::vector<std::string> out;
        for (int i = 0; i < t->node->child_count(); i++)
            out.push_back(t->node->child(i)->attr(key).c_str());
        return out;
    }
    // Fills of one colour drawn at the given x, by their top edge.
    std::vector<int> fills_at(color_t color, int32_t x, int32_t w)
    {
        std::vector<int> ys;
        for (int i = 0; i < list.used; i++) {
            const drawcmd_t& r = list.records[i];
            if (r.page == DRAW_PAGE_SKIN && r.color == color && r.x1 == x && r.x2 == x + w && r.sx1 == 480)
                ys.push_back(r.y1);
        }
        return ys;
    }
    int count_source(int sx, int sy, uint32_t page = DRAW_PAGE_SKIN)
    {
        int n = 0;
        for (int i = 0; i < list.used; i++) {
            const drawcmd_t& r = list.records[i];
            if (r.page == page && r.sx1 == sx && r.sy1 == sy)
                n++;
        }
        return n;
    }
};

TEST_F(TreeListTest, TreeTypeSelectsTheModeAndTheTableBands)
{
    struct row_t {
        const char* type;
        int32_t mode, title, number;
    } rows[] = {
        {nullptr, TREELIST_LIST, 0, 0}, {"list", TREELIST_LIST, 0, 0},   {"menu", TREELIST_MENU, 0, 0},
        {"table", TREELIST_TABLE, 0, 0}, {"celdra", TREELIST_TABLE, 20, 40}, {"xml", TREELIST_XML, 0, 0},
        {"Table", TREELIST_LIST, 0, 0},
    };
    for (const row_t& r : rows) {
        treelist_t* t = make(r.type, 300, 200);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mode, r.mode) << (r.type ? r.type : "(none)");
        EXPECT_EQ(t->title_height, r.title) << (r.type ? r.type : "(none)");
        EXPECT_EQ(t->number_width, r.number) << (r.type ? r.type : "(none)");
    }
}

TEST_F(TreeListTest, ColumnSetUpFillsDefaultsAndFitsTheLastColumn)
{
    struct row_t {
        const char *type, *names, *widths, *formats, *texts;
        int32_t width;
        std::vector<int32_t> expect_widths;
        std::string expect_formats;
        std::vector<std::string> expect_titles;
    } rows[] = {
        // 400 - 40 numbers - 50 - 60 - 100 - 1 = 149 for the last column.
        {"celdra", "a,b,c,d", "50,60", "m", "X", 400, {50, 60, 100, 149}, "msss", {"X", "B", "C", "D"}},
        {"table", "a,b", "80,0", "s,2", "One,Two", 300, {80, 219}, "s2", {"One", "Two"}},
        // The others already overflow: the last column keeps no room.
        {"celdra", "a,b,c", "300,300,5", "", "", 400, {300, 300, 0}, "sss", {"A", "B", "C"}},
        {"table", "k", "", "9x", "", 250, {249}, "9", {"A"}},
    };
    for (const row_t& r : rows) {
        treelist_t* t = make(r.type, r.width, 200);
        columns(t, r.names, r.widths, r.formats, r.texts);
        SCOPED_TRACE(r.names);
        EXPECT_STREQ(t->node->attr("tablename").c_str(), "");
        ASSERT_EQ(t->column_widths.count(), (int)r.expect_widths.size());
        for (int i = 0; i < t->column_widths.count(); i++) {
            EXPECT_EQ(t->column_widths[i], r.expect_widths[i]) << i;
            EXPECT_EQ((char)t->column_formats[i], r.expect_formats[i]) << i;
            EXPECT_EQ(t->column_titles[i].c_str(), r.expect_titles[i]) << i;
        }
    }
    // Resizing the widget refits the last column.
    treelist_t* t = make("celdra", 400, 200);
    columns(t, "a,b", "100,0");
    t->set_rect(10, 20, 500, 200);
    EXPECT_EQ(t->column_widths[1], 500 - 40 - 100 - 1);
}

TEST_F(TreeListTest, CellFormatsAndNumberIndents)
{
    struct row_t {
        const char* text;
        char letter;
        const char* shown;
        bool numeric;
    } rows[] = {
        {"1234567", 'm', "1,234,567", true}, {"-1234", 'm', "-1,234", true}, {"12", 'm', "12", true},
        {"3.14159", '2', "3.14", true},      {"2", '1', "2.0", true},       {"0.5", '3', "0.500", true},
        {"1234567", 's', "1234567", false},  {"abc", 'x', "abc", false},    {"", 's', "", false},
    };
    for (const row_t& r : rows) {
        EXPECT_STREQ(table_format_cell(r.text, r.letter).c_str(), r.shown) << r.text << " " << r.letter;
        EXPECT_EQ(table_format_is_numeric(r.letter), r.numeric) << r.letter;
    }
    struct indent_t {
        int number;
        int32_t indent;
    } indents[] = {{1, 18}, {9, 18}, {10, 14}, {999, 11}, {1000, 8}, {99999, 5}, {123456, 3}, {1234567, -1}};
    for (const indent_t& r : indents)
        EXPECT_EQ(table_number_indent(r.number), r.indent) << r.number;
}

TEST_F(TreeListTest, LongCellsAreCutWholeCharactersThenDots)
{
    ASSERT_NE(font, nullptr);
    const char* text = "abcdefghijklmnopqrstuvwxyz";
    const int32_t full = measure_text(*font, text);
    // Fits within width - 4: unchanged.
    EXPECT_STREQ(table_fit_text(*font, text, full + 4).c_str(), text);
    const int32_t dots = measure_text(*font, "..");
    for (int32_t w : {full / 2, full + 3, dots + 2, 1}) {
        string_t cut = table_fit_text(*font, text, w);
        ASSERT_TRUE(cut.ends_with("..")) << w;
        const std::string kept(cut.c_str(), cut.length() - 2);
        EXPECT_EQ(std::string(text).compare(0, kept.size(), kept), 0) << w;
        EXPECT_LT(measure_text(*font, kept.c_str()) + dots, w > dots ? w : dots + 1) << w;
        // One more character would no longer leave room for the dots.
        if (kept.size() < 26) {
            std::string more(text, kept.size() + 1);
            EXPECT_GE(measure_text(*font, more.c_str()) + dots, w) << w;
        }
    }
    // A double-byte character is never split (GB2312 "中文" then ASCII).
    const char dbcs[] = "\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4" "abcdef";
    string_t cut = table_fit_text(*font, dbcs, measure_text(*font, dbcs) / 2);
    ASSERT_TRUE(cut.ends_with(".."));
    EXPECT_EQ((cut.length() - 2) % 2, 0);
}

TEST_F(TreeListTest, CellTextFromTheMapIsDrawnLiterallyAndTitlesKeepTheirEscapes)
{
    // Glyphs land on pages only once the list has its skin page.
    bitmap_t skin(8, 8, 32);
    list.register_image_page(skin);
    xmlnode_t* f = scene.root->child_by_id("Font")->child_by_id("list");
    font = font_create(*f, list, resource_loader_t());
    f->set_object(font);
    // A crafted symbol name: a persistent colour would hide or paint the rest.
    treelist_t* t = make("celdra", 600, 200);
    fill(t, {{"\v0ffsecret", "plain"}});
    columns(t, "a,b", "200,200", "", "\v103Title,B");
    int glyphs = 0, title_coloured = 0, hidden = 0;
    for (int i = 0; i < list.used; i++) {
        const drawcmd_t& r = list.records[i];
        if (r.page == DRAW_PAGE_SKIN)
            continue;
        glyphs++;
        title_coloured += r.color == g_text_palette[3];   // the title's one-shot colour works
        hidden += r.color == palette_color(0xff);
    }
    EXPECT_EQ(title_coloured, 1);
    EXPECT_EQ(hidden, 0);
    // "1" (row number) + placeholder + "0ffsecret" + "plain" + "Title" + "B".
    EXPECT_GE(glyphs, 1 + 1 + 9 + 5 + 5 + 1);
    // Cut to a narrow column, the escape byte is one character too.
    string_t cut = table_fit_text(*font, "\v0ffsecret_and_more", measure_text(*font, "\v0ffsec"), TEXT_LITERAL);
    EXPECT_EQ(std::string(cut.c_str()).compare(0, 1, "\v"), 0);
    EXPECT_TRUE(cut.ends_with(".."));
}

TEST_F(TreeListTest, OnlyRowsInsideTheViewAreDrawnButAllCountTowardsTheContent)
{
    struct row_t {
        int32_t scroll;
        int first, last;   // row numbers (1-based) drawn
    } rows[] = {// A row wholly under the title row is not drawn; one partly under it is.
                {0, 1, 9}, {45, 3, 12}, {40, 3, 11}, {39, 2, 11}, {1800, 91, 99},
                // As far as the bar goes: the last row ends at the bottom edge,
                // below the title row that never scrolls.
                {99999, 92, 100}};
    for (const row_t& r : rows) {
        treelist_t* t = make("celdra", 300, 200);
        std::vector<std::vector<const char*>> cells(100, std::vector<const char*>{"x"});
        fill(t, cells);
        columns(t, "a", "0");
        EXPECT_EQ(t->content_height, 2000);
        // The vertical bar took its room; the columns fit what is left, so
        // there is nothing to scroll sideways and the rows keep the height.
        EXPECT_EQ(t->width, 300 - 16);
        EXPECT_EQ(t->height, 200);
        EXPECT_EQ(t->content_width, t->width - 40);
        t->scroll_y = r.scroll;
        t->update_scroll_bars();
        redraw(t);
        // Number cells: 40 wide at the widget's left; the title row's fill starts at x + 40.
        std::vector<int> ys = fills_at(0xFFFDF5E6u, t->screen_x(), 40);
        ASSERT_EQ((int)ys.size(), r.last - r.first + 1) << r.scroll;
        for (int k = r.first; k <= r.last; k++)
            EXPECT_EQ(ys[k - r.first], t->screen_y() + 20 - t->scroll_y + (k - 1) * 20) << r.scroll << " row " << k;
        EXPECT_EQ(t->scroll_y, r.scroll < 1820 ? r.scroll : 2000 - 180);
        EXPECT_EQ(fills_at(0xFFFDF5E6u, t->screen_x() + 40, t->width - 40).size(), 1u) << "title row";
    }
}

TEST_F(TreeListTest, HitTestsFindRowsColumnsAndBorders)
{
    treelist_t* t = make("celdra", 400, 200);
    fill(t, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    columns(t, "a,b,c", "100,50,0");
    // Columns: a 40..140, b 140..190, c 190..399.
    struct col_t {
        int32_t x;
        int column, border;
    } cols[] = {{39, -1, -1}, {40, 0, -1}, {133, 0, -1}, {134, 0, 0}, {140, 1, 0},  {146, 1, 0},  {147, 1, -1},
                {183, 1, -1}, {184, 1, 1}, {190, 2, 1},  {196, 2, 1}, {197, 2, -1}, {398, 2, -1}, {399, -1, -1}};
    for (const col_t& c : cols) {
        EXPECT_EQ(t->column_at(c.x), c.column) << c.x;
        EXPECT_EQ(t->border_at(c.x), c.border) << c.x;
    }
    struct rowhit_t {
        int32_t y, scroll;
        int row;
    } rowhits[] = {{0, 0, -1}, {19, 0, -1}, {20, 0, 0}, {39, 0, 0}, {40, 0, 1},
                   {79, 0, 2}, {80, 0, -1}, {20, 30, 1}, {199, 0, -1}, {-1, 0, -1}};
    for (const rowhit_t& r : rowhits) {
        t->scroll_y = r.scroll;
        EXPECT_EQ(t->table_row_at(r.y), r.row) << r.y << " scroll " << r.scroll;
    }
    t->scroll_y = 0;
    // Scrolled sideways, the borders move with the columns.
    t->scroll_x = 30;
    EXPECT_EQ(t->border_at(110), 0);
    EXPECT_EQ(t->column_at(100), 0);
    t->scroll_x = 0;
    // The resize cursor near a border, the arrow elsewhere.
    list.cursor_kind = 0;
    EXPECT_EQ(t->hit_test(t->screen_x() + 141, t->screen_y() + 50), t);
    EXPECT_EQ(list.cursor_kind, CURSOR_RESIZE_RIGHT);
    list.cursor_kind = 0;
    EXPECT_EQ(t->hit_test(t->screen_x() + 100, t->screen_y() + 50), t);
    EXPECT_EQ(list.cursor_kind, CURSOR_ARROW);
    EXPECT_EQ(t->hit_test(t->screen_x() - 1, t->screen_y() + 50), nullptr);
    EXPECT_EQ(t->hit_test(t->screen_x() + 10, t->screen_y() + 200), nullptr);
}

TEST_F(TreeListTest, TitleClicksPostTheColumnAndRowClicksSelect)
{
    treelist_t* t = make("celdra", 400, 200);
    fill(t, {{"1", "2"}, {"3", "4"}});
    t->node->attr("tableclick") = "celdra.tableclick";
    t->node->attr("leftclick") = "celdramap.row";
    columns(t, "a,b", "100,0");
    click(t, 160, 5, INPUT_LEFT_DOWN);
    click(t, 60, 5, INPUT_LEFT_DOWN);
    std::vector<command_t> q = queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].text, "celdra.tableclick 1");
    EXPECT_EQ(q[0].widget, t->handle());
    EXPECT_EQ(q[0].node, 0u);
    EXPECT_EQ(q[1].text, "celdra.tableclick 0");
    EXPECT_EQ(t->get_selected(), nullptr);
    drop_queue();
    // Ctrl+N from the keyboard is a click on the N-th title; a digit past
    // the last column or without Ctrl sends nothing.
    input.held[KEY_CTRL] = 1;
    for (uint8_t k : {KEY_2, KEY_1, KEY_3}) {
        key(k);
        t->focus_step();
    }
    input.held[KEY_CTRL] = 0;
    key(KEY_1);
    t->focus_step();
    q = queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].text, "celdra.tableclick 1");
    EXPECT_EQ(q[0].widget, t->handle());
    EXPECT_EQ(q[1].text, "celdra.tableclick 0");
    drop_queue();

    // A row click selects the row and sends "leftclick" with it; right
    // click without "rightclick" still selects and sends nothing.
    click(t, 60, 45, INPUT_LEFT_DOWN);
    EXPECT_EQ(t->get_selected(), t->node->child(1));
    q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].text, "celdramap.row");
    EXPECT_EQ(q[0].node, handle_of_node(t->node->child(1)));
    drop_queue();
    click(t, 60, 25, INPUT_RIGHT_DOWN);
    EXPECT_EQ(t->get_selected(), t->node->child(0));
    EXPECT_TRUE(queued().empty());
    // A quick second right click arrives as a double click and still asks for the menu.
    t->node->attr("rightclick") = "row.menu";
    click(t, 60, 45, INPUT_RIGHT_DOUBLE);
    EXPECT_EQ(t->get_selected(), t->node->child(1));
    q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].text, "row.menu");
    drop_queue();
    click(t, 60, 25, INPUT_RIGHT_DOWN);
    drop_queue();
    t->node->attr("rightclick") = "";
    // The selected row is drawn in its colour.
    redraw(t);
    EXPECT_EQ(fills_at(0xFFADD8E6u, t->screen_x() + 40, t->width - 40), std::vector<int>{t->screen_y() + 20});
    // Without "tableclick" a title click sends nothing.
    t->node->attr("tableclick") = "";
    click(t, 60, 5, INPUT_LEFT_DOWN);
    EXPECT_TRUE(queued().empty());
    // The rows replaced by the owner: the old selection is gone, not dangling.
    t->node->destroy_children();
    EXPECT_EQ(t->get_selected(), nullptr);
    redraw(t);
}

TEST_F(TreeListTest, DraggingABorderResizesWithinLimits)
{
    struct row_t {
        int32_t drag;
        int32_t width;
    } rows[] = {{-30, 70}, {-84, 16}, {-500, 16}, {50, 150}, {1000, 400 - 2 - 40}};
    for (const row_t& r : rows) {
        treelist_t* t = make("celdra", 400, 200);
        fill(t, {{"1", "2"}});
        columns(t, "a,b", "100,0");
        const int32_t bx = t->screen_x() + 140, by = t->screen_y() + 30;
        click(t, 140, 30, INPUT_LEFT_DOWN);
        ASSERT_EQ(scene.captured, t) << r.drag;
        frame(bx + r.drag, by);
        t->held_step();
        EXPECT_EQ(t->column_widths[0], r.width) << r.drag;
        int32_t last = 400 - 40 - 1 - r.width;
        EXPECT_EQ(t->column_widths[1], last < 0 ? 0 : last) << r.drag;
        scene.captured = nullptr;
    }
    // The mouse moved on before the frame saw the press: the press's own
    // position decides, so a quick drag from the border resizes, and a
    // quick press on a title sorts the column it was on.
    struct quick_t {
        int32_t press_x, frame_x;
        bool resizes;
        const char* sorted;
    } quick[] = {{140, 170, true, nullptr}, {100, 138, false, "sort 0"}};
    for (const quick_t& q : quick) {
        treelist_t* t = make("celdra", 400, 200);
        t->node->attr("tableclick") = "sort";
        fill(t, {{"1", "2"}});
        columns(t, "a,b", "100,0");
        frame(t->screen_x() + q.frame_x, t->screen_y() + 10, INPUT_LEFT_DOWN);
        input.press_at(t->screen_x() + q.press_x, t->screen_y() + 10);
        ASSERT_EQ(t->hit_test(input.mouse_x, input.mouse_y), t);
        t->hover();
        EXPECT_EQ(scene.captured == t, q.resizes) << q.press_x;
        std::vector<command_t> sent = queued();
        EXPECT_EQ(sent.size(), q.sorted ? 1u : 0u) << q.press_x;
        if (q.sorted && !sent.empty()) {
            EXPECT_EQ(sent[0].text, q.sorted);
        }
        drop_queue();
        scene.captured = nullptr;
    }
}

TEST_F(TreeListTest, SortingByAColumnOrdersTheRecords)
{
    treelist_t* t = make("celdra", 400, 200);
    fill(t, {{"10", "b", "1.5"}, {"9", "c", "10.25"}, {"100", "a", "2"}, {"-5", "d", "0.75"}});
    columns(t, "a,b,c", "60,60,0", "s,s,1");
    using v = std::vector<std::string>;
    // Text order first, then the same column numeric.
    t->sort_by_column(0);
    EXPECT_EQ(t->sort_state, 1);
    EXPECT_EQ(column_of(t, "a"), (v{"-5", "10", "100", "9"}));
    t->sort_by_column(0);
    EXPECT_EQ(t->sort_state, -1);
    EXPECT_EQ(column_of(t, "a"), (v{"9", "100", "10", "-5"}));
    t->sort_by_column(1);
    EXPECT_EQ(t->sort_state, 2);
    EXPECT_EQ(column_of(t, "b"), (v{"a", "b", "c", "d"}));
    t->sort_by_column(2);
    EXPECT_EQ(column_of(t, "c"), (v{"0.75", "1.5", "2", "10.25"}));
    t->sort_by_column(2);
    EXPECT_EQ(t->sort_state, -3);
    EXPECT_EQ(column_of(t, "c"), (v{"10.25", "2", "1.5", "0.75"}));
    // Cells are not changed by the padding.
    EXPECT_EQ(column_of(t, "a"), (v{"9", "100", "10", "-5"}));

    treelist_t* n = make("celdra", 400, 200);
    fill(n, {{"10"}, {"100"}, {"9"}});
    columns(n, "a", "0", "m");
    n->sort_by_column(0);
    EXPECT_EQ(column_of(n, "a"), (v{"9", "10", "100"}));
    // The arrow of an ascending column, on the title row at its right end.
    redraw(n);
    EXPECT_EQ(count_source(240, 170), 1);
    EXPECT_EQ(count_source(240, 160), 0);
    n->sort_by_column(0);
    EXPECT_EQ(column_of(n, "a"), (v{"100", "10", "9"}));
    redraw(n);
    EXPECT_EQ(count_source(240, 160), 1);
    // A new "tablename" resets the sort state.
    columns(n, "a", "0", "m");
    EXPECT_EQ(n->sort_state, 0);
    redraw(n);
    EXPECT_EQ(count_source(240, 160) + count_source(240, 170), 0);
    // No rows: only the state changes.
    treelist_t* e = make("celdra", 400, 200);
    columns(e, "a", "0");
    e->sort_by_column(0);
    EXPECT_EQ(e->sort_state, 1);
}

// Rows brought back in a kept order bring their arrow: given before the
// new columns are set up, it survives the set-up; out of their range, or
// with the rows cleared, there is none.
TEST_F(TreeListTest, AKeptSortArrowIsDrawnWithTheColumnsItWasKeptFor)
{
    struct case_t {
        int32_t kept;
        bool clear_first;   // the rows replaced after the arrow was given
        int32_t drawn;      // sort_state after the drawing
    } cases[] = {{-2, false, -2}, {1, false, 1}, {0, false, 0}, {3, false, 0}, {-3, false, 0}, {2, true, 0}};
    for (const case_t& c : cases) {
        treelist_t* t = make("celdra", 400, 200);
        fill(t, {{"1", "b"}, {"2", "a"}});
        columns(t, "a,b", "60,0", "m,s");
        t->sort_by_column(0);
        t->node->attr("tablename") = "a,b";
        EXPECT_TRUE(t->columns_pending());
        EXPECT_EQ(t->shown_sort_state(), 0) << c.kept;   // new columns start without one
        t->keep_sort_state(c.kept);
        EXPECT_EQ(t->shown_sort_state(), c.kept) << c.kept;
        if (c.clear_first)
            t->clear_rows();
        redraw(t);
        EXPECT_FALSE(t->columns_pending());
        EXPECT_EQ(t->sort_state, c.drawn) << c.kept;
        EXPECT_EQ(count_source(240, 160) + count_source(240, 170), c.drawn != 0 ? 1 : 0) << c.kept;
        // With the columns in place the arrow changes at once.
        t->keep_sort_state(1);
        EXPECT_EQ(t->sort_state, 1) << c.kept;
        t->keep_sort_state(7);
        EXPECT_EQ(t->sort_state, 0) << c.kept;
    }
}

// Numeric columns: by the signed value (a compared view's Delta), with
// thousands separators, texts of no number last; equal cells keep their
// order both ways.
TEST_F(TreeListTest, NumericColumnsSortBySignAndKeepTies)
{
    struct {
        const char* format;
        std::vector<const char*> cells;   // the rows' cells, named by their positions 0, 1, 2...
        const char* ascending;            // the positions in order after one click
        const char* descending;           // and after the second
    } const cases[] = {
        {"m", {"-5", "-100", "0", "7", "-1,024", "+3"}, "410253", "352014"},
        {"m", {"12,345", "999", "1,000", "-0", "0"}, "34120", "02134"},
        {"m", {"5", "-1", "5", "-1", "5"}, "13024", "02413"},
        {"m", {"", "x", "3", "-2", "1,2"}, "32041", "14023"},   // separators part groups of three
        {"2", {"-0.5", "-0.25", "-1.5", "0.1", "-0.50"}, "20413", "31042"},
    };
    for (const auto& c : cases) {
        treelist_t* t = make("celdra", 400, 200);
        for (size_t i = 0; i < c.cells.size(); i++)
            fill(t, {{c.cells[i], std::to_string(i).c_str()}});
        columns(t, "a,b", "100,0", (std::string(c.format) + ",s").c_str());
        auto positions = [&]() {
            std::string out;
            for (const std::string& b : column_of(t, "b"))
                out += b;
            return out;
        };
        t->sort_by_column(0);
        EXPECT_EQ(positions(), c.ascending) << c.cells[0];
        t->sort_by_column(0);
        EXPECT_EQ(positions(), c.descending) << c.cells[0];
    }
}

// Text columns by unsigned bytes, a proper prefix first; equal cells keep
// their order both ways, long shared prefixes included.
TEST_F(TreeListTest, TextColumnsSortByBytesAndKeepTies)
{
    struct {
        std::vector<const char*> cells;   // the rows' cells, named by their positions 0, 1, 2...
        const char* ascending;            // the positions in order after one click
        const char* descending;           // and after the second
    } const cases[] = {
        {{"ab", "a", "ab", "abc", "a"}, "14023", "30214"},
        {{"std::vector<int>::push_back", "std::vector<int>::pop_back", "std::vector<int>::push_back",
          "std::vector<int>"},
         "3102",
         "0213"},
        {{"`anonymous namespace'::f", "", "`anonymous namespace'::F", "\xB0\xA1", ""}, "14203", "30214"},
    };
    for (const auto& c : cases) {
        treelist_t* t = make("celdra", 400, 200);
        for (size_t i = 0; i < c.cells.size(); i++)
            fill(t, {{c.cells[i], std::to_string(i).c_str()}});
        columns(t, "a,b", "100,0", "s,s");
        auto positions = [&]() {
            std::string out;
            for (const std::string& b : column_of(t, "b"))
                out += b;
            return out;
        };
        t->sort_by_column(0);
        EXPECT_EQ(positions(), c.ascending) << c.cells[0];
        t->sort_by_column(0);
        EXPECT_EQ(positions(), c.descending) << c.cells[0];
    }
}

// ---------------------------------------------------------------- list mode

struct TreeRowsTest : TreeListTest {
    treelist_t* t = nullptr;
    xmlnode_t *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr, *c = nullptr;
    TreeRowsTest()
    {
        t = make("list", 300, 200);
        a = row(t->node, "a");
        a1 = row(a, "a1");
        a2 = row(a, "a2");
        b = row(t->node, "b");
        b1 = row(b, "b1");
        c = row(t->node, "c");
        b->flags |= ROW_COLLAPSED;
        t->node->attr("leftclick") = "left";
        t->node->attr("doubleclick") = "double";
        t->node->attr("checkclick") = "check";
        redraw(t);
    }
    xmlnode_t* row(xmlnode_t* parent, const char* text)
    {
        xmlnode_t* r = new xmlnode_t("", parent);
        r->attr("text") = text;
        return r;
    }
    std::vector<xmlnode_t*> visible()
    {
        array_t<visible_row_t> rows;
        t->visible_rows(rows);
        std::vector<xmlnode_t*> out;
        for (const visible_row_t& v : rows)
            out.push_back(v.row);
        return out;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (cmdrecord_t* r : commands.queue)
            out.push_back(r->text.c_str());
        return out;
    }
};

TEST_F(TreeRowsTest, CollapsedBranchesAreSkippedEverywhere)
{
    EXPECT_EQ(visible(), (std::vector<xmlnode_t*>{a, a1, a2, b, c}));
    EXPECT_EQ(t->content_height, 5 * 20);
    // select_row inside a collapsed branch changes nothing.
    t->select_row(a1, 0);
    t->select_row(b1, 0);
    EXPECT_EQ(t->get_selected(), a1);
    // The arrow keys walk the visible rows only and stop at the ends.
    struct step_t {
        uint8_t key;
        xmlnode_t* selected;
        bool sends;
    };
    const step_t steps[] = {{KEY_DOWN, a2, true}, {KEY_DOWN, b, true}, {KEY_DOWN, c, true}, {KEY_DOWN, c, false},
                            {KEY_UP, b, true},    {KEY_UP, a2, true},  {KEY_UP, a1, true},  {KEY_UP, a, true},
                            {KEY_UP, a, false}};
    for (const step_t& s : steps) {
        key(s.key);
        t->focus_step();
        EXPECT_EQ(t->get_selected(), s.selected);
        EXPECT_EQ(texts().size(), s.sends ? 1u : 0u);
        drop_queue();
    }
    // Enter sends "doubleclick" for the selected row.
    key(KEY_ENTER);
    t->focus_step();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].text, "double");
    EXPECT_EQ(queued()[0].node, handle_of_node(a));
    drop_queue();
    // Expanding b shows b1 and moves c down.
    b->flags &= ~ROW_COLLAPSED;
    EXPECT_EQ(visible(), (std::vector<xmlnode_t*>{a, a1, a2, b, b1, c}));
    t->select_row(nullptr, 0);
    EXPECT_EQ(t->get_selected(), nullptr);
}

TEST_F(TreeRowsTest, SelectRowScrollsItsBandIntoView)
{
    treelist_t* l = make("list", 300, 100);
    std::vector<xmlnode_t*> rows;
    for (int i = 0; i < 50; i++)
        rows.push_back(row(l->node, "r"));
    // Before any drawing: the content is counted by select_row itself.
    struct case_t {
        int index;
        int32_t extra, start_scroll, scroll;
    } cases[] = {
        {30, 0, 0, 30 * 20 + 20 - 100},   // revealed at the bottom
        {30, 1000, 0, 600},               // extra taller than the view: to the top
        {30, 80, 0, 600},                 // extra + 20 = the view: to the top
        {2, 0, 600, 40},                  // above the view: to the top
        {5, 0, 60, 60},                   // already visible: no move
        {49, 1000, 0, 49 * 20 + 20 - 100},   // the last row cannot go higher than the end
    };
    for (const case_t& c : cases) {
        l->scroll_y = c.start_scroll;
        l->select_row(rows[c.index], c.extra);
        EXPECT_EQ(l->get_selected(), rows[c.index]);
        // The vertical bar takes 16 pixels: the rows' area stays 100 high.
        EXPECT_EQ(l->scroll_y, c.scroll) << c.index << " extra " << c.extra;
        redraw(l);
    }
}

TEST_F(TreeRowsTest, ClicksOnButtonsAndCheckBoxes)
{
    a->flags |= ROW_BUTTON;
    a1->flags |= ROW_BUTTON | ROW_BUTTON_INERT | ROW_CHECKBOX;
    a2->flags |= ROW_CHECKBOX;
    redraw(t);
    struct case_t {
        xmlnode_t* row;
        int32_t x;       // relative to the row's indented left edge
        int entry;
        std::vector<std::string> sent;
        uint32_t flags_after;
    } cases[] = {
        // Active button: "doubleclick" only, the collapsed bit is left to the handler.
        {a, 3, INPUT_LEFT_DOWN, {"double"}, ROW_BUTTON},
        {a, 30, INPUT_LEFT_DOWN, {"left"}, ROW_BUTTON},
        {a, 30, INPUT_LEFT_DOUBLE, {"double"}, ROW_BUTTON},
        // Inert button: takes room, the check box lies 10 pixels further right.
        {a1, 3, INPUT_LEFT_DOWN, {"left"}, ROW_BUTTON | ROW_BUTTON_INERT | ROW_CHECKBOX},
        {a1, 12, INPUT_LEFT_DOWN, {"check"}, ROW_BUTTON | ROW_BUTTON_INERT | ROW_CHECKBOX | ROW_CHECKED},
        {a1, 12, INPUT_LEFT_DOWN, {"check"}, ROW_BUTTON | ROW_BUTTON_INERT | ROW_CHECKBOX},
        {a2, 5, INPUT_LEFT_DOWN, {"check"}, ROW_CHECKBOX | ROW_CHECKED},
        {a2, 25, INPUT_LEFT_DOWN, {"left"}, ROW_CHECKBOX | ROW_CHECKED},
    };
    const std::vector<xmlnode_t*> order = visible();
    for (const case_t& c : cases) {
        int index = 0, depth = c.row == a ? 0 : 1;
        while (order[index] != c.row)
            index++;
        click(t, depth * 20 + c.x, index * 20 + 10, c.entry);
        EXPECT_EQ(texts(), c.sent) << c.row->attr("text").c_str() << " x " << c.x;
        EXPECT_EQ(c.row->flags, c.flags_after) << c.row->attr("text").c_str() << " x " << c.x;
        EXPECT_EQ(t->get_selected(), c.row);
        EXPECT_EQ(scene.focus, t);
        drop_queue();
    }
}

TEST_F(TreeRowsTest, DoubleClicksEditTheSecondColumnInPlace)
{
    xmlnode_t* frame_region = new xmlnode_t("rect", bitmap);
    frame_region->id = "input_frame";
    frame_region->attr("pos") = "376,40";
    frame_region->attr("size") = "20,20";
    a1->attr("fill") = "one";
    c->attr("fill") = "\v003red";
    a1->set_object(nullptr);   // rows read their attributes once, when first drawn
    c->set_object(nullptr);
    redraw(t);
    auto double_click = [&](int visible_index) {
        click(t, 5, visible_index * 20 + 10, INPUT_LEFT_DOUBLE);
        drop_queue();
        redraw(t);
    };
    auto type_into = [&](inputbox_t* box, const char* text) {
        input.end_frame();
        input.held[KEY_CTRL] = 1;
        input.key_down(KEY_A);
        box->focus_step();
        input.held[KEY_CTRL] = 0;
        input.end_frame();
        input.type_text(text, (int)std::strlen(text));
        box->focus_step();
    };

    // Without "editoffset" a double-click only sends its command.
    double_click(1);
    EXPECT_EQ(t->editor, nullptr);

    t->editor_offset = 100;
    double_click(1);   // a1, one level down
    inputbox_t* box = t->editor_box();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->plain_text().c_str(), "one");
    EXPECT_EQ(scene.focus, box) << "typing goes to the editor at once";
    EXPECT_EQ(box->x, t->x + 20 + 100) << "over the row's own second column";
    EXPECT_EQ(box->y, t->y + 20 + 1);
    EXPECT_EQ(box->height, 18);
    int column_lines = 0;   // the blue line before each second column, but not the edited one
    for (int i = 0; i < list.used; i++)
        column_lines += list.records[i].color == 0xFF1E90FFu;
    EXPECT_EQ(column_lines, 4);

    // Enter keeps the typed text in the row; the list has the keys again.
    type_into(box, "two");
    key(KEY_ENTER);
    box->focus_step();
    EXPECT_EQ(t->editor, nullptr);
    EXPECT_STREQ(a1->attr("fill").c_str(), "two");
    EXPECT_EQ(scene.focus, t);

    // Escape drops it.
    double_click(1);
    type_into(t->editor_box(), "three");
    key(KEY_ESCAPE);
    t->editor_box()->focus_step();
    EXPECT_EQ(t->editor, nullptr);
    EXPECT_STREQ(a1->attr("fill").c_str(), "two");

    // A second double-click on the row closes its editor; an unchanged text
    // leaves the row's own (escapes and all).
    double_click(4);
    ASSERT_NE(t->editor, nullptr);
    EXPECT_STREQ(t->editor_box()->plain_text().c_str(), "red");
    double_click(4);
    EXPECT_EQ(t->editor, nullptr);
    EXPECT_STREQ(c->attr("fill").c_str(), "\v003red");

    // Another row's double-click moves the editor, keeping the first row's text.
    double_click(1);
    type_into(t->editor_box(), "four");
    double_click(0);
    ASSERT_NE(t->editor, nullptr);
    EXPECT_EQ(t->editor_row, 0);
    EXPECT_STREQ(a1->attr("fill").c_str(), "four");

    // The editor follows its row when the list scrolls, and goes with the rows.
    double_click(1);
    ASSERT_NE(t->editor_box(), nullptr);
    t->scroll_y = 10;
    redraw(t);
    EXPECT_EQ(t->editor_box()->y, t->y + 20 - 10 + 1);
    t->clear_rows();
    EXPECT_EQ(t->editor, nullptr);
    EXPECT_EQ(scene.focus, t);
}

TEST_F(TreeRowsTest, LeadInPicturesFollowTheFlagBits)
{
    struct case_t {
        uint32_t flags;
        int sx, sy;   // the picture expected on the skin page
        uint32_t color;
    } cases[] = {
        {ROW_CHECKBOX, 220, 100, COLOR_WHITE},
        {ROW_CHECKBOX | ROW_CHECKED, 260, 100, COLOR_WHITE},
        {ROW_CHECKBOX | ROW_CHECKED | ROW_CHECK_ALT, 240, 100, COLOR_WHITE},
        {ROW_CHECKBOX | ROW_CHECK_ALT, 220, 100, COLOR_WHITE},
        {ROW_BUTTON | ROW_COLLAPSED, 300, 0, COLOR_WHITE},   // collapsed: the left cell
        {ROW_BUTTON, 310, 0, COLOR_WHITE},                   // expanded: 10 pixels right
        {ROW_BUTTON | ROW_BUTTON_INERT, 300, 0, 0},          // inert: invisible
    };
    for (const case_t& k : cases) {
        c->flags = k.flags;
        redraw(t);
        int found = 0;
        for (int i = 0; i < list.used; i++) {
            const drawcmd_t& r = list.records[i];
            if (r.y1 == t->screen_y() + 4 * 20 && r.sx1 == k.sx && r.sy1 == k.sy && r.page == DRAW_PAGE_SKIN) {
                EXPECT_EQ(r.color, k.color) << k.flags;
                found++;
            }
        }
        EXPECT_EQ(found, 1) << k.flags;
    }
}

}  // namespace

namespace {

TEST_F(TreeListTest, MenuEntriesSeparatorsAndClicks)
{
    xmlnode_t* popup_node = add(scene.root->child_by_id("UserInterface"), "window", "popupmenu");
    test_window_t* popup = new test_window_t(popup_node);
    popup->x = 300, popup->y = 200, popup->width = 150, popup->height = 200;
    scene.popup = popup;
    xmlnode_t* n = add(popup_node, "treelist", "menu");
    n->attr("treetype") = "menu";
    n->attr("font") = "list";
    n->attr("leftclick") = "never.sent";
    struct entry_t {
        const char *text, *command;
    } entries[] = {{"Copy", "celdramap.copyline"}, {"", ""}, {"Greyed", ""}, {"Find", "celdramap.findcrash"}};
    for (const entry_t& e : entries) {
        xmlnode_t* row = new xmlnode_t("item", n);
        row->attr("text") = e.text;
        row->attr("command") = e.command;
        // Children of entries are never shown.
        new xmlnode_t("item", row);
    }
    treelist_t* t = dynamic_cast<treelist_t*>(create_widget(n, popup));
    ASSERT_NE(t, nullptr);
    t->set_rect(0, 0, 150, 200);
    redraw(t);
    EXPECT_EQ(t->content_height, 3 * 20 + 8);
    // The separator: a grey band over a white line, 3 pixels in.
    EXPECT_EQ(fills_at(0xFF808080u, t->screen_x() + 3, 150 - 6), std::vector<int>{t->screen_y() + 23});
    EXPECT_EQ(fills_at(COLOR_WHITE, t->screen_x() + 3, 150 - 6), std::vector<int>{t->screen_y() + 24});

    // The entry under the mouse becomes the keyboard's entry; a separator changes nothing.
    struct case_t {
        int32_t y;
        const char* sent;
        int entry;
        int selected;
    } cases[] = {{22, nullptr, -1, -1}, {35, nullptr, 2, 2}, {5, "celdramap.copyline", 0, 0},
                 {22, nullptr, -1, 0}, {50, "celdramap.findcrash", 3, 3}};
    for (const case_t& c : cases) {
        popup_node->flags &= ~NODE_HIDDEN;
        scene.popup = popup;
        click(t, 10, c.y, INPUT_LEFT_DOWN);
        std::vector<command_t> q = queued();
        if (!c.sent) {
            EXPECT_TRUE(q.empty()) << c.y;
            EXPECT_FALSE(popup_node->flags & NODE_HIDDEN) << c.y;
        } else {
            ASSERT_EQ(q.size(), 1u) << c.y;
            EXPECT_EQ(q[0].text, c.sent);
            EXPECT_EQ(q[0].widget, t->handle());
            EXPECT_EQ(q[0].node, handle_of_node(n->child(c.entry)));
            EXPECT_TRUE(popup_node->flags & NODE_HIDDEN) << c.y;
            EXPECT_EQ(scene.popup, nullptr);
        }
        EXPECT_EQ(t->get_selected(), c.selected < 0 ? nullptr : n->child(c.selected)) << c.y;
        drop_queue();
    }
}

}  // namespace

namespace {

TEST_F(TreeListTest, XmlModeShowsAnotherNodesRecordsAndTogglesBranches)
{
    xmlnode_t* data = add(scene.root, "", "Data");
    xmlnode_t* dir = add(data, "folder", "docs");
    dir->attr("size") = "12";
    xmlnode_t* leaf = add(dir, "", "");
    xmlnode_t* named = add(data, "file", "");
    named->text = "already here";
    treelist_t* t = make("xml", 300, 200);
    t->node->attr("treebase") = "Data";
    redraw(t);
    EXPECT_EQ(t->content_height, 3 * 20);
    EXPECT_STREQ(dir->text.c_str(), "\v020<folder\v000 \v082id=\v07C\"docs\" \v082size=\v07C\"12\"\v020>\v000");
    EXPECT_STREQ(leaf->text.c_str(), "\v020<directory\v000\v020>\v000");
    EXPECT_STREQ(named->text.c_str(), "already here");

    // A record with children collapses and turns to the other colour; again, it opens.
    click(t, 100, 5, INPUT_LEFT_DOWN);
    EXPECT_EQ(dir->flags & ROW_COLLAPSED, (uint32_t)ROW_COLLAPSED);
    redraw(t);
    EXPECT_EQ(t->content_height, 2 * 20);
    EXPECT_TRUE(dir->text.starts_with("\v044<folder"));
    // Now the second line is the childless record: clicking it changes nothing.
    click(t, 100, 25, INPUT_LEFT_DOWN);
    EXPECT_STREQ(named->text.c_str(), "already here");
    EXPECT_EQ(named->flags, 0u);
    click(t, 100, 5, INPUT_LEFT_DOWN);
    redraw(t);
    EXPECT_EQ(t->content_height, 3 * 20);
    EXPECT_TRUE(dir->text.starts_with("\v020<folder"));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(t->get_selected(), nullptr);

    // An unresolved base draws nothing and nothing reacts.
    treelist_t* lost = make("xml", 300, 200);
    lost->node->attr("treebase") = "Nowhere";
    redraw(lost);
    EXPECT_EQ(lost->content_height, 0);
    EXPECT_EQ(list.used, 2);   // the clip and the lifted clip
}

TEST(TreeListKeys, MovementKeysFindTheirRow)
{
    struct case_t {
        int current, count, page;
        uint8_t key;
        int row;
    } cases[] = {
        {-1, 0, 9, KEY_DOWN, -1},       // no rows: nothing to select
        {-1, 5, 9, KEY_UP, 0},          // nothing selected: every key starts at the top...
        {-1, 5, 9, KEY_PAGEDOWN, 0},
        {-1, 5, 9, KEY_END, 4},         // ...but End goes to the end
        {3, 5, 9, KEY_DOWN, 4},
        {4, 5, 9, KEY_DOWN, 4},         // the last row stays
        {0, 5, 9, KEY_UP, 0},
        {10, 100, 9, KEY_PAGEDOWN, 18}, // a page less the row kept in view
        {10, 100, 9, KEY_PAGEUP, 2},
        {5, 100, 9, KEY_PAGEUP, 0},
        {95, 100, 9, KEY_PAGEDOWN, 99},
        {10, 100, 1, KEY_PAGEDOWN, 11}, // a view of one row still moves
        {10, 100, 0, KEY_PAGEUP, 9},
        {50, 100, 9, KEY_HOME, 0},
        {50, 100, 9, KEY_A, 50},        // other keys keep the row
    };
    for (const case_t& c : cases)
        EXPECT_EQ(treelist_row_after_key(c.current, c.count, c.page, c.key), c.row)
            << c.current << " of " << c.count << " key " << (int)c.key;
}

TEST_F(TreeListTest, MovementKeysSelectRowsAndKeepWholeRowsAtTheTop)
{
    // 180 pixels below the title row hold nine rows; 170 hold eight and a half.
    struct step_t {
        uint8_t key;
        int row;
        int32_t scroll;
    };
    struct view_t {
        int32_t height;
        std::vector<step_t> steps;
    } views[] = {
        {200, {{KEY_DOWN, 0, 0}, {KEY_PAGEDOWN, 8, 0}, {KEY_PAGEDOWN, 16, 160}, {KEY_END, 99, 1820},
               {KEY_PAGEUP, 91, 1820}, {KEY_HOME, 0, 0}, {KEY_UP, 0, 0}}},
        {190, {{KEY_HOME, 0, 0}, {KEY_PAGEDOWN, 7, 0}, {KEY_DOWN, 8, 20}, {KEY_PAGEDOWN, 15, 160},
               {KEY_UP, 14, 160}, {KEY_END, 99, 1830}}},
    };
    for (const view_t& v : views) {
        treelist_t* t = make("celdra", 300, v.height);
        t->node->attr("leftclick") = "row.picked";
        std::vector<std::vector<const char*>> cells(100, std::vector<const char*>{"x"});
        fill(t, cells);
        columns(t, "a", "0");
        size_t moves = 0;
        int last = -1;
        for (const step_t& s : v.steps) {
            moves += s.row != last;
            last = s.row;
            key(s.key);
            t->focus_step();
            ASSERT_EQ(t->get_selected(), t->node->child(s.row)) << v.height << " key " << (int)s.key;
            EXPECT_EQ(t->scroll_y, s.scroll) << v.height << " key " << (int)s.key;
            redraw(t);
        }
        // Every move told the owner, with the row; a key that moved nothing did not.
        std::vector<command_t> q = queued();
        ASSERT_EQ(q.size(), moves);
        EXPECT_EQ(q.back().text, "row.picked");
        EXPECT_EQ(q.back().node, handle_of_node(t->get_selected()));
        drop_queue();
    }
}

TEST_F(TreeListTest, CtrlCAsksTheOwnerToCopyTheSelectedRowAndTheWheelScrolls)
{
    treelist_t* t = make("list", 300, 100);
    t->node->attr("copycommand") = "row.copy";
    for (int i = 0; i < 50; i++)
        new xmlnode_t("", t->node);
    redraw(t);
    key(KEY_C);
    input.held[KEY_CTRL] = 1;
    t->focus_step();
    EXPECT_TRUE(queued().empty()) << "no row selected";
    key(KEY_DOWN);
    t->focus_step();
    drop_queue();
    key(KEY_C);
    t->focus_step();
    input.held[KEY_CTRL] = 0;
    std::vector<command_t> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].text, "row.copy");
    EXPECT_EQ(q[0].node, handle_of_node(t->node->child(0)));
    drop_queue();
    key(KEY_C);
    t->focus_step();
    EXPECT_TRUE(queued().empty()) << "C without Ctrl";
    // The wheel: step 20 plus 40.
    click(t, 10, 10, INPUT_WHEEL_TOWARD);
    EXPECT_EQ(t->scroll_y, 60);
    click(t, 10, 10, INPUT_WHEEL_AWAY);
    EXPECT_EQ(t->scroll_y, 0);
}

}  // namespace

namespace {

TEST_F(TreeListTest, ReplacedRowsGiveTheScrollBarRoomBack)
{
    treelist_t* t = make("celdra", 300, 200);
    for (int round = 0; round < 3; round++) {
        std::vector<std::vector<const char*>> cells(100, std::vector<const char*>{"x"});
        fill(t, cells);
        columns(t, "a", "0");
        EXPECT_EQ(t->width, 300 - 16) << round;
        EXPECT_EQ(t->content_width, t->width - 40) << round;
        // Replaced as the analyzer does: cleared, drawn empty, filled again.
        t->clear_rows();
        redraw(t);
        EXPECT_EQ(t->width, 300) << round;
    }
    // Rows moved in for others without a drawing between: the bar stays.
    std::vector<std::vector<const char*>> many(10000, std::vector<const char*>{"x"});
    fill(t, many);
    redraw(t);
    xmlnode_t aside;
    aside.move_children(t->node);
    std::vector<std::vector<const char*>> fewer(371, std::vector<const char*>{"y"});
    fill(t, fewer);
    columns(t, "a", "0");
    redraw(t);
    EXPECT_NE(t->bar_right->thumb_height, 0);
    EXPECT_EQ(t->width, 300 - 16);
    // The same number of rows again, cleared in between as regrouping does.
    t->clear_rows();
    fill(t, fewer);
    redraw(t);
    EXPECT_NE(t->bar_right->thumb_height, 0);
    EXPECT_EQ(t->width, 300 - 16);
}

// The first frame of rows that bring a bar (or take it away) already draws
// the last column to the bar's edge, as every later frame does: the grid
// line after it is where the widget's last column ends.
TEST_F(TreeListTest, TheFirstFrameOfNewRowsDrawsTheLastColumnAtItsWidth)
{
    struct case_t {
        int before, after;   // rows shown, then rows moved in
        int32_t width;       // the widget's width once they show
    } cases[] = {{3, 100, 300 - 16}, {100, 3, 300}, {3, 5, 300}, {100, 200, 300 - 16}, {0, 30000, 300 - 16}};
    for (const case_t& c : cases) {
        treelist_t* t = make("celdra", 300, 200);
        fill(t, std::vector<std::vector<const char*>>(c.before, std::vector<const char*>{"x", "y"}));
        columns(t, "a,b", "60,0");
        redraw(t);
        t->clear_rows();
        fill(t, std::vector<std::vector<const char*>>(c.after, std::vector<const char*>{"x", "y"}));
        redraw(t);
        EXPECT_EQ(t->width, c.width) << c.before << " -> " << c.after;
        // The line after the last column, on the title row and on the first row.
        const int32_t right = t->screen_x() + t->column_left(1) + t->column_widths[1];
        EXPECT_EQ(right, t->screen_x() + t->width - 1) << c.before << " -> " << c.after;
        int lines_at_right = 0, lines_past = 0;
        for (int i = 0; i < list.used; i++) {
            const drawcmd_t& r = list.records[i];
            if (r.color != 0xFF1E90FFu || r.x2 - r.x1 != 1 || r.y2 - r.y1 != treelist_t::kRowHeight)
                continue;
            lines_at_right += r.x1 == right;
            lines_past += r.x1 > right;
        }
        EXPECT_GE(lines_at_right, 2) << c.before << " -> " << c.after;
        EXPECT_EQ(lines_past, 0) << c.before << " -> " << c.after;
    }
}

TEST_F(TreeListTest, TheRowNumberColumnFitsTheLongestNumber)
{
    struct case_t {
        int rows;
        bool wider;   // than the 40 pixels that fit four digits
    } cases[] = {{1, false}, {9999, false}, {10000, true}, {123456, true}};
    for (const case_t& c : cases) {
        treelist_t* t = make("celdra", 400, 200);
        for (int i = 0; i < c.rows; i++)
            new xmlnode_t("", t->node);
        t->node->attr("tablename") = "a";
        t->node->attr("tablewidth") = "0";
        t->scroll_y = (c.rows - 1) * 20;   // the last numbers are the longest
        redraw(t);
        string_t digits;
        digits.format("%d", c.rows);
        const int32_t needed = measure_text(*font, digits.c_str());
        EXPECT_EQ(t->number_width > 40, c.wider) << c.rows;
        EXPECT_GE(t->number_width, needed + 8) << c.rows;
        EXPECT_EQ(t->band_left, t->number_width);
        // The last column still ends at the widget's right edge.
        EXPECT_EQ(t->column_left(0) + t->column_widths[0], t->width - 1 - t->scroll_x) << c.rows;
        // The number starts and ends inside its column.
        const int32_t at = t->number_left(c.rows);
        EXPECT_GE(at, 0) << c.rows;
        EXPECT_LE(at + needed, t->number_width - 2) << c.rows;
        if (c.rows == 123456) {
            EXPECT_GT(t->number_column_width(1234567), t->number_width);
        }
    }
}

// A row selected among rows just moved in (a lookup after a view change)
// stays at the top when the first drawing widens the row numbers.
TEST_F(TreeListTest, ARowSelectedAmongNewRowsStaysInViewWhenTheNumbersWiden)
{
    treelist_t* t = make("celdra", 300, 200);
    fill(t, std::vector<std::vector<const char*>>(5, std::vector<const char*>{"x"}));
    columns(t, "a", "0");
    const int32_t narrow = t->number_width;
    t->clear_rows();
    fill(t, std::vector<std::vector<const char*>>(20000, std::vector<const char*>{"y"}));
    t->select_row(t->node->child(15000), 0);
    const int32_t scrolled = t->scroll_y;
    EXPECT_GT(scrolled, 0);
    redraw(t);
    ASSERT_GT(t->number_width, narrow);
    EXPECT_EQ(t->scroll_y, scrolled);
    EXPECT_EQ(t->get_selected(), t->node->child(15000));
}

TEST_F(TreeListTest, ColumnsScrolledSidewaysPassUnderTheRowNumbers)
{
    treelist_t* t = make("celdra", 300, 200);
    fill(t, {{"first", "second", "third"}});
    columns(t, "a,b,c", "150,150,0");
    ASSERT_GT(t->content_width, t->visible_width());
    t->scroll_x = 60;
    t->update_scroll_bars();
    redraw(t);
    const int32_t row_y = t->screen_y() + 20, left = t->screen_x();
    int number_fill = -1, last_under = -1;
    for (int i = 0; i < list.used; i++) {
        const drawcmd_t& r = list.records[i];
        if (r.y1 < row_y || r.y1 >= row_y + 20)
            continue;
        if (r.color == 0xFFFDF5E6u && r.x1 == left && r.x2 == left + 40)
            number_fill = i;
        else if (number_fill < 0 && r.x1 < left + 40)
            last_under = i;   // the scrolled grid and cells of column a
    }
    ASSERT_GE(number_fill, 0);
    ASSERT_GE(last_under, 0);
    EXPECT_GT(number_fill, last_under);
    // The first column moved left with the scroll.
    ASSERT_GT(t->scroll_x, 20);
    EXPECT_EQ(t->column_left(0), 40 - t->scroll_x);
}

}  // namespace

namespace {

TEST_F(TreeListTest, TheRowUnderTheMouseLightsOnlyInTheActiveWindow)
{
    treelist_t* t = make("celdra", 300, 200);
    fill(t, {{"1"}, {"2"}, {"3"}});
    columns(t, "a", "0");
    xmlnode_t* popup_node = add(scene.root->child_by_id("UserInterface"), "window", "popupmenu");
    test_window_t popup_window(popup_node);
    popup_node->object = nullptr;   // the test owns it
    struct case_t {
        bool top, popup_open;
        bool lit;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const case_t& c : cases) {
        scene.top_window = c.top ? window : nullptr;
        scene.popup = c.popup_open ? &popup_window : nullptr;
        frame(t->screen_x() + 100, t->screen_y() + 50);
        scene.hovered = t;
        redraw(t);
        // The second row (20..40 below the title row) under the mouse.
        EXPECT_EQ(fills_at(0xFFF0F8FFu, t->screen_x() + 40, t->width - 40),
                  c.lit ? std::vector<int>{t->screen_y() + 40} : std::vector<int>{})
            << c.top << c.popup_open;
    }
    scene.popup = nullptr;
}

}  // namespace

namespace {

// Many numbers of mixed lengths and signs, with and without decimals: the
// order must be the numeric order, both ways, equal ones in their first
// order, and no record may be lost or doubled.
TEST_F(TreeListTest, NumericSortMatchesNumericOrderOnRandomValues)
{
    treelist_t* t = make("celdra", 400, 200);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    std::vector<std::string> values;
    for (int i = 0; i < 300; i++) {
        std::string v = std::to_string(next() % (1u << (next() % 16)));
        if (next() % 3 == 0)
            v += "." + std::to_string(next() % 10);
        if (next() % 4 == 0)
            v = "-" + v;
        values.push_back(v);
        xmlnode_t* row = new xmlnode_t("", t->node);
        row->attr("v") = v.c_str();
        row->attr("i") = std::to_string(i).c_str();
    }
    columns(t, "v,i", "100,0", "2,s");
    for (int pass = 0; pass < 2; pass++) {
        t->sort_by_column(0);
        ASSERT_EQ(t->node->child_count(), 300);
        std::vector<bool> seen(300, false);
        double prev = pass == 0 ? -1e18 : 1e18;
        int prev_i = -1;
        for (int k = 0; k < 300; k++) {
            xmlnode_t* row = t->node->child(k);
            const int i = std::stoi(row->attr("i").c_str());
            ASSERT_FALSE(seen[i]);
            seen[i] = true;
            EXPECT_STREQ(row->attr("v").c_str(), values[i].c_str());
            const double v = std::stod(values[i]);
            if (pass == 0)
                EXPECT_GE(v, prev) << k;
            else
                EXPECT_LE(v, prev) << k;
            if (v == prev) {
                EXPECT_GT(i, prev_i) << k;
            }
            prev = v;
            prev_i = i;
        }
    }
}

}  // namespace

TEST_F(TreeListTest, ACutCellShowsWholeInATipOnceTheMouseRests)
{
    bitmap_t skin(8, 8, 32);
    list.register_image_page(skin);
    treelist_t* t = make("celdra", 600, 200);
    fill(t, {{"a_library_name_too_long_for_its_column.lib", "short"}});
    columns(t, "a,b", "60,200");
    const int32_t ry = t->title_height + treelist_t::kRowHeight / 2;
    auto tip_records = [&]() {
        list.clear();
        t->draw_tip(list);
        return list.used;
    };
    struct {
        int32_t rx;   // relative to the first column's left edge
        double at;    // the scene clock
        bool shown;
    } const steps[] = {
        {10, 0.0, false},                    // just arrived
        {10, 0.3, false}, {10, 0.6, true},   // rested on the cut cell
        {80, 0.7, false},                    // another cell: the wait starts again
        {80, 1.5, false},                    // and that cell is whole
        {10, 1.6, false}, {10, 2.2, true},
    };
    for (const auto& s : steps) {
        scene.clock.total = s.at;
        click(t, t->number_width + s.rx, ry, -1);
        EXPECT_EQ(tip_records() > 0, s.shown) << s.rx << " at " << s.at;
    }
    // The tip holds every character of the cell: more glyphs than the cut cell draws.
    int glyphs = 0;
    for (int i = 0; i < list.used; i++)
        glyphs += list.records[i].page != DRAW_PAGE_SKIN && list.records[i].page != DRAW_CLIP;
    EXPECT_GE(glyphs, (int)std::strlen("a_library_name_too_long_for_its_column.lib"));
    // A press starts the wait again.
    click(t, t->number_width + 10, ry, INPUT_LEFT_DOWN);
    EXPECT_EQ(tip_records(), 0);
}

// Titles cut to "..", and cells whole in their columns but reaching past the
// view's edges (a wide column, one scrolled under the row numbers), show
// whole in the tip too; what is shown whole gets none.
TEST_F(TreeListTest, TitlesAndCellsPastTheViewShowWholeInATip)
{
    bitmap_t skin(8, 8, 32);
    list.register_image_page(skin);
    struct {
        const char* why;
        const char* widths;
        const char* formats;
        int32_t scroll_x;
        int32_t rx;   // relative to the widget
        bool title;   // on the title row, else on the row
        bool shown;
    } const cases[] = {
        {"a cut title", "60,60,0", "s,s,s", 0, 50, true, true},
        {"a whole title", "60,60,0", "s,s,s", 0, 110, true, false},
        {"a whole cell in view", "60,60,0", "s,s,s", 0, 50, false, false},
        {"a cell past the right edge", "60,400,0", "s,s,s", 0, 110, false, true},
        {"a number under the row numbers", "60,100,0", "s,m,s", 120, 60, false, true},
        {"a number in view", "60,100,0", "s,m,s", 0, 110, false, false},
    };
    for (const auto& c : cases) {
        treelist_t* t = make("celdra", 300, 200);
        fill(t, {{"x", "the_text_of_a_cell_that_fits_a_wide_column", "1234567"}});
        // Column b holds the number when its format is "m", so that both columns read the same row.
        const bool numeric = c.formats[2] == 'm';
        columns(t, numeric ? "a,c,b" : "a,b,c", c.widths, c.formats, "A_title_far_too_long_for_its_column,B,C");
        t->scroll_x = c.scroll_x;
        const int32_t ry = c.title ? t->title_height / 2 : t->title_height + treelist_t::kRowHeight / 2;
        scene.clock.total = 0;
        click(t, c.rx, ry, -1);
        scene.clock.total = 0.6;
        click(t, c.rx, ry, -1);
        list.clear();
        t->draw_tip(list);
        EXPECT_EQ(list.used > 0, c.shown) << c.why;
    }
}

TEST(TableTip, StaysInsideTheWindow)
{
    struct {
        int32_t mx, my, w, h;
        int32_t x, y;
    } const cases[] = {
        {100, 100, 50, 20, 100, 120},   // below and right of the pointer
        {780, 100, 50, 20, 750, 120},   // pushed back from the right edge
        {100, 590, 50, 20, 100, 568},   // above the pointer near the bottom
        {100, 100, 900, 20, 0, 120},    // wider than the window: from its left edge
        {100, 5, 50, 700, 100, 0},      // taller than the window: from its top
    };
    for (const auto& c : cases) {
        int32_t x = -1, y = -1;
        table_tip_place(c.mx, c.my, c.w, c.h, 0, 0, 800, 600, x, y);
        EXPECT_EQ(x, c.x) << c.mx << "," << c.my;
        EXPECT_EQ(y, c.y) << c.mx << "," << c.my;
    }
}

// ------------------------------------------------------- rows of a table

namespace {
// The same rows as records and as a column table, columns a, b, c.
void fill_table(table_t& table, const std::vector<std::vector<const char*>>& rows)
{
    for (const char* name : {"a", "b", "c"})
        table.add_column(name);
    table.add_rows((int)rows.size());
    for (int r = 0; r < (int)rows.size(); r++)
        for (int c = 0; c < (int)rows[r].size(); c++)
            table.set_cell(r, c, rows[r][c], (int)std::strlen(rows[r][c]));
}
std::vector<std::string> grid_column(treelist_t* t, int column)
{
    std::vector<std::string> out;
    for (int k = 0; k < t->row_count(); k++)
        out.push_back(t->grid_cell(k, column));
    return out;
}
}   // namespace

TEST_F(TreeListTest, ATableSortsAsTheSameRecordsDo)
{
    std::vector<std::vector<const char*>> rows = {
        {"10", "b", "1.5"}, {"9", "c", "10.25"}, {"100", "a", "2"}, {"-5", "d", "0.75"}, {"9", "a", "2"}};
    table_t table;
    fill_table(table, rows);
    treelist_t* from_table = make("celdra", 400, 200);
    treelist_t* from_records = make("celdra", 400, 200);
    fill(from_records, rows);
    from_table->set_table(&table);
    for (treelist_t* t : {from_table, from_records})
        columns(t, "a,b,c", "60,60,0", "s,m,1");
    EXPECT_EQ(from_table->node->child_count(), 0);
    EXPECT_EQ(grid_column(from_table, 0), grid_column(from_records, 0));
    // Each column twice (ascending, descending), then one column after another.
    for (int column : {0, 0, 1, 1, 2, 2, 0, 2, 1}) {
        from_table->sort_by_column(column);
        from_records->sort_by_column(column);
        EXPECT_EQ(from_table->sort_state, from_records->sort_state);
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(grid_column(from_table, c), grid_column(from_records, c)) << "after column " << column;
    }
    // A column the table lacks reads empty and sorts as one.
    columns(from_table, "a,missing", "60,0");
    EXPECT_EQ(std::string(from_table->grid_cell(0, 1)), "");
    from_table->sort_by_column(1);
    EXPECT_EQ(from_table->row_count(), 5);
}

TEST_F(TreeListTest, ATableRowIsSelectedThroughARecordOfItsOwn)
{
    table_t table;
    fill_table(table, {{"1", "one"}, {"2", "two"}, {"3", "three"}});
    treelist_t* t = make("celdra", 400, 200);
    t->node->attr("leftclick") = "row.picked";
    t->set_table(&table);
    columns(t, "a,b", "100,0");
    // Moving over rows makes no records; a press selects its row as one.
    click(t, 60, 45, -1);
    EXPECT_EQ(t->table_record, nullptr);
    click(t, 60, 45, INPUT_LEFT_DOWN);
    xmlnode_t* first = t->get_selected();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(t->is_table_record(first));
    EXPECT_STREQ(first->attr("a").c_str(), "2");
    EXPECT_STREQ(first->attr("b").c_str(), "two");
    EXPECT_EQ(t->selected_grid_row(), 1);
    EXPECT_EQ(t->visible_index(first), 1);
    std::vector<command_t> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].node, handle_of_node(first));
    drop_queue();
    redraw(t);
    EXPECT_EQ(fills_at(0xFFADD8E6u, t->screen_x() + 40, t->width - 40), std::vector<int>{t->screen_y() + 40});
    // Another row: a new record, and the old one's handle names nothing.
    const uint32_t old_handle = handle_of_node(first);
    key(KEY_DOWN);
    t->focus_step();
    ASSERT_NE(t->get_selected(), nullptr);
    EXPECT_STREQ(t->get_selected()->attr("b").c_str(), "three");
    EXPECT_EQ(handle_node(old_handle), nullptr);
    // A sort moves the selection with its row.
    t->sort_by_column(1);   // one, three, two
    EXPECT_EQ(t->selected_grid_row(), 1);
    redraw(t);
    EXPECT_EQ(fills_at(0xFFADD8E6u, t->screen_x() + 40, t->width - 40), std::vector<int>{t->screen_y() + 40});
    // Records again: the lent record goes with the table.
    const uint32_t lent = handle_of_node(t->get_selected());
    t->set_table(nullptr);
    EXPECT_EQ(handle_node(lent), nullptr);
    EXPECT_EQ(t->get_selected(), nullptr);
    EXPECT_EQ(t->row_count(), 0);
    redraw(t);
    drop_queue();
}
