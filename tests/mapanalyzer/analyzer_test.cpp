// The analyzer on the shipped documents: loading maps into the main
// window's tree list, the views with their column settings and status
// texts, the recent lists and menu, dropped files, copying a row, the
// crash lookup with its history, and the user-facing errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "command/handles.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/resource_loader.h"
#include "common/core/xmlnode.h"
#include "common/platform/config.h"
#include "common/platform/paths.h"
#include "common/script/dataset.h"
#include "export/sheet.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "mapanalyzer/analyzer.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/treelist.h"
#include "ui/controls/treemap.h"
#include "ui/dialogs/filedialog.h"

namespace {

const std::string kData = std::string(CELDRA_SOURCE_DIR) + "/data";
const std::string kDemo = std::string(CELDRA_SOURCE_DIR) + "/samples/demo.map";

// A map with three functions at 00401000, 00401a30 and 00402000.
const char kSmallMap[] =
    " small\r\n\r\n"
    " Timestamp is 6b29d1eb (Tue Dec 22 01:27:07 2026)\r\n\r\n"
    " Preferred load address is 00400000\r\n\r\n"
    " Start         Length     Name                   Class\r\n"
    " 0001:00000000 00002000H .text                   CODE\r\n"
    " 0002:00000000 00000024H .rdata                  DATA\r\n\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n"
    " 0001:00000000       _first                     00401000 f   one.obj\r\n"
    " 0001:00000a30       _second                    00401a30 f   two.obj\r\n"
    " 0001:00001000       _third                     00402000 f   two.obj\r\n"
    "\r\n entry point at        0001:00000000\r\n";

// Each test runs as its own process, several at once: each process has its
// own folder, so one test never reads a map another is still writing.
std::string temp_path(const char* name)
{
    std::string dir = std::string(CELDRA_BINARY_DIR) + "/analyzer-test-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

std::string write_file(const char* name, const char* text)
{
    std::string path = temp_path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(text, 1, std::strlen(text), f);
        std::fclose(f);
    }
    return path;
}

std::string cell(xmlnode_t* row, const char* key)
{
    const char* v = row ? row->attr_or_null(key) : nullptr;
    return v ? v : "<missing>";
}

// The shipped documents merged as start-up merges them, the analyzer on its
// "Process" node as the only command handler.
struct analyzer_fixture : ::testing::Test {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    scene_t scene;
    cmdmanager_t commands;
    analyzer_t* analyzer = nullptr;

    void SetUp() override
    {
        g_config.clear();
        res.add_data_folder(kData.c_str());
        system_doc.lower_names = skin_doc.lower_names = 1;
        ASSERT_TRUE(res.load("system.xml", system_doc) && system_doc.roots.count() > 0);
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        ASSERT_TRUE(skin_name && res.load(skin_name, skin_doc) && skin_doc.roots.count() > 0);
        scene.root->move_children(skin_doc.roots[0]);
        scene.root->move_children(system_doc.roots[0]);
        xmlnode_t* windows = scene.root->child_by_id("Window");
        xmlnode_t* ui = scene.root->child_by_id("UserInterface");
        ASSERT_TRUE(windows && ui);
        ui->move_children(windows);
        g_scene = &scene;
        g_cmdmanager = &commands;
        xmlnode_t* process = scene.root->child_by_id("Process");
        ASSERT_TRUE(process && process->child_count() == 1);
        analyzer = (analyzer_t*)create_analyzer(process->child(0));
        commands.register_handler(analyzer);
        g_config.get("ui.language") = "en";
    }

    void TearDown() override
    {
        g_scene = nullptr;
        g_cmdmanager = nullptr;
        g_config.clear();
    }

    void run(const char* command) { commands.execute(command); }
    void load(const std::string& path) { run(("celdramap.load \"" + path + "\"").c_str()); }
    xmlnode_t* list() { return scene.find(ANALYZER_TREELIST_PATH); }
    std::string attr(const char* key) { return cell(list(), key); }
    std::string status() { return cell(scene.find(ANALYZER_STATUS_PATH), "text"); }
    std::string config(const char* key) { return g_config.get(key).c_str(); }

    // The recent-map items between the two separators of the File drop-down.
    std::vector<std::string> recent_items()
    {
        std::vector<std::string> out;
        xmlnode_t* drop = scene.find(ANALYZER_MENU_PATH)->child(0);
        int separators = 0;
        for (int i = 0; i < drop->child_count(); i++) {
            const char* t = drop->child(i)->attr_or_null("text");
            if (!t || !*t)
                separators++;
            else if (separators == 1)
                out.push_back(t);
        }
        return out;
    }
};

TEST_F(analyzer_fixture, LoadingTheDemoMapFillsTheListWithItsFunctions)
{
    dataset_t expected;
    ASSERT_TRUE(parse_map(kDemo.c_str(), &expected));
    ASSERT_GT(expected.child_count(), 3);
    load(kDemo);
    ASSERT_EQ(list()->child_count(), expected.child_count());
    for (int i = 0; i < expected.child_count(); i++)
        for (const char* key : {"dllname", "funname", "classname", "objname", "codesize", "address"})
            EXPECT_EQ(cell(list()->child(i), key), cell(expected.child(i), key)) << i << " " << key;
    EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname");
    EXPECT_EQ(attr("tablewidth"), "80,100,80,100,60,0");
    EXPECT_EQ(attr("tableformat"), "s,s,m,s,s,s");
    EXPECT_EQ(attr("tabletext"), "Dll,CppFilename,CodeSize,Class,Address,Function");
    EXPECT_EQ(status(), "<demo.map> Total List " + std::to_string(expected.child_count()) + " Lines");
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
    EXPECT_EQ(config(ANALYZER_RECENTMAP_KEY), kDemo + "\n");
    EXPECT_EQ(recent_items(), std::vector<std::string>{kDemo});
    xmlnode_t* item = scene.find(ANALYZER_MENU_PATH)->child(0)->child(2);
    EXPECT_EQ(cell(item, "command"), "celdramap.load \"" + kDemo + "\"");
    EXPECT_EQ(cell(item, "en"), kDemo);
}

// Each grouped view against the groups computed here from the full list.
TEST_F(analyzer_fixture, GroupedViewsCountAndSumTheFunctionsOfEachGroup)
{
    struct view_case {
        const char* mode;
        const char* tablename;
        const char* tablewidth;
        const char* tableformat;
        const char* tabletext;
    } cases[] = {
        {"classname", "classname,_count,codesize_sum", "110,95,0", "s,m,m", "Class,Count Funciton,Sum CodeSize"},
        {"dllname", "dllname,_count,codesize_sum", "110,95,0", "s,m,m", "Dll,Count Funciton,Sum CodeSize"},
        {"objname", "objname,_count,codesize_sum,dllname", "110,95,115,0", "s,m,m,s",
         "CppFilename,Count Funciton,Sum CodeSize,Dll"},
    };
    load(kDemo);
    int total = list()->child_count();
    std::vector<std::string> order;
    for (int i = 0; i < total; i++)
        order.push_back(cell(list()->child(i), "funname"));
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::map<std::string, std::pair<int, long>> groups;
        std::map<std::string, std::string> dll_of;
        for (int i = 0; i < total; i++) {
            xmlnode_t* row = list()->child(i);
            auto& g = groups[cell(row, c.mode)];
            g.first++;
            g.second += std::stol(cell(row, "codesize"));
            dll_of.emplace(cell(row, c.mode), cell(row, "dllname"));
        }
        run((std::string("celdramap.groupby ") + c.mode).c_str());
        EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), c.mode);
        EXPECT_EQ(attr("tablename"), c.tablename);
        EXPECT_EQ(attr("tablewidth"), c.tablewidth);
        EXPECT_EQ(attr("tableformat"), c.tableformat);
        EXPECT_EQ(attr("tabletext"), c.tabletext);
        ASSERT_EQ(list()->child_count(), (int)groups.size());
        EXPECT_EQ(analyzer->saved.child_count(), total);
        for (int i = 0; i < list()->child_count(); i++) {
            xmlnode_t* row = list()->child(i);
            std::string key = cell(row, c.mode);
            ASSERT_TRUE(groups.count(key)) << key;
            EXPECT_EQ(cell(row, "_count"), std::to_string(groups[key].first)) << key;
            EXPECT_EQ(cell(row, "codesize_sum"), std::to_string(groups[key].second)) << key;
            if (std::strcmp(c.mode, "objname") == 0) {
                EXPECT_EQ(cell(row, "dllname"), dll_of[key]) << key;
            }
        }
        EXPECT_EQ(status(), "<demo.map> Total Groups " + std::to_string(groups.size()) + " Lines");
        // Back to the full list, in its order.
        run("celdramap.groupby [none]");
        ASSERT_EQ(list()->child_count(), total);
        EXPECT_EQ(analyzer->saved.child_count(), 0);
        for (int i = 0; i < total; i++)
            EXPECT_EQ(cell(list()->child(i), "funname"), order[i]);
    }
}

TEST_F(analyzer_fixture, SegmentViewShowsTheSegmentTable)
{
    dataset_t expected;
    ASSERT_TRUE(read_segment_table(kDemo.c_str(), &expected));
    ASSERT_GT(expected.child_count(), 0);
    load(kDemo);
    int total = list()->child_count();
    run("celdramap.groupby segment");
    EXPECT_EQ(attr("tablename"), "partname,partstart,partsize,partsegment");
    EXPECT_EQ(attr("tablewidth"), "80,60,80,0");
    EXPECT_EQ(attr("tableformat"), "s,s,m,s");
    EXPECT_EQ(attr("tabletext"), "Name,Start,CodeSize,Segment");
    EXPECT_EQ(status(), "");
    ASSERT_EQ(list()->child_count(), expected.child_count());
    for (int i = 0; i < expected.child_count(); i++)
        for (const char* key : {"partsize", "partname", "partsegment", "partstart"})
            EXPECT_EQ(cell(list()->child(i), key), cell(expected.child(i), key));
    // Another grouped view starts from the full list, not from the segments.
    run("celdramap.groupby dllname");
    EXPECT_EQ(analyzer->saved.child_count(), total);
    EXPECT_NE(cell(list()->child(0), "_count"), "<missing>");
}

// The segment view reads the file again: a map gone since loading keeps the
// list, under the list's columns whichever view came before, and says why.
TEST_F(analyzer_fixture, SegmentViewOfAVanishedMapKeepsTheList)
{
    std::string path = write_file("analyzer_gone.map", kSmallMap);
    load(path);
    std::remove(path.c_str());
    for (const char* before : {"classname", "[none]"}) {
        run((std::string("celdramap.groupby ") + before).c_str());
        run("celdramap.groupby segment");
        EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "segment");
        ASSERT_EQ(list()->child_count(), 3) << before;
        EXPECT_EQ(cell(list()->child(0), "funname"), "_first");
        EXPECT_EQ(analyzer->saved.child_count(), 0);
        EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname") << before;
        EXPECT_EQ(status(), "Can't read the segment table of <analyzer_gone.map>: No such file or directory");
    }
    // An unknown mode, or one the window does not show yet, is stored and
    // changes nothing else.
    for (const char* mode : {"nosuch", "sections"}) {
        run((std::string("celdramap.groupby ") + mode).c_str());
        EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), mode);
        EXPECT_EQ(list()->child_count(), 3) << mode;
        EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname") << mode;
    }
}

TEST_F(analyzer_fixture, GroupingAnEmptyListOnlyStoresTheMode)
{
    list()->attr("tablename") = "before";
    run("celdramap.groupby objname");
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "objname");
    EXPECT_EQ(attr("tablename"), "before");
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(analyzer->saved.child_count(), 0);
    run("celdramap.groupby [none]");
    EXPECT_EQ(status(), "Ready");
}

// The engine only reports; the window shows the box its fault calls for and
// keeps the list it had.
TEST_F(analyzer_fixture, AGroupingTheEngineRefusesShowsItsBoxAndKeepsTheList)
{
    xmlnode_t* row = new xmlnode_t("item");
    row->attr("classname") = "CApp";   // no codesize for sum(codesize)
    list()->append_child(row);
    forget_last_message_box();
    run("celdramap.groupby classname");
    EXPECT_STREQ(last_message_box_text(), "[codesize]\xD7\xD6\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA!");
    EXPECT_STREQ(last_message_box_caption(), "");
    ASSERT_EQ(list()->child_count(), 1);
    EXPECT_EQ(list()->child(0), row);
}

TEST_F(analyzer_fixture, SecondLanguageTitlesAndStatus)
{
    g_config.get("ui.language") = "";
    std::string small = write_file("analyzer_x.map", kSmallMap);
    load(small);
    EXPECT_EQ(status(), "<analyzer_x.map> \xC1\xD0\xB1\xED\xD7\xDC\xB9\xB2 3 \xD0\xD0");
    std::string codesize = "\xB4\xFA\xC2\xEB\xD5\xBC\xD3\xC3\xC1\xBF(\xD7\xD6\xBD\xDA)";
    EXPECT_EQ(analyzer->titles.get("codesize").c_str(), codesize);
    run("celdramap.groupby objname");
    EXPECT_EQ(status(), "<analyzer_x.map> \xB7\xD6\xD7\xE9\xCD\xB3\xBC\xC6\xD7\xDC\xB9\xB2 2 \xD0\xD0");
    EXPECT_EQ(attr("tabletext"), "CPP\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6,\xBA\xAF\xCA\xFD\xBA\xCF\xBC\xC7," + codesize +
                                     ",DLL\xC3\xFB\xB3\xC6");
}

TEST_F(analyzer_fixture, LoadingASecondMapInAGroupedViewShowsItsFullList)
{
    std::string small = write_file("analyzer_second.map", kSmallMap);
    load(kDemo);
    run("celdramap.groupby classname");
    load(small);
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
    ASSERT_EQ(list()->child_count(), 3);
    EXPECT_EQ(analyzer->saved.child_count(), 0);
    EXPECT_EQ(cell(list()->child(1), "address"), "00401A30");
    EXPECT_EQ(status(), "<analyzer_second.map> Total List 3 Lines");
    EXPECT_EQ(recent_items(), (std::vector<std::string>{small, kDemo}));
    // The next Load starts in the folder of the map loaded last.
    EXPECT_EQ(config("ui.sysdialog.openfile.celdramap.load"), small.substr(0, small.rfind('/')));
}

