// The popup menus and message boxes on the shipped skin, built as start-up
// builds it but without system windows: measuring, filling from a menu bar
// item, a combo's drop list and a window's buttons, placing, the check
// icons, the information text's line breaks, both boxes in both languages,
// and the keys that choose, close and answer.
#include "ui/dialogs/messagebox.h"
#include "ui/dialogs/popupmenu.h"

#include "command/cmdhandler.h"
#include "command/cmdmanager.h"
#include "common/core/check.h"
#include "common/core/resource_loader.h"
#include "common/platform/config.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/menubar.h"
#include "ui/controls/treelist.h"
#include "ui/window/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each DialogsTest case starts from a fixture that loads the skin into one scene tree and points
// the program's globals at its own members. A test then calls a popup or box function directly and
// reads the outcome from the scene: row attributes, widget positions, focus, and the open popup or
// modal window. Keys take a longer path: key() feeds the input state, scene.deliver_input hands it
// on, and a chosen entry or pressed button puts a command in commands.queue, where the test
// inspects it. The recorder stands in for the program's command handlers. The line-break test
// works on plain strings and needs no fixture.
const std::string kData = std::string(CELDRA_SOURCE_DIR) + "/data";

// Returns "<missing>" for an absent attribute and for a null node, so a failed lookup shows up as
// a mismatch and an attribute that is present but empty stays distinct from one that is not there.
// The greyed menu rows depend on that difference.
std::string attr(const xmlnode_t* n, const char* key)
{
    const char* v = n ? n->attr_or_null(key) : nullptr;
    return v ? v : "<missing>";
}

// Records every command offered and answers the dynamic sources a test names.
struct recorder_t : cmdhandler_t {
    std::vector<std::string> seen;
    std::vector<std::string> dynamic_rows;   // what "popupmenu.dynamic" adds
    // Claims each command it is offered, after storing the whole text. For "popupmenu.dynamic
    // recent" the first word matches and the rows are added inside the call, so the popup function
    // that asked can see at once whether it got any. The source name after the first word is not
    // looked at: any source receives the same dynamic_rows.
    void try1(bool* flag) override
    {
        seen.push_back(command_text());
        const char* w = next_word();
        if (w && std::string(w) == "popupmenu.dynamic")
            for (const std::string& r : dynamic_rows)
                popup_add(r.c_str(), "picked", nullptr);
        *flag = true;
    }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// The globals borrow the addresses of these members, so they are valid for one test's lifetime and
// must be set back to null before the members go.
struct DialogsTest : testing::Test {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    scene_t scene;
    cmdmanager_t commands;
    inputstate_t input;
    drawlist_t list;
    recorder_t recorder;

    void SetUp() override
    {
        // The configuration is global and outlives a test; clearing it here and in TearDown keeps
        // one case's settings from deciding the next one's menus.
        g_config.clear();
        g_scene = &scene;
        g_cmdmanager = &commands;
        g_input = &input;
        g_drawlist = &list;
        res.add_data_folder(kData.c_str());
        // Set before the loads because it affects how names are read from the documents; the
        // window loop below compares against the lowercase "window".
        system_doc.lower_names = skin_doc.lower_names = 1;
        // A failed assertion leaves SetUp early. The test body is then skipped, but TearDown still
        // runs, so it must cope with a half-built fixture.
        ASSERT_TRUE(res.load("system.xml", system_doc) && system_doc.roots.count() > 0);
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        ASSERT_TRUE(skin_name && res.load(skin_name, skin_doc) && skin_doc.roots.count() > 0);
        // Both documents end up under one root, which lets a single path lookup reach nodes from
        // either.
        scene.root->move_children(skin_doc.roots[0]);
        scene.root->move_children(system_doc.roots[0]);
        xmlnode_t* ui = scene.root->child_by_id("UserInterface");
        // The windows become children of UserInterface, which is why the tests find them under
        // paths such as "UserInterface/ruradoraze".
        ui->move_children(scene.root->child_by_id("Window"));
        resource_loader_t loader = resource_loader_of(res);
        // Fonts are created before any window is built, since the widgets carry a font pointer
        // that measuring reads later through list_font().
        for (xmlnode_t* f : scene.root->child_by_id("Font")->children)
            f->set_object(font_create(*f, list, loader));
        for (xmlnode_t* w : ui->children)
            if (w->name == "window")
                build_window(w);
        commands.register_handler(&recorder);
        g_config.get("ui.language") = "en";
    }
    void TearDown() override
    {
        // Dropped here as well as by the test that installs it, so a failed assertion there cannot
        // leave a handler behind that would use a scene already gone.
        set_message_box_handler(nullptr);
        g_scene = nullptr;
        g_cmdmanager = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_config.clear();
    }

