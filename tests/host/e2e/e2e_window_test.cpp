// The program's windows under a private X server: skin, centring, hover and
// click, caption drag, grip resize with the layout, the solo rule, and the
// ways to end the run with the configuration written.
#include "e2e_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const int kStartMs = 8000;
const char* const kTitle = "Celdra Test";
const char* const kConfigRel = "/SOFTWARE/Tarn/CeldraWindowTest/config";

xserver_t* g_x = nullptr;
std::string g_root;   // the suite's folder: data/, screenshots, one config folder per test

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
        if (!write_test_skin(g_root + "/data"))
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
        if (program.pid > 0) {
            program.kill_now();
            ADD_FAILURE() << "the program was still running; its log:\n" << program.log();
        }
    }

    // Starts the program on the test skin and waits for its main window.
    bool launch(const std::vector<std::string>& args = {}, const std::string& lang = "C")
    {
        if (!program.start(display, g_root + "/data", config_home, args, lang))
            return false;
        main_id = find_window(display, kTitle, kStartMs);
        if (main_id.empty())
            return false;
        // The first frame is on screen once the log says so.
        return program.wait_log("first frame", kStartMs);
    }
    screenshot_t shot(const std::string& name)
    {
        screenshot_t s;
        EXPECT_TRUE(take_screenshot(display, shots() + "/" + name + ".png", s)) << name;
        return s;
    }
    void xdo(const std::string& args) { run_x(display, "xdotool " + args); }
    void move(int x, int y) { xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
    // A press, a move in steps and a release, as a hand would drag.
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
        sleep_ms(300);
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
    sleep_ms(300);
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

}  // namespace