// Why a map could not be read is said in the language shown, in the load
// box, the comparison's box and the segment view's status alike.
TEST_F(analyzer_fixture, TheSystemsReasonsAreShownInTheLanguageShown)
{
    const std::string missing = temp_path("reason_missing.map");
    std::remove(missing.c_str());
    const std::string folder = temp_path("reason_folder.map");
    mkdir(folder.c_str(), 0755);
    const char* const kNoFile = "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC";
    const char* const kFolder = "\xCA\xC7\xD2\xBB\xB8\xF6\xC4\xBF\xC2\xBC";
    struct case_t {
        const char* language;
        std::string command;
        std::string box;
    } cases[] = {
        {"en", "celdramap.load \"" + missing + "\"",
         "FileOpen Failed!\r\n<reason_missing.map>: No such file or directory"},
        {"", "celdramap.load \"" + missing + "\"", std::string("FileOpen Failed!\r\n<reason_missing.map>: ") + kNoFile},
        {"en", "celdramap.load \"" + folder + "\"", "FileOpen Failed!\r\n<reason_folder.map>: Is a directory"},
        {"", "celdramap.load \"" + folder + "\"", std::string("FileOpen Failed!\r\n<reason_folder.map>: ") + kFolder},
        {"", "celdramap.compare \"" + missing + "\"",
         std::string("\xCE\xDE\xB7\xA8\xD3\xEB <reason_missing.map> \xB1\xC8\xBD\xCF: ") + kNoFile},
        {"en", "celdramap.compare \"" + folder + "\"", "Can't compare with <reason_folder.map>: Is a directory"},
    };
    load(kDemo);
    for (const case_t& c : cases) {
        g_config.get("ui.language") = c.language;
        forget_last_message_box();
        run(c.command.c_str());
        EXPECT_EQ(last_message_box_text(), c.box) << c.command;
    }
    // The segment view of a map gone since it was loaded.
    const std::string gone = write_file("reason_gone.map", kSmallMap);
    load(gone);
    std::remove(gone.c_str());
    g_config.get("ui.language") = "";
    run("celdramap.groupby segment");
    EXPECT_EQ(status(),
              std::string("\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1 <reason_gone.map> \xB5\xC4\xB6\xCE\xB1\xED: ") + kNoFile);
    rmdir(folder.c_str());
}

TEST_F(analyzer_fixture, AMapThatCannotBeOpenedLeavesTheListAndLeavesTheRecentList)
{
    std::string missing = temp_path("analyzer_missing.map");
    std::remove(missing.c_str());
    load(kDemo);
    int total = list()->child_count();
    g_config.get(ANALYZER_RECENTMAP_KEY) = (missing + "\n" + kDemo + "\n").c_str();
    forget_last_message_box();
    load(missing);
    EXPECT_STREQ(last_message_box_text(), "FileOpen Failed!\r\n<analyzer_missing.map>: No such file or directory");
    EXPECT_EQ(config(ANALYZER_RECENTMAP_KEY), kDemo + "\n");
    EXPECT_EQ(recent_items(), std::vector<std::string>{kDemo});
    EXPECT_EQ(list()->child_count(), total);
    EXPECT_EQ(analyzer->map_path.c_str(), kDemo);
    // A map that failed does not move the next Load's folder.
    EXPECT_EQ(config("ui.sysdialog.openfile.celdramap.load"), kDemo.substr(0, kDemo.rfind('/')));
}

TEST_F(analyzer_fixture, ThreadSettingPicksTheLoadsThreads)
{
    struct {
        const char* setting;
        int threads;
    } cases[] = {{"", 0}, {"3", 3}, {"1", 1}, {"0", 0}, {"2x", 0}, {"-4", 0}, {" 2", 0}};
    for (auto& c : cases) {
        g_config.get(ANALYZER_THREADS_KEY) = c.setting;
        EXPECT_EQ(analyzer_load_threads(), c.threads) << c.setting;
    }
    // The command line's count wins over the setting.
    map_set_default_threads(5);
    EXPECT_EQ(analyzer_load_threads(), 5);
    map_set_default_threads(0);
    g_config.get(ANALYZER_THREADS_KEY) = "2";
    load(kDemo);
    EXPECT_EQ(list()->child_count(), 27);
}