    xmlnode_t* popup_list() { return scene.find(POPUP_LIST_PATH); }
    // Looked up anew on each call rather than kept, so it follows whatever the scene holds at that
    // moment.
    widget_t* popup() { return widget_of(scene.find(POPUP_PATH)); }
    font_gdi_t* list_font() { return widget_of(popup_list())->font; }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (xmlnode_t* r : popup_list()->children)
            out.push_back(attr(r, "text"));
        return out;
    }
    // Ends the previous frame first, so that one step's key is not still counted as pressed in the
    // next. Press and release then fall in the same frame. Nothing reacts until the caller passes
    // the input to scene.deliver_input.
    void key(uint8_t code)
    {
        input.end_frame();
        input.key_down(code);
        input.key_up(code);
    }
};

TEST_F(DialogsTest, PopupMeasureCountsEntriesSeparatorsAndTheWidestLeadIn)
{
    struct entry_t {
        const char *text, *command, *icon;
        uint32_t flags;
    };
    struct case_t {
        std::vector<entry_t> entries;
        // The lead is the room left of the text. It is summed within a row and the widest row
        // counts: icon, button and check box together take 50, while a button and a check box on
        // separate rows take 20. Height is 2 for the frame, 20 per entry and 8 per separator. A
        // separator has neither text nor command, so "ccc" without a command and the empty text
        // with command "x" both count as entries: 2 + 120 + 8 = 130.
        int32_t lead, height;
    } cases[] = {
        // Six entries and a separator.
        {{{"a", "x", "", 0}, {"bb", "x", "", 0}, {"", "", "", 0}, {"ccc", "", "", 0}, {"d", "x", "", 0},
          {"e", "x", "", 0}, {"", "x", "", 0}},
         0, 2 + 6 * 20 + 8},
        {{{"a", "x", "icon_find", 0}}, 20, 22},
        {{{"a", "x", "", ROW_BUTTON}, {"b", "x", "", ROW_CHECKBOX}}, 20, 42},
        {{{"a", "x", "icon_find", ROW_BUTTON | ROW_CHECKBOX}, {"b", "x", "", 0}}, 50, 42},
        {{}, 0, 2},
    };
    for (const case_t& c : cases) {
        xmlnode_t menu;
        int32_t widest = 0;
        for (const entry_t& e : c.entries) {
            xmlnode_t* r = new xmlnode_t("item", &menu);
            r->attr("text") = e.text;
            r->attr("command") = e.command;
            r->attr("icon") = e.icon;
            r->flags = e.flags;
            // The widest text and the widest lead-in are taken separately and may come from
            // different rows; the expected width is their sum plus 15.
            widest = std::max(widest, measure_text(*list_font(), e.text));
        }
        popup_size_t s = popup_measure(&menu, list_font());
        EXPECT_EQ(s.height, c.height) << c.entries.size();
        EXPECT_EQ(s.width, widest + c.lead + 15) << c.entries.size();
        // Without a font the texts measure as zero, leaving the lead-in and the fixed 15.
        EXPECT_EQ(popup_measure(&menu, nullptr).width, c.lead + 15);
    }
}

