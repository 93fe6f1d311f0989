// The analyzer window driven as a user drives it, in the real program on
// the shipped skin under a private X server: the map reloaded from File,
// End and Home in the list from the start, every view from Action with the
// mouse and back with the keyboard, the window menu's maximize and
// restore, the context menu at the mouse and Ctrl+C through the X
// clipboard, the crash dialog typed, found and picked again from its
// history, a message box read and closed with Enter, a question box
// answered both ways, the language switched from Help and back, and Quit.
#include "tests/host/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const int kStartMs = 8000;
const int kStepMs = 5000;
// The menu bar at "5,25", 25 pixels tall; the drop-downs open below it, their
// entries 20 pixels tall, one pixel inside the popup, separators 8.
const int kBarY = 25, kMenuTop = 50;
const int kTableTop = 78;                          // below the filter box
const int kFile = 25, kAction = 80, kHelp = 136;   // item middles, English texts
const uint32_t kSelectedFill = 0xFFADD8E6u;

int distance(rgb_t a, rgb_t b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

struct user_t {
    std::string display, shots;
    program_t* program = nullptr;
    geometry_t g;   // the main window

    void x(const std::string& what) const { run_x(display, "xdotool " + what); }
    void click(int wx, int wy, int button = 1) const
    {
        x("mousemove " + std::to_string(g.x + wx) + " " + std::to_string(g.y + wy) + " click " +
          std::to_string(button));
    }
    // One key per frame: keys pressed within one frame count once.
    void keys(const std::string& names) const { x("key --delay 150 " + names); }
    // The mouse waits over the status bar, where it lights nothing.
    void park() const { x("mousemove " + std::to_string(g.x + 300) + " " + std::to_string(g.y + g.height - 12)); }
    int entry_y(int entry, int separators = 0) const { return kMenuTop + 1 + 20 * entry + 8 * separators + 10; }
    bool saw(const std::string& line, int times = 1) const { return program->wait_log(line, kStepMs, times); }
    screenshot_t shot(const std::string& name) const
    {
        screenshot_t s;
        take_screenshot(display, shots + "/" + name + ".png", s);
        return s;
    }
    // Pixels of the table area that differ between two screenshots.
    int table_changes(const screenshot_t& a, const screenshot_t& b) const
    {
        int n = 0;
        for (int yy = g.y + kTableTop + 5; yy < g.y + g.height - 30; yy += 2)
            for (int xx = g.x + 10; xx < g.x + g.width - 30; xx += 2)
                n += distance(a.at(xx, yy), b.at(xx, yy)) > 30;
        return n;
    }
    // Waits until the area of w x h pixels at (ax, ay) (screen) differs from a picture.
    bool drawn(const screenshot_t& than, int ax, int ay, int w, int h, const std::string& name) const
    {
        screenshot_t s;
        return wait_screenshot(
            display, shots + "/" + name + ".png", s,
            [&](const screenshot_t& now) {
                int n = 0;
                for (int yy = ay; yy < ay + h; yy++)
                    for (int xx = ax; xx < ax + w; xx++)
                        n += distance(now.at(xx, yy), than.at(xx, yy)) > 30;
                return n > 20;
            },
            kStepMs);
    }
    // Waits until the table area matches (or, with same false, differs from) a picture.
    bool table_becomes(const screenshot_t& than, bool same, const std::string& name) const
    {
        screenshot_t s;
        return wait_screenshot(
            display, shots + "/" + name + ".png", s,
            [&](const screenshot_t& now) {
                return same ? table_changes(now, than) == 0 : table_changes(now, than) > 50;
            },
            kStepMs);
    }
};

TEST(AnalyzerWindowTest, AUserReachesEveryFunctionWithTheMouseAndTheKeyboard)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-analyzer";
    mkdir((std::string(CELDRA_BINARY_DIR) + "/e2e-host").c_str(), 0755);   // the X server's log
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    xserver_t server;
    ASSERT_TRUE(server.start());
    program_t program;
    user_t u;
    u.display = server.name();
    u.shots = root;
    u.program = &program;
    run_x(u.display, "xdotool mousemove 5 5");
    const std::string map = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    ASSERT_TRUE(program.start(u.display, "", root, {map}, "C"));
    std::string id = find_window(u.display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("celdramap.load", kStartMs)) << program.log();
    u.g = window_geometry(u.display, id);
    u.park();
    screenshot_t full;
    ASSERT_TRUE(wait_screenshot(
        u.display, root + "/full.png", full,
        [&](const screenshot_t& s) {
            return distance(s.at(u.g.x + 20, u.g.y + kTableTop + 20), rgb_t{0xFD, 0xF5, 0xE6}) < 12;
        },
        kStartMs))
        << "no row numbers drawn";

    {
        SCOPED_TRACE("the map again from File's recent entries: the same picture, no strip by the scroll bar");
        u.click(kFile, kBarY + 12);
        ASSERT_TRUE(u.saw(">> popupmainmenu 0"));
        // Load..., a separator, then the recent maps.
        u.click(kFile + 30, u.entry_y(1, 1));
        EXPECT_TRUE(u.saw(">> celdramap.load", 2));
        u.park();
        EXPECT_TRUE(u.table_becomes(full, true, "reloaded"));
    }

    {
        SCOPED_TRACE("the list has the keyboard from the start: End and Home move the selection");
        screenshot_t s;
        const int last_row_y = u.g.y + u.g.height - 23 - 10, first_row_y = u.g.y + kTableTop + 20 + 10;
        u.keys("End");
        EXPECT_TRUE(wait_screenshot(
            u.display, root + "/end.png", s,
            [&](const screenshot_t& now) { return color_near(now.at(u.g.x + 200, last_row_y), kSelectedFill, 12); },
            kStepMs))
            << "End did not select the last row at the bottom";
        u.keys("Home");
        EXPECT_TRUE(wait_screenshot(
            u.display, root + "/home.png", s,
            [&](const screenshot_t& now) { return color_near(now.at(u.g.x + 200, first_row_y), kSelectedFill, 12); },
            kStepMs))
            << "Home did not select the first row at the top";
    }

    {
        SCOPED_TRACE("every view with the mouse, and back with the keyboard");
        const char* modes[] = {"classname", "dllname", "objname", "segment"};
        for (int i = 0; i < 4; i++) {
            u.click(kAction, kBarY + 12);
            ASSERT_TRUE(u.saw(">> popupmainmenu 1", i + 1));
            u.click(kAction + 30, u.entry_y(i + 1));
            EXPECT_TRUE(u.saw(std::string(">> celdramap.groupby ") + modes[i])) << modes[i];
            u.park();
            EXPECT_TRUE(u.table_becomes(full, false, std::string("view-") + modes[i])) << modes[i];
            // Back through the keyboard: F10, right to Action, Home, Enter.
            u.keys("F10 Right Home Return");
            EXPECT_TRUE(u.saw(">> celdramap.groupby [none]", i + 2)) << modes[i];
            EXPECT_TRUE(u.table_becomes(full, true, std::string("back-from-") + modes[i])) << modes[i];
        }
    }

    {
        SCOPED_TRACE("the window menu from a right click on the caption: maximize and back");
        const geometry_t normal = u.g;
        for (int round = 0; round < 2; round++) {
            const geometry_t g = window_geometry(u.display, id);
            const int mx = g.x + 300, my = g.y + 12;
            u.x("mousemove " + std::to_string(mx) + " " + std::to_string(my) + " click 3");
            // The window menu opens above the mouse, kept on the screen;
            // MAXIMIZE is its second entry.
            const int top = std::max(0, my - (2 + 3 * 20));
            u.x("mousemove " + std::to_string(mx + 20) + " " + std::to_string(top + 1 + 20 + 10) + " click 1");
            EXPECT_TRUE(u.saw(">> sysmenu.maximize", round + 1)) << round;
            const geometry_t want = round == 0 ? geometry_t{0, 0, 1280, 800} : normal;
            const geometry_t now = wait_geometry(u.display, id, want, kStepMs);
            EXPECT_EQ(now.width, want.width) << round;
            EXPECT_EQ(now.height, want.height) << round;
        }
        u.g = window_geometry(u.display, id);
        EXPECT_EQ(u.g.x, normal.x);
    }

    {
        SCOPED_TRACE("the context menu at the mouse, CopyLine and Ctrl+C");
        const int row_y = kTableTop + 20 + 20 + 10;   // the second row
        u.click(200, row_y, 3);
        EXPECT_TRUE(u.saw(">> celdramap.popupmenu"));
        // The menu opens at the mouse: its entry's text is drawn right below and right of it.
        EXPECT_TRUE(u.drawn(full, u.g.x + 200, u.g.y + row_y, 60, 18, "context"));
        u.click(220, row_y + 10);
        EXPECT_TRUE(u.saw(">> celdramap.copyline"));
        if (tool_available("xclip")) {
            std::string copied = run_x(u.display, "timeout 3 xclip -o -selection clipboard 2>/dev/null");
            EXPECT_EQ(copied.substr(0, 10), "dllname = ") << copied;
            EXPECT_NE(copied.find("funname = "), std::string::npos) << copied;
        }
        u.keys("ctrl+c");
        EXPECT_TRUE(u.saw(">> celdramap.copyline", 2)) << "Ctrl+C in the list";
    }

    {
        SCOPED_TRACE("the crash dialog: typed, found with Enter, picked again from its history");
        u.click(kAction, kBarY + 12);
        ASSERT_TRUE(u.saw(">> popupmainmenu 1", 5));
        u.click(kAction + 30, u.entry_y(7, 2));
        ASSERT_TRUE(u.saw(">> celdramap.findcrash"));
        std::string dialog = find_window(u.display, "Find Crash Address", kStepMs);
        ASSERT_FALSE(dialog.empty());
        geometry_t d = window_geometry(u.display, dialog);
        u.x("type --delay 60 4011d0");
        u.keys("Return");
        ASSERT_TRUE(u.saw(">> celdramap.findcrash.ok"));
        // ?Get@CApp starts at 004011c0, the seventh row: selected and at the top.
        u.park();
        screenshot_t found;
        EXPECT_TRUE(wait_screenshot(
            u.display, root + "/found.png", found,
            [&](const screenshot_t& s) {
                return color_near(s.at(u.g.x + 200, u.g.y + kTableTop + 30), kSelectedFill, 12);
            },
            kStepMs))
            << "the found row is not selected at the top";
        EXPECT_EQ(program.log().find("Not find crash address!"), std::string::npos);
        // Again, from the history: the drop button at the combo's right end.
        // The lookup is the Action menu's last entry but one (the treemap's is last).
        u.keys("F10 Right End Up Return");
        ASSERT_TRUE(u.saw(">> celdramap.findcrash", 3));
        u.x("mousemove " + std::to_string(d.x + d.width - 30) + " " + std::to_string(d.y + 71) + " click 1");
        EXPECT_TRUE(u.saw(">> popupmenu.dynamic celdramap.findaddress"));
        u.x("mousemove " + std::to_string(d.x + 150) + " " + std::to_string(d.y + 60 + 22 + 12) + " click 1");
        EXPECT_TRUE(u.saw(">> ui.settext UserInterface/celdramap.findcrash/address \"004011D0\""));
        u.x("mousemove " + std::to_string(d.x + 72 + 20) + " " + std::to_string(d.y + d.height - 38 + 10) + " click 1");
        EXPECT_TRUE(u.saw(">> celdramap.findcrash.ok", 2));
        EXPECT_EQ(program.log().find("Not find crash address!"), std::string::npos);
    }

    {
        SCOPED_TRACE("a message box read and closed with Enter");
        u.park();
        screenshot_t before = u.shot("before-box");
        u.keys("F10 Right End Up Return");
        ASSERT_TRUE(u.saw(">> celdramap.findcrash", 5));
        u.keys("ctrl+a");
        u.x("type --delay 60 100");
        u.keys("Return");
        EXPECT_TRUE(u.saw("messagebox >> celdramap: Not find crash address!"));
        EXPECT_TRUE(u.table_becomes(before, false, "message-box")) << "no box on the screen";
        u.keys("Return");
        EXPECT_TRUE(u.saw(">> sysmenu.hide [selfnode]"));
        EXPECT_TRUE(u.table_becomes(before, true, "message-box-closed"));
    }

    {
        SCOPED_TRACE("a return address of a module loaded elsewhere, through Loaded At and the check box");
        u.keys("F10 Right End Up Return");
        ASSERT_TRUE(u.saw(">> celdramap.findcrash", 7));
        std::string dialog = find_window(u.display, "Find Crash Address", kStepMs);
        ASSERT_FALSE(dialog.empty());
        geometry_t d = window_geometry(u.display, dialog);
        u.keys("ctrl+a");
        u.x("type --delay 60 100011d0");
        u.x("mousemove " + std::to_string(d.x + 200) + " " + std::to_string(d.y + 106) + " click 1");
        u.x("type --delay 60 10000000");
        u.x("mousemove " + std::to_string(d.x + 28) + " " + std::to_string(d.y + 140) + " click 1");
        u.shot("crash-rebased");
        u.x("mousemove " + std::to_string(d.x + 200) + " " + std::to_string(d.y + 106) + " click 1");
        u.keys("Return");
        // 100011D0 in a module loaded at 10000000 is 004011D0; one byte lower is in Get, which starts at 004011C0.
        EXPECT_TRUE(u.saw("analyzer_t >> crash address 100011D0 = CApp::Get(int,char const *)+0x10")) << program.log();
        EXPECT_TRUE(wait_window_gone(u.display, "Find Crash Address", kStepMs));
        u.park();
    }

    {
        SCOPED_TRACE("a question box from the console, declined with the mouse and confirmed with Enter");
        screenshot_t no_inspector = u.shot("before-inspector");
        u.keys("F12");
        std::string inspector = find_window(u.display, "Inspector", kStepMs);
        ASSERT_FALSE(inspector.empty());
        geometry_t i = window_geometry(u.display, inspector);
        // A click that arrives before the window is on the screen goes nowhere.
        ASSERT_TRUE(u.drawn(no_inspector, i.x + 148, i.y + 68, 120, 20, "inspector"));
        u.x("mousemove " + std::to_string(i.x + 148 + 30) + " " + std::to_string(i.y + 68 + 10) + " click 1");
        std::string console = find_window(u.display, "Console", kStepMs);
        ASSERT_FALSE(console.empty());
        geometry_t c = window_geometry(u.display, console);
        for (int answer = 0; answer < 2; answer++) {
            u.x("mousemove " + std::to_string(c.x + 100) + " " + std::to_string(c.y + 46) + " click 1");
            u.x("type --delay 40 \"popcheck 'Log the settings?' inspector.update\"");
            screenshot_t before = u.shot("before-question-" + std::to_string(answer));
            u.keys("Return");
            ASSERT_TRUE(u.saw(">> popcheck", answer + 1));
            std::string box = find_window(u.display, "Select", kStepMs);
            ASSERT_FALSE(box.empty());
            geometry_t b = window_geometry(u.display, box);
            // Answered once it is on the screen.
            ASSERT_TRUE(u.drawn(before, b.x + 60, b.y + b.height - 35, 200, 20, "question-" + std::to_string(answer)));
            if (answer == 0) {
                u.x("mousemove " + std::to_string(b.x + 180 + 20) + " " + std::to_string(b.y + b.height - 35 + 10) +
                    " click 1");
                EXPECT_TRUE(u.saw(">> sysmenu.hide [selfnode]", 2));
                EXPECT_EQ(program.log_count(">> inspector.update"), 0) << "declined, yet run";
            } else {
                u.keys("Return");
                EXPECT_TRUE(u.saw(">> inspector.update")) << "confirmed, yet not run";
            }
        }
    }

    {
        SCOPED_TRACE("the language from the Help menu and back");
        u.park();
        screenshot_t english = u.shot("english");
        u.click(kHelp, kBarY + 12);
        ASSERT_TRUE(u.saw(">> popupmainmenu 2"));
        u.click(kHelp + 30, u.entry_y(0));
        EXPECT_TRUE(u.saw(">> celdramap.switchlang"));
        u.park();
        // The menu bar and the column titles are written in Chinese now.
        EXPECT_TRUE(u.drawn(english, u.g.x + 5, u.g.y + kBarY, 200, 25, "chinese"));
        // Back with the keyboard: F10 opens File, Left wraps to Help.
        u.keys("F10 Left Down Return");
        EXPECT_TRUE(u.saw(">> celdramap.switchlang", 2));
        EXPECT_FALSE(find_window(u.display, "Celdra Map Analyzer", kStepMs).empty());
        u.park();
        screenshot_t back;
        EXPECT_TRUE(wait_screenshot(
            u.display, root + "/english-again.png", back,
            [&](const screenshot_t& now) {
                // The menu bar and the column titles; the filter's label between them
                // is drawn paler while the console had the window in the background.
                for (int yy = u.g.y + kBarY; yy < u.g.y + kTableTop + 20; yy++)
                    for (int xx = u.g.x + 5; xx < u.g.x + 400 && (yy < u.g.y + kMenuTop || yy >= u.g.y + kTableTop);
                         xx++)
                        if (distance(now.at(xx, yy), english.at(xx, yy)) > 30)
                            return false;
                return true;
            },
            kStepMs))
            << "the English texts did not come back";
    }

    {
        SCOPED_TRACE("quit from the File menu with the keyboard");
        u.keys("F10 End Return");
        EXPECT_TRUE(u.saw(">> quit"));
        EXPECT_TRUE(program.wait_exit(kStepMs));
        EXPECT_EQ(program.log().find("unhandle command"), std::string::npos) << program.log();
    }
    if (program.pid > 0 && !program.wait_exit(0))
        program.kill_now();
    server.stop();
}

}   // namespace