namespace {
// Frames until the background load has ended (or a few seconds passed).
void finish_background_load(analyzer_t* a)
{
    for (int i = 0; i < 5000 && a->pending; i++) {
        a->process_step();
        if (a->pending)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}   // namespace

TEST_F(analyzer_fixture, BackgroundLoadsShowTheMapOnlyOnceTheyEndWell)
{
    load(kDemo);
    const std::string shown = status();
    analyzer->load_mode = LOAD_IN_BACKGROUND;
    const std::string other = std::string(CELDRA_FIXTURES) + "/mapfile/lld_demo.map";

    // Cancelled at once: the shown map, its status and the recent list stay.
    load(other);
    ASSERT_NE(analyzer->pending, nullptr);
    EXPECT_EQ(status().find("Loading <lld_demo.map>"), 0u) << status();
    EXPECT_EQ(scene.find(ANALYZER_CANCEL_PATH)->flags & NODE_HIDDEN, 0u);
    run("celdramap.cancelload");
    EXPECT_EQ(analyzer->pending, nullptr);
    EXPECT_EQ(status(), shown);
    EXPECT_NE(scene.find(ANALYZER_CANCEL_PATH)->flags & NODE_HIDDEN, 0u);
    EXPECT_EQ(config(ANALYZER_RECENTMAP_KEY), kDemo + "\n");
    EXPECT_EQ(list()->child_count(), 27);

    // A failed one keeps them too, and says so.
    load("/nonexistent/gone.map");
    finish_background_load(analyzer);
    EXPECT_EQ(status(), shown);
    EXPECT_EQ(list()->child_count(), 27);
    EXPECT_STREQ(last_message_box_text(), "FileOpen Failed!\r\n<gone.map>: No such file or directory");

    // One that ends well replaces them; a second load started meanwhile wins.
    load("/nonexistent/gone.map");
    load(other);
    finish_background_load(analyzer);
    EXPECT_EQ(status(), "<lld_demo.map> Total List 27 Lines");
    EXPECT_EQ(config(ANALYZER_RECENTMAP_KEY), other + "\n" + kDemo + "\n");
}

TEST(recent_list, AddAndRemoveFollowTheListRules)
{
    struct list_case {
        const char* before;
        const char* entry;
        const char* after;
    } cases[] = {
        {"", "a", "a\n"},
        {"a\nb\n", "c", "c\na\nb\n"},
        {"a\nb\nc\n", "c", "c\na\nb\n"},   // the third moves to the front, the others keep their order
        {"a\nb\nc\n", "a", "a\nb\nc\n"},
        {"a\nb\nc", "b", "b\na\nc\n"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "new", "new\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "10", "10\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"},
        {"a\n\nb\n", "c", "c\na\nb\n"},
        {"a\n", "x\ny", "a\n"},   // an entry holding the separator would become two
    };
    for (const list_case& c : cases) {
        string_t v(c.before);
        recent_list_add(v, c.entry);
        EXPECT_STREQ(v.c_str(), c.after) << c.before << " + " << c.entry;
    }
    string_t v("a\nb\nc\n");
    recent_list_remove(v, "b");
    EXPECT_STREQ(v.c_str(), "a\nc\n");
    recent_list_remove(v, "zz");
    EXPECT_STREQ(v.c_str(), "a\nc\n");
}

TEST_F(analyzer_fixture, RecentMenuReplacesOnlyTheItemsBetweenTheSeparators)
{
    g_config.get(ANALYZER_RECENTMAP_KEY) = "one.map\ntwo.map\nbad\"quote;quit.map\n";
    run("ruradoraze.showmap");
    xmlnode_t* drop = scene.find(ANALYZER_MENU_PATH)->child(0);
    // Load, a separator, three maps, a separator, Compare With..., Stop Comparing, a separator, Quit.
    ASSERT_EQ(drop->child_count(), 10);
    EXPECT_EQ(cell(drop->child(0), "en"), "Load VC Map File...");
    EXPECT_EQ(cell(drop->child(2), "text"), "one.map");
    EXPECT_EQ(cell(drop->child(3), "command"), "celdramap.load \"two.map\"");
    // A name that quoting cannot carry is named by a text handle instead.
    EXPECT_EQ(cell(drop->child(4), "text"), "bad\"quote;quit.map");
    std::string word = cell(drop->child(4), "command").substr(std::strlen("celdramap.load "));
    EXPECT_STREQ(cmd_text_of(cmd_text_handle_word(word.c_str(), (int)word.size())), "bad\"quote;quit.map");
    EXPECT_EQ(cell(drop->child(6), "command").rfind("sysdialog.openfile celdramap.compare ", 0), 0u);
    EXPECT_EQ(cell(drop->child(7), "command"), "celdramap.stopcompare");
    EXPECT_EQ(cell(drop->child(9), "command"), "quit");
    // Rebuilding again replaces them instead of adding.
    g_config.get(ANALYZER_RECENTMAP_KEY) = "three.map\n";
    analyzer->rebuild_recent_menu();
    EXPECT_EQ(recent_items(), std::vector<std::string>{"three.map"});
    EXPECT_EQ(drop->child_count(), 8);
}

TEST_F(analyzer_fixture, ShowMapSetsTheTitlesAndShowsTheWindow)
{
    struct title_case {
        const char* language;
        bool english_first;
    } cases[] = {{"", false}, {"en", true}};
    for (const title_case& c : cases) {
        g_config.get("ui.language") = c.language;
        xmlnode_t* main = scene.find(ANALYZER_MAIN_PATH);
        main->flags |= NODE_HIDDEN;
        run("ruradoraze.showmap");
        EXPECT_EQ(main->flags & NODE_HIDDEN, 0u);
        EXPECT_EQ(status(), "Ready");
        std::string en = cell(main, "en"), text = cell(main, "text");
        const std::string& english = c.english_first ? text : en;
        const std::string& chinese = c.english_first ? en : text;
        EXPECT_EQ(english, "Celdra Map Analyzer(v1.1)") << c.language;
        EXPECT_EQ(chinese, "Celdra \xD3\xB3\xC9\xE4\xCE\xC4\xBC\xFE\xB7\xD6\xCE\xF6\xC6\xF7(v1.1)") << c.language;
    }
}

TEST_F(analyzer_fixture, DroppedMapFilesAreQueuedForLoading)
{
    struct drop_case {
        const char* path;
        bool queued;
    } cases[] = {
        {"C:\\Maps\\App.MAP", true},
        {"/tmp/app.map", true},
        {"app.Map", true},
        {"a\x81.MAP", true},        // the "." is the second byte of a character, compared as it is
        {"app.map.txt", false},
        {"map", false},
        {"app.mapx", false},
        {"x;quit.map", true},       // carried by a text handle, never split
    };
    for (const drop_case& c : cases) {
        for (cmdrecord_t* r : commands.queue)
            delete r;
        commands.queue.resize(0);
        string_t command("sysdropfile \"");
        command.append(c.path);
        command.append("\"");
        bool handled = true;
        analyzer->tokenizer.init(command.c_str(), " \t");
        analyzer->try1(&handled);
        EXPECT_TRUE(handled);
        ASSERT_EQ(commands.queue.count(), c.queued ? 1 : 0) << c.path;
        if (c.queued) {
            string_t want("celdramap.load ");
            cmd_append_text(want, c.path, '"');
            EXPECT_EQ(std::string(commands.queue[0]->text.c_str()), want.c_str());
            EXPECT_EQ(commands.queue[0]->context_widget, 0u);
            EXPECT_EQ(commands.queue[0]->context_node, 0u);
        }
    }
    for (cmdrecord_t* r : commands.queue)
        delete r;
    commands.queue.resize(0);
}

// A path whose tail, had the command been cut where one ends, would have
// run as a command of its own; it loads like any other path.
TEST_F(analyzer_fixture, ALongPathLoadsAndItsTailNeverRunsAsACommand)
{
    struct after_t : cmdhandler_t {
        std::vector<std::string> seen;
        void try1(bool* flag) override { seen.push_back(command_text()); }
        void try2(bool* flag) override { *flag = false; }
        void try3(bool* flag) override { *flag = false; }
    } after;
    commands.register_handler(&after);
    const char* tails[] = {"quit x.map", "celdramap.about x.map"};
    for (const char* tail : tails) {
        // The cut fell CMD_MAX bytes into "sysdropfile \"PATH\"".
        std::string path = temp_path("");
        size_t want = CMD_MAX - std::strlen("sysdropfile \"");
        while (path.size() + 201 < want) {
            path += std::string(200, 'd') + "/";
            mkdir(path.c_str(), 0755);
        }
        path += std::string(want - path.size(), 'f') + tail;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path.size();
        std::fputs(kSmallMap, f);
        std::fclose(f);
        forget_last_message_box();
        string_t command("sysdropfile ");
        cmd_append_text(command, path.c_str(), '"');   // as the command line and a drop build it
        commands.post(command.c_str());
        while (commands.queue.count() > 0)
            commands.run_queue();
        EXPECT_EQ(analyzer->map_path.c_str(), path);
        EXPECT_EQ(list()->child_count(), 3) << tail;
        EXPECT_STREQ(last_message_box_text(), "");
        EXPECT_TRUE(after.seen.empty()) << after.seen[0];
        EXPECT_EQ(recent_items()[0], path);
        remove(path.c_str());
    }
}

// An escape byte in the file name would format the status bar and the
// recent menu; both show it as the placeholder, and the menu still loads it.
TEST_F(analyzer_fixture, EscapeBytesInAFileNameAreShownNotObeyed)
{
    std::string path = write_file("hide\v0ffme.map", kSmallMap);
    load(path);
    ASSERT_EQ(list()->child_count(), 3);
    EXPECT_EQ(status(), "<hide" TEXT_PLACEHOLDER "0ffme.map> Total List 3 Lines");
    xmlnode_t* item = scene.find(ANALYZER_MENU_PATH)->child(0)->child(2);
    std::string shown = path;
    shown.replace(shown.find('\v'), 1, TEXT_PLACEHOLDER);
    EXPECT_EQ(cell(item, "text"), shown);
    list()->destroy_children();
    run(cell(item, "command").c_str());
    EXPECT_EQ(list()->child_count(), 3);
    EXPECT_EQ(analyzer->map_path.c_str(), path);
}

struct crash_fixture : analyzer_fixture {
    void SetUp() override
    {
        analyzer_fixture::SetUp();
        load(write_file("analyzer_crash.map", kSmallMap));
    }
    void type(const char* text) { scene.find(ANALYZER_CRASH_ADDRESS_PATH)->attr("text") = text; }
    std::string found()
    {
        xmlnode_t* row = analyzer->selected();
        return row ? cell(row, "funname") : "<none>";
    }
};

TEST_F(crash_fixture, LookupFindsTheFunctionThatHoldsTheAddress)
{
    struct lookup_case {
        const char* typed;
        const char* function;   // null: a message box instead
        const char* message;
    } cases[] = {
        {"401a2f", "_first", nullptr},
        {"0x401a30", "_second", nullptr},   // a function's first instruction is its own
        {"401a31", "_second", nullptr},
        {"00402001", "_third", nullptr},
        {"ffffffff", "_third", nullptr},
        {"0X401000", "_first", nullptr},
        {" 00000000`00401a31 ", "_second", nullptr},
        {"small.exe+0x1a31", "_second", nullptr},
        {"+0x1a2f", "_first", nullptr},
        {"400fff", nullptr, "Not find crash address!"},
        {"123456789", nullptr, "Not find crash address!"},   // above any 32-bit image
        {"", nullptr, "Not a crash address!\r\n"},
        {"40zz00", nullptr, "Not a crash address!\r\n"},
        {"client.dll+0x1a31", nullptr, "Not find crash address!\r\nThe address is in\r\nanother module"},
    };
    for (const lookup_case& c : cases) {
        analyzer->selected_row = 0;
        forget_last_message_box();
        type(c.typed);
        run("celdramap.findcrash.ok");
        if (c.function) {
            EXPECT_EQ(found(), c.function) << c.typed;
            EXPECT_STREQ(last_message_box_text(), "") << c.typed;
        } else {
            EXPECT_EQ(found(), "<none>") << c.typed;
            EXPECT_EQ(std::string(last_message_box_text()).substr(0, strlen(c.message)), c.message) << c.typed;
        }
    }
    // Only the found lookups were remembered, normalised, most recent first.
    EXPECT_EQ(config(ANALYZER_FINDADDRESS_KEY), "+0x1A2F\nsmall.exe+0x1A31\n0000000000401A31\n00401000\nFFFFFFFF\n"
                                                "00402001\n00401A31\n00401A30\n00401A2F\n");
    type("401a2f");
    run("celdramap.findcrash.ok");
    // Looked up again, the oldest entry moves to the front and the rest keep their order.
    EXPECT_EQ(config(ANALYZER_FINDADDRESS_KEY),
              "00401A2F\n+0x1A2F\nsmall.exe+0x1A31\n0000000000401A31\n00401000\n"
              "FFFFFFFF\n00402001\n00401A31\n00401A30\n");
}

// The dialog's "Loaded At" box rebases the lookup and its check box looks a
// return address up one byte lower; a box that holds no address says so.
TEST_F(crash_fixture, LoadedAtAndReturnAddressMoveTheLookup)
{
    xmlnode_t* check = scene.find(ANALYZER_CRASH_RETURN_PATH);
    ASSERT_NE(check, nullptr);
    button_t* box = new button_t(check, nullptr, BUTTON_CHECK);
    check->set_object(box);
    struct {
        const char* base;
        bool return_address;
        const char* typed;
        const char* function;   // null: a message box instead
        const char* status_or_message;
    } cases[] = {
        {"", false, "401a30", "_second", "00401A30 = _second"},
        {"", true, "401a30", "_first", "00401A30 = _first+0xA30"},
        {"  10000000 ", false, "10001a31", "_second", "10001A31 = _second+0x1"},
        {"0x10000000", true, "10001a30", "_first", "10001A30 = _first+0xA30"},
        {"10000000", false, "401a31", nullptr, "Not find crash address!"},   // below the module
        {"zz", false, "401a31", nullptr, "'zz' is not an address."},
        {"small.exe+0x10", false, "401a31", nullptr, "'small.exe+0x10' is not an address."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " / " + c.typed);
        analyzer->selected_row = 0;
        forget_last_message_box();
        scene.find(ANALYZER_CRASH_BASE_PATH)->attr("text") = c.base;
        box->flags = c.return_address ? (box->flags | WIDGET_CHECKED) : (box->flags & ~WIDGET_CHECKED);
        type(c.typed);
        run("celdramap.findcrash.ok");
        if (c.function) {
            EXPECT_EQ(found(), c.function);
            EXPECT_EQ(status(), c.status_or_message);
            EXPECT_STREQ(last_message_box_text(), "");
        } else {
            EXPECT_EQ(found(), "<none>");
            const std::string message = last_message_box_text();
            EXPECT_EQ(message.substr(0, strlen(c.status_or_message)), c.status_or_message) << message;
        }
    }
}

TEST_F(crash_fixture, SixtyFourBitMapWidensTheAddressColumnAndFindsItsAddresses)
{
    load(write_file("analyzer_crash64.map",
                    " Preferred load address is 0000000140000000\r\n"
                    " Start         Length     Name                   Class\r\n"
                    " 0001:00000000 00002000H .text$mn                CODE\r\n"
                    "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
                    " 0001:00000000       main                       0000000140001000 f   main.obj\r\n"
                    " 0001:00000040       helper                     0000000140001040 f   main.obj\r\n"));
    ASSERT_EQ(list()->child_count(), 2);
    EXPECT_EQ(cell(list()->child(1), "address"), "0000000140001040");
    EXPECT_EQ(list()->attr("tablewidth"), "80,100,80,100,120,0");
    struct {
        const char* typed;
        const char* status;
    } cases[] = {
        {"00000001`40001041", "0000000140001041 = helper+0x1"},
        {"+0x1040", "+0x1040 = helper"},
        {"140001050", "0000000140001050 = helper+0x10"},
    };
    for (auto& c : cases) {
        analyzer->selected_row = 0;
        type(c.typed);
        run("celdramap.findcrash.ok");
        EXPECT_EQ(found(), "helper") << c.typed;
        EXPECT_EQ(status(), c.status) << c.typed;
    }
    type("40001040");   // the low half alone is no address of this image
    run("celdramap.findcrash.ok");
    EXPECT_STREQ(last_message_box_text(), "Not find crash address!");
    run("celdramap.groupby segment");
    ASSERT_EQ(list()->child_count(), 1);
    EXPECT_EQ(cell(list()->child(0), "partstart"), "0000000140001000");
    EXPECT_EQ(list()->attr("tablewidth"), "80,120,80,0");
    run("celdramap.groupby [none]");
    // Back to a 32-bit map, the column is as narrow as before.
    load(write_file("analyzer_crash.map", kSmallMap));
    EXPECT_EQ(list()->attr("tablewidth"), "80,100,80,100,60,0");
}

TEST_F(crash_fixture, LookupRestoresTheFullListAndFindsRowsInAnyOrder)
{
    run("celdramap.groupby objname");
    ASSERT_EQ(list()->child_count(), 2);
    // The rows in another order, as a sort by a column leaves them.
    run("celdramap.groupby [none]");
    std::swap(list()->children[0], list()->children[2]);
    run("celdramap.groupby objname");
    type("401a31");
    run("celdramap.findcrash.ok");
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
    ASSERT_EQ(list()->child_count(), 3);
    EXPECT_EQ(found(), "_second");
    EXPECT_EQ(list()->children.find(analyzer->selected()), 1);
    type("401a2f");
    run("celdramap.findcrash.ok");
    EXPECT_EQ(found(), "_first");
    EXPECT_EQ(list()->children.find(analyzer->selected()), 2);
}

// In the list's own font, every address and segment start is drawn whole,
// not cut with "..".
TEST_F(crash_fixture, AddressColumnsFitTheirDigitsInTheListsFont)
{
    drawlist_t draws;
    xmlnode_t font_node("font");
    font_node.attr("fontname") = "DejaVu Sans";
    font_node.attr("fontsize") = "12";
    resource_loader_t none;
    font_gdi_t* font = font_create(font_node, draws, none);
    ASSERT_NE(font, nullptr);
    font_node.set_object(font);
    treelist_t* widget = new treelist_t(list(), nullptr);
    widget->font = font;
    list()->set_object(widget);
    const char* const wide_map =
        " Preferred load address is 0000000140000000\r\n"
        " Start         Length     Name                   Class\r\n"
        " 0001:00000000 00002000H .text$mn                CODE\r\n"
        "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
        " 0001:00000000       main                       0000000140001000 f   main.obj\r\n"
        " 0001:00000d80       helper                     0000000140001D80 f   main.obj\r\n";
    for (const char* text : {kSmallMap, wide_map}) {
        load(write_file("analyzer_width.map", text));
        for (const char* view : {"[none]", "segment"}) {
            run((std::string("celdramap.groupby ") + view).c_str());
            widget->setup_columns();
            int shown = 0;
            for (int c = 0; c < widget->column_keys.count(); c++) {
                const string_t& key = widget->column_keys[c];
                if (!key.equals("address") && !key.equals("partstart"))
                    continue;
                // The rows as the widget shows them: from the table or as records.
                for (int r = 0; r < widget->row_count(); r++) {
                    const char* cellText = widget->grid_cell(r, c);
                    EXPECT_STREQ(table_fit_text(*font, cellText, widget->column_widths[c]).c_str(), cellText) << view;
                    shown++;
                }
            }
            EXPECT_GT(shown, 0) << view;
        }
    }
}

// With the window built, the list's own widget sorts, selects and scrolls.
TEST_F(crash_fixture, TreeListWidgetSortsAndShowsTheFoundRow)
{
    load(kDemo);
    const int n = list()->child_count();
    ASSERT_GE(n, 12);
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    // As after a frame: the rows counted, the bars placed.
    widget->content_height = n * treelist_t::kRowHeight;
    widget->set_rect(0, 0, 400, 120);
    widget->setup_columns();
    run("celdra.tableclick 2");   // codesize, numeric
    ASSERT_EQ(list()->child_count(), n);
    for (int i = 1; i < n; i++)
        EXPECT_LE(std::stol(cell(list()->child(i - 1), "codesize")), std::stol(cell(list()->child(i), "codesize")));
    // The function of row 3 (in the sorted order), one byte into it.
    const int k = 3;
    xmlnode_t* target = list()->child(k);
    char typed[16];
    std::snprintf(typed, sizeof typed, "%08lx", std::stoul(cell(target, "address"), nullptr, 16) + 1);
    type(typed);
    run("celdramap.findcrash.ok");
    ASSERT_EQ(widget->get_selected(), target);
    EXPECT_EQ(analyzer->selected(), target);
    EXPECT_EQ(widget->scroll_y, k * (int)treelist_t::kRowHeight);   // the found row at the top
    // A new map starts at the top with nothing selected; with a widget to
    // draw them, its rows stay in their table (while no treemap is shown,
    // which reads records).
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(kDemo);
    EXPECT_EQ(widget->scroll_y, 0);
    EXPECT_EQ(widget->get_selected(), nullptr);
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(widget->row_count(), n);
    // A right click selects through the widget; the copied row is its row.
    widget->select_row(widget->grid_row(0), 0);
    EXPECT_NE(std::string(analyzer->copy_line_text().c_str()).find("funname = " + cell(widget->grid_row(0), "funname")),
              std::string::npos);
    // Grouped, the selected function row waits in the saved list and is not copied.
    run("celdramap.groupby dllname");
    EXPECT_EQ(analyzer->copy_line_text().length(), 0);
}

// The lookup reads the table the list shows, in the order the user sorted
// it, and selects the found row there; a feature that reads records later
// gets the rows in that order, with that row still selected.
TEST_F(crash_fixture, LookupSelectsAmongTheTablesRowsInTheirShownOrder)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(kDemo);
    const int n = widget->row_count();
    ASSERT_GE(n, 12);
    ASSERT_EQ(list()->child_count(), 0);
    widget->set_rect(0, 0, 400, 120);
    widget->setup_columns();
    run("celdra.tableclick 2");   // codesize, numeric
    run("celdra.tableclick 2");   // descending
    std::vector<std::string> shown;
    for (int k = 0; k < n; k++)
        shown.push_back(cell(widget->grid_row(k), "funname") + "@" + cell(widget->grid_row(k), "address"));
    const int k = 5;
    const std::string target = shown[k];
    const std::string address = cell(widget->grid_row(k), "address");
    char typed[16];
    std::snprintf(typed, sizeof typed, "%08lX", std::stoul(address, nullptr, 16) + 2);
    type(typed);
    forget_last_message_box();
    run("celdramap.findcrash.ok");
    EXPECT_STREQ(last_message_box_text(), "");
    EXPECT_EQ(widget->table, &analyzer->functions);
    EXPECT_EQ(analyzer->functions.rows, n);
    EXPECT_EQ(list()->child_count(), 0);
    ASSERT_NE(analyzer->selected(), nullptr);
    EXPECT_EQ(cell(analyzer->selected(), "funname") + "@" + cell(analyzer->selected(), "address"), target);
    EXPECT_EQ(widget->selected_grid_row(), k);
    EXPECT_EQ(widget->scroll_y, k * (int)treelist_t::kRowHeight);   // the found row at the top
    EXPECT_EQ(status().substr(0, 11), std::string(typed) + " = ");
    // The treemap reads the table as it is shown: the order and the found row stay.
    run("celdramap.treemap");
    EXPECT_EQ(widget->table, &analyzer->functions);
    EXPECT_EQ(analyzer->functions.rows, n);
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(widget->selected_grid_row(), k);   // before grid_row lends other rows
    for (int i = 0; i < n; i++)
        EXPECT_EQ(cell(widget->grid_row(i), "funname") + "@" + cell(widget->grid_row(i), "address"), shown[i]) << i;
    // A new map is looked up in its own rows, from its table again.
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(write_file("analyzer_crash.map", kSmallMap));
    ASSERT_EQ(widget->table, &analyzer->functions);
    const std::pair<const char*, const char*> again[] = {{"401a31", "_second"}, {"401a2f", "_first"}};
    for (const auto& a : again) {
        type(a.first);
        run("celdramap.findcrash.ok");
        EXPECT_EQ(found(), a.second) << a.first;
    }
    EXPECT_EQ(widget->table, &analyzer->functions);
}

// A grouped view is made from the table the list shows, and the segment
// view needs none of it: the table waits beside the view, without records, and comes back in the order the user
// sorted it; the treemap reads the table where it waits.
TEST_F(crash_fixture, GroupedViewsLeaveTheTableAsTheUserSortedIt)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(kDemo);
    const int n = widget->row_count();
    ASSERT_GE(n, 12);
    widget->set_rect(0, 0, 400, 120);
    widget->setup_columns();
    run("celdra.tableclick 2");   // codesize, numeric
    run("celdra.tableclick 2");   // descending
    std::vector<std::string> shown;
    for (int k = 0; k < n; k++)
        shown.push_back(cell(widget->grid_row(k), "funname") + "@" + cell(widget->grid_row(k), "address"));
    for (const char* mode : {"objname", "dllname", "classname", "segment"}) {
        run((std::string("celdramap.groupby ") + mode).c_str());
        ASSERT_GT(list()->child_count(), 0) << mode;
        EXPECT_EQ(widget->table, nullptr) << mode;
        EXPECT_EQ(analyzer->functions.rows, n) << mode;
        EXPECT_EQ(analyzer->saved.child_count(), 0) << mode;
        // Filtering the groups reads the groups alone.
        analyzer->apply_filter("a");
        analyzer->apply_filter("");
        EXPECT_EQ(analyzer->functions.rows, n) << mode;
    }
    run("celdramap.groupby [none]");
    ASSERT_EQ(widget->table, &analyzer->functions);
    ASSERT_EQ(widget->row_count(), n);
    for (int k = 0; k < n; k++)
        EXPECT_EQ(cell(widget->grid_row(k), "funname") + "@" + cell(widget->grid_row(k), "address"), shown[k]) << k;
    // The treemap reads every function from the table, which stays a table.
    run("celdramap.groupby objname");
    const int groups = list()->child_count();
    run("celdramap.treemap");
    int leaves = 0;
    for (const xmlnode_t* lib : scene.find(ANALYZER_TREEMAP_PATH)->children)
        for (const xmlnode_t* obj : lib->children)
            leaves += obj->child_count();
    EXPECT_EQ(leaves, n);
    EXPECT_EQ(analyzer->functions.rows, n);
    EXPECT_EQ(analyzer->saved.child_count(), 0);
    EXPECT_EQ(list()->child_count(), groups);
    run("celdramap.groupby [none]");
    ASSERT_EQ(widget->table, &analyzer->functions);
    ASSERT_EQ(widget->row_count(), n);
    for (int k = 0; k < n; k++)
        EXPECT_EQ(cell(widget->grid_row(k), "funname") + "@" + cell(widget->grid_row(k), "address"), shown[k]) << k;
}

namespace {

// The columns a view writes are set up when the list is next drawn.
void settle_columns(treelist_t* widget)
{
    if (widget->columns_pending())
        widget->setup_columns();
}

}   // namespace

// A list shown again in the order it was left keeps the title's arrow that
// says so, whichever way it waited (table aside, records, shown again in
// place); a grouped view, made anew each time, comes without one.
TEST_F(crash_fixture, ViewsShownAgainKeepTheirSortArrow)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(kDemo);
    widget->set_rect(0, 0, 400, 120);
    settle_columns(widget);
    run("celdra.tableclick 2");   // codesize, numeric
    run("celdra.tableclick 2");   // descending
    ASSERT_EQ(widget->sort_state, -3);
    struct step_t {
        const char* command;
        int32_t arrow;   // after the next drawing
    } steps[] = {
        {"celdramap.groupby objname", 0},
        {"celdramap.groupby [none]", -3},
        {"celdramap.groupby segment", 0},
        {"celdramap.groupby [none]", -3},
        {"celdramap.groupby [none]", -3},
        {"celdramap.switchlang", -3},
        {"celdramap.groupby dllname", 0},
        {"celdra.tableclick 1", 2},
        {"celdramap.groupby [none]", -3},
        {"celdramap.groupby dllname", 0},
        // Two switches before a drawing: the arrow waits with the columns.
        {"celdramap.groupby [none];celdramap.groupby classname", 0},
        {"celdramap.groupby [none]", -3},
        {"celdramap.groupby classname;celdramap.groupby [none]", -3},
        // The treemap makes the functions records; they wait and come back as records.
        {"celdramap.treemap", -3},
        {"celdramap.groupby objname", 0},
        {"celdramap.groupby [none]", -3},
        {"celdramap.groupby objname;celdramap.groupby [none]", -3},
        {"celdra.tableclick 4", 5},
        {"celdramap.groupby segment", 0},
        {"celdramap.groupby [none]", 5},
    };
    for (const step_t& step : steps) {
        run(step.command);
        settle_columns(widget);
        EXPECT_EQ(widget->sort_state, step.arrow) << step.command;
    }
    // A new map starts without one.
    load(kDemo);
    settle_columns(widget);
    EXPECT_EQ(widget->sort_state, 0);
}