TEST_F(DialogsTest, MainMenuDropDownsOpenUnderTheirItemWithTheCurrentViewChecked)
{
    widget_t* main = widget_of(scene.find("UserInterface/ruradoraze"));
    // A window position other than zero makes the checks below fail if the popup were placed
    // relative to the window instead of the screen.
    main->x = 100, main->y = 60;
    menubar_t* bar = dynamic_cast<menubar_t*>(widget_of(scene.find("UserInterface/ruradoraze/menu")));
    ASSERT_NE(bar, nullptr);
    list.clear();
    bar->draw(list);   // measures the items
    // Row 1 carries this value in its command, so it should get the selected check icon while row
    // 0 keeps the plain one.
    g_config.get("ui.celdramap.groupby") = "classname";
    ASSERT_TRUE(popup_main_menu(bar, 1));
    EXPECT_EQ(scene.popup, popup());
    EXPECT_EQ(scene.popup_owner, bar);
    EXPECT_EQ(scene.popup_item, 1u);
    EXPECT_EQ(popup()->x, 100 + bar->x + bar->item_left(1));
    EXPECT_EQ(popup()->y, 60 + bar->y + bar->height);
    // Measured again from the rows now in the list, so the window size is checked against its
    // actual contents.
    popup_size_t size = popup_measure(popup_list(), list_font());
    EXPECT_EQ(popup()->width, size.width);
    EXPECT_EQ(popup()->height, size.height);
    // The list fills the window one pixel inside.
    EXPECT_EQ(widget_of(popup_list())->height, size.height - 2);
    xmlnode_t* rows = popup_list();
    ASSERT_EQ(rows->child_count(), 11);   // the treemap's entry last
    EXPECT_EQ(attr(rows->child(0), "icon"), "check");
    EXPECT_EQ(attr(rows->child(1), "icon"), "check_select");
    EXPECT_EQ(attr(rows->child(1), "command"), "celdramap.groupby classname");
    EXPECT_EQ(attr(rows->child(6), "icon"), "icon_excel");
    EXPECT_EQ(attr(rows->child(5), "text"), "");

    // A check entry without a value is checked by "true"; an item without
    // entries asks its droplist source, and opens only if that added rows.
    xmlnode_t* item = scene.find("UserInterface/ruradoraze/menu")->child(2);
    // Appended as the item's last child, so its row is the last one in the popup and
    // children.back() finds it below.
    xmlnode_t* e = new xmlnode_t("item", item);
    e->attr("text") = "FPS";
    e->attr("icon_check") = "ui.showfps";
    struct fps_t {
        const char* value;
        const char* icon;
    } fps[] = {{"true", "check_select"}, {"false", "check"}, {"", "check"}};
    for (const fps_t& f : fps) {
        g_config.get("ui.showfps") = f.value;
        ASSERT_TRUE(popup_main_menu(bar, 2));
        EXPECT_EQ(attr(popup_list()->children.back(), "icon"), f.icon) << f.value;
    }
    // This also destroys the FPS entry, so e must not be used from here on. With no entries left,
    // the item falls back on its droplist source.
    item->destroy_children();
    item->attr("droplist") = "recent";
    // dynamic_rows is still empty here: the source is asked, as the next line shows, yet nothing
    // opens.
    EXPECT_FALSE(popup_main_menu(bar, 2));
    EXPECT_EQ(recorder.seen.back(), "popupmenu.dynamic recent");
    recorder.dynamic_rows = {"one", "two"};
    EXPECT_TRUE(popup_main_menu(bar, 2));
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two"}));
    // An index past the bar's items is refused and opens nothing.
    EXPECT_FALSE(popup_main_menu(bar, 7));
}

