// The table's filter, comparing with a baseline build and the treemap, as
// a user drives them in the program's window under a private X server.
#include "../host/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const int kStartMs = 8000;
const int kStepMs = 5000;
// The menu bar at "5,25"; drop-down entries 20 pixels tall below it, separators 8.
const int kBarY = 25, kMenuTop = 50, kFile = 25, kAction = 80;
const int kFilterY = 62, kTableTop = 78;   // the filter box, and the table below it
const uint32_t kNumberFill = 0xFFFDF5E6u;
const uint32_t kSelectedFill = 0xFFADD8E6u;      // a selected row
const uint32_t kTreemapPathFill = 0xFFF3F5F8u;   // the treemap's path strip

int entry_y(int entry, int separators) { return kMenuTop + 1 + 20 * entry + 8 * separators + 10; }

struct ViewsE2E : testing::Test {
    xserver_t server;
    program_t program;
    std::string display, root, main_id;
    geometry_t g;

    void xdo(const std::string& args) { run_x(display, "xdotool " + args); }
    void click(int wx, int wy, int times = 1)
    {
        xdo("mousemove " + std::to_string(g.x + wx) + " " + std::to_string(g.y + wy));
        sleep_ms(120);
        xdo("click --repeat " + std::to_string(times) + " --delay 80 1");
    }
    bool saw(const std::string& text, int times = 1) { return program.wait_log(text, kStepMs, times); }
    // A drop-down's entry: the menu bar's title, then the entry below it.
    void menu(int title_x, int drop_down, int entry, int separators)
    {
        click(title_x, kBarY + 12);
        ASSERT_TRUE(saw(">> popupmainmenu " + std::to_string(drop_down), ++menus_opened[drop_down]));
        click(title_x + 40, entry_y(entry, separators));
    }
    // File, Compare With...: the path typed whole into the file dialog.
    void compare_with(const std::string& path)
    {
        menu(kFile, 0, 2, 2);
        ASSERT_TRUE(saw(">> sysdialog.openfile celdramap.compare", ++dialogs_opened));
        std::string dialog = find_window(display, "Open File", kStepMs);
        ASSERT_FALSE(dialog.empty());
        geometry_t d = window_geometry(display, dialog);
        xdo("mousemove " + std::to_string(d.x + 300) + " " + std::to_string(d.y + 37));
        sleep_ms(120);
        xdo("click 1");
        xdo("key ctrl+a");
        xdo("type --delay 10 '" + path + "'");
        xdo("key Return");
        ASSERT_TRUE(wait_window_gone(display, "Open File", kStepMs));
    }
    int menus_opened[3] = {0, 0, 0};
    int dialogs_opened = 0;
    bool shows(const std::string& name, const std::function<bool(const screenshot_t&)>& ready)
    {
        screenshot_t s;
        return wait_screenshot(display, root + "/" + name + ".png", s, ready, kStepMs);
    }
    // A row of the table is there when its number cell is drawn.
    bool row_shown(const screenshot_t& s, int row)
    {
        return color_near(s.at(g.x + 8, g.y + kTableTop + 20 + 20 * row + 10), kNumberFill, 12);
    }
};

// The demo map without _memset (so that _memcpy grew into its bytes) and,
// when text_length is given, with that .text length in its segment table.
bool write_baseline(const std::string& demo, const std::string& path, const char* text_length = nullptr)
{
    std::ifstream in(demo, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("_memset") != std::string::npos)
            continue;
        if (text_length && line.find(" .text ") != std::string::npos && line.find("CODE") != std::string::npos)
            line.replace(line.find("000006f3H"), 9, text_length);
        out << line << "\n";
    }
    return bool(out);
}

