// The shipped documents and skin images: they parse, merge the way start-up
// merges them, hold every node the program looks up by path, name only
// regions that exist, and their images decode with the texels that the
// program addresses by fixed coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/core/xmlnode.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "gfx/drawlist.h"
#include "gfx/image_decoders.h"
#include "gfx/image_loader.h"
#include "gfx/texture_pages.h"

namespace {

// The folder is fixed at compile time through CELDRA_SOURCE_DIR, so the tests read the shipped
// data whatever directory they are started from.
const std::string kData = std::string(CELDRA_SOURCE_DIR) + "/data";

// A rectangle in texels. x and y are the top-left corner and w and h the size, so the last column
// covered is x + w - 1. The defaults make it empty, and a loop over its rows then does nothing.
struct rect4_t {
    int x = 0, y = 0, w = 0, h = 0;
};

// Both documents loaded from data/ and merged into one tree, as start-up does.
struct skin_fixture : ::testing::Test {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    xmlnode_t root;
    // These record how far SetUp() got. skin_ok can be true only if system_ok is, so a test that
    // needs the merged tree may assert skin_ok alone.
    bool system_ok = false, skin_ok = false;

    // Loads the system document, takes the skin's name from it, then joins both trees under root.
    // A failed load returns early without a gtest failure, so a test has to assert the flags
    // before it uses root.
    void SetUp() override
    {
        res.add_data_folder(kData.c_str());
        // Set before either document is loaded, because load() already does the parsing: the roots
        // are read right after it.
        system_doc.lower_names = skin_doc.lower_names = 1;
        system_ok = res.load("system.xml", system_doc) && system_doc.roots.count() > 0;
        if (!system_ok)
            return;
        // The skin document is not named here; an attribute on the system document's root picks
        // it. If the attribute is missing the pointer is null, and the && chain stops before
        // load() would receive it.
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        skin_ok = skin_name && res.load(skin_name, skin_doc) && skin_doc.roots.count() > 0;
        if (!skin_ok)
            return;
        // Joining the children under one nameless root drops both documents' own root elements
        // from the paths, so a lookup starts at "Bitmap" or "UserInterface".
        root.move_children(skin_doc.roots[0]);
        root.move_children(system_doc.roots[0]);
        // Looked up only after both moves, so it does not matter which document brings which node.
        // The Window node stays in the tree, emptied, and a test checks that it is.
        xmlnode_t* windows = root.child_by_id("Window");
        xmlnode_t* ui = root.child_by_id("UserInterface");
        if (windows && ui)
            ui->move_children(windows);
    }

    // Follows a slash-separated path of ids down from the merged root, as in
    // "UserInterface/popupmenu/treelist". Callers compare the result with null to find out that a
    // node is absent.
    xmlnode_t* node(const char* path) const { return root.find_path(path); }