TEST_F(DialogsTest, ComboDropListsComeFromTheirPiecesOrTheirSource)
{
    widget_t* dialog = widget_of(scene.find("UserInterface/celdramap.findcrash"));
    dialog->x = 300, dialog->y = 200;
    widget_t* combo = widget_of(scene.find("UserInterface/celdramap.findcrash/address"));
    ASSERT_NE(combo, nullptr);
    struct case_t {
        // A text with a bar in it is the list itself; one without names a source to ask; an empty
        // one opens nothing and asks nobody.
        const char* droplist;
        std::vector<std::string> dynamic_rows;
        std::vector<std::string> shown;   // empty: nothing opens
        // Rows take 20 each plus 2 for the frame, so three pieces give 62. Six would give 122, but
        // the height stops at 102, which is five rows.
        int32_t height;
    } cases[] = {
        {"a|b|c", {}, {"a", "b", "c"}, 62},
        {"a|b|c|d|e|f", {}, {"a", "b", "c", "d", "e", "f"}, 102},   // 122 measured, 102 at most
        {"a|it's|c", {}, {"a", "c"}, 42},                           // a piece with the quote byte is left out
        {"history", {}, {}, 0},
        {"history", {"00401000"}, {"00401000"}, 22},
        {"", {}, {}, 0},
    };
    for (const case_t& c : cases) {
        // Closes what the previous case opened; otherwise scene.popup would still be set when a
        // case expects nothing to open.
        scene.hide_window(popup());
        combo->node->attr("droplist") = c.droplist;
        recorder.dynamic_rows = c.dynamic_rows;
        recorder.seen.clear();
        const bool opened = popup_combo(combo);
        EXPECT_EQ(opened, !c.shown.empty()) << c.droplist;
        EXPECT_EQ(scene.popup == popup(), opened) << c.droplist;
        // Just the named source sends a command, and it sends one; lists given as pieces are split
        // without asking.
        EXPECT_EQ(recorder.seen.size(), std::string(c.droplist) == "history" ? 1u : 0u) << c.droplist;
        if (!opened)
            continue;
        EXPECT_EQ(texts(), c.shown) << c.droplist;
        EXPECT_EQ(popup()->x, 300 + combo->x);
        EXPECT_EQ(popup()->y, 200 + combo->y + combo->height);
        // The list takes the combo's width, not the measured width of its texts as a main menu
        // popup does.
        EXPECT_EQ(popup()->width, combo->width);
        EXPECT_EQ(popup()->height, c.height) << c.droplist;
    }
    combo->node->attr("droplist") = "a|b|c";
    ASSERT_TRUE(popup_combo(combo));
    char expected[64];
    // The command names the combo by its handle and wraps the piece in single quotes. A quote
    // inside a piece would end that argument early, which is why such pieces are left out above.
    std::snprintf(expected, sizeof expected, "uiinput.setcombotext %08x 'b'", combo->handle());
    EXPECT_EQ(attr(popup_list()->child(1), "command"), expected);
}

TEST_F(DialogsTest, TheWindowMenuGreysWhatTheWindowHasNoButtonFor)
{
    window_widget_t* dialog = window_of(scene.find("UserInterface/celdramap.findcrash"));
    window_widget_t* main = window_of(scene.find("UserInterface/ruradoraze"));
    input.mouse_x = 640, input.mouse_y = 400;
    struct case_t {
        window_widget_t* window;
        // The buttons each window has in the skin: the main window lacks close, the dialog has
        // nothing but close.
        bool minimize, maximize, close;
    } cases[] = {{main, true, true, false}, {dialog, false, false, true}};
    for (const case_t& c : cases) {
        ASSERT_TRUE(popup_system_menu(c.window));
        EXPECT_EQ(texts(), (std::vector<std::string>{"MINIMIZE", "MAXIMIZE", "CLOSE"}));
        EXPECT_EQ(popup()->x, 640);
        EXPECT_EQ(popup()->y, 400);
        const char* words[] = {"sysmenu.minimize", "sysmenu.maximize", "sysmenu.hide"};
        const bool offered[] = {c.minimize, c.maximize, c.close};
        for (int i = 0; i < 3; i++) {
            xmlnode_t* row = popup_list()->child(i);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%s %08x", words[i], c.window->handle());
            // A row without a matching button stays in place but gets an empty command and a grey
            // text colour. An offered row has no textcolor attribute at all.
            EXPECT_EQ(attr(row, "command"), offered[i] ? expected : "") << words[i];
            EXPECT_EQ(attr(row, "textcolor"), offered[i] ? "<missing>" : "ffaaaaaa") << words[i];
        }
    }
    // An empty language setting selects the other set of texts, here in double-byte characters.
    g_config.get("ui.language") = "";
    ASSERT_TRUE(popup_system_menu(main));
    EXPECT_EQ(texts()[2], "\xB9\xD8\xB1\xD5");
}