// A baseline large enough that its load still runs when a key reaches the window.
bool write_big_map(const std::string& path, int symbols)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs(
        " Preferred load address is 00400000\r\n\r\n"
        " Start         Length     Name                   Class\r\n"
        " 0001:00000000 00ffffffH .text                   CODE\r\n\r\n"
        "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n",
        f);
    for (int i = 0; i < symbols; i++)
        std::fprintf(f, " 0001:%08X       ?Run%d@CApp%d@@QAEXXZ     %08X f   LIB%d:obj%d.obj\r\n", i * 16, i, i % 977,
                     0x401000 + i * 16, i % 13, i % 501);
    return std::fclose(f) == 0;
}

TEST_F(ViewsE2E, FilterCompareAndTreemap)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    root = std::string(CELDRA_BINARY_DIR) + "/e2e-views";
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    // The baseline build: the demo map without _memset, so that _memcpy grew into its bytes.
    const std::string demo = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    const std::string base = root + "/base.map";
    ASSERT_TRUE(write_baseline(demo, base));
    ASSERT_TRUE(server.start());
    display = server.name();
    xdo("mousemove 5 5");
    ASSERT_TRUE(program.start(display, "", root, {demo}, "C"));
    main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(main_id.empty()) << program.log();
    ASSERT_TRUE(saw("analyzer_t >> loaded map")) << program.log();
    g = window_geometry(display, main_id);
    ASSERT_TRUE(shows("loaded", [&](const screenshot_t& s) { return row_shown(s, 5); }));

    {
        SCOPED_TRACE("typing a filter shows only the matching rows; Escape shows them all again");
        click(300, kFilterY);
        xdo("type --delay 60 MEM");
        EXPECT_TRUE(shows("filtered", [&](const screenshot_t& s) { return row_shown(s, 1) && !row_shown(s, 2); }));
        xdo("key Escape");
        EXPECT_TRUE(shows("unfiltered", [&](const screenshot_t& s) { return row_shown(s, 5); }));
    }

    {
        SCOPED_TRACE("a pattern between slashes: the C library's memory and string functions");
        click(300, kFilterY);
        xdo("type --delay 40 '/^libcmt\\t.*(mem|str)/'");
        EXPECT_TRUE(saw("analyzer_t >> filter [/^libcmt\\t.*(mem|str)/]: 3 of 27 rows")) << program.log();
        EXPECT_TRUE(shows("pattern", [&](const screenshot_t& s) { return row_shown(s, 2) && !row_shown(s, 3); }));
        // One that does not compile hides nothing, and the log says why.
        xdo("key ctrl+a");
        xdo("type --delay 40 '/(/'");
        EXPECT_TRUE(saw("analyzer_t >> filter [/(/]: bad pattern")) << program.log();
        EXPECT_TRUE(shows("bad-pattern", [&](const screenshot_t& s) { return row_shown(s, 5); }));
        xdo("key Escape");
        EXPECT_TRUE(saw("analyzer_t >> filter []: ")) << program.log();
    }

    {
        SCOPED_TRACE("File, Compare With...: the baseline through the file dialog, then sorted by Delta");
        click(kFile, kBarY + 12);
        ASSERT_TRUE(saw(">> popupmainmenu 0"));
        click(kFile + 40, entry_y(2, 2));
        ASSERT_TRUE(saw(">> sysdialog.openfile celdramap.compare"));
        std::string dialog = find_window(display, "Open File", kStepMs);
        ASSERT_FALSE(dialog.empty());
        geometry_t d = window_geometry(display, dialog);
        xdo("mousemove " + std::to_string(d.x + 300) + " " + std::to_string(d.y + 37));
        sleep_ms(120);
        xdo("click 1");
        xdo("key ctrl+a");
        xdo("type --delay 20 '" + base + "'");
        xdo("key Return");
        ASSERT_TRUE(saw(">> celdramap.compare")) << program.log();
        // Old, New, Delta, Status follow the library, object file and class columns.
        click(40 + 80 + 100 + 100 + 70 + 70 + 35, kTableTop + 10);
        EXPECT_TRUE(saw(">> celdra.tableclick 5"));
        sleep_ms(700);   // a second click this soon would be a double-click
        click(40 + 80 + 100 + 100 + 70 + 70 + 35, kTableTop + 10);
        EXPECT_TRUE(saw(">> celdra.tableclick 5", 2));
        sleep_ms(300);
        screenshot_t s;
        take_screenshot(display, root + "/compared.png", s);
    }

    {
        SCOPED_TRACE("the treemap: opened from Action, zoomed in and out, a function picked");
        // Action's last entry, after the lookup.
        click(kAction, kBarY + 12);
        ASSERT_TRUE(saw(">> popupmainmenu 1"));
        click(kAction + 40, entry_y(8, 2));
        ASSERT_TRUE(saw(">> celdramap.treemap"));
        std::string map_id = find_window(display, "Code Treemap", kStepMs);
        ASSERT_FALSE(map_id.empty());
        geometry_t m = window_geometry(display, map_id);
        screenshot_t top;
        ASSERT_TRUE(wait_screenshot(
            display, root + "/treemap.png", top,
            [&](const screenshot_t& s) {
                return !color_near(s.at(m.x + m.width / 2, m.y + m.height / 2), 0xFF000000u, 8);
            },
            kStepMs));
        // A click zooms into a library, another into an object file: the path above grows each time.
        auto path_changed = [&](const screenshot_t& than, const std::string& name) {
            screenshot_t now;
            return wait_screenshot(
                display, root + "/" + name + ".png", now,
                [&](const screenshot_t& s) {
                    int n = 0;
                    for (int x = m.x + 40; x < m.x + 400; x++)
                        for (int y = m.y + 30; y < m.y + 46; y++)
                            n += !color_near(s.at(x, y),
                                             (0xFF000000u | ((uint32_t)than.at(x, y).r << 16) |
                                              ((uint32_t)than.at(x, y).g << 8) | than.at(x, y).b),
                                             30);
                    return n > 20;
                },
                kStepMs);
        };
        xdo("mousemove " + std::to_string(m.x + m.width * 3 / 4) + " " + std::to_string(m.y + m.height / 2));
        sleep_ms(120);
        xdo("click 1");
        EXPECT_TRUE(path_changed(top, "treemap-library"));
        screenshot_t library;
        take_screenshot(display, root + "/treemap-library2.png", library);
        sleep_ms(700);   // a second click this soon would be a double-click, which picks a function
        xdo("click 1");
        EXPECT_TRUE(path_changed(library, "treemap-object"));
        // The path's first segment goes back to the top.
        sleep_ms(700);
        xdo("mousemove " + std::to_string(m.x + 12) + " " + std::to_string(m.y + 38));
        sleep_ms(120);
        xdo("click 1");
        // A pointer resting on the path would soon raise its tip over the strip compared.
        xdo("mousemove 5 5");
        EXPECT_TRUE(shows("treemap-top-again", [&](const screenshot_t& s) {
            for (int x = m.x + 60; x < m.x + 400; x++)
                for (int y = m.y + 30; y < m.y + 46; y++)
                    if (!color_near(s.at(x, y),
                                    (0xFF000000u | ((uint32_t)top.at(x, y).r << 16) | ((uint32_t)top.at(x, y).g << 8) |
                                     top.at(x, y).b),
                                    30))
                        return false;
            return true;
        }));
        // Down to the functions, then a double-click picks one.
        xdo("mousemove " + std::to_string(m.x + m.width * 3 / 4) + " " + std::to_string(m.y + m.height / 2));
        sleep_ms(120);
        xdo("click 1");
        sleep_ms(700);
        xdo("click 1");
        sleep_ms(700);
        xdo("click --repeat 2 --delay 80 1");
        EXPECT_TRUE(saw(">> celdramap.treemapselect")) << program.log();
        sleep_ms(300);
        screenshot_t picked;
        take_screenshot(display, root + "/picked.png", picked);
    }
    xdo("windowfocus " + main_id);
    sleep_ms(100);
    xdo("key alt+F4");
    EXPECT_TRUE(program.wait_exit(kStepMs)) << program.log();
    EXPECT_EQ(program.log().find("unhandle command"), std::string::npos);
}

