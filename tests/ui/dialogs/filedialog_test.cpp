// The file dialog on the shipped skin, without system windows, over
// folders the tests make: patterns and paths, what the list and the tree
// show (awkward names, hidden files, links and loops), what reaches the
// caller, the save mode's question, the remembered folders, the drop
// lists, and folders that vanish or cannot be read.
#include "ui/dialogs/filedialog.h"

#include "command/cmdmanager.h"
#include "common/core/resource_loader.h"
#include "common/platform/codepage.h"
#include "common/platform/config.h"
#include "common/platform/folders.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "input/inputstate.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/treelist.h"
#include "ui/dialogs/messagebox.h"
#include "ui/dialogs/popupmenu.h"
#include "ui/window/window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kData = std::string(CELDRA_SOURCE_DIR) + "/data";

std::string attr(const xmlnode_t* n, const char* key)
{
    const char* v = n ? n->attr_or_null(key) : nullptr;
    return v ? v : "<missing>";
}

// Takes what the dialog posts for its caller, the text as the caller reads it.
struct caller_t : cmdhandler_t {
    std::vector<std::string> got;
    void try1(bool* flag) override
    {
        const char* w = next_word();
        if (!w || std::string(w) != "test.picked") {
            *flag = false;
            return;
        }
        const char* text = next_text();
        got.push_back(text ? text : "<none>");
    }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

void touch(const std::string& path)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
}

std::string program_text(const std::string& utf8)
{
    string_t out;
    utf8_to_cp936(utf8.c_str(), out);
    return out.c_str();
}

struct FileDialogTest : testing::Test {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    scene_t scene;
    cmdmanager_t commands;
    inputstate_t input;
    drawlist_t list;
    caller_t caller;
    std::string root;

    void SetUp() override
    {
        g_config.clear();
        g_scene = &scene;
        g_cmdmanager = &commands;
        g_input = &input;
        g_drawlist = &list;
        res.add_data_folder(kData.c_str());
        system_doc.lower_names = skin_doc.lower_names = 1;
        ASSERT_TRUE(res.load("system.xml", system_doc) && system_doc.roots.count() > 0);
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        ASSERT_TRUE(skin_name && res.load(skin_name, skin_doc) && skin_doc.roots.count() > 0);
        scene.root->move_children(skin_doc.roots[0]);
        scene.root->move_children(system_doc.roots[0]);
        xmlnode_t* ui = scene.root->child_by_id("UserInterface");
        ui->move_children(scene.root->child_by_id("Window"));
        resource_loader_t loader = resource_loader_of(res);
        for (xmlnode_t* f : scene.root->child_by_id("Font")->children)
            f->set_object(font_create(*f, list, loader));
        for (xmlnode_t* w : ui->children)
            if (w->name == "window")
                build_window(w);
        commands.register_handler(filedialog_handler());
        commands.register_handler(&caller);
        g_config.get("ui.language") = "en";

        char tmpl[] = "/tmp/celdra-filedialog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override
    {
        std::system(("chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'").c_str());
        g_scene = nullptr;
        g_cmdmanager = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_config.clear();
    }

    xmlnode_t* node(const char* path) { return scene.find(path); }
    treelist_t* tree_of(const char* path) { return dynamic_cast<treelist_t*>(node(path)->object); }
    std::vector<std::string> rows(const char* key = "text")
    {
        std::vector<std::string> out;
        for (xmlnode_t* r : node(FILEDIALOG_LIST_PATH)->children)
            out.push_back(attr(r, key));
        return out;
    }
    xmlnode_t* row_named(const std::string& text)
    {
        for (xmlnode_t* r : node(FILEDIALOG_LIST_PATH)->children)
            if (attr(r, "text") == text)
                return r;
        return nullptr;
    }
    std::string address() { return get_text_by_path(FILEDIALOG_ADDRESS_PATH).c_str(); }
    bool box_shown() { return !(node(MESSAGEBOX_PATH)->flags & NODE_HIDDEN); }
    // The box's text without the line breaks it adds to fit.
    std::string box_text()
    {
        std::string text = get_text_by_path(MESSAGEBOX_PATH "/text").c_str();
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    }
    void close_box()
    {
        if (widget_t* w = widget_of(node(MESSAGEBOX_PATH)))
            scene.hide_window(w);
    }
    void run(const std::string& command)
    {
        commands.execute(command.c_str());
        commands.run_queue();
    }
    // A row's command as the list sends it: the list and the row as context.
    void row_command(const char* list_path, xmlnode_t* row, const char* command)
    {
        ASSERT_NE(row, nullptr) << command;
        commands.post(command, widget_of(node(list_path)), row);
        commands.run_queue();
    }
    void double_click(const std::string& text)
    {
        row_command(FILEDIALOG_LIST_PATH, row_named(text), "sys.openfile.fileopen");
    }
    void type_address(const std::string& text)
    {
        set_text_by_path(FILEDIALOG_ADDRESS_PATH, text.c_str());
        commands.post("sys.openfile.setaddress", widget_of(node(FILEDIALOG_ADDRESS_PATH)), nullptr);
        commands.run_queue();
    }
    bool dialog_shown() { return !(node(FILEDIALOG_PATH)->flags & NODE_HIDDEN); }
};

}   // namespace

