// The text editor in the real program under a private X server, on the
// shipped skin: a source opened at start-up shows its keywords coloured,
// saving writes the text without colours, and the window's Count button
// answers in the message box.
#include "tests/host/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const int kStartMs = 8000;
const int kStepMs = 4000;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped data with the start-up command opening the editor on a file
// and saving it again.
bool write_editor_data(const std::string& dir, const std::string& source, const std::string& saved)
{
    if (std::system(("cp -r '" + std::string(CELDRA_SOURCE_DIR) + "/data' '" + dir + "'").c_str()) != 0)
        return false;
    const std::string path = dir + "/skin/system.xml";
    std::string doc = read_all(path);
    const std::string from = "<command>ruradoraze.showmap</command>";
    const size_t at = doc.find(from);
    if (at == std::string::npos)
        return false;
    doc.replace(at, from.size(),
                "<command>ruradoraze.showmap;ui.show UserInterface/texteditor;texteditor.openfile '" + source +
                    "';texteditor.savefile '" + saved + "'</command>");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << doc;
    return (bool)out;
}

// Keyword blue (palette 0x20, 0000FF) inside the editor's box.
int keyword_pixels(const screenshot_t& s, const geometry_t& g)
{
    int n = 0;
    for (int y = g.y + 64; y < g.y + g.height - 24 && y < s.height; y++)
        for (int x = g.x + 8; x < g.x + g.width - 8 && x < s.width; x++) {
            rgb_t p = s.at(x, y);
            n += p.b > 180 && p.r < 80 && p.g < 80;
        }
    return n;
}

TEST(TextEditorWindowTest, OpensColouredSavesPlainAndCounts)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no shipped skin in data/";
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-texteditor";
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    const std::string source = root + "/Demo.CPP", saved = root + "/saved.cpp";
    std::ofstream(source, std::ios::binary) << "int a = 1; // one\nreturn a == 2;\n";
    ASSERT_TRUE(write_editor_data(root + "/data", source, saved));

    xserver_t x;
    ASSERT_TRUE(x.start());
    const std::string display = x.name();
    run_x(display, "xdotool mousemove 5 5");
    program_t program;
    ASSERT_TRUE(program.start(display, root + "/data", root, {}, "C"));
    std::string id = find_window(display, "Text Editor", kStartMs);
    ASSERT_FALSE(id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("texteditor.savefile", kStartMs)) << program.log();
    geometry_t g = window_geometry(display, id);

    screenshot_t shot;
    EXPECT_TRUE(wait_screenshot(
        display, root + "/opened.png", shot, [&](const screenshot_t& s) { return keyword_pixels(s, g) > 20; }, kStepMs))
        << "no coloured keyword in the editor";
    EXPECT_EQ(read_all(saved), "int a = 1; // one\r\nreturn a == 2;\r\n");

    // The Count '=' button of the skin (308,34 in the window).
    run_x(display, "xdotool mousemove " + std::to_string(g.x + 370) + " " + std::to_string(g.y + 44) + " click 1");
    EXPECT_TRUE(program.wait_log("result = 3", kStepMs)) << program.log();
}
}   // namespace
