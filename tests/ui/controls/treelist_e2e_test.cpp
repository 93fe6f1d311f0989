// The main window's table in the real program under a private X server, on
// the shipped skin: a small MAP file given on the command line fills the
// grid, whose title row, row numbers and grid lines appear in their colours.
#include "tests/host/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const int kStartMs = 8000;
// The tree list node sits at "5,50" in the main window.
const int kListX = 5, kListY = 78;   // below the filter box

int distance(rgb_t a, rgb_t b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

bool near(rgb_t a, uint32_t argb) { return distance(a, rgb_t{(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb}) < 24; }

TEST(TreeListWindowTest, ALoadedMapShowsAsAGridWithTitlesAndRowNumbers)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no shipped skin in data/";
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-treelist";
    mkdir((std::string(CELDRA_BINARY_DIR) + "/e2e-host").c_str(), 0755);
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);

    xserver_t x;
    ASSERT_TRUE(x.start());
    const std::string display = x.name();
    run_x(display, "xdotool mousemove 5 5");
    program_t program;
    const std::string map = std::string(CELDRA_FIXTURES) + "/mapfile/lld_demo.map";
    ASSERT_TRUE(program.start(display, "", root, {map}, "C"));
    std::string id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("first frame", kStartMs)) << program.log();
    geometry_t g = window_geometry(display, id);

    // The map loads after the first frame; the grid is there once its second
    // row is. The window may still be taking its place, so its geometry is
    // read again with each picture.
    screenshot_t shot;
    EXPECT_TRUE(wait_screenshot(
        display, root + "/treelist.png", shot,
        [&](const screenshot_t& s) {
            g = window_geometry(display, id);
            return near(s.at(g.x + kListX + 2, g.y + kListY + 45), 0xFFFDF5E6u);
        },
        kStartMs));
    const int left = g.x + kListX, top = g.y + kListY;
    // The row-number column of the first rows, and the title row beside it.
    EXPECT_TRUE(near(shot.at(left + 2, top + 25), 0xFFFDF5E6u)) << "no row-number cell";
    EXPECT_TRUE(near(shot.at(left + 2, top + 45), 0xFFFDF5E6u)) << "no second row";
    EXPECT_TRUE(near(shot.at(left + 82, top + 12), 0xFFFDF5E6u)) << "no title row";
    // A grid line at the left of the first column, below the title row.
    EXPECT_TRUE(near(shot.at(left + 40, top + 30), 0xFF1E90FFu)) << "no grid line";
    // Text in the second column ("CppFilename") of the first row.
    int ink = 0;
    for (int px = left + 124; px < left + 215; px++)
        for (int py = top + 22; py < top + 38; py++)
            if (distance(shot.at(px, py), rgb_t{255, 255, 255}) > 300)
                ink++;
    EXPECT_GT(ink, 10) << "no cell text";

    run_x(display, "xdotool key alt+F4");
    EXPECT_TRUE(program.wait_exit(5000));
    if (program.pid > 0 && !program.wait_exit(0))
        program.kill_now();
    x.stop();
}

}  // namespace
