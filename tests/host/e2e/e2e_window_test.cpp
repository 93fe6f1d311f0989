// The program's windows under a private X server: skin, centring, hover and
// click, caption drag, grip resize with the layout, the solo rule, and the
// ways to end the run with the configuration written.
#include "e2e_support.h"

#include "common/platform/config.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

const int kStartMs = 8000;
const int kDrawMs = 3000;   // time allowed for an expected picture or window change
// Nothing is expected to change, so there is nothing to wait for: the time a
// wrongly handled click or drag gets to show its effect.
const int kSettleMs = 400;
// The analyzer names the main window once it starts; the system window follows.
const char* const kTitle = "Celdra Map Analyzer";
const char* const kConfigRel = "/celdramap/config";

xserver_t* g_x = nullptr;
std::string g_root;   // the suite's folder: data/, screenshots, one config folder per test

std::string g_data;   // this process's copy of the test skin
std::string shots() { return g_root + "/shots"; }

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
            return;
        g_root = std::string(CELDRA_BINARY_DIR) + "/e2e-host";
        mkdir(g_root.c_str(), 0755);
        mkdir(shots().c_str(), 0755);
        // Test processes may run side by side: each writes its own skin copy.
        g_data = g_root + "/data-" + std::to_string(getpid());
        if (!write_test_skin(g_data))
            return;
        g_x = new xserver_t;
        if (!g_x->start()) {
            delete g_x;
            g_x = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (g_x)
            g_x->stop();
        if (!g_data.empty())
            std::system(("rm -rf '" + g_data + "'").c_str());
        delete g_x;
        g_x = nullptr;
    }

    void SetUp() override
    {
        if (!g_x)
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        config_home = g_root + "/config-" + info->name();
        std::system(("rm -rf '" + config_home + "'").c_str());
        mkdir(config_home.c_str(), 0755);
        display = g_x->name();
        run_x(display, "xdotool mousemove 5 5");
    }
    void TearDown() override
    {
        if (program.pid > 0 && !program.wait_exit(0)) {
            program.kill_now();
            ADD_FAILURE() << "the program was still running; its log:\n" << program.log();
        }
    }

    // Starts the program on the test skin and waits for its main window.
    bool launch(const std::vector<std::string>& args = {}, const std::string& lang = "C")
    {
        if (!program.start(display, g_data, config_home, args, lang))
            return false;
        main_id = find_window(display, kTitle, kStartMs);
        if (main_id.empty())
            return false;
        // The first frame is on screen once the log says so; the start-up
        // command runs at its end and the next frames show its effect: the
        // main window on top, its caption on the hover page.
        if (!program.wait_log("first frame", kStartMs))
            return false;
        screenshot_t s;
        return wait_screenshot(
            display, shots() + "/started.png", s,
            [&](const screenshot_t& now) {
                geometry_t g = window_geometry(display, main_id);
                return color_near(now.at(g.x + 300, g.y + 3), kSkinCaption[1]);
            },
            kStartMs);
    }
    screenshot_t shot(const std::string& name)
    {
        screenshot_t s;
        EXPECT_TRUE(take_screenshot(display, shots() + "/" + name + ".png", s)) << name;
        return s;
    }
    // The screen once ready holds; a failure names the picture kept for a look.
    screenshot_t shot_when(const std::string& name, const std::function<bool(const screenshot_t&)>& ready)
    {
        screenshot_t s;
        EXPECT_TRUE(wait_screenshot(display, shots() + "/" + name + ".png", s, ready, kDrawMs))
            << "see " << shots() << "/" << name << ".png";
        return s;
    }
    geometry_t geometry_when(const geometry_t& want) { return wait_geometry(display, main_id, want, kDrawMs); }
    void xdo(const std::string& args) { run_x(display, "xdotool " + args); }
    void move(int x, int y) { xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
    // A press, a move in steps and a release, paced as a hand would drag
    // so that the program sees the button held across frames; the caller
    // waits for the outcome.
    void drag(int x0, int y0, int x1, int y1)
    {
        move(x0, y0);
        sleep_ms(150);
        xdo("mousedown 1");
        sleep_ms(150);
        for (int i = 1; i <= 8; i++) {
            move(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
            sleep_ms(40);
        }
        sleep_ms(150);
        xdo("mouseup 1");
    }
    void quit_with_alt_f4()
    {
        geometry_t g = window_geometry(display, main_id);
        move(g.x + 200, g.y + 150);
        sleep_ms(100);
        xdo("key alt+F4");
    }

    std::string display, config_home, main_id;
    program_t program;
};

TEST_F(WindowTest, MainWindowAppearsSkinnedAndCentred)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    EXPECT_EQ(g.width, 480);
    EXPECT_EQ(g.height, 320);
    EXPECT_EQ(g.x, (1280 - 480) / 2);
    EXPECT_EQ(g.y, (800 - 320) / 2);
    screenshot_t s = shot("main");
    // The main window is the top window, so its tiles come from the hover page.
    EXPECT_TRUE(color_near(s.at(g.x + 300, g.y + 150), kSkinBody[1]));
    EXPECT_TRUE(color_near(s.at(g.x + 300, g.y + 3), kSkinCaption[1]));
    EXPECT_TRUE(color_near(s.at(g.x + 60, g.y + 62), kSkinButton[0]));
    EXPECT_TRUE(color_near(s.at(g.x + g.width - 27, g.y + 3), kSkinClose[0]));
    // Outside the window the root stays black.
    EXPECT_TRUE(color_near(s.at(g.x - 5, g.y + 100), 0xFF000000u));
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, ButtonShowsItsHoverPageAndRunsItsCommandOnAClick)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    const int bx = g.x + 20 + 60, by = g.y + 60 + 4;   // inside "hello", right of its label
    screenshot_t before = shot("button-normal");
    EXPECT_TRUE(color_near(before.at(bx, by), kSkinButton[0]));
    move(bx, by);
    screenshot_t hover =
        shot_when("button-hover", [&](const screenshot_t& s) { return color_near(s.at(bx, by), kSkinButton[1]); });
    // Only the button changes: the body next to it keeps its colour.
    EXPECT_TRUE(color_near(hover.at(g.x + 300, g.y + 150), kSkinBody[1]));
    EXPECT_EQ(program.log().find(">> ui.show UserInterface/solo"), std::string::npos);
    xdo("click 1");
    EXPECT_TRUE(program.wait_log(">> ui.show UserInterface/solo", 3000)) << program.log();
    EXPECT_FALSE(find_window(display, "Solo window", 3000).empty());
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, DraggingTheCaptionMovesTheWindow)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    drag(g.x + 200, g.y + 10, g.x + 200 - 150, g.y + 10 - 90);
    geometry_t moved = geometry_when({g.x - 150, g.y - 90, g.width, g.height});
    EXPECT_EQ(moved.x, g.x - 150);
    EXPECT_EQ(moved.y, g.y - 90);
    EXPECT_EQ(moved.width, g.width);
    EXPECT_EQ(moved.height, g.height);
    screenshot_t s = shot_when("moved", [&](const screenshot_t& now) {
        return color_near(now.at(moved.x + 300, moved.y + 3), kSkinCaption[1]);
    });
    EXPECT_TRUE(color_near(s.at(moved.x + 300, moved.y + 150), kSkinBody[1]));
    // Where the window was and is no more, the root shows again.
    EXPECT_TRUE(color_near(s.at(g.x + g.width - 5, g.y + g.height - 30), 0xFF000000u));
    // A press on a button does not drag.
    drag(moved.x + 60, moved.y + 64, moved.x + 160, moved.y + 164);
    sleep_ms(kSettleMs);
    geometry_t still = window_geometry(display, main_id);
    EXPECT_EQ(still.x, moved.x);
    EXPECT_EQ(still.y, moved.y);
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, TheGripResizesTheWindowAndTheLayoutFollows)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    screenshot_t before = shot("resize-before");
    const int bottom_y = g.y + g.height - 44 + 4;   // "bottom" sits 44 pixels above the lower edge
    EXPECT_TRUE(color_near(before.at(g.x + 80, bottom_y), kSkinButton[0]));
    drag(g.x + g.width - 4, g.y + g.height - 4, g.x + g.width - 4 + 160, g.y + g.height - 4 + 100);
    geometry_t r = geometry_when({g.x, g.y, g.width + 160, g.height + 100});
    EXPECT_EQ(r.x, g.x);
    EXPECT_EQ(r.y, g.y);
    EXPECT_EQ(r.width, g.width + 160);
    EXPECT_EQ(r.height, g.height + 100);
    EXPECT_TRUE(program.wait_log(">> inspector.resized", 2000)) << program.log();
    screenshot_t after = shot_when("resize-after", [&](const screenshot_t& now) {
        return color_near(now.at(r.x + 80, r.y + r.height - 44 + 4), kSkinButton[0]);
    });
    EXPECT_TRUE(color_near(after.at(r.x + 80, bottom_y), kSkinBody[1]));
    // The close button follows the right edge.
    EXPECT_TRUE(color_near(after.at(r.x + r.width - 27, r.y + 3), kSkinClose[0]));
    // The "limit" attribute stops a shrink at 300 x 200.
    drag(r.x + r.width - 4, r.y + r.height - 4, r.x + 100, r.y + 80);
    geometry_t small = geometry_when({r.x, r.y, 300, 200});
    EXPECT_EQ(small.width, 300);
    EXPECT_EQ(small.height, 200);
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, ASoloWindowKeepsTheOthersFromComingForward)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    move(g.x + 60, g.y + 64);
    sleep_ms(200);
    xdo("click 1");
    std::string solo_id = find_window(display, "Solo window", 3000);
    ASSERT_FALSE(solo_id.empty()) << program.log();
    geometry_t sg = wait_geometry(display, solo_id, {(1280 - 240) / 2, (800 - 140) / 2, 240, 140}, kDrawMs);
    EXPECT_EQ(sg.x, (1280 - 240) / 2);
    EXPECT_EQ(sg.y, (800 - 140) / 2);
    // The solo window is the top window now; the main window falls back to the normal page.
    screenshot_t s = shot_when("solo", [&](const screenshot_t& now) {
        return color_near(now.at(sg.x + 20, sg.y + 20), kSkinSolo[1]) &&
               color_near(now.at(g.x + 300, g.y + 3), kSkinCaption[0]);
    });
    EXPECT_TRUE(color_near(s.at(sg.x + 20, sg.y + 20), kSkinSolo[1]));
    EXPECT_TRUE(color_near(s.at(g.x + 300, g.y + 3), kSkinCaption[0]));
    // A click on the main window: the solo window stays in front and on top.
    move(g.x + 400, g.y + 280);
    sleep_ms(100);
    xdo("click 1");
    sleep_ms(kSettleMs);
    screenshot_t after = shot("solo-after-click");
    EXPECT_TRUE(color_near(after.at(sg.x + 20, sg.y + 20), kSkinSolo[1]));
    EXPECT_TRUE(color_near(after.at(g.x + 300, g.y + 3), kSkinCaption[0]));
    // Neither can the main window be dragged while the solo one is open.
    drag(g.x + 300, g.y + 10, g.x + 200, g.y + 10);
    sleep_ms(kSettleMs);
    EXPECT_EQ(window_geometry(display, main_id).x, g.x);
    // Its own button closes it, and the main window is on top again.
    move(sg.x + 120, sg.y + 100);
    sleep_ms(200);
    xdo("click 1");
    EXPECT_TRUE(program.wait_log(">> sysmenu.hide [selfnode]", 3000)) << program.log();
    screenshot_t closed = shot_when("solo-closed", [&](const screenshot_t& now) {
        return color_near(now.at(g.x + 300, g.y + 3), kSkinCaption[1]) &&
               color_near(now.at(sg.x + 20, sg.y + 20), kSkinBody[1]);
    });
    EXPECT_TRUE(color_near(closed.at(g.x + 300, g.y + 3), kSkinCaption[1]));
    EXPECT_TRUE(color_near(closed.at(sg.x + 20, sg.y + 20), kSkinBody[1]));
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, ADoubleClickOnTheCaptionStripMaximizesAndRestores)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    // 30 pixels below the top is below the strip: nothing happens.
    move(g.x + 300, g.y + 30);
    sleep_ms(150);
    xdo("click --repeat 2 --delay 80 1");
    sleep_ms(kSettleMs);
    geometry_t same = window_geometry(display, main_id);
    EXPECT_EQ(same.width, g.width);
    EXPECT_EQ(same.x, g.x);
    move(g.x + 300, g.y + 10);
    sleep_ms(150);
    xdo("click --repeat 2 --delay 80 1");
    geometry_t max = geometry_when({0, 0, 1280, 800});
    EXPECT_EQ(max.x, 0);
    EXPECT_EQ(max.y, 0);
    EXPECT_EQ(max.width, 1280);
    EXPECT_EQ(max.height, 800);
    EXPECT_TRUE(program.wait_log(">> inspector.resized", 2000));
    // The close button followed the edge.
    shot_when("maximized", [](const screenshot_t& s) { return color_near(s.at(1280 - 27, 3), kSkinClose[0]); });
    move(600, 10);
    sleep_ms(150);
    xdo("click --repeat 2 --delay 80 1");
    geometry_t back = geometry_when(g);
    EXPECT_EQ(back.x, g.x);
    EXPECT_EQ(back.y, g.y);
    EXPECT_EQ(back.width, g.width);
    EXPECT_EQ(back.height, g.height);
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, SystemCommandsFromButtons)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    // A click on the button at x, done once the program has run its command
    // once more. A click within SDL's double-click time (500 ms) of the last
    // one at the same place would arrive as a double-click instead.
    auto last_click = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto press = [&](int x, const std::string& command) {
        const int before = program.log_count(">> " + command);
        move(g.x + x + 40, g.y + 72);
        std::this_thread::sleep_until(std::max(last_click + std::chrono::milliseconds(600),
                                               std::chrono::steady_clock::now() + std::chrono::milliseconds(150)));
        xdo("click 1");
        last_click = std::chrono::steady_clock::now();
        EXPECT_TRUE(program.wait_log(">> " + command, kDrawMs, before + 1)) << program.log();
    };
    // "ui.toggle" shows a hidden window, and hides it the second time.
    press(120, "ui.toggle UserInterface/extra");
    EXPECT_FALSE(find_window(display, "Extra window", 2000).empty()) << program.log();
    shot("commands");
    press(120, "ui.toggle UserInterface/extra");
    EXPECT_TRUE(wait_window_gone(display, "Extra window", 2000));
    // "user.toogle" of an unknown key stores "true"; "inspector.update" lists the configuration.
    press(210, "user.toogle test.key");
    press(300, "inspector.update");
    EXPECT_TRUE(program.wait_log("test.key=\"true\"", 2000)) << program.log();
    // The language switch exchanges the texts the analyzer gave the main window at start-up
    // (the second-language title, then "Celdra Map Analyzer(v1.1)").
    press(390, "inspector.switchlang");
    EXPECT_FALSE(find_window(display, "^Celdra [^M].*[(]v1[.]1[)]$", 2000).empty()) << program.log();
    press(390, "inspector.switchlang");
    EXPECT_FALSE(find_window(display, "^Celdra Map Analyzer[(]v1[.]1[)]$", 2000).empty()) << program.log();
    EXPECT_EQ(program.log().find("unhandle command"), std::string::npos) << program.log();
    quit_with_alt_f4();
    ASSERT_TRUE(program.wait_exit(5000));
    std::ifstream f(config_home + kConfigRel, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    strmap_t<string_t> stored;
    ASSERT_TRUE(config_decode(bytes.data(), (int64_t)bytes.size(), stored));
    EXPECT_STREQ(stored.get("test.key").c_str(), "true");
    EXPECT_STREQ(stored.get("ui.language").c_str(), "en");
}

