// The console's command line in the real program under a private X server,
// on the shipped skin (started with the console shown): English typed and
// run with Enter, Chinese through the built-in input method (pinyin and
// five-stroke) with its candidates on screen, and copy, cut and paste
// through the X clipboard.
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
// The edit box sits at "80,36" in the console window, 22 pixels tall.
const int kBoxX = 80, kBoxY = 36, kBoxHeight = 22;
const char kMiddle[] = "\xD6\xD0";           // zhong in the program's code page (and its log)
const char kMiddleUtf8[] = "\xE4\xB8\xAD";   // the same character on the X clipboard
const int kCaretInk = 24;                    // a blinking caret alone is this dark, at most

int distance(rgb_t a, rgb_t b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The shipped data with one change: the start-up command also shows the console.
bool write_console_data(const std::string& dir)
{
    const std::string source = std::string(CELDRA_SOURCE_DIR) + "/data";
    if (std::system(("cp -r '" + source + "' '" + dir + "'").c_str()) != 0)
        return false;
    const std::string path = dir + "/skin/system.xml";
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string doc = s.str();
    const std::string from = "<command>ruradoraze.showmap</command>";
    const size_t at = doc.find(from);
    if (at == std::string::npos)
        return false;
    doc.replace(at, from.size(), "<command>ruradoraze.showmap;ui.show UserInterface/console</command>");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << doc;
    return (bool)out;
}

struct console_t {
    std::string display;
    geometry_t g;
    std::string shots;

    // Dark pixels inside the box's text area: the typed text.
    int ink(const std::string& name) const
    {
        screenshot_t s;
        if (!take_screenshot(display, shots + "/" + name + ".png", s))
            return -1;
        int n = 0;
        for (int x = g.x + kBoxX + 3; x < g.x + g.width - 100; x++)
            for (int y = g.y + kBoxY + 3; y < g.y + kBoxY + kBoxHeight - 3; y++)
                n += distance(s.at(x, y), rgb_t{255, 255, 255}) > 300;
        return n;
    }
    // White pixels over the caption right of the title: the text of the
    // candidates' strip, which goes above a box that has no room below it.
    int strip(const std::string& name) const
    {
        screenshot_t s;
        if (!take_screenshot(display, shots + "/" + name + ".png", s))
            return -1;
        int n = 0;
        for (int x = g.x + kBoxX + 10; x < g.x + g.width - 40; x++)
            for (int y = g.y + 2; y < g.y + kBoxY - 2; y++)
                n += distance(s.at(x, y), rgb_t{255, 255, 255}) < 20;
        return n;
    }
    // Pixels of the selection's blue tint inside the box.
    int tinted(const std::string& name) const
    {
        screenshot_t s;
        if (!take_screenshot(display, shots + "/" + name + ".png", s))
            return -1;
        int n = 0;
        for (int x = g.x + kBoxX + 3; x < g.x + g.width - 100; x++)
            for (int y = g.y + kBoxY + 3; y < g.y + kBoxY + kBoxHeight - 3; y++) {
                rgb_t p = s.at(x, y);
                n += p.b > 200 && p.b > p.r + 40 && p.b > p.g + 40;
            }
        return n;
    }
    void keys(const std::string& what) const { run_x(display, "xdotool " + what); }
    std::string clipboard() const { return run_x(display, "timeout 3 xclip -o -selection clipboard 2>/dev/null"); }
};

template <typename F>
bool eventually(F f, int timeout_ms)
{
    for (int t = 0; t < timeout_ms; t += 50) {
        if (f())
            return true;
        sleep_ms(50);
    }
    return f();
}

// Ctrl goes down and stays down: Ctrl+A first, and only once the selection
// shows, the next letter (both in one frame would copy the old selection).
void select_all(const console_t& c)
{
    c.keys("keydown ctrl key a");
    EXPECT_TRUE(eventually([&] { return c.tinted("selected") > 20; }, kStepMs)) << "no selection shown";
}

TEST(InputBoxWindowTest, TheConsoleLineTakesEnglishChineseAndTheClipboard)
{
    if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import") || !tool_available("xclip"))
        GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or xclip is missing";
    if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no shipped skin in data/";
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-inputbox";
    mkdir((std::string(CELDRA_BINARY_DIR) + "/e2e-host").c_str(), 0755);
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    ASSERT_TRUE(write_console_data(root + "/data"));

    xserver_t x;
    ASSERT_TRUE(x.start());
    console_t c;
    c.display = x.name();
    c.shots = root;
    run_x(c.display, "xdotool mousemove 5 5");
    program_t program;
    ASSERT_TRUE(program.start(c.display, root + "/data", root, {}, "C"));
    std::string id = find_window(c.display, "Console", kStartMs);
    ASSERT_FALSE(id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("first frame", kStartMs)) << program.log();
    c.g = window_geometry(c.display, id);
    ASSERT_TRUE(eventually([&] { return c.ink("empty") < kCaretInk; }, kStepMs)) << "the box starts empty";

    // English, run with Enter: the line becomes a command and the box empties.
    c.keys("mousemove " + std::to_string(c.g.x + kBoxX + 40) + " " + std::to_string(c.g.y + kBoxY + 10) + " click 1");
    sleep_ms(300);
    c.keys("type --delay 30 'inspector.update'");
    EXPECT_TRUE(eventually([&] { return c.ink("english") > 40; }, kStepMs)) << "typed text is drawn";
    c.keys("key Return");
    EXPECT_TRUE(program.wait_log(">> inspector.update", kStepMs)) << program.log();
    EXPECT_TRUE(program.wait_log("mem=", kStepMs));
    EXPECT_TRUE(eventually([&] { return c.ink("ran") < kCaretInk; }, kStepMs)) << "the box empties after running";

    // Chinese through the built-in input method: F1, a code, its candidates
    // over the window, a digit to choose. Each key that changes the method's
    // state waits for the screen: keys of one frame would count as one.
    c.keys("key F1");
    c.keys("type --delay 60 zhong");
    EXPECT_TRUE(eventually([&] { return c.strip("candidates") > 20; }, kStepMs)) << "no candidates shown";
    int composing = 0;
    EXPECT_TRUE(eventually([&] { return (composing = c.ink("composing")) > 20; }, kStepMs)) << "no composition";
    c.keys("key 1");
    EXPECT_TRUE(eventually(
        [&] {
            int n = c.ink("chosen");
            return n > 0 && n != composing;
        },
        kStepMs));
    const int pinyin_strip = c.strip("pinyin");
    c.keys("key F1");   // five-stroke plus pinyin: another name, no associations
    int five_stroke = 0;
    EXPECT_TRUE(eventually([&] { return (five_stroke = c.strip("five-stroke")) != pinyin_strip; }, kStepMs));
    // "k" is zhong's one-key five-stroke code; Space takes the first candidate.
    const int one_character = c.ink("one-character");
    c.keys("key k");
    EXPECT_TRUE(eventually([&] { return c.strip("five-stroke-code") > five_stroke; }, kStepMs));
    c.keys("key space");
    EXPECT_TRUE(eventually([&] { return c.ink("two-characters") > one_character + 20; }, kStepMs));
    c.keys("key F1");   // off
    EXPECT_TRUE(eventually([&] { return c.strip("off") == 0; }, kStepMs));
    select_all(c);
    c.keys("key c keyup ctrl");
    EXPECT_TRUE(eventually([&] { return c.clipboard() == std::string(kMiddleUtf8) + kMiddleUtf8; }, kStepMs))
        << c.clipboard();
    c.keys("key Return");
    EXPECT_TRUE(program.wait_log(std::string(">> ") + kMiddle + kMiddle + "\r", kStepMs))
        << "the chosen characters were not typed";

    // Cut empties the box and fills the clipboard; paste brings outside text in.
    c.keys("type --delay 30 'cut me'");
    EXPECT_TRUE(eventually([&] { return c.ink("before-cut") > 20; }, kStepMs));
    select_all(c);
    c.keys("key x keyup ctrl");
    EXPECT_TRUE(eventually([&] { return c.clipboard() == "cut me"; }, kStepMs)) << c.clipboard();
    EXPECT_TRUE(eventually([&] { return c.ink("cut") < kCaretInk; }, kStepMs)) << "cut left text behind";
    {
        std::ofstream paste(root + "/paste.txt");
        paste << "inspector.switchfps";
    }
    run_x(c.display, "xclip -i -selection clipboard '" + root + "/paste.txt' >/dev/null 2>&1");
    // xclip takes the selection from its background child: wait until it holds it.
    ASSERT_TRUE(eventually([&] { return c.clipboard() == "inspector.switchfps"; }, kStepMs));
    c.keys("keydown ctrl key v keyup ctrl");
    EXPECT_TRUE(eventually([&] { return c.ink("pasted") > 40; }, kStepMs)) << "nothing pasted";
    c.keys("key Return");
    EXPECT_TRUE(program.wait_log(">> inspector.switchfps", kStepMs)) << program.log();

    run_x(c.display, "xdotool key alt+F4");
    EXPECT_TRUE(program.wait_exit(5000));
    if (program.pid > 0 && !program.wait_exit(0))
        program.kill_now();
    x.stop();
}

}   // namespace
