// A map loading in the program's window under a private X server: the
// window keeps answering, Escape or the Cancel button stops the load, and a
// cancelled or failed load keeps the map that was shown.
#include "../host/e2e/e2e_support.h"

#include "common/platform/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

const int kStartMs = 8000;
const int kStepMs = 5000;   // time allowed for the program to show a step's outcome

xserver_t* g_x = nullptr;
std::string g_root;
// Kept after the run for a look: the menu, the load under way, the end.
std::string shot_path(const char* name) { return std::string(CELDRA_BINARY_DIR) + "/e2e-load-" + name + ".png"; }

// A map large enough that its load is still running when a key reaches
// the window: a few hundred thousand public lines.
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

bool write_config(const std::string& config_home, const std::string& recent)
{
    strmap_t<string_t> map;
    map.get("ui.language") = "en";
    map.get("ui.celdra.recentmap") = recent.c_str();
    string_t bytes;
    config_encode(map, bytes);
    std::string dir = config_home + "/celdramap";
    mkdir(dir.c_str(), 0755);
    FILE* f = std::fopen((dir + "/config").c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(bytes.c_str(), 1, (size_t)bytes.length(), f);
    return std::fclose(f) == 0;
}

class LoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
            return;
        g_root = std::string(CELDRA_BINARY_DIR) + "/e2e-load-" + std::to_string(getpid());
        mkdir(g_root.c_str(), 0755);
        if (!write_big_map(g_root + "/big.map", 1200000))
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
        if (!g_root.empty())
            std::system(("rm -rf '" + g_root + "'").c_str());
    }

    void SetUp() override
    {
        if (!g_x)
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
        if (access((std::string(CELDRA_SOURCE_DIR) + "/data/skin/system.xml").c_str(), F_OK) != 0)
            GTEST_SKIP() << "no shipped skin in data/";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        config_home = g_root + "/config-" + info->name();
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

    // The shipped skin with the demo map loaded, and `recent` second in the recent list.
    bool launch_with_demo(const std::string& recent)
    {
        if (!write_config(config_home, recent + "\n"))
            return false;
        // One thread: the big map then loads for a few seconds on any machine.
        if (!program.start(display, "", config_home, {"--threads", "1", demo}, "C"))
            return false;
        main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
        return !main_id.empty() && program.wait_log("analyzer_t >> loaded map [" + demo + "] 27 functions", kStartMs);
    }

    // File, then the second recent map (the first is the demo map).
    void open_second_recent_map()
    {
        geometry_t g = window_geometry(display, main_id);
        xdo("mousemove " + std::to_string(g.x + 25) + " " + std::to_string(g.y + 35));
        sleep_ms(150);
        xdo("click 1");
        ASSERT_TRUE(program.wait_log(">> popupmainmenu", kStepMs)) << program.log();
        sleep_ms(300);
        xdo("mousemove " + std::to_string(g.x + 60) + " " + std::to_string(g.y + 35 + 12 + 20 + 8 + 20 + 10));
        sleep_ms(150);
        xdo("click 1");
    }
    void xdo(const std::string& args) { run_x(display, "xdotool " + args); }

    const std::string demo = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
    std::string display, config_home, main_id;
    program_t program;
};

}   // namespace

namespace {
// The recent list of the configuration the program wrote at its end.
std::string stored_recent(const std::string& config_home)
{
    FILE* f = std::fopen((config_home + "/celdramap/config").c_str(), "rb");
    std::string bytes;
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    if (f)
        std::fclose(f);
    strmap_t<string_t> stored;
    if (!config_decode(bytes.data(), (int64_t)bytes.size(), stored))
        return "(no configuration)";
    return stored.get("ui.celdra.recentmap").c_str();
}
}   // namespace

TEST_F(LoadTest, EscapeOrCancelStopsTheLoadAndTheShownMapStays)
{
    const std::string big = g_root + "/big.map";
    for (const char* way : {"escape", "cancel button"}) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(launch_with_demo(big)) << program.log();
        geometry_t g = window_geometry(display, main_id);
        const int bx = g.x + g.width - 70, by = g.y + g.height - 12;   // the Cancel button, over the status bar
        const int plain_x = g.x + g.width - 130;                       // the status bar between its text and the button
        open_second_recent_map();
        ASSERT_TRUE(program.wait_log("analyzer_t >> loading map [" + big + "]", kStepMs)) << program.log();
        if (std::string(way) == "escape") {
            xdo("key Escape");
        } else {
            xdo("mousemove " + std::to_string(bx) + " " + std::to_string(by));
            sleep_ms(100);
            xdo("click 1");
        }
        ASSERT_TRUE(program.wait_log("analyzer_t >> load cancelled [" + big + "]", kStepMs)) << program.log();
        // The button goes again: its place looks like the bar beside it.
        xdo("mousemove 5 5");
        screenshot_t after;
        auto bar_alike = [&](const screenshot_t& s) {
            rgb_t c = s.at(plain_x, by);
            return color_near(s.at(bx, by), (0xFFu << 24) | ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | c.b);
        };
        EXPECT_TRUE(wait_screenshot(display, shot_path("cancelled"), after, bar_alike, kStepMs));
        xdo("key alt+F4");
        ASSERT_TRUE(program.wait_exit(5000));
        EXPECT_EQ(program.log().find("analyzer_t >> loaded map [" + big + "]"), std::string::npos) << program.log();
        // A map that was taken would lead the recent list.
        EXPECT_EQ(stored_recent(config_home), demo + "\n" + big + "\n");
    }
}

TEST_F(LoadTest, AMapThatFailsToLoadKeepsTheShownMap)
{
    const std::string gone = g_root + "/gone.map";
    ASSERT_TRUE(launch_with_demo(gone)) << program.log();
    open_second_recent_map();
    ASSERT_TRUE(program.wait_log("analyzer_t >> can't open map [" + gone + "]", kStepMs)) << program.log();
    EXPECT_TRUE(program.wait_log("FileOpen Failed!", kStepMs)) << program.log();
    xdo("key alt+F4");
    ASSERT_TRUE(program.wait_exit(5000));
    EXPECT_EQ(stored_recent(config_home), demo + "\n");
}