TEST(FileDialogPatterns, MatchFileNamesByTheirTypes)
{
    struct match_case {
        const char* name;
        const char* patterns;
        bool matches;
    } cases[] = {
        {"app.map", "", true},
        {"app.map", "*.map", true},
        {"APP.MAP", "*.map", true},   // the type's case does not matter
        {"app.map.bak", "*.map", false},
        {"map", "*.map", false},
        {".map", "*.map", false},   // hidden: only a pattern for hidden names lists it
        {"app.txt", "*.map, *.txt", true},
        {"app.txt", "*.*", true},
        {".profile", "*.*", false},
        {".profile", ".*", true},
        {".profile", ".profile", true},
        {"readme", "readme", true},
        {"readme.txt", "readme", false},
        {"\xB1\xED.map", "*.map", true},
        {"\xB1\xC1", "*\xB1\xE1", false},   // a trail byte is no letter to fold
        {"app.map", "*", true},
        {"app.map", "*.", false},
        {"app.map", "app*", true},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(filedialog_matches(c.name, c.patterns), c.matches) << c.name << " / " << c.patterns;
}

TEST(FileDialogPatterns, AFileTypeGivesThePatternsInItsParentheses)
{
    EXPECT_STREQ(filedialog_patterns_of("Microsoft Visual Studio MapFile(*.map)").c_str(), "*.map");
    EXPECT_STREQ(filedialog_patterns_of("Texts(*.txt;*.log)").c_str(), "*.txt,*.log");
    EXPECT_STREQ(filedialog_patterns_of("All File(*.*)").c_str(), "*.*");
    EXPECT_STREQ(filedialog_patterns_of("*.xml").c_str(), "*.xml");
}

TEST(FileDialogPaths, TypedPathsBecomeFolders)
{
    const std::string home = home_folder().c_str();
    struct path_case {
        const char* typed;
        const char* base;
        std::string folder;
    } cases[] = {
        {"", "/tmp", FILEDIALOG_TOP},
        {"Computer", "/tmp", FILEDIALOG_TOP},
        {"/", "/tmp", "/"},
        {"/usr//share/", "/tmp", "/usr/share"},
        {"/usr/./share/../lib", "/tmp", "/usr/lib"},
        {"/..", "/tmp", "/"},
        {"maps", "/work/shared", "/work/shared/maps"},
        {"../x", "/work/shared", "/work/x"},
        {"x", "Computer", "/x"},
        {"~", "/tmp", home},
        {"~/maps", "/tmp", home + "/maps"},
        {"~user", "/tmp", "/tmp/~user"},
    };
    for (const path_case& c : cases)
        EXPECT_EQ(std::string(filedialog_normal_path(c.typed, c.base).c_str()), c.folder) << c.typed;
    struct parent_case {
        const char* path;
        const char* parent;
    } parents[] = {{"/", FILEDIALOG_TOP}, {"/usr", "/"}, {"/usr/share", "/usr"}, {FILEDIALOG_TOP, FILEDIALOG_TOP}};
    for (const parent_case& c : parents)
        EXPECT_STREQ(filedialog_parent(c.path).c_str(), c.parent) << c.path;
}

TEST(FileDialogPlaces, RootHomeAndMediaStandForDrives)
{
    array_t<place_t> places;
    list_places_from("/home/ann",
                     "/dev/sda1 / ext4 rw 0 0\n"
                     "proc /proc proc rw 0 0\n"
                     "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                     "/dev/sr0 /media/ann/DISC iso9660 ro 0 0\n"
                     "srv:/export /mnt/share nfs4 rw 0 0\n"
                     "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
                     "/dev/sdd1 /run/media/ann/CAM exfat rw 0 0\n"
                     "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n",
                     places);
    std::vector<std::string> got;
    for (const place_t& p : places)
        got.push_back(std::string(p.path.c_str()) + "=" + std::to_string((int)p.kind));
    EXPECT_EQ(got, (std::vector<std::string>{"/=0", "/home/ann=0", "/media/ann/USB STICK=1", "/media/ann/DISC=3",
                                             "/mnt/share=2", "/mnt/data=0", "/run/media/ann/CAM=1"}));
}

TEST_F(FileDialogTest, TheListShowsFoldersFirstThenTheFilesOfTheType)
{
    mkdir((root + "/b folder").c_str(), 0755);
    mkdir((root + "/A folder").c_str(), 0755);
    mkdir((root + "/.hidden folder").c_str(), 0755);
    mkdir((root + "/\xe4\xb8\xad\xe6\x96\x87").c_str(), 0755);   // 中文
    for (const char* f : {"z.map", "it's; odd.map", "B.MAP", "notes.txt", ".secret.map", "\xe5\x9c\xb0\xe5\x9b\xbe.map",
                          "caf\xc3\xa9 \xf0\x9f\x98\x80.map", "bad\xff\xfe.map"})
        touch(root + "/" + f);
    filedialog_open_file(root.c_str(), "test.picked", "Map Files(*.map)");
    EXPECT_EQ(address(), root);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"..", "A folder", "b folder", program_text("\xe4\xb8\xad\xe6\x96\x87"), "B.MAP",
                                        "bad??.map", program_text("caf\xc3\xa9 \xf0\x9f\x98\x80.map"), "it's; odd.map",
                                        "z.map", program_text("\xe5\x9c\xb0\xe5\x9b\xbe.map")}));
    EXPECT_EQ(rows("icon")[0], "icon_upfolder");
    EXPECT_EQ(rows("icon")[1], "icon_folder");
    EXPECT_EQ(rows("icon")[5], "icon_file");
    // The name that is no UTF-8 is shown greyed and refused with a reason.
    EXPECT_EQ(attr(row_named("bad??.map"), "textcolor"), "ff999999");
    double_click("bad??.map");
    EXPECT_TRUE(box_shown());
    EXPECT_NE(box_text().find("not valid UTF-8"), std::string::npos) << box_text();
    close_box();
    EXPECT_TRUE(caller.got.empty());
    // The others reach the caller byte for byte, and open as the system names them.
    for (const std::string& name : {std::string("it's; odd.map"), program_text("caf\xc3\xa9 \xf0\x9f\x98\x80.map"),
                                    program_text("\xe5\x9c\xb0\xe5\x9b\xbe.map")}) {
        caller.got.clear();
        filedialog_open_file(root.c_str(), "test.picked", "Map Files(*.map)");
        double_click(name);
        ASSERT_EQ(caller.got, std::vector<std::string>{root + "/" + name}) << name;
        EXPECT_TRUE(path_is_file(caller.got[0].c_str())) << name;
        EXPECT_FALSE(dialog_shown());
    }
    // Other types from the drop list, and the hidden files only for a type that names them.
    run("sys.openfile.setfiletype 'All File(*.*)'");
    EXPECT_EQ(rows().size(), 11u);
    run("sys.openfile.setfiletype 'Dot files(.*)'");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "A folder", "b folder", program_text("\xe4\xb8\xad\xe6\x96\x87"),
                                                ".secret.map"}));
}