TEST_F(crash_fixture, MalformedAddressCellOrNoMapStopsTheLookup)
{
    list()->child(1)->attr("address") = "401a30";
    type("401a31");
    run("celdramap.findcrash.ok");
    EXPECT_STREQ(last_message_box_text(), "error");
    EXPECT_EQ(found(), "<none>");
    EXPECT_EQ(config(ANALYZER_FINDADDRESS_KEY), "");
    list()->destroy_children();
    run("celdramap.findcrash.ok");
    EXPECT_STREQ(last_message_box_text(), "Not find crash address!");
}

TEST_F(crash_fixture, HistoryMenuAndDialogTitle)
{
    g_config.get(ANALYZER_FINDADDRESS_KEY) = "00401a31\nbad\"one\n00401000\n";
    run("popupmenu.dynamic celdramap.findaddress");
    xmlnode_t* menu = scene.find(ANALYZER_POPUP_LIST_PATH);
    ASSERT_EQ(menu->child_count(), 2);
    EXPECT_EQ(cell(menu->child(0), "text"), "00401a31");
    EXPECT_EQ(cell(menu->child(0), "en"), "00401a31");
    EXPECT_EQ(cell(menu->child(0), "command"), "ui.settext UserInterface/celdramap.findcrash/address \"00401a31\"");
    EXPECT_EQ(cell(menu->child(1), "text"), "00401000");
    // Another argument is not this handler's.
    run("popupmenu.dynamic other");
    EXPECT_EQ(menu->child_count(), 2);

    xmlnode_t* dialog = scene.find(ANALYZER_CRASH_PATH);
    dialog->flags |= NODE_HIDDEN;
    run("celdramap.findcrash");
    EXPECT_EQ(dialog->flags & NODE_HIDDEN, 0u);
    EXPECT_EQ(cell(scene.find(ANALYZER_CRASH_TITLE_PATH), "text"), "Find Crash Address");
}

TEST_F(crash_fixture, CopyLineWritesEveryCellOfTheRightClickedRow)
{
    xmlnode_t* row = list()->child(1);
    analyzer->context_node_handle = handle_of_node(row);
    analyzer->popup_menu();
    xmlnode_t* menu = scene.find(ANALYZER_POPUP_LIST_PATH);
    ASSERT_EQ(menu->child_count(), 1);
    EXPECT_EQ(cell(menu->child(0), "text"), "CopyLine");
    EXPECT_EQ(cell(menu->child(0), "command"), "celdramap.copyline");
    std::string text = analyzer->copy_line_text().c_str();
    std::string expected;
    for (int i = 0; i < row->attrs.count(); i++)
        expected += std::string(i ? "\r\n" : "") + row->attrs.key(i).c_str() + " = " + row->attrs.value(i).c_str();
    expected += "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(0, 10), "dllname = ");
    EXPECT_NE(text.find("address = 00401A30"), std::string::npos);
    // Six lines, one per cell.
    int lines = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
        lines++;
    EXPECT_EQ(lines, 6);
    // A row that is no longer shown is not copied.
    run("celdramap.groupby dllname");
    EXPECT_EQ(analyzer->copy_line_text().length(), 0);
}