TEST_F(WindowTest, AltF4EndsTheRunAndTheConfigurationIsWritten)
{
    ASSERT_TRUE(launch()) << program.log();
    quit_with_alt_f4();
    ASSERT_TRUE(program.wait_exit(5000)) << program.log();
    EXPECT_EQ(program.exit_code, 0) << program.log();
    struct stat st;
    ASSERT_EQ(stat((config_home + kConfigRel).c_str(), &st), 0) << program.log();
    EXPECT_GT(st.st_size, 0);
    // What the language rule decided on an English system was stored.
    std::ifstream f(config_home + kConfigRel, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    strmap_t<string_t> stored;
    ASSERT_TRUE(config_decode(bytes.data(), (int64_t)bytes.size(), stored));
    EXPECT_STREQ(stored.get("ui.systemdefaultlanguage").c_str(), "9");
    EXPECT_STREQ(stored.get("ui.language").c_str(), "en");
}

TEST_F(WindowTest, TheCloseButtonEndsTheRunAndTheConfigurationIsWritten)
{
    ASSERT_TRUE(launch()) << program.log();
    geometry_t g = window_geometry(display, main_id);
    move(g.x + g.width - 16, g.y + 12);
    sleep_ms(200);
    xdo("click 1");
    ASSERT_TRUE(program.wait_exit(5000)) << program.log();
    EXPECT_EQ(program.exit_code, 0) << program.log();
    EXPECT_NE(program.log().find(">> quit"), std::string::npos);
    EXPECT_EQ(access((config_home + kConfigRel).c_str(), F_OK), 0);
}

// Settings that cannot be saved (their folder's name taken by a file, as a
// read-only folder would refuse them to root too) must not keep a program
// that was asked to end from ending: the box waits for nobody.
TEST_F(WindowTest, ATerminationSignalEndsTheRunWhenTheSettingsCannotBeSaved)
{
    const std::string blocked = config_home + "/celdramap";
    std::ofstream(blocked) << "not a folder";
    const std::string reason = "cannot create '" + blocked + "': File exists";
    struct {
        const char* how;
        bool box;   // the interactive quit shows the box, naming path and reason
    } cases[] = {{"signal", false}, {"alt+F4, then a signal should the box still be up", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(launch()) << program.log();
        if (c.box) {
            quit_with_alt_f4();
            ASSERT_TRUE(program.wait_log("REGCHECK Failed! in common/platform/config", kStartMs)) << program.log();
            const std::string log = program.log();
            EXPECT_NE(log.find(reason, log.find("messagebox >>")), std::string::npos) << log;
        }
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(program.wait_exit(5000)) << program.log();
        EXPECT_NE(program.log().find("config_t >> " + reason), std::string::npos) << program.log();
        if (!c.box) {
            EXPECT_NE(program.log().find("celdramap: settings not saved: " + reason), std::string::npos);
            EXPECT_EQ(program.log_count("REGCHECK"), 0);
        }
    }
}

TEST_F(WindowTest, AChineseSystemKeepsTheFirstTexts)
{
    ASSERT_TRUE(program.start(display, g_data, config_home, {}, "zh_CN.UTF-8"));
    // The Chinese title: neither "Celdra Map" nor the skin's "Celdra Test".
    main_id = find_window(display, "^Celdra [^MT]", kStartMs);
    ASSERT_FALSE(main_id.empty()) << program.log();
    EXPECT_EQ(program.log().find(">> inspector.switchlang"), std::string::npos);
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, AMapFileOnTheCommandLineGoesToTheAnalyzer)
{
    std::string map = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    ASSERT_TRUE(launch({map})) << program.log();
    EXPECT_TRUE(program.wait_log(">> celdramap.load \"" + map + "\"", 3000)) << program.log();
    quit_with_alt_f4();
    EXPECT_TRUE(program.wait_exit(5000));
}

TEST_F(WindowTest, AMapNamedWithoutItsExtensionOnTheCommandLineLoadsToo)
{
    // The desktop knows a map by its first lines and passes such a file on
    // whatever its name; "app.map.txt" would be passed over if it were dropped.
    for (const char* name : {"crashdump", "app.map.txt"}) {
        std::string map = config_home + "/" + name;
        std::string copy = "cp '" + std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map' '" + map + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        ASSERT_TRUE(launch({map})) << program.log();
        std::string load = ">> celdramap.load \"" + map + "\"";
        ASSERT_TRUE(program.wait_log(load, 3000)) << name << "\n" << program.log();
        // A loaded map is shown as the function table at once; a failed load
        // says "can't open map" instead.
        bool shown = false;
        for (int waited = 0; waited < 3000 && !shown; waited += 50) {
            std::string log = program.log();
            shown = log.find(">> celdramap.groupby [none]", log.find(load)) != std::string::npos;
            if (!shown)
                sleep_ms(50);
        }
        EXPECT_TRUE(shown) << name << "\n" << program.log();
        EXPECT_EQ(program.log().find("can't open map"), std::string::npos) << program.log();
        quit_with_alt_f4();
        EXPECT_TRUE(program.wait_exit(5000));
    }
}

TEST_F(WindowTest, TheShippedSkinFromThePackageShowsTheMainWindowCentred)
{
    if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no shipped skin in data/";
    ASSERT_TRUE(program.start(display, "", config_home, {}, "C"));   // no CELDRAMAP_DATA: the package
    main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
    ASSERT_FALSE(main_id.empty()) << program.log();
    ASSERT_TRUE(program.wait_log("first frame", kStartMs));
    EXPECT_EQ(program.log().find("loose resources"), std::string::npos) << program.log();
    geometry_t g = window_geometry(display, main_id);
    EXPECT_GT(g.width, 0) << "[" << main_id << "]";
    EXPECT_EQ(g.x, (1280 - g.width) / 2);
    EXPECT_EQ(g.y, (800 - g.height) / 2);
    // Skinned: the caption differs from the body, and both from the black root.
    screenshot_t s = shot_when("shipped-skin", [&](const screenshot_t& now) {
        return !color_near(now.at(g.x + g.width / 2, g.y + g.height / 2), 0xFF000000u, 10);
    });
    rgb_t caption = s.at(g.x + g.width / 2, g.y + 5), body = s.at(g.x + g.width / 2, g.y + g.height / 2);
    EXPECT_FALSE(color_near(body, 0xFF000000u, 10));
    EXPECT_FALSE(color_near(caption, 0xFF000000u, 10));
    EXPECT_FALSE(std::abs(caption.r - body.r) < 10 && std::abs(caption.g - body.g) < 10 &&
                 std::abs(caption.b - body.b) < 10);
    EXPECT_TRUE(color_near(s.at(g.x - 3, g.y + g.height / 2), 0xFF000000u));
    // The package's window icon is on the window for task bars and window lists.
    if (tool_available("xprop")) {
        EXPECT_NE(run_x(display, "xprop -id " + main_id + " _NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos);
    }
    quit_with_alt_f4();
    ASSERT_TRUE(program.wait_exit(5000));
    EXPECT_EQ(program.exit_code, 0) << program.log();
}

// Needs no display: the program gives up before any window exists.
TEST(WindowStartTest, WithoutTheSystemDocumentTheProgramSaysSoAndEnds)
{
    std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-host-empty";
    std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/data/skin'").c_str());
    program_t p;
    ASSERT_TRUE(p.start(":0", root + "/data", root, {}));
    ASSERT_TRUE(p.wait_exit(5000));
    EXPECT_EQ(p.exit_code, 1);
    EXPECT_NE(p.log().find("Can't load system.xml!"), std::string::npos) << p.log();
}

}  // namespace
