// The file dialog in the real program on the shipped skin under a private
// X server, driven as a user drives it: a map opened from File > Load by
// double-clicking down through folders, another by typing its path into the
// address bar after Ctrl+O, the save mode's question for a name that
// exists, and a map picked from the File menu's recent list after a restart.
#include "tests/host/e2e/e2e_support.h"

#include "common/platform/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kStartMs = 8000;
const int kStepMs = 5000;
// The menu bar's File item and its first entry (Load), in the main window.
const int kFileX = 25, kFileY = 37, kLoadY = 61;
// The dialog's file list starts at "210,50", rows 20 pixels tall; its address bar at "70,27".
const int kListX = 270, kListTop = 50, kAddressX = 300, kAddressY = 37;

xserver_t* g_x = nullptr;
std::string g_root;

// A real map when the machine has them, else the sample that ships.
std::string source_map()
{
    const std::string real = "/work/shared/maps/real/DOCaCola_EACallstack_EACallstackTestDLL_2007.map";
    return access(real.c_str(), R_OK) == 0 ? real : std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";
}

bool copy_file(const std::string& from, const std::string& to)
{
    return std::system(("cp '" + from + "' '" + to + "'").c_str()) == 0;
}

bool write_config(const std::string& config_home, const std::string& key, const std::string& value)
{
    strmap_t<string_t> map;
    map.get("ui.language") = "en";
    if (!key.empty())
        map.get(key.c_str()) = value.c_str();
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

class FileDialogE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!tool_available("Xvfb") || !tool_available("xdotool") || !tool_available("import"))
            return;
        g_root = std::string(CELDRA_BINARY_DIR) + "/e2e-filedialog-" + std::to_string(getpid());
        mkdir(g_root.c_str(), 0755);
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
        home = g_root + "/" + info->name();
        mkdir(home.c_str(), 0755);
        config_home = home + "-config";
        mkdir(config_home.c_str(), 0755);
        display = g_x->name();
        xdo("mousemove 5 5");
    }
    void TearDown() override
    {
        if (program.pid > 0 && !program.wait_exit(0)) {
            program.kill_now();
            ADD_FAILURE() << "the program was still running; its log:\n" << program.log();
        }
    }

    bool launch(const std::vector<std::string>& args)
    {
        if (!program.start(display, "", config_home, args, "C"))
            return false;
        main_id = find_window(display, "Celdra Map Analyzer", kStartMs);
        if (main_id.empty() || !program.wait_log(">> ruradoraze.showmap", kStartMs))
            return false;
        main = window_geometry(display, main_id);
        return true;
    }
    void quit()
    {
        // A dialog that closed leaves the keyboard with no window: give it to the main one.
        xdo("windowfocus " + main_id);
        sleep_ms(100);
        xdo("key alt+F4");
        EXPECT_TRUE(program.wait_exit(5000)) << program.log();
    }
    void xdo(const std::string& args) { run_x(display, "xdotool " + args); }
    void click_at(int x, int y, int times = 1)
    {
        xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        sleep_ms(100);
        xdo("click --repeat " + std::to_string(times) + " --delay 80 1");
    }
    void shot(const std::string& name)
    {
        screenshot_t s;
        take_screenshot(display, std::string(CELDRA_BINARY_DIR) + "/e2e-filedialog-" + name + ".png", s);
    }
    // File, then Load: the dialog opens.
    geometry_t open_from_menu()
    {
        click_at(main.x + kFileX, main.y + kFileY);
        EXPECT_TRUE(program.wait_log(">> popupmainmenu 0", kStepMs)) << program.log();
        sleep_ms(300);
        const int before = program.log_count(">> sysdialog.openfile");
        click_at(main.x + kFileX + 40, main.y + kLoadY);
        EXPECT_TRUE(program.wait_log(">> sysdialog.openfile", kStepMs, before + 1)) << program.log();
        return dialog("Open File");
    }
    geometry_t dialog(const std::string& title)
    {
        const std::string id = find_window(display, title, kStepMs);
        EXPECT_FALSE(id.empty()) << title;
        return id.empty() ? geometry_t{} : window_geometry(display, id);
    }

    std::string display, home, config_home, main_id;
    geometry_t main;
    program_t program;
};

}   // namespace