TEST_F(analyzer_fixture, ExportOfAnEmptyTableAndUnknownCommands)
{
    struct box_case {
        const char* language;
        const char* text;
    } cases[] = {{"en", "Empty Dataset!"}, {"", "\xBF\xD5\xCA\xFD\xBE\xDD\xBC\xAF!"}};
    for (const box_case& c : cases) {
        g_config.get("ui.language") = c.language;
        run("celdramap.export excel");
        EXPECT_STREQ(last_message_box_text(), c.text);
    }
    bool handled = true;
    analyzer->tokenizer.init("celdramap.nosuch", " \t");
    analyzer->try1(&handled);
    EXPECT_FALSE(handled);
    handled = true;
    analyzer->tokenizer.init("celdramap.groupby", " \t");
    analyzer->try2(&handled);
    EXPECT_FALSE(handled);
    // The menu's PDF item is taken, so no other handler answers it, and it shows nothing.
    std::string box_before = last_message_box_text();
    analyzer->tokenizer.init("celdramap.export_pdf", " \t");
    handled = true;
    analyzer->try1(&handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(last_message_box_text(), box_before);
}

std::string read_all(const char* path)
{
    std::string out;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// The export files sit beside the test program, one of each name, and
// ctest runs the tests side by side: a test that writes one holds this.
struct export_files_lock_t {
    int fd;
    export_files_lock_t() : fd(open(export_file_path("exports.lock").c_str(), O_RDWR | O_CREAT, 0644))
    {
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~export_files_lock_t()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The shown view goes out with its titles, named after the map.
TEST_F(analyzer_fixture, ExportWritesTheShownViewWithItsTitles)
{
    export_files_lock_t exporting;
    g_config.get(SHEET_EXCEL_PROGRAM_KEY) = "true";
    g_config.get(SHEET_HTML_PROGRAM_KEY) = "true";
    load(kDemo);
    run("celdramap.groupby dllname");
    struct export_case {
        const char* format;
        const char* file;
        const char* sheet;   // how the file names the sheet; the page has no sheet name
    } cases[] = {{"excel", "excel2003.xml", "ss:Name=\"demo.map\""}, {"html", "ie.htm", "<table"}};
    for (const export_case& c : cases) {
        string_t path = export_file_path(c.file);
        std::remove(path.c_str());
        forget_last_message_box();
        run((std::string("celdramap.export ") + c.format).c_str());
        EXPECT_STREQ(last_message_box_text(), "");
        // The status names the file written, wherever the rule put it.
        EXPECT_EQ(status(), "Exported to '" + std::string(path.c_str()) + "'");
        std::string text = read_all(path.c_str());
        ASSERT_FALSE(text.empty()) << path.c_str();
        EXPECT_NE(text.find(c.sheet), std::string::npos) << c.format;
        EXPECT_NE(text.find("Count Funciton"), std::string::npos) << c.format;
        EXPECT_NE(text.find("Sum CodeSize"), std::string::npos) << c.format;
        EXPECT_EQ(text.find("Function<"), std::string::npos) << c.format;   // not the list's columns
        std::remove(path.c_str());
    }
}

// The list shown from the table is exported from it, sorted and filtered as
// shown, with the bytes its records would give, and stays a table; a filter
// that leaves no row has nothing to export.
TEST_F(analyzer_fixture, ExportOfTheTableWritesTheShownRowsWithoutRecords)
{
    export_files_lock_t exporting;
    g_config.get(SHEET_EXCEL_PROGRAM_KEY) = "true";
    g_config.get(SHEET_HTML_PROGRAM_KEY) = "true";
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;   // an open one reads records
    load(kDemo);
    const int n = widget->row_count();
    widget->set_rect(0, 0, 400, 120);
    widget->setup_columns();
    run("celdra.tableclick 2");   // codesize, descending
    run("celdra.tableclick 2");
    run("celdramap.filter \"app\"");
    const int shown = widget->row_count();
    ASSERT_GT(shown, 1);
    ASSERT_LT(shown, n);
    sheet_set_time(1234567890);
    for (const char* format : {"excel", "html"}) {
        SCOPED_TRACE(format);
        const string_t path = export_file_path(format[0] == 'e' ? "excel2003.xml" : "ie.htm");
        std::remove(path.c_str());
        run((std::string("celdramap.export ") + format).c_str());
        EXPECT_EQ(widget->table, &analyzer->functions);
        EXPECT_EQ(analyzer->functions.rows, n);
        EXPECT_EQ(list()->child_count(), 0);
        EXPECT_EQ(widget->row_count(), shown);
        const std::string got = read_all(path.c_str());
        dataset_t records("");
        table_rows(analyzer->functions, &records, &widget->table_order);
        const std::string want_path = std::string(path.c_str()) + ".records";
        ASSERT_TRUE(
            sheet_export_to(&records, "demo.map", analyzer->titles, format, want_path.c_str(), SHEET_NO_OPEN, nullptr));
        EXPECT_TRUE(got == read_all(want_path.c_str()));
        EXPECT_NE(got.find(cell(widget->grid_row(0), "funname")), std::string::npos);
        std::remove(want_path.c_str());
        std::remove(path.c_str());
    }
    sheet_set_time(0);
    forget_last_message_box();
    run("celdramap.filter \"no such function anywhere\"");
    ASSERT_EQ(widget->row_count(), 0);
    run("celdramap.export excel");
    EXPECT_STREQ(last_message_box_text(), "Empty Dataset!");
}

// An export of the table runs on a worker. These tests hold it before its
// first row (g_export_hold) to act on the window meanwhile.
struct background_export_fixture : analyzer_fixture {
    treelist_t* widget = nullptr;
    export_files_lock_t* files = nullptr;

    void SetUp() override
    {
        analyzer_fixture::SetUp();
        files = new export_files_lock_t;
        g_config.get(SHEET_EXCEL_PROGRAM_KEY) = "true";
        g_config.get(SHEET_HTML_PROGRAM_KEY) = "true";
        widget = new treelist_t(list(), nullptr);
        list()->set_object(widget);
        scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;   // an open one reads records
        load(kDemo);
        widget->set_rect(0, 0, 400, 120);
        widget->setup_columns();
        analyzer->load_mode = LOAD_IN_BACKGROUND;
        sheet_set_time(1234567890);
    }
    void TearDown() override
    {
        g_export_hold = false;
        sheet_set_time(0);
        delete files;
        analyzer_fixture::TearDown();
    }
    // The bytes the list's rows as shown now would export as.
    std::string shown_bytes(const char* format)
    {
        dataset_t records("");
        table_rows(*widget->table, &records, &widget->table_order);
        const std::string path = std::string(export_file_path("want").c_str());
        EXPECT_TRUE(
            sheet_export_to(&records, "demo.map", analyzer->titles, format, path.c_str(), SHEET_NO_OPEN, nullptr));
        std::string bytes = read_all(path.c_str());
        std::remove(path.c_str());
        return bytes;
    }
    void finish_export()
    {
        for (int i = 0; i < 5000 && analyzer->exporting; i++) {
            analyzer->process_step();
            if (analyzer->exporting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(analyzer->exporting, nullptr);
    }
    bool cancel_shown() { return (scene.find(ANALYZER_CANCEL_PATH)->flags & NODE_HIDDEN) == 0; }
    // The files in the export folder whose names start with the target's.
    std::vector<std::string> files_named(const string_t& target)
    {
        std::vector<std::string> out;
        const std::string name = file_name_of(target.c_str());
        const std::string folder = std::string(target.c_str(), target.length() - name.length());
        for (auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder))
            if (e.path().filename().string().rfind(name, 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
};

// The window goes on while the file is written: the status counts the rows,
// Cancel shows, and sorting, filtering, switching views, a second export
// and a map that finishes loading change nothing of what is written. The
// file holds the rows as they were shown when the export began.
TEST_F(background_export_fixture, TheFileHoldsTheRowsShownAtTheStartWhateverHappensMeanwhile)
{
    const std::string other = std::string(CELDRA_FIXTURES) + "/mapfile/lld_demo.map";
    for (const char* format : {"excel", "html"}) {
        SCOPED_TRACE(format);
        const string_t path = export_file_path(format[0] == 'e' ? "excel2003.xml" : "ie.htm");
        std::remove(path.c_str());
        run("celdramap.groupby [none]");
        run("celdra.tableclick 2");   // codesize
        const std::string want = shown_bytes(format);
        const int rows = widget->row_count();
        g_export_hold = true;
        run((std::string("celdramap.export ") + format).c_str());
        ASSERT_NE(analyzer->exporting, nullptr);
        analyzer->process_step();
        EXPECT_EQ(status(), "Exporting <" + std::string(file_name_of(path.c_str())) + ">: 0 of " +
                                std::to_string(rows) + " rows written (Esc cancels)");
        EXPECT_TRUE(cancel_shown());
        forget_last_message_box();
        run("celdramap.export html");
        EXPECT_STREQ(last_message_box_text(), "An export is running: wait for it to end or cancel it (Esc).");
        const char* actions[] = {"celdra.tableclick 1",       "celdramap.filter \"app\"", "celdramap.groupby dllname",
                                 "celdramap.groupby objname", "celdramap.filter \"\"",    "celdramap.groupby [none]",
                                 "celdra.tableclick 3"};
        for (const char* action : actions) {
            run(action);
            analyzer->process_step();
        }
        load(other);
        for (int i = 0; i < 5000 && !analyzer->pending->finished(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        analyzer->process_step();
        EXPECT_NE(analyzer->pending, nullptr);   // its rows wait for the export
        EXPECT_EQ(analyzer->functions.rows, 27);
        EXPECT_EQ(std::string(file_name_of(analyzer->map_path.c_str())), "demo.map");
        g_export_hold = false;
        finish_export();
        EXPECT_TRUE(read_all(path.c_str()) == want);
        // The load that waited ends in the same frame; its status follows.
        EXPECT_EQ(analyzer->pending, nullptr);
        EXPECT_EQ(status(), "<lld_demo.map> Total List 27 Lines");
        EXPECT_EQ(std::string(file_name_of(analyzer->map_path.c_str())), "lld_demo.map");
        EXPECT_FALSE(cancel_shown());
        std::remove(path.c_str());
        load(kDemo);
        for (int i = 0; i < 5000 && analyzer->pending; i++) {
            analyzer->process_step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Cancel, by its button's command or by stopping the window, leaves no file
// and no temporary one, and an earlier export as it was. Ending by itself,
// the status names the file as the export at once does.
TEST_F(background_export_fixture, CancelLeavesNoFileAndTheEarlierExportAsItWas)
{
    const string_t path = export_file_path("excel2003.xml");
    struct cancel_case {
        const char* how;   // "button", "end" (finishes), "close" (the window goes)
        bool earlier;      // an earlier export is there
    } cases[] = {{"button", false}, {"button", true}, {"end", true}, {"close", true}, {"close", false}};
    for (const cancel_case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.earlier ? " over an earlier file" : ""));
        std::remove(path.c_str());
        if (c.earlier) {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("earlier", f);
            std::fclose(f);
        }
        g_export_hold = true;
        run("celdramap.export excel");
        ASSERT_NE(analyzer->exporting, nullptr);
        const std::string how = c.how;
        if (how == "button") {
            run("celdramap.cancelload");
            EXPECT_EQ(status(), "Cancelling the export...");
            finish_export();
            EXPECT_EQ(status(), "Export cancelled");
        } else if (how == "end") {
            const std::string want = shown_bytes("excel");
            g_export_hold = false;
            finish_export();
            EXPECT_EQ(status(), "Exported to '" + std::string(path.c_str()) + "'");
            EXPECT_TRUE(read_all(path.c_str()) == want);
        } else {
            delete analyzer->exporting;   // as the analyzer's end does
            analyzer->exporting = nullptr;
        }
        EXPECT_EQ(analyzer->exporting, nullptr);
        if (how != "close") {
            EXPECT_FALSE(cancel_shown());
        }
        if (how != "end") {
            EXPECT_EQ(files_named(path),
                      c.earlier ? std::vector<std::string>{"excel2003.xml"} : std::vector<std::string>{});
            if (c.earlier) {
                EXPECT_EQ(read_all(path.c_str()), "earlier");
            }
        }
        g_export_hold = false;
    }
    std::remove(path.c_str());
}

// What lets go of the table an export reads waits until the file is whole:
// a map loaded at once replaces the list only then.
TEST_F(background_export_fixture, ReplacingTheTableWaitsForTheExportReadingIt)
{
    const string_t path = export_file_path("ie.htm");
    std::remove(path.c_str());
    const std::string want = shown_bytes("html");
    g_export_hold = true;
    run("celdramap.export html");
    ASSERT_NE(analyzer->exporting, nullptr);
    // The worker is let go from another thread while this one waits.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_export_hold = false;
    });
    analyzer->load_mode = LOAD_AT_ONCE;
    load(write_file("small.map", kSmallMap));
    release.join();
    EXPECT_EQ(analyzer->exporting, nullptr);
    EXPECT_TRUE(read_all(path.c_str()) == want);
    EXPECT_EQ(analyzer->functions.rows, 3);
    std::remove(path.c_str());
}

TEST_F(analyzer_fixture, SwitchLanguageShowsTheStoredViewAgain)
{
    load(kDemo);
    run("celdramap.groupby dllname");
    g_config.get("ui.language") = "";
    run("celdramap.switchlang");
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "dllname");
    EXPECT_EQ(attr("tabletext"), "DLL\xC3\xFB\xB3\xC6,\xBA\xAF\xCA\xFD\xBA\xCF\xBC\xC7,"
                                 "\xB4\xFA\xC2\xEB\xD5\xBC\xD3\xC3\xC1\xBF(\xD7\xD6\xBD\xDA)");
    // A stored mode that is no view falls back to the list and adds no command.
    g_config.get(ANALYZER_GROUPBY_KEY) = "x;quit";
    run("celdramap.switchlang");
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
}

}   // namespace

namespace {

std::vector<std::string> column(xmlnode_t* list, const char* key)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->child_count(); i++)
        out.push_back(cell(list->child(i), key));
    return out;
}

}   // namespace

// The filter over every view: what it shows and says, how it survives view
// changes, sorting and a new map, and which rows copy, export and lookup see.
TEST_F(analyzer_fixture, FilterShowsTheMatchingRowsOfEveryView)
{
    load(kDemo);
    const int all = list()->child_count();
    const std::string unfiltered = status();
    run("celdramap.filter \"memset\"");
    EXPECT_EQ(column(list(), "funname"), std::vector<std::string>{"_memset"});
    EXPECT_EQ(status(), "1 of " + std::to_string(all) + " rows");
    // Grouped by library, the same text filters the groups.
    run("celdramap.filter \"libcmt\"");
    const int libcmt = list()->child_count();
    EXPECT_GT(libcmt, 3);
    EXPECT_LT(libcmt, all);
    run("celdramap.groupby dllname");
    EXPECT_EQ(column(list(), "dllname"), std::vector<std::string>{"LIBCMT"});
    EXPECT_EQ(status(), "1 of 2 rows");
    // Back in the list every function of the library shows, and emptying the box shows them all.
    run("celdramap.groupby [none]");
    EXPECT_EQ(list()->child_count(), libcmt);
    run("celdramap.filter \"\"");
    EXPECT_EQ(list()->child_count(), all);
    EXPECT_EQ(status(), unfiltered);
    // No match is an empty table that says so.
    run("celdramap.filter \"nosuchfunction\"");
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(status(), "0 of " + std::to_string(all) + " rows");
    // A pattern that does not compile is marked beside the box and hides nothing.
    xmlnode_t* mark = scene.find(ANALYZER_FILTER_MARK_PATH);
    ASSERT_NE(mark, nullptr);
    run("celdramap.filter \"/mem(/\"");
    EXPECT_EQ(cell(mark, "text"), "Bad pattern");
    EXPECT_EQ(list()->child_count(), all);
    run("celdramap.filter \"/^libcmt\t(mem|str)/\"");
    EXPECT_EQ(cell(mark, "text"), "");
    EXPECT_EQ(column(list(), "funname"), (std::vector<std::string>{"_memcpy", "_memset", "_strlen"}));
    // A new map is filtered by the text still in the box; no row of the old one stays behind.
    load(kDemo);
    EXPECT_EQ(list()->child_count(), 3);
    run("celdramap.filter \"\"");
    EXPECT_EQ(list()->child_count(), all);
}

TEST_F(crash_fixture, SortingCopyingAndLookupWorkOnTheFilteredRows)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 400, 120);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;   // an open one reads records
    auto shown = [&] {
        std::vector<std::string> names;
        for (int k = 0; k < widget->row_count(); k++)
            names.push_back(cell(widget->grid_row(k), "funname"));
        return names;
    };
    // First the records loaded before the list had a widget, then the table
    // a load shows once it has one, filtered where it stands.
    for (const char* rows : {"records", "table"}) {
        SCOPED_TRACE(rows);
        if (std::string(rows) == "table") {
            run("celdramap.filter \"\"");
            load(write_file("analyzer_crash.map", kSmallMap));
            ASSERT_EQ(widget->table, &analyzer->functions);
        }
        widget->setup_columns();
        const std::string unfiltered = status();
        run("celdramap.filter \"two.obj\"");
        ASSERT_EQ(shown(), (std::vector<std::string>{"_second", "_third"}));
        EXPECT_EQ(status(), "2 of 3 rows");
        // Sorted by address, descending: the shown rows and, once the box is empty,
        // all of them, with the status of the whole list again.
        run("celdra.tableclick 4");
        run("celdra.tableclick 4");
        EXPECT_EQ(shown(), (std::vector<std::string>{"_third", "_second"}));
        run("celdramap.filter \"\"");
        EXPECT_EQ(shown(), (std::vector<std::string>{"_third", "_second", "_first"}));
        EXPECT_EQ(status(), unfiltered);
        // The lookup finds only what is shown; a hidden row is never the copied one.
        run("celdramap.filter \"two.obj\"");
        type("00401a40");
        run("celdramap.findcrash.ok");
        EXPECT_EQ(found(), "_second");
        EXPECT_NE(std::string(analyzer->copy_line_text().c_str()).find("funname = _second"), std::string::npos);
        forget_last_message_box();
        type("00401010");   // inside _first, which the filter hides
        run("celdramap.findcrash.ok");
        EXPECT_STRNE(last_message_box_text(), "");
        run("celdramap.filter \"third\"");
        EXPECT_EQ(analyzer->copy_line_text().length(), 0);
        // Every row is still there behind the filter.
        run("celdramap.filter \"\"");
        EXPECT_EQ(shown(), (std::vector<std::string>{"_third", "_second", "_first"}));
    }
}

// Filtering the table keeps it a table; the treemap reads every row of it,
// the hidden ones too, and leaves the filter as it was.
TEST_F(crash_fixture, FilteringTheTableMakesNoRecords)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 400, 120);
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    load(write_file("analyzer_crash.map", kSmallMap));
    widget->setup_columns();
    widget->select_row(widget->grid_row(0), 0);
    run("celdramap.filter \"two.obj\"");
    EXPECT_EQ(analyzer->functions.rows, 3);
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(widget->row_count(), 2);
    EXPECT_EQ(analyzer->selected(), nullptr);   // _first, hidden
    run("celdramap.treemap");
    std::vector<std::string> leaves;
    for (const xmlnode_t* lib : scene.find(ANALYZER_TREEMAP_PATH)->children)
        for (const xmlnode_t* obj : lib->children)
            for (const xmlnode_t* leaf : obj->children)
                leaves.push_back(leaf->attr_or_null("text"));
    EXPECT_EQ(leaves, (std::vector<std::string>{"_first", "_second", "_third"}));
    EXPECT_EQ(analyzer->functions.rows, 3);
    EXPECT_EQ(widget->row_count(), 2);
    run("celdramap.filter \"\"");
    EXPECT_EQ(widget->row_count(), 3);
    EXPECT_EQ(list()->child_count(), 0);
}

// Comparing with a baseline: a function that grew, one added, one removed;
// the status's total; the grouped views; stopping; a baseline that cannot be read.
TEST_F(analyzer_fixture, CompareShowsOldNewDeltaAndStatusInEveryView)
{
    // A last function whose size the section's end gives, in both builds.
    const std::string third = " 0001:00001000       _third                     00402000 f   two.obj\r\n";
    const std::string tail = " 0001:00001800       _tail                      00402800 f   two.obj\r\n";
    std::string new_map = kSmallMap;
    new_map.insert(new_map.find(third) + third.size(), tail);
    // The baseline: _second was shorter, _third did not exist, _zero did.
    std::string old_map = new_map;
    old_map.replace(old_map.find(third), third.size(),
                    " 0001:00000e30       _zero                      00401e30 f   two.obj\r\n");
    const std::string base = write_file("compare_old.map", old_map.c_str());
    load(write_file("compare_new.map", new_map.c_str()));
    run(("celdramap.compare \"" + base + "\"").c_str());
    EXPECT_EQ(attr("tablename"), "dllname,objname,classname,oldsize,newsize,delta,status,funname");
    EXPECT_EQ(attr("tabletext"), "Dll,CppFilename,Class,Old,New,Delta,Status,Function");
    std::map<std::string, std::string> rows;
    for (int i = 0; i < list()->child_count(); i++) {
        xmlnode_t* r = list()->child(i);
        rows[cell(r, "funname")] =
            cell(r, "oldsize") + " " + cell(r, "newsize") + " " + cell(r, "delta") + " " + cell(r, "status");
    }
    EXPECT_EQ(rows["_first"], "2608 2608 0 same");
    EXPECT_EQ(rows["_second"], "1024 1488 464 grown");
    EXPECT_EQ(rows["_third"], "0 2048 2048 added");
    EXPECT_EQ(rows["_zero"], "2512 0 -2512 removed");
    // The largest change comes first.
    EXPECT_EQ(cell(list()->child(0), "funname"), "_zero");
    EXPECT_EQ(status().rfind("Compared with <compare_old.map>: ", 0), 0u) << status();
    // The filter works on the compared rows too.
    run("celdramap.filter \"added\"");
    EXPECT_EQ(list()->child_count(), 1);
    run("celdramap.filter \"\"");
    // Grouped by object file: one row per file with its change.
    run("celdramap.groupby objname");
    EXPECT_EQ(attr("tablename"), "oldsize,newsize,delta,oldcount,newcount,status,dllname,objname");
    ASSERT_EQ(list()->child_count(), 2);
    // Stopping shows the plain view again.
    run("celdramap.stopcompare");
    EXPECT_EQ(attr("tablename"), map_view_of("objname")->tablename);
    run("celdramap.groupby [none]");
    EXPECT_EQ(list()->child_count(), 4);
    EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname");
    // A baseline that cannot be read says why and leaves the view as it was.
    forget_last_message_box();
    run(("celdramap.compare \"" + temp_path("no_such.map") + "\"").c_str());
    EXPECT_STREQ(last_message_box_text(), "Can't compare with <no_such.map>: No such file or directory");
    EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname");
}

namespace {

// Two builds of the small map, with _tail and an _end (the last function
// has no size). The baseline had _zero where _third is now, _second and
// _tail were smaller, .text was shorter and a .data segment since dropped.
const char kThird[] = " 0001:00001000       _third                     00402000 f   two.obj\r\n";
const char kTail[] = " 0001:00001800       _tail                      00402800 f   two.obj\r\n";
const char kNewEnd[] = " 0001:00001ff0       _end                       00402ff0 f   two.obj\r\n";
const char kOldEnd[] = " 0001:00001bf0       _end                       00402bf0 f   two.obj\r\n";
const char kZero[] = " 0001:00000e30       _zero                      00401e30 f   two.obj\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string new_build() { return replaced(kSmallMap, kThird, std::string(kThird) + kTail + kNewEnd); }

std::string old_build()
{
    std::string text = replaced(replaced(new_build(), kThird, kZero), kNewEnd, kOldEnd);
    text = replaced(text, "00002000H .text", "00001c00H .text");
    return replaced(text, " 0002:00000000 00000024H .rdata                  DATA\r\n",
                    " 0002:00000000 00000024H .rdata                  DATA\r\n"
                    " 0003:00000000 00000040H .data                   DATA\r\n");
}

struct compare_fixture : analyzer_fixture {
    std::string base, shown;
    void SetUp() override
    {
        analyzer_fixture::SetUp();
        base = write_file("cmp_old.map", old_build().c_str());
        shown = write_file("cmp_new.map", new_build().c_str());
        load(shown);
    }
    void compare(const std::string& path) { run(("celdramap.compare \"" + path + "\"").c_str()); }
    // Each row as "key: old new delta [oldcount newcount] status".
    std::map<std::string, std::string> rows(const char* key, bool counts)
    {
        std::map<std::string, std::string> out;
        for (int i = 0; i < list()->child_count(); i++) {
            xmlnode_t* r = list()->child(i);
            std::string text = cell(r, "oldsize") + " " + cell(r, "newsize") + " " + cell(r, "delta");
            if (counts)
                text += " " + cell(r, "oldcount") + " " + cell(r, "newcount");
            out[cell(r, key)] = text + " " + cell(r, "status");
        }
        return out;
    }
    void type(const char* text) { scene.find(ANALYZER_CRASH_ADDRESS_PATH)->attr("text") = text; }
};

void finish_loads(analyzer_t* a)
{
    for (int i = 0; i < 5000 && (a->pending || a->pending_baseline); i++) {
        a->process_step();
        if (a->pending || a->pending_baseline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}   // namespace

// Every view compared: its columns, titles and rows (the grouped and segment
// views with the functions they hold on each side), and the same total in
// the status whichever view shows.
TEST_F(compare_fixture, EveryViewShowsItsRowsComparedWithCounts)
{
    compare(base);
    struct view_case {
        const char* mode;
        const char* key;
        const char* tablename;
        const char* tabletext;
        std::map<std::string, std::string> rows;
    } cases[] = {
        {"[none]",
         "funname",
         "dllname,objname,classname,oldsize,newsize,delta,status,funname",
         "Dll,CppFilename,Class,Old,New,Delta,Status,Function",
         {{"_first", "2608 2608 0 same"},
          {"_second", "1024 1488 464 grown"},
          {"_third", "0 2048 2048 added"},
          {"_tail", "1008 2032 1024 grown"},
          {"_end", "0 0 0 same"},
          {"_zero", "2512 0 -2512 removed"}}},
        {"objname",
         "objname",
         "oldsize,newsize,delta,oldcount,newcount,status,dllname,objname",
         "Old,New,Delta,Old Count,New Count,Status,Dll,CppFilename",
         {{"one.obj", "2608 2608 0 1 1 same"}, {"two.obj", "4544 5568 1024 4 4 grown"}}},
        {"dllname",
         "dllname",
         "oldsize,newsize,delta,oldcount,newcount,status,dllname",
         "Old,New,Delta,Old Count,New Count,Status,Dll",
         {{"", "7152 8176 1024 5 5 grown"}}},
        {"classname",
         "classname",
         "oldsize,newsize,delta,oldcount,newcount,status,classname",
         "Old,New,Delta,Old Count,New Count,Status,Class",
         {{"", "7152 8176 1024 5 5 grown"}}},
        {"segment",
         "partname",
         "oldsize,newsize,delta,oldcount,newcount,status,partname",
         "Old,New,Delta,Old Count,New Count,Status,Name",
         {{".text", "7168 8192 1024 5 5 grown"}, {".rdata", "36 36 0 0 0 same"}, {".data", "64 0 -64 0 0 removed"}}},
    };
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.mode);
        run((std::string("celdramap.groupby ") + c.mode).c_str());
        EXPECT_EQ(attr("tablename"), c.tablename);
        EXPECT_EQ(attr("tabletext"), c.tabletext);
        EXPECT_EQ(rows(c.key, std::strcmp(c.mode, "[none]") != 0), c.rows);
        EXPECT_EQ(status(), "Compared with <cmp_old.map>: 7,152 -> 8,176 bytes, +1,024");
    }
    // The largest change leads.
    EXPECT_EQ(cell(list()->child(0), "partname"), ".text");
    // In the second language: the titles and the status.
    g_config.get("ui.language") = "";
    run("celdramap.groupby dllname");
    EXPECT_EQ(attr("tabletext"),
              "\xBE\xC9\xB4\xF3\xD0\xA1,\xD0\xC2\xB4\xF3\xD0\xA1,\xB1\xE4\xBB\xAF,"
              "\xBE\xC9\xBA\xAF\xCA\xFD\xCA\xFD,\xD0\xC2\xBA\xAF\xCA\xFD\xCA\xFD,"
              "\xD7\xB4\xCC\xAC,DLL\xC3\xFB\xB3\xC6");
    EXPECT_EQ(status(), "\xD2\xD1\xD3\xEB <cmp_old.map> \xB1\xC8\xBD\xCF: 7,152 -> 8,176 \xD7\xD6\xBD\xDA, +1,024");
    // A shrinking build counts down; a segment table gone from the disk says so instead of comparing.
    g_config.get("ui.language") = "en";
    load(base);
    compare(shown);
    EXPECT_EQ(status(), "Compared with <cmp_new.map>: 8,176 -> 7,152 bytes, -1,024");
    std::remove(base.c_str());
    run("celdramap.groupby segment");
    EXPECT_EQ(status(), "Can't read the segment table of <cmp_old.map>: No such file or directory");
    EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname");
}

// The compared function list waits in the order it was sorted, and its
// arrow waits with it; the compared groups are made anew, without one.
TEST_F(compare_fixture, TheComparedListKeepsItsSortArrow)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 600, 120);
    compare(base);
    settle_columns(widget);
    run("celdra.tableclick 5");   // delta
    ASSERT_EQ(widget->sort_state, 6);
    const struct {
        const char* command;
        int32_t arrow;
    } steps[] = {
        {"celdramap.groupby objname", 0}, {"celdramap.groupby [none]", 6},  {"celdra.tableclick 5", -6},
        {"celdramap.groupby segment", 0}, {"celdramap.groupby [none]", -6}, {"celdramap.stopcompare", 0},
    };
    for (const auto& step : steps) {
        run(step.command);
        settle_columns(widget);
        EXPECT_EQ(widget->sort_state, step.arrow) << step.command;
    }
}