TEST_F(DialogsTest, PopupAtOpensOnlyWithEntriesAndKeysChooseAndClose)
{
    popup_clear();
    // An empty list is refused and leaves scene.popup null, so no bare frame appears.
    EXPECT_FALSE(popup_at(10, 20));
    EXPECT_EQ(scene.popup, nullptr);
    popup_add("First", "first.run", nullptr);
    popup_add("", "", nullptr);
    popup_add("Greyed", "", nullptr);
    popup_add("Last", "last.run", nullptr);
    ASSERT_TRUE(popup_at(10, 20));
    EXPECT_EQ(popup()->x, 10);
    EXPECT_EQ(popup()->y, 20);
    EXPECT_EQ(popup()->height, 2 + 3 * 20 + 8);
    treelist_t* menu = dynamic_cast<treelist_t*>(widget_of(popup_list()));
    list.clear();
    menu->draw(list);
    // The keyboard goes to the open popup: down passes the separator, up wraps.
    struct step_t {
        uint8_t key;
        // Row numbers count the separator: First is 0, the separator 1, Greyed 2 and Last 3. The
        // first down goes from no selection to row 0, the next skips to 2. Greyed entries can be
        // selected, though they cannot be chosen.
        int selected;
    } steps[] = {{KEY_DOWN, 0}, {KEY_DOWN, 2}, {KEY_DOWN, 3}, {KEY_DOWN, 0}, {KEY_UP, 3},
                 {KEY_HOME, 0}, {KEY_END, 3},  {KEY_UP, 2},   {KEY_UP, 0},   {KEY_END, 3}};
    for (const step_t& s : steps) {
        key(s.key);
        scene.deliver_input(input);
        EXPECT_EQ(menu->get_selected(), popup_list()->child(s.selected)) << (int)s.key;
    }
    key(KEY_ENTER);
    scene.deliver_input(input);
    // Choosing an entry queues its command rather than running it, and closes the popup.
    ASSERT_EQ(commands.queue.count(), 1);
    EXPECT_EQ(std::string(commands.queue[0]->text.c_str()), "last.run");
    EXPECT_EQ(scene.popup, nullptr);
    // Empties the queue, so that the later count of 0 shows that the greyed entry added nothing.
    commands.run_queue();
    // Enter on a greyed entry leaves the popup open; Escape closes it.
    ASSERT_TRUE(popup_at(10, 20));
    // The rows are still those added at the start, as popup_at does not clear them. Two downs
    // reach Greyed whether the selection starts from none or from the last row: 0, then 2.
    key(KEY_DOWN);
    scene.deliver_input(input);
    key(KEY_DOWN);
    scene.deliver_input(input);
    key(KEY_ENTER);
    scene.deliver_input(input);
    EXPECT_EQ(commands.queue.count(), 0);
    EXPECT_EQ(scene.popup, popup());
    key(KEY_ESCAPE);
    scene.deliver_input(input);
    EXPECT_EQ(scene.popup, nullptr);
}

std::string repeat(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += piece;
    return s;
}