// Comparing as a user goes through it: every view stays compared, a crash
// lookup selects the compared row, a baseline that is no map says why, and
// a large baseline loading is stopped by Escape with the comparison kept.
TEST_F(ViewsE2E, CompareFollowsTheViewsTheLookupAndACancelledBaseline)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    root = std::string(CELDRA_BINARY_DIR) + "/e2e-compare";
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    const std::string demo = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    const std::string base = root + "/base.map", big = root + "/big.map", notes = root + "/notes.map";
    ASSERT_TRUE(write_baseline(demo, base, "00000683H"));
    ASSERT_TRUE(write_big_map(big, 600000));
    std::ofstream(notes) << "not a linker map\n";
    ASSERT_TRUE(server.start());
    display = server.name();
    xdo("mousemove 5 5");
    // One thread: the big baseline then loads for a few seconds on any machine.
    ASSERT_TRUE(program.start(display, "", root, {"--threads", "1", demo}, "C"));
    main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(main_id.empty()) << program.log();
    ASSERT_TRUE(saw("analyzer_t >> loaded map")) << program.log();
    g = window_geometry(display, main_id);
    ASSERT_TRUE(shows("loaded", [&](const screenshot_t& s) { return row_shown(s, 5); }));

    compare_with(base);
    ASSERT_TRUE(saw("analyzer_t >> compared [none] with [" + base + "]: 27 rows")) << program.log();
    EXPECT_TRUE(shows("list", [&](const screenshot_t& s) { return row_shown(s, 5); }));
    // Action: the views, then the lookup (after a separator and the two exports).
    const struct {
        int entry;
        const char* mode;
        const char* rows;
    } views[] = {{4, "segment", "4 rows"}, {3, "objname", "12 rows"}, {1, "classname", "4 rows"}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.mode);
        menu(kAction, 1, v.entry, 0);
        ASSERT_TRUE(saw(std::string("analyzer_t >> compared ") + v.mode + " with [" + base + "]: " + v.rows))
            << program.log();
        EXPECT_TRUE(shows(v.mode, [&](const screenshot_t& s) { return row_shown(s, 1); }));
    }
    {
        SCOPED_TRACE("a crash lookup shows the compared list with the function's row selected");
        // From the class view's four rows back to the list's 27.
        menu(kAction, 1, 7, 2);
        ASSERT_TRUE(saw(">> celdramap.findcrash"));
        ASSERT_FALSE(find_window(display, "Find Crash Address", kStepMs).empty());
        sleep_ms(200);
        xdo("type --delay 40 4010d8");
        xdo("key Return");
        ASSERT_TRUE(saw("analyzer_t >> crash address 004010D8 = CApp::~CApp(void)+0x8")) << program.log();
        EXPECT_TRUE(saw("analyzer_t >> compared [none] with [" + base + "]: 27 rows", 2));
        EXPECT_TRUE(wait_window_gone(display, "Find Crash Address", kStepMs));
        // The function's row is one of the last: shown selected, the list scrolled down to it.
        EXPECT_TRUE(shows("lookup", [&](const screenshot_t& s) {
            for (int row = 0; row < 18; row++)
                if (color_near(s.at(g.x + 100, g.y + kTableTop + 20 + 20 * row + 10), kSelectedFill, 12))
                    return true;
            return false;
        }));
    }
    {
        SCOPED_TRACE("a baseline that is no map says why in the window");
        compare_with(notes);
        ASSERT_TRUE(saw("analyzer_t >> can't compare with [" + notes + "] it holds no functions")) << program.log();
        sleep_ms(400);
        screenshot_t s;
        take_screenshot(display, root + "/not-a-map.png", s);
        xdo("key Return");
    }
    {
        SCOPED_TRACE("Escape stops a large baseline; the comparison before stays");
        compare_with(big);
        ASSERT_TRUE(saw("analyzer_t >> loading baseline [" + big + "]")) << program.log();
        sleep_ms(300);
        screenshot_t loading;
        take_screenshot(display, root + "/baseline-loading.png", loading);
        xdo("key Escape");
        ASSERT_TRUE(saw("analyzer_t >> baseline load cancelled [" + big + "]")) << program.log();
        menu(kAction, 1, 2, 0);
        ASSERT_TRUE(saw("analyzer_t >> compared dllname with [" + base + "]: 2 rows")) << program.log();
        EXPECT_TRUE(shows("cancelled", [&](const screenshot_t& s) { return row_shown(s, 1); }));
    }
    // File, Stop Comparing: the plain view again.
    menu(kFile, 0, 3, 2);
    EXPECT_TRUE(saw(">> celdramap.stopcompare"));
    xdo("windowfocus " + main_id);
    sleep_ms(100);
    xdo("key alt+F4");
    EXPECT_TRUE(program.wait_exit(kStepMs)) << program.log();
    const std::string log = program.log();
    EXPECT_EQ(log.find("loaded baseline [" + big + "]"), std::string::npos);
    EXPECT_EQ(log.find("unhandle command"), std::string::npos);
    std::remove(big.c_str());
}