TEST_F(FileDialogTest, LinksAreFollowedButLoopsAndDeadEndsAreLeftOut)
{
    mkdir((root + "/real").c_str(), 0755);
    mkdir((root + "/real/inner").c_str(), 0755);
    touch(root + "/real/a.map");
    ASSERT_EQ(symlink("real", (root + "/to-real").c_str()), 0);
    ASSERT_EQ(symlink("real/a.map", (root + "/to-a.map").c_str()), 0);
    ASSERT_EQ(symlink("..", (root + "/real/up").c_str()), 0);    // back to a parent
    ASSERT_EQ(symlink(".", (root + "/real/self").c_str()), 0);   // to itself
    ASSERT_EQ(symlink("loop2", (root + "/loop1").c_str()), 0);   // a chain that loops
    ASSERT_EQ(symlink("loop1", (root + "/loop2").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (root + "/dead").c_str()), 0);
    filedialog_open_file(root.c_str(), "test.picked", "");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "real", "to-real", "to-a.map"}));
    double_click("to-real");
    EXPECT_EQ(address(), root + "/to-real");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "inner", "a.map"}));
    // The tree went down to the link and shows it selected; the loop rows are not there.
    xmlnode_t* selected = tree_of(FILEDIALOG_TREE_PATH)->get_selected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(attr(selected, "name"), root + "/to-real");
    ASSERT_EQ(selected->child_count(), 1);
    EXPECT_EQ(attr(selected->child(0), "text"), "inner");
    EXPECT_TRUE(selected->child(0)->flags & ROW_BUTTON_INERT);
}