TEST(InfoBoxText, BreaksLongTextsButNeverInTheLastTenBytes)
{
    struct case_t {
        std::string text;
        // The first break falls before byte 31, later ones 22 bytes apart, provided more than ten
        // bytes remain. At 41 bytes a break at 31 would leave exactly ten, so there is none; at 42
        // it leaves eleven and is made. For 100 bytes, 31, 53 and 75 qualify, but 97 would leave
        // three.
        std::vector<int> breaks;   // positions in the original text before which a line feed goes
    } cases[] = {
        {std::string(40, 'a'), {}},
        {std::string(41, 'a'), {}},   // position 31 lies within the last ten bytes
        {std::string(42, 'a'), {31}},
        {std::string(100, 'a'), {31, 53, 75}},
        // Double-byte characters weigh 2 and are never split: the first
        // break comes after 16 of them; the next would fall in the last ten bytes.
        {repeat("\xD6\xD0", 30), {32}},
        {repeat("\xD6\xD0", 40), {32, 56}},
    };
    for (const case_t& c : cases) {
        std::string expected;
        size_t b = 0;
        for (size_t i = 0; i < c.text.size(); i++) {
            // Positions refer to the original text, so the line feeds already inserted do not
            // shift the later ones.
            if (b < c.breaks.size() && (int)i == c.breaks[b]) {
                expected += '\n';
                b++;
            }
            expected += c.text[i];
        }
        EXPECT_EQ(std::string(info_box_text(c.text.c_str()).c_str()), expected) << c.text.size();
    }
    // CR LF becomes a line feed, which starts the count again.
    std::string lines = std::string(25, 'a') + "\r\n" + std::string(40, 'b');
    // The 25 letters before the line end stay whole. After it the next break comes at 21 letters,
    // leaving 19, which is more than ten.
    EXPECT_EQ(std::string(info_box_text(lines.c_str()).c_str()),
              std::string(25, 'a') + "\n" + std::string(21, 'b') + "\n" + std::string(19, 'b'));
}

TEST_F(DialogsTest, QuestionAndInformationBoxesInBothLanguages)
{
    struct case_t {
        const char* language;
        const char *ok, *cancel, *select;
    } cases[] = {{"en", "OK", "CANCEL", "Select"},
                 {"", "\xC8\xB7\xB6\xA8", "\xC8\xA1\xCF\xFB", "\xD1\xA1\xD4\xF1"}};
    xmlnode_t* box = scene.find(MESSAGEBOX_PATH);
    xmlnode_t* btn1 = box->child_by_id("btn1");
    xmlnode_t* btn2 = box->child_by_id("btn2");
    widget_t* main_list = widget_of(scene.find("UserInterface/ruradoraze/treelist"));
    for (const case_t& c : cases) {
        g_config.get("ui.language") = c.language;
        // Gives the keyboard a known owner, so the test can tell that closing the box returns it
        // there.
        scene.focus = main_list;
        ASSERT_TRUE(question_box("Really?", "quit"));
        EXPECT_EQ(scene.modal, widget_of(box));
        EXPECT_EQ(box->flags & NODE_HIDDEN, 0u);
        // The box hides itself first and then runs the caller's command; the cancelling button has
        // just the hiding part.
        EXPECT_EQ(attr(btn1, "command"), "sysmenu.hide [selfnode];quit");
        EXPECT_EQ(attr(btn2, "command"), "sysmenu.hide [selfnode]");
        EXPECT_EQ(attr(btn1, "move"), "60,-35,w,h");
        EXPECT_EQ(attr(btn2, "move"), "180,-35,w,h");
        EXPECT_STREQ(widget_of(btn1)->text.c_str(), c.ok);
        EXPECT_STREQ(widget_of(btn2)->text.c_str(), c.cancel);
        // Matters most on the second pass, where the information box of the first pass has left
        // this button hidden.
        EXPECT_EQ(btn2->flags & NODE_HIDDEN, 0u);
        EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/text"), string_t("Really?"));
        EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/resizedraw/title"), string_t(c.select));
        EXPECT_EQ(scene.focus, widget_of(btn1)) << "Enter confirms";
        // Escape presses the cancelling button; closing gives the keyboard back.
        scene.top_window = widget_of(box);
        key(KEY_ESCAPE);
        scene.deliver_input(input);
        ASSERT_EQ(commands.queue.count(), 1);
        EXPECT_EQ(std::string(commands.queue[0]->text.c_str()), "sysmenu.hide [selfnode]");
        // The context widget tells which button was pressed, which the command text alone does
        // not.
        EXPECT_EQ(commands.queue[0]->context_widget, widget_of(btn2)->handle());
        // The command is taken off and deleted without being run, so the box stays open and the
        // test hides it itself. The entry is deleted before clear() drops the pointer to it.
        delete commands.queue[0];
        commands.queue.clear();
        scene.hide_window(widget_of(box));
        EXPECT_EQ(scene.modal, nullptr);
        EXPECT_EQ(scene.focus, main_list);

        ASSERT_TRUE(info_box("Done.", ""));
        // An empty follow-up command still leaves the separating semicolon.
        EXPECT_EQ(attr(btn1, "command"), "sysmenu.hide [selfnode];");
        // A single button moves to the middle, halfway between the 60 and 180 used for two.
        EXPECT_EQ(attr(btn1, "move"), "120,-35,w,h");
        EXPECT_NE(btn2->flags & NODE_HIDDEN, 0u);
        EXPECT_STREQ(widget_of(btn1)->text.c_str(), c.ok);
        key(KEY_ESCAPE);
        scene.deliver_input(input);
        ASSERT_EQ(commands.queue.count(), 1);
        // With the second button hidden, Escape presses the first one instead.
        EXPECT_EQ(commands.queue[0]->context_widget, widget_of(btn1)->handle());
        delete commands.queue[0];
        commands.queue.clear();
        scene.hide_window(widget_of(box));
    }
}