    // The region's rectangle on the stacked page (pos, size, and layer's 256-row shift).
    bool region(const char* name, rect4_t& r) const
    {
        // A null or empty name and an absent Bitmap node all end in false, with r left as the
        // caller passed it.
        xmlnode_t* bitmap = node("Bitmap");
        xmlnode_t* n = bitmap && name && *name ? bitmap->child_by_id(name) : nullptr;
        if (!n)
            return false;
        const char* pos = n->attr_or_null("pos");
        const char* size = n->attr_or_null("size");
        // Both values need a comma because the second number is read from one character behind it;
        // without this check the + 1 would be applied to a null pointer.
        if (!pos || !size || !std::strchr(pos, ',') || !std::strchr(size, ','))
            return false;
        // atoi stops at the first character that cannot belong to the number. For "240,160" the
        // first call reads 240, and the second, started behind the comma, reads 160.
        r.x = atoi(pos), r.y = atoi(std::strchr(pos, ',') + 1);
        r.w = atoi(size), r.h = atoi(std::strchr(size, ',') + 1);
        // For example, a region at y 10 in layer 2 starts at row 10 + 2 * 256 = 522 of the stacked
        // page. Without the attribute, y counts from the top of the page.
        if (const char* layer = n->attr_or_null("layer"))
            r.y += 256 * atoi(layer);
        // r is already filled when a size of zero or less fails here, so callers must go by the
        // result. The page bounds are not known here; the test of the named regions compares the
        // edges with them.
        return r.w > 0 && r.h > 0;
    }
};

// Appends n and its descendants in document order, a parent before its children. out is not
// cleared first, and n must not be null.
void walk(xmlnode_t* n, std::vector<xmlnode_t*>& out)
{
    out.push_back(n);
    for (xmlnode_t* c : n->children)
        walk(c, out);
}

// Code page 936 text as the documents must hold it: GB2312 pairs only.
bool is_gb2312(const char* s)
{
    // The bytes are read as unsigned because, where char is signed, 0xA1 and above would be
    // negative and the range checks would misjudge them.
    for (const unsigned char* p = (const unsigned char*)s; *p; p++) {
        if (*p < 0x80)
            continue;
        // "\xB2\xE9" passes, while "\x81\x40" fails at its first byte. A lead byte at the very end
        // meets the terminating zero as p[1], which is below 0xA1, so the loop cannot run past the
        // string.
        if (*p < 0xA1 || *p > 0xF7 || p[1] < 0xA1 || p[1] > 0xFE)
            return false;
        // Skips the second byte of the pair, and the loop's own step then reaches the next
        // character. Otherwise that byte would be judged as a lead, and one of 0xFE would be
        // refused.
        p++;
    }
    return true;
}

// Checks the length of a number list without parsing it: "5,78,-5,-23" has 3 commas, hence four
// numbers. A null string counts 0, so a missing attribute fails the same expectation as a short
// one.
int commas(const char* s)
{
    int n = 0;
    for (; s && *s; s++)
        n += *s == ',';
    return n;
}

TEST_F(skin_fixture, system_document_names_the_skin_registry_key_tool_and_startup_command)
{
    ASSERT_TRUE(system_ok);
    ASSERT_TRUE(skin_ok);
    xmlnode_t* process = node("Process");
    ASSERT_NE(process, nullptr);
    // Asserted and not just expected, because child(0) is read next.
    ASSERT_EQ(process->child_count(), 1);
    EXPECT_EQ(process->child(0)->name, "ruradoraze");
    // This attribute sits on the document's own root element, which the merge does not move, so it
    // is read from system_doc and not from root.
    const char* regpath = system_doc.roots[0]->attr_or_null("regpath");
    ASSERT_NE(regpath, nullptr);
    EXPECT_GT(std::strlen(regpath), 0u);
    xmlnode_t* command = root.child_by_name("command");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text, "ruradoraze.showmap");
}

// Each path, and the element kind the code expects there (empty: any).
struct expected_node_t {
    const char* path;
    const char* kind;
};

// The path is followed by id, while kind is compared with the element name: the node with the id
// filename must be an input element. The four top-level sections leave kind empty, so only their
// existence is checked.
const expected_node_t kPaths[] = {
    {"UserInterface", ""},
    {"Process", ""},
    {"Bitmap", ""},
    {"Font", ""},
    {"UserInterface/popupmenu", "window"},
    {"UserInterface/popupmenu/treelist", "treelist"},
    {"UserInterface/messagebox", "window"},
    {"UserInterface/messagebox/text", "input"},
    {"UserInterface/messagebox/resizedraw/icon", "tile"},
    {"UserInterface/messagebox/resizedraw/title", "tile"},
    {"UserInterface/messagebox/btn1", "button"},
    {"UserInterface/messagebox/btn2", "button"},
    {"UserInterface/openfile", "window"},
    {"UserInterface/openfile/addressbar", "combo"},
    {"UserInterface/openfile/bar", "button"},
    {"UserInterface/openfile/filelist", "treelist"},
    {"UserInterface/openfile/filename", "input"},
    {"UserInterface/openfile/filetype", "combo"},
    {"UserInterface/openfile/treelist", "treelist"},
    {"UserInterface/console", "window"},
    {"UserInterface/console/editbox", "input"},
    {"UserInterface/inspector", "window"},
    {"UserInterface/mediaplayer", "window"},
    {"UserInterface/mediaplayer/treelist", "treelist"},
    {"UserInterface/texteditor", "window"},
    {"UserInterface/texteditor/edit", "input"},
    {"UserInterface/colorpicker", "window"},
    {"UserInterface/colorpicker/panel", "panel"},
    {"UserInterface/colorpicker/text", "input"},
    {"UserInterface/ruradoraze", "window"},
    {"UserInterface/ruradoraze/menu", "menu"},
    {"UserInterface/ruradoraze/treelist", "treelist"},
    {"UserInterface/ruradoraze/resizedraw/staticbar", "tile"},
    {"UserInterface/celdramap.findcrash", "window"},
    {"UserInterface/celdramap.findcrash/address", "combo"},
    {"UserInterface/celdramap.findcrash/resizedraw/title", "tile"},
    {"UserInterface/celdramap.findcrash/btn1", "button"},
    {"UserInterface/celdramap.findcrash/btn2", "button"},
};

