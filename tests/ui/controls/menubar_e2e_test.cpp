// The main window's menu bar in the real program under a private X server,
// on the shipped skin: its items are drawn, the item under the mouse shows
// its hover page, and a click asks for that item's drop-down.
#include "tests/host/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const int kStartMs = 8000;
const int kDrawMs = 3000;   // time allowed for the hover page to show
// The menu node sits at "5,25" in the main window and is 25 pixels tall.
const int kBarX = 5, kBarY = 25, kBarHeight = 25;

int distance(rgb_t a, rgb_t b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Columns of the bar's middle row, from the bar's left edge, that differ
// clearly from the row's first pixel (the item background): the labels.
int ink_columns(const screenshot_t& s, const geometry_t& g, int from, int to)
{
    const int y = g.y + kBarY + kBarHeight / 2;
    rgb_t background = s.at(g.x + kBarX + 2, g.y + kBarY + 3);
    int ink = 0;
    for (int x = from; x < to; x++)
        for (int dy = -4; dy <= 4; dy++)
            if (distance(s.at(g.x + kBarX + x, y + dy), background) > 120) {
                ink++;
                break;
            }
    return ink;
}

TEST(MenuBarWindowTest, TheMainWindowShowsItsMenuItemsHighlightsTheHoveredOneAndAsksForItsDropDown)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no shipped skin in data/";
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-menubar";
    mkdir((std::string(CELDRA_BINARY_DIR) + "/e2e-host").c_str(), 0755);   // the X server's log
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);

    xserver_t x;
    ASSERT_TRUE(x.start());
    const std::string display = x.name();
    run_x(display, "xdotool mousemove 5 5");
    program_t program;
    ASSERT_TRUE(program.start(display, "", root, {}, "C"));
    std::string id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("first frame", kStartMs)) << program.log();
    geometry_t g = window_geometry(display, id);

    // Three labels ("File", "Action", "Help") in the first 200 pixels, and
    // nothing drawn past the last item. The window may still be taking its
    // place, so its geometry is read again with each picture.
    screenshot_t plain;
    EXPECT_TRUE(wait_screenshot(
        display, root + "/menubar.png", plain,
        [&](const screenshot_t& s) {
            g = window_geometry(display, id);
            return ink_columns(s, g, 0, 200) > 30;
        },
        kStartMs));
    EXPECT_GT(ink_columns(plain, g, 0, 200), 30);
    EXPECT_EQ(ink_columns(plain, g, 260, 400), 0);

    // Over the second item, just inside its left cap: the hover page.
    const int sx = g.x + kBarX + 60, sy = g.y + kBarY + 3;
    run_x(display, "xdotool mousemove " + std::to_string(sx) + " " + std::to_string(g.y + kBarY + 12));
    screenshot_t hover;
    EXPECT_TRUE(wait_screenshot(
        display, root + "/menubar-hover.png", hover,
        [&](const screenshot_t& s) { return distance(s.at(sx, sy), plain.at(sx, sy)) > 12; }, kDrawMs))
        << "the hovered item keeps its normal page";
    // The first item stays as it was.
    EXPECT_LE(distance(hover.at(g.x + kBarX + 3, sy), plain.at(g.x + kBarX + 3, sy)), 6);

    run_x(display, "xdotool click 1");
    EXPECT_TRUE(program.wait_log(">> popupmainmenu 1", 3000)) << program.log();

    run_x(display, "xdotool mousemove " + std::to_string(g.x + 200) + " " + std::to_string(g.y + 200));
    sleep_ms(100);
    run_x(display, "xdotool key alt+F4");
    EXPECT_TRUE(program.wait_exit(5000));
    if (program.pid > 0 && !program.wait_exit(0))
        program.kill_now();
    x.stop();
}

}  // namespace