TEST_F(DialogsTest, TheProgramsMessagesShowInTheSkinnedBox)
{
    xmlnode_t* box = scene.find(MESSAGEBOX_PATH);
    // From here message_box goes to the skin's box until remove_skinned_message_box is called.
    install_skinned_message_box();
    // Headless runs too: the box returns at once and shows in the window.
    EXPECT_EQ(message_box("FileOpen Failed!", "celdramap", MSGBOX_OK), MSGBOX_RESULT_OK);
    EXPECT_EQ(box->flags & NODE_HIDDEN, 0u);
    EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/text"), string_t("FileOpen Failed!"));
    EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/resizedraw/title"), string_t("celdramap"));
    // A long text grows the box so that every line shows.
    const int32_t short_height = widget_of(box)->height;
    // The box must be closed before the next message, or that one would wait in line instead of
    // showing at once.
    scene.hide_window(widget_of(box));
    std::string many;
    for (int i = 0; i < 12; i++)
        many += "line\r\n";
    message_box(many.c_str(), "", MSGBOX_OK);
    EXPECT_GT(widget_of(box)->height, short_height);
    // An empty caption is replaced by "TIP".
    EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/resizedraw/title"), string_t("TIP"));
    // Messages that come while the box is open wait their turn, in order.
    message_box("second", "", MSGBOX_OK);
    message_box("third", "", MSGBOX_OK);
    // A step while the box is open changes nothing; the long text is still there afterwards.
    message_box_step();
    EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/text"), info_box_text(many.c_str()));
    for (const char* next : {"second", "third"}) {
        scene.hide_window(widget_of(box));
        // With the box closed, one step shows one waiting message, so each needs its own hide and
        // step.
        message_box_step();
        EXPECT_EQ(box->flags & NODE_HIDDEN, 0u) << next;
        EXPECT_EQ(get_text_by_path(MESSAGEBOX_PATH "/text"), string_t(next));
    }
    scene.hide_window(widget_of(box));
    message_box_step();
    EXPECT_NE(box->flags & NODE_HIDDEN, 0u) << "nothing was left to show";
    remove_skinned_message_box();
    message_box("after", "", MSGBOX_OK);
    // Once removed, a message no longer reaches the skin's box, which stays hidden.
    EXPECT_NE(box->flags & NODE_HIDDEN, 0u);
}

}  // namespace