TEST_F(FileDialogTest, TheTreeOpensDownToTheStartFolderAndExpandsOnRequest)
{
    mkdir((root + "/one").c_str(), 0755);
    mkdir((root + "/one/two").c_str(), 0755);
    mkdir((root + "/one/two/three").c_str(), 0755);
    mkdir((root + "/onex").c_str(), 0755);   // a name that starts like the path's step
    filedialog_open_folder((root + "/one/two").c_str(), "test.picked");
    treelist_t* tree = tree_of(FILEDIALOG_TREE_PATH);
    xmlnode_t* two = tree->get_selected();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(attr(two, "name"), root + "/one/two");
    EXPECT_FALSE(two->flags & ROW_COLLAPSED);
    ASSERT_EQ(two->child_count(), 1);
    xmlnode_t* three = two->child(0);
    EXPECT_TRUE(three->flags & ROW_BUTTON_INERT);
    // A collapsed folder gets its rows when opened, and closes again.
    row_command(FILEDIALOG_TREE_PATH, three, "sys.openfile.openclose");
    EXPECT_TRUE(three->flags & ROW_COLLAPSED);   // inert: nothing happens
    row_command(FILEDIALOG_TREE_PATH, two, "sys.openfile.openclose");
    EXPECT_TRUE(two->flags & ROW_COLLAPSED);
    row_command(FILEDIALOG_TREE_PATH, two, "sys.openfile.openclose");
    EXPECT_FALSE(two->flags & ROW_COLLAPSED);
    EXPECT_EQ(two->child_count(), 1);
    // In folder mode OK gives the folder shown.
    row_command(FILEDIALOG_TREE_PATH, three, "sys.openfile.select");
    EXPECT_EQ(address(), root + "/one/two/three");
    run("sys.openfile.ok");
    EXPECT_EQ(caller.got, std::vector<std::string>{root + "/one/two/three"});
}