TEST_F(FileDialogE2E, FileLoadOpensAMapByDoubleClickingThroughFolders)
{
    // The dialog starts in the folder it was last used in: here the test's own.
    mkdir((home + "/maps dir").c_str(), 0755);
    mkdir((home + "/maps dir/real maps").c_str(), 0755);
    const std::string map = home + "/maps dir/real maps/first.map";
    ASSERT_TRUE(copy_file(source_map(), map));
    ASSERT_TRUE(write_config(config_home, "ui.sysdialog.openfile.celdramap.load", home));
    ASSERT_TRUE(launch({}));
    geometry_t d = open_from_menu();
    // Row 0 is "..", row 1 the only folder, then the only map.
    for (const char* step : {"maps dir", "real maps"}) {
        SCOPED_TRACE(step);
        const int before = program.log_count(">> sys.openfile.fileopen");
        click_at(d.x + kListX, d.y + kListTop + 20 + 10, 2);
        ASSERT_TRUE(program.wait_log(">> sys.openfile.fileopen", kStepMs, before + 1)) << program.log();
    }
    sleep_ms(300);
    shot("folder");
    click_at(d.x + kListX, d.y + kListTop + 20 + 10, 2);
    EXPECT_TRUE(program.wait_log(">> celdramap.load '" + map + "'", kStepMs)) << program.log();
    EXPECT_TRUE(program.wait_log("analyzer_t >> loaded map [" + map + "]", kStepMs)) << program.log();
    quit();
}

TEST_F(FileDialogE2E, CtrlOAndATypedPathOpenAMap)
{
    const std::string map = source_map();
    ASSERT_TRUE(write_config(config_home, "", ""));
    ASSERT_TRUE(launch({}));
    xdo("key ctrl+o");
    ASSERT_TRUE(program.wait_log(">> sysdialog.openfile", kStepMs)) << program.log();
    geometry_t d = dialog("Open File");
    click_at(d.x + kAddressX, d.y + kAddressY);
    xdo("key ctrl+a");
    xdo("type --delay 20 '" + map + "'");
    sleep_ms(200);
    shot("typed");
    xdo("key Return");
    EXPECT_TRUE(program.wait_log("analyzer_t >> loaded map [" + map + "]", kStepMs)) << program.log();
    quit();
}

TEST_F(FileDialogE2E, SavingUnderANameThatExistsAsksFirst)
{
    {
        FILE* f = std::fopen((home + "/old.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_TRUE(write_config(config_home, "ui.sysdialog.openfile.test.save", home));
    ASSERT_TRUE(launch({}));
    // The console, through the inspector (F12), asks for the save dialog.
    xdo("key F12");
    geometry_t i = dialog("Inspector");
    click_at(i.x + 148 + 30, i.y + 68 + 10);
    geometry_t c = dialog("Console");
    click_at(c.x + 100, c.y + 46);
    xdo("type --delay 30 \"sysdialog.savefile test.save 'old.xml'\"");
    xdo("key Return");
    ASSERT_TRUE(program.wait_log(">> sysdialog.savefile", kStepMs)) << program.log();
    // The system window's title names the mode, as the caption inside does.
    geometry_t d = dialog("Save File");
    sleep_ms(300);
    click_at(d.x + d.width - 184 + 30, d.y + d.height - 33 + 10);   // OK
    ASSERT_TRUE(program.wait_log(">> sys.openfile.ok", kStepMs)) << program.log();
    geometry_t q = dialog("Select");   // the question box titles its system window with its caption
    ASSERT_GT(q.width, 0) << program.log();
    sleep_ms(300);
    shot("replace-question");
    EXPECT_EQ(program.log_count(">> test.save"), 0) << "taken before the answer";
    xdo("key Return");
    EXPECT_TRUE(program.wait_log(">> sys.openfile.replace", kStepMs)) << program.log();
    EXPECT_TRUE(program.wait_log(">> test.save '" + home + "/old.xml'", kStepMs)) << program.log();
    quit();
}

TEST_F(FileDialogE2E, ARecentMapOpensFromTheFileMenuAfterARestart)
{
    const std::string map = home + "/recent one.map";
    ASSERT_TRUE(copy_file(source_map(), map));
    ASSERT_TRUE(write_config(config_home, "", ""));
    ASSERT_TRUE(launch({map}));
    ASSERT_TRUE(program.wait_log("analyzer_t >> loaded map [" + map + "]", kStartMs)) << program.log();
    quit();
    ASSERT_TRUE(launch({}));
    EXPECT_EQ(program.log_count("analyzer_t >> loaded map"), 0);
    click_at(main.x + kFileX, main.y + kFileY);
    ASSERT_TRUE(program.wait_log(">> popupmainmenu 0", kStepMs)) << program.log();
    sleep_ms(300);
    shot("recent-menu");
    // Load, a separator, then the most recent map.
    click_at(main.x + kFileX + 40, main.y + kLoadY + 20 + 8);
    EXPECT_TRUE(program.wait_log("analyzer_t >> loaded map [" + map + "]", kStepMs)) << program.log();
    quit();
}