// The compared object view names each object's library as the plain view
// does: the new build's, or the old one's for an object the build lost.
TEST_F(compare_fixture, TheComparedObjectViewNamesEachObjectsLibrary)
{
    std::string old_map =
        replaced(replaced(old_build(), "one.obj", "old:one.obj"), "_zero                      00401e30 f   two.obj",
                 "_zero                      00401e30 f   gone:zero.obj");
    load(write_file("cmp_libs_new.map", replaced(new_build(), "one.obj", "new:one.obj").c_str()));
    compare(write_file("cmp_libs_old.map", old_map.c_str()));
    run("celdramap.groupby objname");
    EXPECT_EQ(attr("tablename"), "oldsize,newsize,delta,oldcount,newcount,status,dllname,objname");
    EXPECT_EQ(attr("tablewidth"), "80,80,80,80,80,70,100,0");
    EXPECT_EQ(attr("tableformat"), "m,m,m,m,m,s,s,s");
    std::map<std::string, std::string> libraries;
    for (int i = 0; i < list()->child_count(); i++)
        libraries[cell(list()->child(i), "objname")] =
            cell(list()->child(i), "dllname") + " " + cell(list()->child(i), "status");
    EXPECT_EQ(libraries, (std::map<std::string, std::string>{
                             {"one.obj", "new same"}, {"two.obj", " grown"}, {"zero.obj", "gone removed"}}));
    // The other grouped views carry nothing beside their key.
    run("celdramap.groupby classname");
    EXPECT_EQ(attr("tablename"), "oldsize,newsize,delta,oldcount,newcount,status,classname");
}

// Every cell of a record, in its order.
std::string list_cells_of(const xmlnode_t* row)
{
    std::string s;
    for (int c = 0; c < row->attrs.count(); c++)
        s += std::string(row->attrs.key(c).c_str()) + "=" + row->attrs.value(c).c_str() + "\t";
    return s;
}

// Every cell of every row the list holds, one row a line.
std::string list_cells(const xmlnode_t* list)
{
    std::string s;
    for (const xmlnode_t* row : list->children) {
        for (int c = 0; c < row->attrs.count(); c++)
            s += std::string(row->attrs.key(c).c_str()) + "=" + row->attrs.value(c).c_str() + "\t";
        s += "\n";
    }
    return s;
}