TEST_F(FileDialogTest, SaveModeFadesFilesAndAsksBeforeReplacing)
{
    touch(root + "/old.xml");
    mkdir((root + "/sub").c_str(), 0755);
    filedialog_save_file(root.c_str(), "test.picked", "new.xml");
    EXPECT_EQ(get_text_by_path(FILEDIALOG_FILENAME_PATH), "new.xml");
    EXPECT_EQ(attr(row_named("old.xml"), "textcolor"), "55555555");
    EXPECT_EQ(attr(row_named("sub"), "textcolor"), "<missing>");
    // A new name is taken at once.
    run("sys.openfile.ok");
    EXPECT_EQ(caller.got, std::vector<std::string>{root + "/new.xml"});
    // A file's name goes to the name box; OK then asks, and only "OK" takes it.
    caller.got.clear();
    filedialog_save_file(root.c_str(), "test.picked", "");
    run("sys.openfile.ok");
    EXPECT_TRUE(caller.got.empty());   // no name, nothing
    double_click("old.xml");
    EXPECT_EQ(get_text_by_path(FILEDIALOG_FILENAME_PATH), "old.xml");
    run("sys.openfile.ok");
    EXPECT_TRUE(caller.got.empty());
    ASSERT_TRUE(box_shown());
    EXPECT_NE(box_text().find("old.xml already exists"), std::string::npos) << box_text();
    xmlnode_t* yes = node(MESSAGEBOX_PATH)->child_by_id("btn1");
    commands.post(attr(yes, "command").c_str(), widget_of(yes), nullptr);
    commands.run_queue();
    EXPECT_EQ(caller.got, std::vector<std::string>{root + "/old.xml"});
    EXPECT_FALSE(dialog_shown());
    // A whole path typed into the name box names its own folder, also while
    // the dialog shows the places; a bare name there has no folder to go to.
    for (const char* start : {root.c_str(), ""}) {
        caller.got.clear();
        filedialog_save_file(start, "test.picked", "bare.cpp");
        if (!*start) {
            run("sys.openfile.ok");
            EXPECT_TRUE(caller.got.empty());
        }
        set_text_by_path(FILEDIALOG_FILENAME_PATH, (root + "/sub/typed.cpp").c_str());
        run("sys.openfile.ok");
        EXPECT_EQ(caller.got, std::vector<std::string>{root + "/sub/typed.cpp"}) << "start '" << start << "'";
    }
    // A name that is a folder goes into it.
    caller.got.clear();
    filedialog_save_file(root.c_str(), "test.picked", "sub");
    run("sys.openfile.ok");
    EXPECT_EQ(address(), root + "/sub");
    EXPECT_TRUE(caller.got.empty());
    // Opened again and again, the tiles that belong to every mode (frame,
    // background) stay shown.
    filedialog_open_file(root.c_str(), "test.picked", "Maps(*.map)");
    for (xmlnode_t* t : node(FILEDIALOG_PATH)->child_by_id("resizedraw")->children) {
        if (!t->attr_or_null("case")) {
            EXPECT_FALSE(t->flags & NODE_HIDDEN) << attr(t, "src");
        }
    }
}

TEST_F(FileDialogTest, TheCallersFolderAndTheHistoryAreRemembered)
{
    mkdir((root + "/maps").c_str(), 0755);
    touch(root + "/maps/a.map");
    run("sysdialog.openfile test.picked 'Map Files(*.map)'");
    EXPECT_EQ(address(), FILEDIALOG_TOP);
    type_address(root + "/maps/a.map");   // a typed file opens
    EXPECT_EQ(caller.got, std::vector<std::string>{root + "/maps/a.map"});
    run("sysdialog.openfile test.picked 'Map Files(*.map)'");
    EXPECT_EQ(address(), root + "/maps");
    // A folder that has gone since: the nearest one above it that is still there.
    std::system(("rm -rf '" + root + "/maps'").c_str());
    run("sysdialog.openfile test.picked 'Map Files(*.map)'");
    EXPECT_EQ(address(), root);
    // The address bar's list: the remembered folders first, then the places.
    popup_clear();
    run("popupmenu.dynamic sys.openfile.addressbar");
    xmlnode_t* popup = node(POPUP_LIST_PATH);
    ASSERT_GE(popup->child_count(), 2);
    EXPECT_EQ(attr(popup->child(0), "text"), root + "/maps");
    EXPECT_EQ(attr(popup->child(1), "text"), "/");
    popup_clear();
    run("popupmenu.dynamic sys.openfile.filetype");
    ASSERT_EQ(popup->child_count(), 2);
    EXPECT_EQ(attr(popup->child(0), "text"), "Map Files(*.map)");
    EXPECT_EQ(attr(popup->child(1), "text"), "All File(*.*)");
}