TEST_F(skin_fixture, every_path_the_program_looks_up_exists_with_its_kind)
{
    ASSERT_TRUE(skin_ok);
    for (const expected_node_t& e : kPaths) {
        xmlnode_t* n = node(e.path);
        ASSERT_NE(n, nullptr) << e.path;
        if (*e.kind) {
            EXPECT_EQ(n->name, e.kind) << e.path;
        }
    }
    EXPECT_EQ(node("Window")->child_count(), 0) << "every window moves to UserInterface";
}

TEST_F(skin_fixture, windows_have_their_skin_layer_first_and_complete_moves)
{
    ASSERT_TRUE(skin_ok);
    xmlnode_t* ui = node("UserInterface");
    ASSERT_NE(ui, nullptr);
    // Collects the ids so that the required windows can be looked up after the loop. A set keeps
    // one copy of each, so a count of 1 shows that a window is present but not that its id is
    // unique.
    std::set<std::string> ids;
    for (xmlnode_t* w : ui->children) {
        ids.insert(w->id.c_str());
        EXPECT_EQ(w->name, "window") << w->id.c_str();
        ASSERT_GT(w->child_count(), 0) << w->id.c_str();
        // The part loop below takes the child at index 0 for the drawing layer and later ones for
        // controls, so this position is part of the format.
        EXPECT_EQ(w->child(0)->id, "resizedraw") << w->id.c_str();
        EXPECT_EQ(commas(w->attr_or_null("size")), 1) << w->id.c_str();
        if (w->id != "popupmenu") {
            EXPECT_NE(w->attr_or_null("text"), nullptr) << w->id.c_str() << " has no title";
        }
        for (int i = 0; i < w->child_count(); i++) {
            xmlnode_t* layer_or_control = w->child(i);
            std::vector<xmlnode_t*> parts;
            // For the layer, the children are checked for a move and the layer itself is not. For
            // a control it is the other way round.
            if (i == 0)
                parts.assign(layer_or_control->children.begin(), layer_or_control->children.end());
            else
                parts.push_back(layer_or_control);
            for (xmlnode_t* p : parts) {
                // A complete move has four numbers and so three commas, like "200,50,210,-38". The
                // conditional in the message keeps a missing attribute from being streamed as a
                // null pointer.
                EXPECT_EQ(commas(p->attr_or_null("move")), 3)
                    << w->id.c_str() << "/" << p->id.c_str() << " move=" << (p->attr_or_null("move") ? p->attr_or_null("move") : "");
            }
        }
    }
    for (const char* id : {"popupmenu", "console", "inspector", "openfile", "messagebox", "mediaplayer", "texteditor",
                           "colorpicker", "ruradoraze", "celdramap.findcrash"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    // The popup is recognised by its id; the solo dialogs keep the others back.
    EXPECT_NE(std::strstr(node("UserInterface/messagebox")->attr("flag").c_str(), "solo"), nullptr);
    // A substring search, so flag may hold other words besides solo.
    EXPECT_NE(std::strstr(node("UserInterface/celdramap.findcrash")->attr("flag").c_str(), "solo"), nullptr);
    EXPECT_EQ(node("UserInterface/ruradoraze")->attr("exstyle"), "dragaccept");
}

TEST_F(skin_fixture, main_window_menu_and_table_are_wired_to_the_analyzer)
{
    ASSERT_TRUE(skin_ok);
    xmlnode_t* list = node("UserInterface/ruradoraze/treelist");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->attr("treetype"), "celdra");
    EXPECT_EQ(list->attr("tableclick"), "celdra.tableclick");
    EXPECT_EQ(list->attr("rightclick"), "celdramap.popupmenu");
    EXPECT_EQ(list->attr("move"), "5,78,-5,-23");

    xmlnode_t* menu = node("UserInterface/ruradoraze/menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->child_count(), 3);
    // File: load, separator, the recent-map placeholder, separator, compare and
    // stop comparing, separator, quit. The
    // recent maps are rebuilt between the two separators.
    xmlnode_t* file = menu->child(0);
    // Asserted because indices up to 7 are read below. The checks go by position, so an entry
    // added in the middle shifts those after it.
    ASSERT_EQ(file->child_count(), 8);
    EXPECT_EQ(file->child(0)->attr("command"),
              "sysdialog.openfile celdramap.load 'Microsoft Visual Studio MapFile(*.map)'");
    // A separator is an item with an empty text. The placeholder at index 2 must therefore have
    // one, or it could not be told from the separators around it.
    EXPECT_TRUE(file->child(1)->attr("text").empty());
    EXPECT_FALSE(file->child(2)->attr("text").empty());
    EXPECT_TRUE(file->child(3)->attr("text").empty());
    EXPECT_EQ(file->child(4)->attr("command"),
              "sysdialog.openfile celdramap.compare 'Microsoft Visual Studio MapFile(*.map)'");
    EXPECT_EQ(file->child(5)->attr("command"), "celdramap.stopcompare");
    EXPECT_TRUE(file->child(6)->attr("text").empty());
    EXPECT_EQ(file->child(7)->attr("command"), "quit");

    // Commands are gathered from the whole menu tree, so the check below does not depend on which
    // submenu holds an entry. Items without a command attribute are left out.
    std::set<std::string> commands;
    std::vector<xmlnode_t*> all;
    walk(menu, all);
    for (xmlnode_t* n : all)
        if (const char* c = n->attr_or_null("command"))
            commands.insert(c);
    for (const char* c : {"celdramap.groupby [none]", "celdramap.groupby classname", "celdramap.groupby dllname",
                          "celdramap.groupby objname", "celdramap.groupby segment", "celdramap.export excel",
                          "celdramap.export html", "celdramap.findcrash", "celdramap.switchlang", "celdramap.about"})
        EXPECT_EQ(commands.count(c), 1u) << c;
    // Looks at the direct children of the second menu only, and passes over those with other
    // commands. The group-by entries must all name the same icon_check value.
    for (xmlnode_t* entry : menu->child(1)->children)
        if (entry->attr("command").starts_with("celdramap.groupby")) {
            EXPECT_EQ(entry->attr("icon_check"), "ui.celdramap.groupby") << entry->attr("command").c_str();
        }

    EXPECT_EQ(node("UserInterface/celdramap.findcrash/address")->attr("droplist"), "celdramap.findaddress");
    EXPECT_EQ(node("UserInterface/celdramap.findcrash/btn1")->attr("command"), "sysmenu.hide;celdramap.findcrash.ok");
    EXPECT_EQ(node("UserInterface/console/editbox")->attr("command"), "sys.console.return");
    EXPECT_EQ(node("UserInterface/popupmenu/treelist")->attr("treetype"), "menu");
}

TEST_F(skin_fixture, file_dialog_binds_its_commands)
{
    ASSERT_TRUE(skin_ok);
    // One row per attribute, so a node with several bindings, such as the bar, appears several
    // times. The values are compared whole.
    const struct {
        const char* path;
        const char* key;
        const char* value;
    } bindings[] = {
        {"UserInterface/openfile", "callback", "sys.openfile.dragwin"},
        {"UserInterface/openfile/bar", "callback", "sys.openfile.dragbar"},
        {"UserInterface/openfile/bar", "cursor", "resize_right"},
        {"UserInterface/openfile/bar", "flag", "dragable"},
        {"UserInterface/openfile/treelist", "leftclick", "sys.openfile.select"},
        {"UserInterface/openfile/treelist", "doubleclick", "sys.openfile.openclose"},
        {"UserInterface/openfile/filelist", "doubleclick", "sys.openfile.fileopen"},
        {"UserInterface/openfile/addressbar", "droplist", "sys.openfile.addressbar"},
        {"UserInterface/openfile/addressbar", "command", "sys.openfile.setaddress"},
        {"UserInterface/openfile/filetype", "droplist", "sys.openfile.filetype"},
        {"UserInterface/openfile/filetype", "flag", "readonly"},
        {"UserInterface/openfile/btnok", "command", "sys.openfile.ok"},
        {"UserInterface/openfile/btncancel", "command", "sysmenu.hide"},
    };
    for (const auto& b : bindings) {
        xmlnode_t* n = node(b.path);
        ASSERT_NE(n, nullptr) << b.path;
        EXPECT_EQ(n->attr(b.key), b.value) << b.path << " " << b.key;
    }
    // The splitter's first number starts the tree's right edge; the lists start at y 50.
    EXPECT_EQ(node("UserInterface/openfile/bar")->attr("move"), "200,50,210,-38");
}

TEST_F(skin_fixture, fonts_have_an_english_a_chinese_and_a_title_face)
{
    ASSERT_TRUE(skin_ok);
    xmlnode_t* fonts = node("Font");
    ASSERT_NE(fonts, nullptr);
    ASSERT_GE(fonts->child_count(), 3);
    bool chinese_face = false;
    for (xmlnode_t* f : fonts->children) {
        EXPECT_EQ(f->name, "font");
        EXPECT_GT(atoi(f->attr("fontsize").c_str()), 8) << f->id.c_str();
        EXPECT_FALSE(f->attr("fontname").empty()) << f->id.c_str();
        // A Chinese face name shows by bytes of 0x80 and above, which ASCII text does not have.
        // The cast is needed where char is signed, and |= keeps a hit from an earlier font.
        for (const char* p = f->attr("fontname").c_str(); *p; p++)
            chinese_face |= (unsigned char)*p >= 0x80;
    }
    EXPECT_TRUE(chinese_face);
    EXPECT_EQ(fonts->child(0)->attr("fontname"), "Tahoma");
    EXPECT_NE(fonts->child_by_id("title"), nullptr);
    // Every font a control or tile names is declared.
    std::vector<xmlnode_t*> all;
    walk(node("UserInterface"), all);
    for (xmlnode_t* n : all)
        if (const char* f = n->attr_or_null("font")) {
            EXPECT_NE(fonts->child_by_id(f), nullptr) << n->id.c_str() << " font=" << f;
        }
}

TEST_F(skin_fixture, texts_are_gb2312_and_every_english_label_has_its_chinese_one)
{
    ASSERT_TRUE(skin_ok);
    std::vector<xmlnode_t*> all;
    // Starting at root covers fonts, regions and commands as well as windows. Only attribute
    // values are examined, not the text inside elements.
    walk(&root, all);
    // Counts bytes, so one GB2312 pair adds 2. The total only has to be above zero: a skin that
    // had lost its Chinese would be pure ASCII and still pass is_gb2312().
    int chinese = 0;
    for (xmlnode_t* n : all) {
        for (int i = 0; i < n->attrs.count(); i++) {
            EXPECT_TRUE(is_gb2312(n->attrs.value(i).c_str())) << n->id.c_str() << " " << n->attrs.key(i).c_str();
            for (const char* c = n->attrs.value(i).c_str(); *c; c++)
                chinese += (unsigned char)*c >= 0x80;
        }
        // The pairing is checked in one direction: en requires text, but a text without en is
        // accepted.
        if (n->attr_or_null("en")) {
            EXPECT_NE(n->attr_or_null("text"), nullptr) << n->id.c_str();
        }
    }
    EXPECT_GT(chinese, 0);
    // The Chinese title of the crash dialog, as GB2312 bytes.
    EXPECT_EQ(node("UserInterface/celdramap.findcrash")->attr("text"),
              "\xB2\xE9\xD5\xD2\xB3\xCC\xD0\xF2\xB1\xC0\xC0\xA3\xB5\xD8\xD6\xB7");
}

// The regions that code asks for by name, besides those the documents use.
const char* const kCodeRegions[] = {
    "input_frame", "btncombo", "icon_cdrom", "icon_computer", "icon_floppy", "icon_harddisk", "icon_netdisk",
    "icon_fdisk", "icon_folder", "icon_upfolder", "icon_file", "icon_min", "icon_max", "icon_close", "check",
    "check_select", "msgbox_question", "msgbox_info", "panelbtn", "panelbtn_select", "lightskyblue", "lavender",
    "navy", "white", "black", "maroon",
};

// The list is handed to the loader for both pages and lives as long as the two pointers. They stay
// null until load_pages() has set them.
struct page_pair_t {
    drawlist_t list;
    texpage_t* normal = nullptr;
    texpage_t* hover = nullptr;
};

// The ASSERT macros return only from the function they stand in, which also has to be void.
// Callers therefore wrap this in ASSERT_NO_FATAL_FAILURE, so that a failed load ends the test too.
void load_pages(skin_fixture& f, page_pair_t& p)
{
    xmlnode_t* bitmap = f.node("Bitmap");
    ASSERT_NE(bitmap, nullptr);
    resource_loader_t loader = resource_loader_of(f.res);
    p.normal = load_image_page(p.list, loader, bitmap->attr("filename").c_str(), bitmap->attr("appfilename").c_str());
    p.hover = load_image_page(p.list, loader, bitmap->attr("filename1").c_str(), bitmap->attr("appfilename1").c_str());
    ASSERT_NE(p.normal, nullptr);
    ASSERT_NE(p.hover, nullptr);
}

// Rows are packed without padding, four bytes to a texel: at width 512, texel (480, 220) starts at
// byte (220 * 512 + 480) * 4 = 452480. Nothing checks the bounds, so x and y must lie on the page.
const uint8_t* texel(const bitmap_t& b, int x, int y) { return b.pixels + ((int64_t)y * b.width + x) * 4; }

TEST_F(skin_fixture, every_named_region_exists_inside_both_pages)
{
    ASSERT_TRUE(skin_ok);
    page_pair_t pages;
    ASSERT_NO_FATAL_FAILURE(load_pages(*this, pages));
    const bitmap_t& b = pages.normal->bitmap;
    // texel() relies on 32 bits per pixel, and the bounds below are taken from the normal page for
    // both. Depth and equal sizes are therefore settled first.
    ASSERT_EQ(b.bpp, 32);
    ASSERT_EQ(pages.hover->bitmap.width, b.width);
    ASSERT_EQ(pages.hover->bitmap.height, b.height);
    EXPECT_GT(b.height, 512) << "the analyzer's image is stacked below the framework's";

    std::set<std::string> names(std::begin(kCodeRegions), std::end(kCodeRegions));
    std::vector<xmlnode_t*> all;
    walk(node("UserInterface"), all);
    // Adds the regions that the documents name to those that code asks for. An empty value names
    // no region and would fail in region(), so it is skipped.
    for (xmlnode_t* n : all)
        for (const char* key : {"src", "icon"})
            if (const char* v = n->attr_or_null(key))
                if (*v)
                    names.insert(v);
    for (const std::string& name : names) {
        rect4_t r;
        ASSERT_TRUE(region(name.c_str(), r)) << name;
        // An edge may equal the page size: x 496 with w 16 ends at 512, which still fits a page
        // 512 wide.
        EXPECT_LE(r.x + r.w, b.width) << name;
        EXPECT_LE(r.y + r.h, b.height) << name;
    }
    // Every colour of the picker has its swatch: the palette's 140 names.
    int swatches = 0;
    // A swatch is recognised by its size alone, so another region of exactly 36 by 16 would upset
    // the count.
    for (xmlnode_t* n : node("Bitmap")->children)
        swatches += n->attr("size") == "36,16";
    EXPECT_EQ(swatches, 140);
}

TEST_F(skin_fixture, fixed_texels_hold_the_fill_patch_check_cells_arrows_and_scroll_bar)
{
    ASSERT_TRUE(skin_ok);
    page_pair_t pages;
    ASSERT_NO_FATAL_FAILURE(load_pages(*this, pages));
    for (texpage_t* page : {pages.normal, pages.hover}) {
        const bitmap_t& b = page->bitmap;
        // Solid fills draw the patch (480, 220)-(490, 230) with a colour: it must be opaque white.
        for (int y = 220; y < 230; y++)
            for (int x = 480; x < 490; x++) {
                // All four channels must be 255, so the check does not depend on their order in
                // memory.
                const uint8_t* t = texel(b, x, y);
                ASSERT_TRUE(t[0] == 255 && t[1] == 255 && t[2] == 255 && t[3] == 255) << x << "," << y;
            }
        // Cells and parts that the code cuts by coordinates must show something.
        const rect4_t inked[] = {
            {220, 100, 20, 20}, {240, 100, 20, 20}, {260, 100, 20, 20},   // check-box cells
            {240, 160, 10, 10}, {240, 170, 10, 10},                       // sort arrows
            {220, 190, 16, 40}, {240, 190, 16, 40},                       // vertical thumbs
            {260, 190, 16, 16}, {260, 210, 16, 16}, {280, 190, 16, 16}, {280, 210, 16, 16},   // arrows
            {240, 230, 40, 16}, {280, 230, 40, 16},                       // horizontal thumbs
        };
        for (const rect4_t& r : inked) {
            // A texel counts when its fourth byte, alpha, is above 128. More than 4 are required,
            // so a few stray texels do not pass for a drawn part; a sort arrow's cell has 100.
            int opaque = 0;
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++)
                    opaque += texel(b, x, y)[3] > 128;
            EXPECT_GT(opaque, 4) << r.x << "," << r.y << (page == pages.hover ? " (hover)" : "");
        }
    }
}

TEST_F(skin_fixture, hover_page_differs_where_controls_react_and_matches_where_they_do_not)
{
    ASSERT_TRUE(skin_ok);
    page_pair_t pages;
    ASSERT_NO_FATAL_FAILURE(load_pages(*this, pages));
    // Compares row by row, because a region's rows are not adjacent in the page; one differing
    // byte makes the regions different. A name that is not found leaves r empty and yields true,
    // with the failure already recorded.
    auto same = [&](const char* name) {
        rect4_t r;
        EXPECT_TRUE(region(name, r)) << name;
        for (int y = r.y; y < r.y + r.h; y++)
            if (std::memcmp(texel(pages.normal->bitmap, r.x, y), texel(pages.hover->bitmap, r.x, y), r.w * 4))
                return false;
        return true;
    };
    for (const char* name : {"button", "button_primary", "btn_close", "input", "menu_item", "top", "topleft", "left"}) {
        EXPECT_FALSE(same(name)) << name << " looks the same under the mouse";
    }
    // Icons and plain fills look the same on both pages (window tiles of the
    // active window come from the hover page).
    for (const char* name : {"icon_folder", "paper", "center", "statusbar", "im_icon", "resize"}) {
        EXPECT_TRUE(same(name)) << name;
    }
}

TEST(skin_images, every_image_in_the_skin_folder_decodes)
{
    // The two arrays run in parallel: paths[i] is opened, while relative[i] selects the file,
    // names it to the decoder and appears in messages.
    array_t<string_t> paths, relative;
    list_data_folder(kData.c_str(), paths, relative);
    int pages = 0, icons = 0;
    for (int i = 0; i < paths.count(); i++) {
        if (!relative[i].ends_with(".tga"))
            continue;
        memfile_t file;
        ASSERT_TRUE(file.open_file(paths[i].c_str())) << paths[i].c_str();
        bitmap_t b;
        EXPECT_TRUE(image_decode(b, relative[i].c_str(), (const uint8_t*)file.data, (size_t)file.size))
            << relative[i].c_str();
        EXPECT_EQ(b.bpp, 32) << relative[i].c_str();
        // The skin pages are 512 pixels wide; the window icon is a 64-pixel square.
        if (relative[i] == "skin/appicon.tga") {
            EXPECT_EQ(b.width, 64);
            EXPECT_EQ(b.height, 64);
            icons++;
        } else {
            EXPECT_EQ(b.width, 512) << relative[i].c_str();
            pages++;
        }
    }
    // Exact totals notice an image that was added or lost. The loop alone would also succeed on an
    // empty folder.
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(icons, 1);
}

}  // namespace