// Every leaf of the treemap with its cells, by library and object file.
std::string treemap_cells(const xmlnode_t* map)
{
    std::string s;
    for (const xmlnode_t* lib : map->children)
        for (const xmlnode_t* obj : lib->children)
            for (const xmlnode_t* leaf : obj->children) {
                s += lib->attr_or_null("key") + std::string("/") + obj->attr_or_null("key") + ":";
                for (int c = 0; c < leaf->attrs.count(); c++)
                    s += std::string(" ") + leaf->attrs.key(c).c_str() + "=" + leaf->attrs.value(c).c_str();
                s += "\n";
            }
    return s;
}

// The rows the list shows, every cell, one row a line: from the table it
// draws, in its order, or from its records.
std::string shown_cells(xmlnode_t* list)
{
    const treelist_t* widget = dynamic_cast<const treelist_t*>(list->object);
    if (!widget || !widget->table)
        return list_cells(list);
    std::string s;
    const table_t& table = *widget->table;
    for (int32_t r : widget->table_order) {
        for (int c = 0; c < table.column_count(); c++)
            s += std::string(table.names[c].c_str()) + "=" + table.text(r, c) + "\t";
        s += "\n";
    }
    return s;
}

// With the window's list drawing the map from its column table, every step
// of a comparison shows what it shows over records: each view's columns,
// status and rows, the filter, lookups selecting the compared row, the
// export, the treemap and its picks, and stopping; the map's functions stay
// a table throughout and the compared list is a table of its own.
TEST_F(compare_fixture, ComparedFromTheTableAsFromRecords)
{
    export_files_lock_t exporting;
    const std::string page_path = export_file_path("ie.htm").c_str();
    g_config.get(SHEET_HTML_PROGRAM_KEY) = "true";
    auto pick = [&](const char* function) {
        for (xmlnode_t* lib : scene.find(ANALYZER_TREEMAP_PATH)->children)
            for (xmlnode_t* obj : lib->children)
                for (xmlnode_t* leaf : obj->children)
                    if (cell(leaf, "text") == function) {
                        commands.post("celdramap.treemapselect", nullptr, leaf);
                        commands.run_queue();
                        return;
                    }
    };
    const std::vector<std::string> steps = {"celdramap.groupby [none]",
                                            "celdramap.groupby objname",
                                            "celdramap.groupby dllname",
                                            "celdramap.groupby classname",
                                            "celdramap.groupby segment",
                                            "celdramap.groupby [none]",
                                            "celdramap.filter \"grown\"",
                                            "lookup 00402900",
                                            "lookup 00401010",
                                            "celdramap.filter \"\"",
                                            "lookup 00401a40",
                                            "lookup 00402001",
                                            "export",
                                            "celdramap.groupby objname",
                                            "lookup 0x402800",
                                            "treemap",
                                            "pick _second",
                                            "celdramap.filter \"_t\"",
                                            "pick _first",
                                            "celdramap.stopcompare"};
    // One pass over the steps; each gives what the window shows after it.
    auto replay = [&](std::vector<std::string>& seen) {
        compare(base);
        for (const std::string& step : steps) {
            forget_last_message_box();
            if (step.rfind("lookup ", 0) == 0) {
                type(step.c_str() + 7);
                run("celdramap.findcrash.ok");
            } else if (step == "export") {
                std::remove(page_path.c_str());
                run("celdramap.export html");
            } else if (step == "treemap") {
                run("celdramap.treemap");
            } else if (step.rfind("pick ", 0) == 0) {
                pick(step.c_str() + 5);
            } else {
                run(step.c_str());
            }
            const xmlnode_t* chosen = analyzer->selected();
            std::string text = attr("tablename") + "\n" + status() + "\nbox: " + last_message_box_text() +
                               "\nselected: " + (chosen ? list_cells_of(chosen) : "none") + "\n" + shown_cells(list());
            if (step == "export")
                text += read_all(page_path.c_str());
            if (step == "treemap")
                text += treemap_cells(scene.find(ANALYZER_TREEMAP_PATH));
            seen.push_back(text);
        }
    };
    std::vector<std::string> from_records, from_table;
    replay(from_records);

    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 400, 120);
    load(shown);
    const int n = widget->row_count();
    ASSERT_GT(n, 0);
    compare(base);
    EXPECT_EQ(widget->table, &analyzer->compared_table);
    EXPECT_EQ(list()->child_count(), 0);
    EXPECT_EQ(analyzer->functions.rows, n);
    EXPECT_EQ(analyzer->saved.child_count(), 0);
    run("celdramap.stopcompare");
    EXPECT_EQ(widget->table, &analyzer->functions);
    replay(from_table);
    ASSERT_EQ(from_table.size(), from_records.size());
    for (size_t i = 0; i < steps.size(); i++)
        EXPECT_EQ(from_table[i], from_records[i]) << steps[i];
    EXPECT_EQ(widget->table, &analyzer->functions);
    EXPECT_EQ(widget->row_count(), n);
    EXPECT_EQ(analyzer->compared_table.rows, 0);
}

// Sorted by a click on a title, the compared table comes back from another
// view in that order, and a lookup still selects the function's own row.
TEST_F(compare_fixture, TheComparedTableComesBackSortedAndIsLookedUpSorted)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 600, 120);
    load(shown);
    compare(base);
    settle_columns(widget);
    run("celdra.tableclick 7");   // funname
    const std::string sorted = shown_cells(list());
    ASSERT_NE(sorted, "");
    run("celdramap.groupby segment");
    run("celdramap.groupby [none]");
    EXPECT_EQ(shown_cells(list()), sorted);
    type("00402001");
    run("celdramap.findcrash.ok");
    ASSERT_NE(analyzer->selected(), nullptr);
    EXPECT_EQ(cell(analyzer->selected(), "funname"), "_third");
    EXPECT_EQ(cell(analyzer->selected(), "status"), "added");
    EXPECT_EQ(shown_cells(list()), sorted);
    // A new map while the compared table shows is compared anew, and a new
    // baseline too: the list never draws a table that went.
    load(shown);
    EXPECT_EQ(widget->table, &analyzer->compared_table);
    EXPECT_EQ(widget->row_count(), 6);
    compare(base);
    EXPECT_EQ(widget->table, &analyzer->compared_table);
    EXPECT_EQ(widget->row_count(), 6);
    run("celdramap.stopcompare");
    EXPECT_EQ(widget->table, &analyzer->functions);
    EXPECT_EQ(analyzer->compared_table.rows, 0);
}

// The crash lookup keeps the comparison: it selects the compared row of the
// function, from any view, sorted or filtered, and tells duplicates apart.
TEST_F(compare_fixture, CrashLookupSelectsTheComparedRow)
{
    compare(base);
    run("celdramap.groupby objname");
    struct lookup_case {
        const char* filter;
        const char* typed;
        const char* found;   // the selected row's function, or null for a box
        const char* status;
    } cases[] = {
        {"", "00401a40", "_second", "00401A40 = _second+0x10"},
        {"", "402001", "_third", "00402001 = _third+0x1"},
        {"", "0x402800", "_tail", "00402800 = _tail"},
        {"grown", "00402900", "_tail", "00402900 = _tail+0x100"},
        // _first is filtered out: as in the plain list, only shown rows count.
        {"grown", "00401010", nullptr, nullptr},
        {"", "400fff", nullptr, nullptr},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.typed);
        run((std::string("celdramap.filter \"") + c.filter + "\"").c_str());
        forget_last_message_box();
        type(c.typed);
        run("celdramap.findcrash.ok");
        EXPECT_TRUE(analyzer->comparing);
        EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
        EXPECT_EQ(attr("tablename"), "dllname,objname,classname,oldsize,newsize,delta,status,funname");
        xmlnode_t* row = analyzer->selected();
        if (!c.found) {
            EXPECT_STRNE(last_message_box_text(), "");
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(cell(row, "funname"), c.found);
        EXPECT_NE(cell(row, "status"), "<missing>");
        EXPECT_EQ(status(), c.status);
    }
    run("celdramap.filter \"\"");
    // Two functions of one name, object file and size: each address finds its own row.
    const std::string twin =
        " 0001:00001800       _twin                      00402800 f   two.obj\r\n"
        " 0001:00001bf8       _twin                      00402bf8 f   two.obj\r\n";
    load(write_file("cmp_twins.map", replaced(new_build(), kTail, twin).c_str()));
    std::set<xmlnode_t*> picked;
    for (const char* typed : {"00402810", "00402c00"}) {
        type(typed);
        run("celdramap.findcrash.ok");
        xmlnode_t* row = analyzer->selected();
        ASSERT_NE(row, nullptr) << typed;
        EXPECT_EQ(cell(row, "funname"), "_twin");
        picked.insert(row);
    }
    EXPECT_EQ(picked.size(), 2u);
}

// The baseline loads on the worker like a map: its progress in the status,
// Cancel and a failure keep the comparison shown before, a map loads beside
// it, and Stop Comparing stops it.
TEST_F(compare_fixture, BaselineLoadsInTheBackgroundAndKeepsTheComparisonUntilItEndsWell)
{
    compare(base);
    run("celdramap.groupby objname");   // the first baseline's groups, made once
    run("celdramap.groupby [none]");
    const std::string compared = status();
    analyzer->load_mode = LOAD_IN_BACKGROUND;
    const std::string other = write_file("cmp_other.map", replaced(old_build(), kZero, "").c_str());

    // Cancelled: the comparison with the first baseline stays.
    compare(other);
    ASSERT_NE(analyzer->pending_baseline, nullptr);
    EXPECT_EQ(status().find("Loading the baseline <cmp_other.map>"), 0u) << status();
    EXPECT_EQ(scene.find(ANALYZER_CANCEL_PATH)->flags & NODE_HIDDEN, 0u);
    run("celdramap.cancelload");
    EXPECT_EQ(analyzer->pending_baseline, nullptr);
    EXPECT_NE(scene.find(ANALYZER_CANCEL_PATH)->flags & NODE_HIDDEN, 0u);
    EXPECT_EQ(status(), compared);
    EXPECT_EQ(rows("funname", false)["_zero"], "2512 0 -2512 removed");

    // Failed, or not a map at all: the box says why, the comparison stays.
    struct failure_case {
        std::string path;
        const char* message;
    } failures[] = {
        {temp_path("gone.map"), "Can't compare with <gone.map>: No such file or directory"},
        {write_file("notes.map", "just some text\r\n"), "Can't compare with <notes.map>: it holds no functions"},
    };
    for (const failure_case& f : failures) {
        forget_last_message_box();
        compare(f.path);
        finish_loads(analyzer);
        EXPECT_STREQ(last_message_box_text(), f.message);
        EXPECT_EQ(status(), compared);
        EXPECT_EQ(rows("funname", false)["_zero"], "2512 0 -2512 removed");
    }

    // A map and a baseline loading side by side: both arrive.
    load(base);
    compare(other);
    ASSERT_NE(analyzer->pending, nullptr);
    ASSERT_NE(analyzer->pending_baseline, nullptr);
    finish_loads(analyzer);
    EXPECT_EQ(analyzer->baseline_path.c_str(), other);
    EXPECT_EQ(rows("funname", false)["_zero"], "0 2512 2512 added");
    EXPECT_EQ(status(), "Compared with <cmp_other.map>: 7,152 -> 7,152 bytes, +0");
    // The groups are the new baseline's, not those made for the first.
    run("celdramap.groupby objname");
    EXPECT_EQ(rows("objname", true)["two.obj"], "4544 4544 0 3 4 changed");
    run("celdramap.groupby [none]");

    // Stop Comparing while a baseline loads: neither that nor the old comparison stays.
    compare(base);
    run("celdramap.stopcompare");
    EXPECT_EQ(analyzer->pending_baseline, nullptr);
    finish_loads(analyzer);
    EXPECT_FALSE(analyzer->comparing);
    EXPECT_EQ(attr("tablename"), "dllname,objname,codesize,classname,address,funname");
}

// The compared list comes back from another view, or in the other
// language, in the order the user left it, as the plain list does.
TEST_F(compare_fixture, TheComparedListComesBackInItsOrder)
{
    compare(base);
    // As a title click would: the rows in another order than the comparison's.
    std::reverse(list()->children.begin(), list()->children.end());
    const std::vector<std::string> order = column(list(), "funname");
    for (const char* step : {"celdramap.groupby segment", "celdramap.groupby classname", "celdramap.switchlang"}) {
        SCOPED_TRACE(step);
        run(step);
        run("celdramap.groupby [none]");
        EXPECT_EQ(column(list(), "funname"), order);
        EXPECT_EQ(attr("tablename"), "dllname,objname,classname,oldsize,newsize,delta,status,funname");
    }
    g_config.get("ui.language") = "en";
    run("celdramap.groupby [none]");
    EXPECT_EQ(status(), "Compared with <cmp_old.map>: 7,152 -> 8,176 bytes, +1,024");
    // A new baseline compares anew, in the comparison's order.
    compare(base);
    EXPECT_EQ(cell(list()->child(0), "funname"), "_zero");
}

// A new map while comparing is compared with the same baseline, in the view shown.
TEST_F(compare_fixture, ANewMapIsComparedWithTheSameBaseline)
{
    compare(base);
    run("celdramap.groupby objname");
    load(base);
    EXPECT_TRUE(analyzer->comparing);
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
    for (const auto& row : rows("funname", false))
        EXPECT_EQ(row.second.substr(row.second.rfind(' ') + 1), "same") << row.first;
    EXPECT_EQ(status(), "Compared with <cmp_old.map>: 7,152 -> 7,152 bytes, +0");
}