// The treemap over a map with two functions of one name: closing it leaves
// the main window whole, a double-click on the library zooms once, one on
// the second namesake selects that row and hands the keyboard to the table,
// and the open treemap follows the next map and a comparison.
TEST_F(ViewsE2E, TreemapPicksItsOwnRowAndFollowsTheMap)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    root = std::string(CELDRA_BINARY_DIR) + "/e2e-treemap";
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    // _dup twice in one object file: the first three times the size of the second.
    const std::string namesakes = root + "/namesakes.map";
    {
        std::ofstream out(namesakes, std::ios::binary);
        out << " namesakes\r\n\r\n"
               " Timestamp is 6b29d1eb (Tue Dec 22 01:27:07 2026)\r\n\r\n"
               " Preferred load address is 00400000\r\n\r\n"
               " Start         Length     Name                   Class\r\n"
               " 0001:00000000 00000400H .text                   CODE\r\n\r\n"
               "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n"
               " 0001:00000000       _dup                       00401000 f   one.obj\r\n"
               " 0001:00000300       _dup                       00401300 f   one.obj\r\n"
               " 0001:00000400       _end                       00401400 f   one.obj\r\n"
               "\r\n entry point at        0001:00000000\r\n";
    }
    const std::string demo = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    ASSERT_TRUE(server.start());
    display = server.name();
    xdo("mousemove 5 5");
    ASSERT_TRUE(program.start(display, "", root, {namesakes}, "C"));
    main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(main_id.empty()) << program.log();
    ASSERT_TRUE(saw("analyzer_t >> loaded map")) << program.log();
    g = window_geometry(display, main_id);
    screenshot_t before;
    ASSERT_TRUE(shows("loaded", [&](const screenshot_t& s) { return row_shown(s, 1); }));
    take_screenshot(display, root + "/before.png", before);
    auto open_treemap = [&](int times) {
        click(kAction, kBarY + 12);
        EXPECT_TRUE(saw(">> popupmainmenu 1", times));
        click(kAction + 40, entry_y(8, 2));
        EXPECT_TRUE(saw(">> celdramap.treemap", times));
        std::string id = find_window(display, "Code Treemap", kStepMs);
        EXPECT_FALSE(id.empty());
        return id;
    };
    // Through the file dialog that File's entries open.
    auto choose_file = [&](const std::string& path) {
        std::string dialog = find_window(display, "Open File", kStepMs);
        ASSERT_FALSE(dialog.empty());
        geometry_t d = window_geometry(display, dialog);
        xdo("mousemove " + std::to_string(d.x + 300) + " " + std::to_string(d.y + 37));
        sleep_ms(120);
        xdo("click 1");
        xdo("key ctrl+a");
        xdo("type --delay 20 '" + path + "'");
        xdo("key Return");
    };
    auto selected = [&](const screenshot_t& s, int row) {
        return color_near(s.at(g.x + 400, g.y + kTableTop + 20 + 20 * row + 10), kSelectedFill, 12);
    };

    {
        SCOPED_TRACE("moved over the main window and closed, the treemap leaves no stale pixels behind");
        std::string map_id = open_treemap(1);
        ASSERT_FALSE(map_id.empty());
        geometry_t m = window_geometry(display, map_id);
        xdo("mousemove 5 5");
        // Over the main window's top left corner, then down to the right of it.
        struct {
            int dx, dy;
        } const moves[] = {{-60, 40}, {300, 140}};
        for (const auto& to : moves) {
            geometry_t moved = m;
            moved.x = g.x + to.dx, moved.y = g.y + to.dy;
            run_x(display,
                  "xdotool windowmove " + map_id + " " + std::to_string(moved.x) + " " + std::to_string(moved.y));
            m = wait_geometry(display, map_id, moved, kStepMs);
        }
        // Below the caption the main window is as it was where the treemap
        // leaves it visible: its left border strip, menu bar, filter box,
        // table and status bar. Behind another window its outline and the
        // texts of its frame (the filter's label, the status text) are paler:
        // there the texts must start and end where they did.
        auto argb = [](rgb_t c) { return 0xFF000000u | ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | c.b; };
        struct text_box_t {
            int x0, y0, x1, y1;   // window coordinates, left of where the treemap goes; the last column is background
        } const frame_texts[] = {{8, 52, 60, 72}, {8, g.height - 22, 290, g.height - 4}};
        auto ink_span = [&](const screenshot_t& s, const text_box_t& t, int& first, int& last) {
            first = last = -1;
            for (int x = g.x + t.x0; x < g.x + t.x1; x++)
                for (int y = g.y + t.y0; y < g.y + t.y1; y++)
                    if (!color_near(s.at(x, y), argb(s.at(g.x + t.x1 - 1, y)), 40)) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
        };
        auto main_as_before = [&](const screenshot_t& s, const geometry_t* over) {
            auto in_text = [&](int x, int y) {
                for (const text_box_t& t : frame_texts)
                    if (over && x >= g.x + t.x0 && x < g.x + t.x1 && y >= g.y + t.y0 && y < g.y + t.y1)
                        return true;
                return false;
            };
            for (int y = g.y + 25; y < g.y + g.height; y++)
                for (int x = g.x; x < g.x + g.width; x += (y < g.y + kTableTop || x < g.x + 24) ? 1 : 7) {
                    const bool under =
                        over && x >= over->x && x < over->x + over->width && y >= over->y && y < over->y + over->height;
                    const bool outline = over && (x == g.x || x == g.x + g.width - 1 || y == g.y + g.height - 1);
                    if (!under && !outline && !in_text(x, y) && !color_near(s.at(x, y), argb(before.at(x, y)), 8))
                        return false;
                }
            for (const text_box_t& t : frame_texts) {
                int first = 0, last = 0, was_first = 0, was_last = 0;
                ink_span(s, t, first, last);
                ink_span(before, t, was_first, was_last);
                if (std::abs(first - was_first) > 1 || std::abs(last - was_last) > 1)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(shows("moved", [&](const screenshot_t& s) { return main_as_before(s, &m); }));
        xdo("mousemove " + std::to_string(m.x + m.width - 20) + " " + std::to_string(m.y + 12));
        sleep_ms(120);
        xdo("click 1");
        xdo("mousemove 5 5");
        EXPECT_TRUE(wait_window_gone(display, "Code Treemap", kStepMs));
        EXPECT_TRUE(shows("closed", [&](const screenshot_t& s) { return main_as_before(s, nullptr); }));
    }

    {
        SCOPED_TRACE("a double-click on the library zooms once; one on the second _dup selects its row");
        std::string map_id = open_treemap(2);
        ASSERT_FALSE(map_id.empty());
        geometry_t m = window_geometry(display, map_id);
        ASSERT_TRUE(saw("analyzer_t >> treemap of 3 functions"));
        xdo("mousemove " + std::to_string(m.x + m.width / 3) + " " + std::to_string(m.y + m.height / 2));
        sleep_ms(120);
        xdo("click --repeat 2 --delay 80 1");
        sleep_ms(700);   // a further click this soon would count as a third one
        // The map area runs from x + 5 to x + width - 5; the second _dup takes its right quarter.
        xdo("mousemove " + std::to_string(m.x + m.width - 40) + " " + std::to_string(m.y + m.height / 2));
        sleep_ms(120);
        xdo("click --repeat 2 --delay 80 1");
        ASSERT_TRUE(saw(">> celdramap.treemapselect")) << program.log();
        EXPECT_EQ(program.log_count(">> celdramap.treemapselect"), 1);   // the library's double-click picked none
        EXPECT_TRUE(shows("picked-second", [&](const screenshot_t& s) { return selected(s, 1) && !selected(s, 0); }));
        // The main window is the active one: the arrow keys move the table's selection.
        EXPECT_EQ(run_x(display, "xdotool getwindowfocus"), main_id + "\n");
        xdo("key Up");
        EXPECT_TRUE(
            shows("keyboard-in-table", [&](const screenshot_t& s) { return selected(s, 0) && !selected(s, 1); }));
    }

    {
        SCOPED_TRACE("the open treemap follows the next map and a comparison with the first");
        click(kFile, kBarY + 12);
        ASSERT_TRUE(saw(">> popupmainmenu 0"));
        click(kFile + 40, entry_y(0, 0));
        ASSERT_TRUE(saw(">> sysdialog.openfile celdramap.load"));
        choose_file(demo);
        EXPECT_TRUE(saw("analyzer_t >> treemap of 27 functions")) << program.log();
        click(kFile, kBarY + 12);
        ASSERT_TRUE(saw(">> popupmainmenu 0", 2));
        click(kFile + 40, entry_y(3, 2));   // two recent maps now
        ASSERT_TRUE(saw(">> sysdialog.openfile celdramap.compare"));
        choose_file(namesakes);
        // The baseline's three functions are gone from demo.map: they show, striped, by their old size.
        EXPECT_TRUE(saw("analyzer_t >> treemap of 30 functions, compared")) << program.log();
        // Moved out from behind the main window, it shows the comparison (see the picture).
        std::string map_id = find_window(display, "Code Treemap", kStepMs);
        ASSERT_FALSE(map_id.empty());
        geometry_t m = window_geometry(display, map_id);
        m.x = g.x + 300, m.y = g.y + 200;
        run_x(display, "xdotool windowmove " + map_id + " " + std::to_string(m.x) + " " + std::to_string(m.y));
        m = wait_geometry(display, map_id, m, kStepMs);
        // A click on its caption where the main window does not cover it brings it forward.
        xdo("mousemove " + std::to_string(g.x + g.width + 40) + " " + std::to_string(m.y + 10));
        sleep_ms(120);
        xdo("click 1");
        xdo("mousemove 5 5");
        EXPECT_TRUE(shows("treemap-compared", [&](const screenshot_t& s) {
            return color_near(s.at(m.x + m.width / 2, m.y + 29), kTreemapPathFill, 4);
        }));
    }
    xdo("windowfocus " + main_id);
    sleep_ms(100);
    xdo("key alt+F4");
    EXPECT_TRUE(program.wait_exit(kStepMs)) << program.log();
    EXPECT_EQ(program.log().find("unhandle command"), std::string::npos);
}

}   // namespace
