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
const uint32_t kSelectedFill = 0xFFADD8E6u;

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

}   // namespace