// An export of a compared view titles every column it writes, and the
// first Compare With opens beside the map shown, later ones where the last went.
TEST_F(compare_fixture, ComparedExportsAndTheBaselinesFolder)
{
    export_files_lock_t exporting;
    compare(base);
    run("celdramap.groupby objname");
    g_config.get(SHEET_HTML_PROGRAM_KEY) = "true";
    const string_t path = export_file_path("ie.htm");
    std::remove(path.c_str());
    run("celdramap.export html");
    const std::string page = read_all(path.c_str());
    std::remove(path.c_str());
    for (const char* title :
         {"Old", "New", "Delta", "Old Count", "New Count", "Count Delta", "Status", "Dll", "CppFilename"})
        EXPECT_NE(page.find(std::string(">") + title + "<"), std::string::npos) << title;
    EXPECT_EQ(page.find("countdelta"), std::string::npos);

    const std::string key = std::string(FILEDIALOG_FOLDER_KEY) + "celdramap.compare";
    EXPECT_EQ(config(key.c_str()), folder_of(shown.c_str()).c_str());
    g_config.get(key.c_str()) = "/chosen/before/";
    load(write_file("cmp_again.map", new_build().c_str()));
    EXPECT_EQ(config(key.c_str()), "/chosen/before/");
}

// The treemap's entries: libraries, their object files and functions with
// summed sizes, one colour per library; a picked function selects its row.
TEST_F(analyzer_fixture, TreemapHoldsLibrariesObjectsAndFunctionsAndPicksRows)
{
    load(kDemo);
    run("celdramap.filter \"memset\"");   // the treemap shows every function all the same
    run("celdramap.groupby dllname");
    run("celdramap.treemap");
    xmlnode_t* map = scene.find(ANALYZER_TREEMAP_PATH);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags & NODE_HIDDEN, 0u);
    dataset_t expected;
    ASSERT_TRUE(parse_map(kDemo.c_str(), &expected));
    long long total = 0, functions = 0;
    xmlnode_t* memset_leaf = nullptr;
    std::set<std::string> colors;
    for (xmlnode_t* lib : map->children) {
        long long lib_size = 0;
        colors.insert(cell(lib, "color"));
        for (xmlnode_t* obj : lib->children) {
            long long obj_size = 0;
            for (xmlnode_t* fn : obj->children) {
                obj_size += std::stoll(cell(fn, "size"));
                functions++;
                if (cell(fn, "text") == "_memset")
                    memset_leaf = fn;
            }
            EXPECT_EQ(std::stoll(cell(obj, "size")), obj_size) << cell(obj, "text");
            EXPECT_EQ(cell(obj, "color"), cell(lib, "color"));
            lib_size += obj_size;
        }
        EXPECT_EQ(std::stoll(cell(lib, "size")), lib_size) << cell(lib, "text");
        total += lib_size;
    }
    EXPECT_EQ(functions, expected.child_count());
    EXPECT_EQ(total, table_total(&expected, "codesize"));
    EXPECT_EQ((int)colors.size(), map->child_count());
    ASSERT_NE(memset_leaf, nullptr);
    // The leaf holds no cell its object file holds: the file is the entry it is in.
    bool in_memset_obj = false;
    for (xmlnode_t* lib : map->children)
        for (xmlnode_t* obj : lib->children)
            in_memset_obj |= obj->children.find(memset_leaf) >= 0 && cell(obj, "key") == "memset.obj";
    EXPECT_TRUE(in_memset_obj);
    // Picking _memset shows the function list with its row selected, the filter letting go only if it must.
    run("celdramap.filter \"printf\"");
    commands.post("celdramap.treemapselect", nullptr, memset_leaf);
    commands.run_queue();
    EXPECT_EQ(config(ANALYZER_GROUPBY_KEY), "[none]");
    ASSERT_NE(analyzer->selected(), nullptr);
    EXPECT_EQ(cell(analyzer->selected(), "funname"), "_memset");
    EXPECT_EQ(list()->child_count(), expected.child_count());
}

namespace {

// The entry of a path of texts below the treemap's node, or null.
xmlnode_t* treemap_entry(xmlnode_t* map, std::initializer_list<const char*> texts)
{
    xmlnode_t* at = map;
    for (const char* t : texts) {
        xmlnode_t* next = nullptr;
        for (int i = 0; at && i < at->child_count(); i++)
            if (cell(at->child(i), "text") == t)
                next = at->child(i);
        at = next;
    }
    return at;
}

}   // namespace

// An open treemap shows the map and the comparison of now: a new map, a
// comparison started and stopped each make its entries anew, and its zoom
// stays where the levels are still there, else it goes to the top.
TEST_F(analyzer_fixture, AnOpenTreemapFollowsTheMapAndTheComparison)
{
    // The baseline has _zero between _second and _third, 0x1D0 bytes long.
    const std::string third = " 0001:00001000       _third                     00402000 f   two.obj\r\n";
    std::string old_map = kSmallMap;
    old_map.insert(old_map.find(third), " 0001:00000e30       _zero                      00401e30 f   two.obj\r\n");
    const std::string base = write_file("treemap_old.map", old_map.c_str());
    const std::string current = write_file("treemap_new.map", kSmallMap);
    std::string other_map = kSmallMap;
    other_map.replace(other_map.find("two.obj"), 7, "one.obj");
    other_map.replace(other_map.find("two.obj"), 7, "one.obj");
    const std::string other = write_file("treemap_other.map", other_map.c_str());
    load(current);
    xmlnode_t* map = scene.find(ANALYZER_TREEMAP_PATH);
    ASSERT_NE(map, nullptr);
    treemap_t* widget = new treemap_t(map, nullptr);
    map->set_object(widget);
    run("celdramap.treemap");
    xmlnode_t* two = treemap_entry(map, {"(no library)", "two.obj"});
    ASSERT_NE(two, nullptr);
    widget->zoom_in(treemap_entry(map, {"(no library)"}));
    widget->zoom_in(two);

    struct {
        const char* name;
        std::string command;
        bool zoom_kept;
        const char* zero;   // the cells of _zero's entry: "size area removed", or "" when it has none
    } const steps[] = {
        {"comparing with a build that had _zero", "celdramap.compare \"" + base + "\"", true, "0 464 1"},
        {"the same map again", "celdramap.load \"" + current + "\"", true, "0 464 1"},
        {"comparing stops", "celdramap.stopcompare", true, ""},
        {"a map without two.obj", "celdramap.load \"" + other + "\"", false, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t before = handle_of_node(map->child(0));
        run(step.command.c_str());
        ASSERT_GT(map->child_count(), 0);
        EXPECT_EQ(handle_node(before), nullptr);   // made anew
        if (step.zoom_kept)
            EXPECT_EQ(widget->level(), treemap_entry(map, {"(no library)", "two.obj"}));
        else
            EXPECT_EQ(widget->level(), map);
        EXPECT_EQ(widget->colors, analyzer->comparing ? TREEMAP_BY_DELTA : TREEMAP_BY_COLOR);
        xmlnode_t* zero = treemap_entry(map, {"(no library)", "two.obj", "_zero"});
        EXPECT_EQ(zero ? cell(zero, "size") + " " + cell(zero, "area") + " " + cell(zero, "removed") : "", step.zero);
        if (zero) {
            // Its old size counts in its groups' areas, not in their sizes.
            xmlnode_t* file = treemap_entry(map, {"(no library)", "two.obj"});
            EXPECT_EQ(std::stoll(cell(file, "area")) - std::stoll(cell(file, "size")), 464);
            EXPECT_FALSE(cell(map, "legend").empty());
        }
    }
    // A closed treemap waits for the next opening, which starts at the top.
    scene.find(ANALYZER_TREEMAP_WINDOW_PATH)->flags |= NODE_HIDDEN;
    const uint32_t kept = handle_of_node(map->child(0));
    load(current);
    EXPECT_EQ(handle_node(kept), map->child(0));
    widget->zoom_in(map->child(0));
    run("celdramap.treemap");
    EXPECT_EQ(widget->level(), map);
}

// Two functions of one name in one object file, and a third beside them.
const char* const kNamesakesMap =
    " namesakes\r\n\r\n"
    " Timestamp is 6b29d1eb (Tue Dec 22 01:27:07 2026)\r\n\r\n"
    " Preferred load address is 00400000\r\n\r\n"
    " Start         Length     Name                   Class\r\n"
    " 0001:00000000 00000300H .text                   CODE\r\n\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n"
    " 0001:00000000       _dup                       00401000 f   one.obj\r\n"
    " 0001:00000100       _dup                       00401100 f   one.obj\r\n"
    " 0001:00000200       _other                     00401200 f   one.obj\r\n"
    "\r\n entry point at        0001:00000000\r\n";

// Functions of one name in one object file: the picked rectangle selects
// its own row, told apart by the address, by the sizes of a comparison, or
// by its place among rows alike in every cell.
TEST_F(analyzer_fixture, TreemapPicksTheRowOfItsOwnRectangleAmongNamesakes)
{
    const std::string path = write_file("treemap_namesakes.map", kNamesakesMap);
    struct {
        const char* name;
        bool compared;        // with the same map: the two rows alike in every cell
        const char* filter;   // typed before each pick
    } const cases[] = {
        {"the map's own list", false, ""},
        {"a filter that shows only the second", false, "00401100"},
        {"compared rows", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(path);
        if (c.compared)
            run(("celdramap.compare \"" + path + "\"").c_str());
        run("celdramap.treemap");
        std::vector<xmlnode_t*> rows;
        for (xmlnode_t* r : list()->children)
            if (cell(r, "funname") == "_dup")
                rows.push_back(r);
        xmlnode_t* one = treemap_entry(scene.find(ANALYZER_TREEMAP_PATH), {"(no library)", "one.obj"});
        ASSERT_NE(one, nullptr);
        std::vector<xmlnode_t*> leaves;
        for (xmlnode_t* leaf : one->children)
            if (cell(leaf, "text") == "_dup")
                leaves.push_back(leaf);
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(leaves.size(), 2u);
        for (int k = 0; k < 2; k++) {
            run(("celdramap.filter \"" + std::string(c.filter) + "\"").c_str());
            commands.post("celdramap.treemapselect", nullptr, leaves[k]);
            commands.run_queue();
            EXPECT_EQ(analyzer->selected(), rows[k]) << k;
            bool shown = false;
            for (xmlnode_t* r : list()->children)
                shown = shown || r == rows[k];
            EXPECT_TRUE(shown) << k;
        }
        run("celdramap.filter \"\"");
        run("celdramap.stopcompare");
    }
}

// Namesakes of the same size in other object files and libraries: a leaf
// is told from them by the entries it is in, plainly and compared (where
// the rows hold no address and the sizes are alike).
TEST_F(analyzer_fixture, TreemapPicksTheNamesakeOfItsOwnObjectFile)
{
    const std::string path =
        write_file("treemap_other_files.map",
                   " namesakes\r\n\r\n"
                   " Timestamp is 6b29d1eb (Tue Dec 22 01:27:07 2026)\r\n\r\n"
                   " Preferred load address is 00400000\r\n\r\n"
                   " Start         Length     Name                   Class\r\n"
                   " 0001:00000000 00000300H .text                   CODE\r\n\r\n"
                   "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n"
                   " 0001:00000000       _dup                       00401000 f   one.obj\r\n"
                   " 0001:00000100       _dup                       00401100 f   two.obj\r\n"
                   " 0001:00000200       _dup                       00401200 f   a:two.obj\r\n"
                   "\r\n entry point at        0001:00000000\r\n");
    const struct {
        const char* library;   // the entries the leaf is in
        const char* object;
        const char* dllname;   // of the row that must be selected
    } leaves[] = {{"(no library)", "one.obj", ""}, {"(no library)", "two.obj", ""}, {"a", "two.obj", "a"}};
    for (const bool compared : {false, true}) {
        SCOPED_TRACE(compared ? "compared" : "plain");
        load(path);
        if (compared)
            run(("celdramap.compare \"" + path + "\"").c_str());
        run("celdramap.treemap");
        for (const auto& l : leaves) {
            SCOPED_TRACE(std::string(l.library) + "/" + l.object);
            xmlnode_t* leaf = treemap_entry(scene.find(ANALYZER_TREEMAP_PATH), {l.library, l.object, "_dup"});
            ASSERT_NE(leaf, nullptr);
            commands.post("celdramap.treemapselect", nullptr, leaf);
            commands.run_queue();
            ASSERT_NE(analyzer->selected(), nullptr);
            EXPECT_EQ(cell(analyzer->selected(), "objname"), l.object);
            EXPECT_EQ(cell(analyzer->selected(), "dllname"), l.dllname);
        }
        run("celdramap.stopcompare");
    }
}

// The same picks while the list draws the map from its column table: the
// k-th namesake's grid row is selected, and a filter hiding it lets go.
TEST_F(analyzer_fixture, TreemapPicksItsRowInTheTable)
{
    treelist_t* widget = new treelist_t(list(), nullptr);
    list()->set_object(widget);
    widget->set_rect(0, 0, 400, 120);
    load(write_file("treemap_table_namesakes.map", kNamesakesMap));
    ASSERT_EQ(widget->table, &analyzer->functions);
    run("celdramap.treemap");
    xmlnode_t* one = treemap_entry(scene.find(ANALYZER_TREEMAP_PATH), {"(no library)", "one.obj"});
    ASSERT_NE(one, nullptr);
    std::vector<xmlnode_t*> leaves;
    for (xmlnode_t* leaf : one->children)
        if (cell(leaf, "text") == "_dup")
            leaves.push_back(leaf);
    ASSERT_EQ(leaves.size(), 2u);
    const struct {
        int leaf;
        const char* filter;
        const char* address;   // of the row selected
        int shown;             // rows the list shows after the pick
    } cases[] = {
        {0, "", "00401000", 3}, {1, "", "00401100", 3}, {0, "00401100", "00401000", 3}, {1, "00401100", "00401100", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.leaf) + " filtered by '" + c.filter + "'");
        run(("celdramap.filter \"" + std::string(c.filter) + "\"").c_str());
        commands.post("celdramap.treemapselect", nullptr, leaves[(size_t)c.leaf]);
        commands.run_queue();
        xmlnode_t* row = analyzer->selected();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(cell(row, "funname"), "_dup");
        EXPECT_EQ(cell(row, "address"), c.address);
        EXPECT_EQ(widget->row_count(), c.shown);
        EXPECT_EQ(widget->table, &analyzer->functions);
    }
}