TEST_F(FileDialogTest, AFolderThatGoesAwayOrCannotBeReadSaysSo)
{
    mkdir((root + "/shown").c_str(), 0755);
    mkdir((root + "/shown/sub").c_str(), 0755);
    filedialog_open_file((root + "/shown").c_str(), "test.picked", "");
    xmlnode_t* sub = row_named("sub");
    std::system(("rm -rf '" + root + "/shown'").c_str());
    row_command(FILEDIALOG_LIST_PATH, sub, "sys.openfile.fileopen");
    ASSERT_TRUE(box_shown());
    EXPECT_NE(box_text().find("does not exist"), std::string::npos) << box_text();
    close_box();
    // Refreshing the vanished folder falls back to the one above it.
    type_address(root + "/shown");
    EXPECT_TRUE(box_shown());
    close_box();
    EXPECT_EQ(address(), root);
    EXPECT_EQ(rows(), std::vector<std::string>{".."});
    // A typed path that leads nowhere keeps the folder shown.
    type_address(root + "/nothing here");
    EXPECT_TRUE(box_shown());
    close_box();
    EXPECT_EQ(address(), root);

    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    mkdir((root + "/locked").c_str(), 0000);
    filedialog_open_file(root.c_str(), "test.picked", "");
    double_click("locked");
    ASSERT_TRUE(box_shown());
    EXPECT_NE(box_text().find("permission denied"), std::string::npos) << box_text();
    EXPECT_EQ(address(), root);
}

TEST_F(FileDialogTest, TheSplitterStopsShortOfBothEdgesAndTheListKeepsItsWidth)
{
    filedialog_open_file(root.c_str(), "test.picked", "");
    widget_t* window = widget_of(node(FILEDIALOG_PATH));
    widget_t* bar = widget_of(node(FILEDIALOG_BAR_PATH));
    ASSERT_TRUE(window && bar);
    const int32_t w = window->width;
    struct drag_case {
        int32_t dragged_to;   // the bar's x as the drag left it
        int32_t lands_at;
    } cases[] = {{300, 300}, {10, 50}, {w - 20, w - 60}, {w - 60, w - 60}, {50, 50}};
    for (const drag_case& c : cases) {
        bar->x = c.dragged_to;
        run("sys.openfile.dragbar");
        EXPECT_EQ(bar->x, c.lands_at) << c.dragged_to;
        // The tree ends where the bar starts (its own scroll bar inside it).
        EXPECT_EQ(attr(node(FILEDIALOG_TREE_PATH), "move"), "8,50," + std::to_string(c.lands_at - w) + ",-38")
            << c.dragged_to;
        EXPECT_EQ(widget_of(node(FILEDIALOG_LIST_PATH))->x, c.lands_at + 10) << c.dragged_to;
    }
    // Stored from the right edge: a wider window keeps the list's width.
    bar->x = 300;
    run("sys.openfile.dragbar");
    const int32_t list_width = widget_of(node(FILEDIALOG_LIST_PATH))->width;
    window->width = w + 100;
    scene.layout(window);
    EXPECT_EQ(widget_of(node(FILEDIALOG_LIST_PATH))->width, list_width);
    EXPECT_EQ(bar->x, 400);
}
