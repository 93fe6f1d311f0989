// The input box widget, driven frame by frame through the scene as the
// program drives it: Enter in both kinds, typing over a selection, the
// clipboard keys (read-only boxes only copy), the inline composition, the
// change callback, mouse selection, the combo's drop button, margins and
// bars, centred text, scrolling and the input method's candidates.
#include "ui/controls/inputbox.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/platform/clipboard.h"
#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/factory.h"

#include "tests/ui/controls/ui_test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One character in two bytes. Columns count bytes, so "ab" followed by it puts the caret at column
// 4, not 3.
const char kHan[] = "\xc4\xe3";   // ni, "you"

// A command as it looked at the moment it ran, kept for the assertions.
struct posted_t {
    std::string text;
    uint32_t widget;
};

// Stands in for the program's command handlers and keeps what try1 is given. Commands wait in the
// queue, so a test has to call commands.run_queue() before it looks at seen.
struct recorder_t : cmdhandler_t {
    std::vector<posted_t> seen;
    // The text and the widget handle belong to the command being handled, so both are copied here,
    // during the call.
    void try1(bool*) override { seen.push_back({command_text(), context_widget_handle}); }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// Builds a small program around one window: the globals point at members of the fixture, and
// frame() plays one tick of the main loop. The destructor body clears those globals before the
// members go. Members are destroyed in reverse order of declaration, so the scene goes last, when
// g_drawlist, g_input and the others are already null.
struct InputBoxTest : testing::Test {
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    recorder_t recorder;
    xmlnode_t *window_node = nullptr, *fonts = nullptr;
    test_window_t* window = nullptr;
    font_gdi_t* font = nullptr;
    int32_t cw = 0;   // every ASCII character of the monospaced font

    static void SetUpTestSuite()
    {
        // This and the unsetenv below must come before SDL_Init, which reads the environment when
        // it picks its video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // With a display named, D-Bus finds its session through it and keeps
        // that connection's memory until exit, which the leak checker reports.
        unsetenv("DISPLAY");
        SDL_Init(SDL_INIT_VIDEO);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    InputBoxTest()
    {
        // The globals are set before any font, window or widget is built, so code that reaches for
        // them during construction finds this fixture's objects.
        g_scene = &scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        commands.register_handler(&recorder);
        input.composition_cursor = 0;            // as after the first frame of a running program
        for (int page = 0; page < 2; page++) {   // the skin pages come before the glyph pages
            bitmap_t skin(8, 8, 32);
            list.register_image_page(skin);
        }
        fonts = add(scene.root, "", "Font");
        xmlnode_t* f = add(fonts, "font", "mono");
        f->attr("fontname") = "DejaVu Sans Mono";
        f->attr("fontsize") = "12";
        f->attr("fontcolor") = "ffffff";
        font = font_create(*f, list, resource_loader_t());
        f->set_object(font);
        // With a monospaced font, column n of plain ASCII text starts n * cw pixels into the line.
        // Nearly all expected positions below are worked out this way.
        cw = char_width(*font, "x", 0);
        // The named rectangles are what a widget's "src" attribute refers to. The 18 pixel width
        // of "btncombo" comes back in the tests as the drop button's width and as extra right
        // margin.
        xmlnode_t* bitmap = add(scene.root, "", "Bitmap");
        region(bitmap, "input", "352,40", "20,22");
        region(bitmap, "btncombo", "400,40", "18,22");
        region(bitmap, "btn", "0,0", "60,22");
        xmlnode_t* ui = add(scene.root, "", "UserInterface");
        window_node = add(ui, "window", "main");
        add(window_node, "", "resizedraw");
        window = new test_window_t(window_node);
        // The window stands away from the origin, so window coordinates and screen coordinates
        // differ. Mouse positions must be built from screen_x() and screen_y(), not from the
        // numbers given to set_rect().
        window->x = 100, window->y = 50, window->width = 400, window->height = 300;
    }
    ~InputBoxTest() override
    {
        g_scene = nullptr;
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }

    static void region(xmlnode_t* bitmap, const char* id, const char* pos, const char* size)
    {
        xmlnode_t* r = add(bitmap, "rect", id);
        r->attr("pos") = pos;
        r->attr("size") = size;
    }

    // A box built by the factory at (10, 20) of the window.
    inputbox_t* make(const char* kind, std::vector<std::pair<const char*, const char*>> attrs = {}, int32_t w = 200,
                     int32_t h = 22)
    {
        xmlnode_t* n = add(window_node, kind, kind);
        n->attr("src") = "input";
        n->attr("font") = "mono";
        // The attributes must be complete before create_widget() reads the node. They come after
        // "src" and "font", so a test can replace those two as well.
        for (auto& a : attrs)
            n->attr(a.first) = a.second;
        // The result can be null, in which case the rectangle is skipped and the caller gets the
        // null.
        inputbox_t* box = inputbox_of(create_widget(n, window));
        if (box)
            box->set_rect(10, 20, w, h);
        return box;
    }

    // One frame tick's share of the scene: hover, capture, focus step.
    void frame()
    {
        // Input is delivered between the scene's begin and end, and the input state closes its own
        // frame last, once the scene has read it.
        scene.begin_frame();
        scene.deliver_input(input);
        scene.end_frame(input);
        input.end_frame();
        // Mouse movement lasts one frame. Left in place, the dx set for a drag would count again
        // in the next frame().
        input.dx = input.dy = 0;
    }
    // The modifier is held before the key goes down and let go after the frame, so the box sees
    // both together. A modifier of KEY_NONE leaves the held table alone.
    void key(uint8_t code, uint8_t modifier = KEY_NONE)
    {
        if (modifier)
            input.held[modifier] = 1;
        input.key_down(code);
        frame();
        input.key_up(code);
        if (modifier)
            input.held[modifier] = 0;
    }
    // The whole string arrives as text within a single frame, and no key goes down. A line feed in
    // it is therefore typed text, while the Enter key has to be sent with key().
    void type(const char* text)
    {
        input.type_text(text, (int)std::strlen(text));
        frame();
    }
    // Sets the focus directly, so unlike a click it neither moves the caret nor captures the
    // mouse.
    void focus(inputbox_t* box) { scene.focus = box; }
    // Mouse at a text column of line 0 (ASCII text), relative to the box.
    void mouse_at(inputbox_t* box, int column)
    {
        // This holds for left-aligned text that is not scrolled, since neither scroll_x nor
        // centring is counted. The point is the left edge of the column: column 2 is margin_left +
        // 2 * cw from the box.
        input.mouse_x = box->screen_x() + box->margin_left + column * cw;
        input.mouse_y = box->screen_y() + box->margin_top + 3;
    }
    // Sends one mouse entry and nothing else. The caller sets the pointer position first, and
    // input.held too where a button stays down for a drag.
    void click(uint8_t entry)
    {
        input.mouse_event((input_entry_t)entry);
        frame();
    }
    // The text without its escapes, whereas line() returns the stored bytes with the escapes still
    // in them. Tests use line() where a hidden escape would matter. The index given to line() is
    // not checked.
    std::string text_of(inputbox_t* box) const { return box->plain_text().c_str(); }
    std::string line(inputbox_t* box, int i) const { return box->model.lines[i]->text.c_str(); }
    int count_color(uint32_t color) const
    {
        int n = 0;
        // Only the first "used" records belong to the current drawing. Clip records are passed
        // over, so the count covers drawn things alone.
        for (int i = 0; i < list.used; i++)
            n += list.records[i].color == color && list.records[i].page != DRAW_CLIP;
        return n;
    }
};

TEST_F(InputBoxTest, EnterAddsALineOnlyInAPlainInputWithoutACommand)
{
    // Two rules cross here: a combo drops line feeds from typed text, and a command turns Enter
    // from an edit into a queued command. Only the first case meets neither rule, so only there
    // does Enter change the text.
    struct enter_case_t {
        const char* kind;
        const char* command;
        const char* after_typing;   // "a\nb" typed, then Enter
        const char* after_enter;
        bool queued;
    } cases[] = {
        {"input", nullptr, "a\nb", "a\nb\n", false},
        {"combo", nullptr, "ab", "ab", false},
        {"input", "run.it", "a\nb", "a\nb", true},
        {"combo", "run.it", "ab", "ab", true},
    };
    for (const enter_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.command ? " with a command" : ""));
        // The recorder outlives each case, so without this the count below would include commands
        // from earlier cases.
        recorder.seen.clear();
        inputbox_t* box = c.command ? make(c.kind, {{"command", c.command}}) : make(c.kind);
        focus(box);
        type("a\nb");
        EXPECT_EQ(text_of(box), c.after_typing);
        key(KEY_ENTER);
        commands.run_queue();
        EXPECT_EQ(text_of(box), c.after_enter);
        // An ASSERT, because the lines below index seen[0].
        ASSERT_EQ(recorder.seen.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(recorder.seen[0].text, c.command);
            EXPECT_EQ(recorder.seen[0].widget, box->handle());
        }
    }
}

TEST_F(InputBoxTest, TypingAndPastingReplaceTheSelection)
{
    inputbox_t* box = make("combo");
    focus(box);
    box->set_text("old text");
    key(KEY_A, KEY_CTRL);
    type("new");
    EXPECT_EQ(text_of(box), "new");
    // Pasted line feeds vanish in a combo; the escape byte never enters, so
    // clipboard text cannot forge colour or marker escapes.
    ASSERT_TRUE(clipboard_put("p\nq\v2xy"));
    // The caret stands after "new", so Shift+Home selects all three characters and the paste
    // replaces them.
    key(KEY_HOME, KEY_SHIFT);
    key(KEY_V, KEY_CTRL);
    // Of the seven bytes on the clipboard the line feed and the \v are dropped. The "2" that
    // followed the \v stays as an ordinary digit, which leaves five characters.
    EXPECT_EQ(text_of(box), "pq2xy");
    // text_of() would hide an escape that got in, so the stored line is compared too.
    EXPECT_EQ(line(box, 0), "pq2xy");
    EXPECT_EQ(box->model.caret.column, 5);
}

TEST_F(InputBoxTest, ReadOnlyBoxesOnlyCopy)
{
    struct clip_case_t {
        const char* flag;
        uint8_t letter;
        const char* clipboard_after;   // the clipboard held "theirs" before
        const char* text_after;        // "abc", a colour escape, "def", with "c" to "d" selected
    } cases[] = {
        {"", KEY_C, "cd", "abcdef"},         {"readonly", KEY_C, "cd", "abcdef"},
        {"", KEY_X, "cd", "abef"},           {"readonly", KEY_X, "cd", "abcdef"},
        {"", KEY_V, "theirs", "abtheirsef"}, {"readonly", KEY_V, "theirs", "abcdef"},
    };
    for (const clip_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + std::to_string(c.letter));
        inputbox_t* box = make("input", {{"flag", c.flag}});
        focus(box);
        box->set_text("abc\v102def");   // the colour escape is not text for other programs
        box->model.select_all();
        // Columns count stored bytes, escape included: a, b, c are 0 to 2, the four escape bytes 3
        // to 6, and d is 7. Columns 2 to 8 therefore hold "c", the escape and "d". The escape has
        // no width, so the end lies after four characters, at 4 * cw - 1. A position's pixel_x is
        // one less than the width of the text before it.
        box->model.anchor.column = 2;
        box->model.anchor.pixel_x = 2 * cw - 1;
        box->model.end.column = 8;
        box->model.end.pixel_x = 4 * cw - 1;
        // Put back for each case, so that "theirs" afterwards shows the box did not write to the
        // clipboard.
        ASSERT_TRUE(clipboard_put("theirs"));
        key(c.letter, KEY_CTRL);
        EXPECT_EQ(std::string(clipboard_get().c_str()), c.clipboard_after);
        EXPECT_EQ(text_of(box), c.text_after);
    }
    // Nothing selected copies nothing, and says so by emptying the clipboard.
    inputbox_t* box = make("input");
    focus(box);
    box->set_text("abc");
    ASSERT_TRUE(clipboard_put("theirs"));
    key(KEY_C, KEY_CTRL);
    EXPECT_EQ(std::string(clipboard_get().c_str()), "");
}

TEST_F(InputBoxTest, TheCompositionIsShownUnderlinedAtTheCaretUntilTheResultReplacesIt)
{
    inputbox_t* box = make("input", {{"callback", "changed"}});
    focus(box);
    box->set_text("ab");
    key(KEY_END);
    // Plays the input method's part between two frames. There is one mark for each byte of the
    // text, and the cursor is a byte offset into it. The marks are zeroed first so that none
    // remain from a longer composition.
    auto compose = [&](const char* text, const char* marks, int cursor) {
        std::strcpy(input.composition_text, text);
        std::memset(input.composition_marks, 0, sizeof input.composition_marks);
        std::memcpy(input.composition_marks, marks, std::strlen(marks));
        input.composition_cursor = cursor;
        frame();
    };
    compose("ni", "00", 1);
    // Each composed character is stored behind its own escape: \v2, the character's mark, then 0.
    EXPECT_EQ(line(box, 0), "ab\v200n\v200i");
    // ime_offset is the width from the input method's cursor to the end of the composition. With
    // the cursor at 1 in "ni" only the "i" lies after it, hence one cw; with the cursor at the end
    // it is 0.
    EXPECT_EQ(box->ime_offset, cw);
    EXPECT_EQ(input.composition_text[0], 0) << "taken over by the box";
    // A changed composition replaces the one shown; a double-byte character
    // takes the mark of its first byte.
    compose("n\xc4\xe3", "020", 3);
    EXPECT_EQ(line(box, 0), std::string("ab\v200n\v22") + "0" + kHan);
    EXPECT_EQ(box->ime_offset, 0);
    EXPECT_EQ(text_of(box), std::string("abn") + kHan);

    // The caret is drawn where the input method's cursor is.
    compose("xyz", "000", 1);
    list.clear();
    scene.clock.total = 0.75;   // the caret's visible half-second
    window->draw(list);
    const int32_t line_left = box->screen_x() + box->margin_left;
    bool caret_seen = false;
    for (int i = 0; i < list.used; i++) {
        const drawcmd_t& r = list.records[i];
        // The caret is recognised as a black record one pixel wide on the skin page. If several
        // match, the last one decides.
        if (r.color == COLOR_BLACK && r.page == DRAW_PAGE_SKIN && r.x2 - r.x1 == 1)
            caret_seen = r.x1 == line_left + box->model.caret.pixel_x - 2 * cw;
    }
    EXPECT_TRUE(caret_seen);
    // The model's caret stays at the end of "abxyz", at 5 * cw - 1. Only the drawn caret moves
    // back, by the two characters after the cursor, to 3 * cw - 1.
    EXPECT_EQ(box->model.caret.pixel_x, 5 * cw - 1);
    EXPECT_GT(count_color(UNDERLINE_COLOR), 0);

    // Nothing of that asked for the change callback; the result does.
    commands.run_queue();
    EXPECT_TRUE(recorder.seen.empty());
    // A cursor of -1 ends the composition. The result is typed in the same frame, so the box has
    // to take "xyz" out before it inserts the character at column 2.
    input.composition_cursor = -1;
    type(kHan);
    commands.run_queue();
    EXPECT_EQ(line(box, 0), std::string("ab") + kHan);
    EXPECT_EQ(box->model.caret.column, 4);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].text, "changed");
}

TEST_F(InputBoxTest, ACancelledCompositionLeavesTheSelectionAlone)
{
    inputbox_t* box = make("input");
    focus(box);
    box->set_text("keep me");
    key(KEY_A, KEY_CTRL);
    input.composition_cursor = -1;   // an input method ending a composition it never showed
    frame();
    // Ending a composition removes composed text, and here there is none. If the box deleted its
    // selection instead, the whole line would be lost.
    EXPECT_EQ(text_of(box), "keep me");
    EXPECT_FALSE(box->model.selection_empty());
    // The box sets the cursor back to 0, so one ending is handled once and not again on the next
    // frame.
    EXPECT_EQ(input.composition_cursor, 0);
}

TEST_F(InputBoxTest, BytesOfACompositionThatAreNoCharactersNeverReachTheText)
{
    // Bytes that form no whole character are dropped, while good ones beside them stay. In the
    // last case the two-byte character is kept and the lone lead byte after it goes.
    struct torn_case_t {
        const char* composition;
        const char* shown;   // the line while it is shown, "x" and "y" around it
    } cases[] = {
        {"\xd6", "xy"},              // a lead byte without its second byte
        {"a\r\n\x0b", "x\v200ay"},   // control bytes, the escape byte among them
        {"\xd6\xd0\xd6", "x\v200\xd6\xd0y"},
    };
    for (const torn_case_t& c : cases) {
        SCOPED_TRACE(c.shown);
        inputbox_t* box = make("input");
        focus(box);
        box->set_text("xy");
        // Moves the caret between "x" and "y", so damage on either side of the composition would
        // show.
        key(KEY_RIGHT);
        std::strcpy(input.composition_text, c.composition);
        std::memset(input.composition_marks, '0', std::strlen(c.composition));
        input.composition_cursor = 0;
        frame();
        EXPECT_EQ(line(box, 0), c.shown);
        input.composition_cursor = -1;   // cancelled: the text around it stays whole
        frame();
        EXPECT_EQ(line(box, 0), "xy");
    }
}

TEST_F(InputBoxTest, TheCallbackComesBeforeEveryEditButNotFromSetText)
{
    inputbox_t* box = make("input", {{"callback", "changed"}});
    focus(box);
    box->set_text("x");
    commands.run_queue();
    EXPECT_TRUE(recorder.seen.empty());
    key(KEY_HOME);
    key(KEY_BACKSPACE);   // nothing before the caret: still an edit attempt
    commands.run_queue();
    // One command for two keys: moving the caret with Home posts nothing, and Backspace posts even
    // though it removes nothing.
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(text_of(box), "x");
    key(KEY_DELETE);
    commands.run_queue();
    // The recorder is not cleared in between, so this is the total: one for Backspace and one for
    // Delete.
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(text_of(box), "");
}

TEST_F(InputBoxTest, TheMouseSetsTheCaretDragsASelectionAndDoubleClickSelectsAll)
{
    inputbox_t* box = make("input");
    box->set_text("hello world");
    mouse_at(box, 2);
    // The held state and the button-down entry are separate inputs. The entry places the caret and
    // captures the mouse; the held state lasts through the later frames of the drag.
    input.held[INPUT_HELD_LEFT] = 1;
    click(INPUT_LEFT_DOWN);
    EXPECT_EQ(scene.focus, box);
    EXPECT_EQ(scene.captured, box);
    EXPECT_EQ(box->model.caret.column, 2);
    EXPECT_TRUE(box->model.selection_empty());

    mouse_at(box, 7);
    // The movement has to be given along with the new position; 5 * cw is the way from column 2 to
    // column 7.
    input.dx = 5 * cw;
    frame();
    EXPECT_EQ(box->model.anchor.column, 2);
    EXPECT_EQ(box->model.end.column, 7);
    // The end column is exclusive: columns 2 to 6 of "hello world" are "llo w".
    EXPECT_EQ(std::string(box->model.selection_text().c_str()), "llo w");
    input.held[INPUT_HELD_LEFT] = 0;
    click(INPUT_LEFT_UP);
    EXPECT_EQ(scene.captured, nullptr);

    // The selection outlives the button's release, and Shift+Right moves its end from 7 to 8 while
    // the anchor stays at 2.
    key(KEY_RIGHT, KEY_SHIFT);
    EXPECT_EQ(std::string(box->model.selection_text().c_str()), "llo wo");
    click(INPUT_LEFT_DOUBLE);
    EXPECT_EQ(std::string(box->model.selection_text().c_str()), "hello world");
    key(KEY_LEFT);
    EXPECT_TRUE(box->model.selection_empty());
}

TEST_F(InputBoxTest, TheDropButtonOpensTheListAndAReadOnlyComboIsOneBigButton)
{
    inputbox_t* editable = make("combo", {{"droplist", "a|b"}});
    ASSERT_NE(editable->drop_widget(), nullptr);
    button_t* button = dynamic_cast<button_t*>(editable->drop_widget());
    ASSERT_NE(button, nullptr);
    // The button sits inside the box's right edge: the box starts at 10 and is 200 wide, the
    // button is 18 wide, so it begins at 192.
    EXPECT_EQ(button->x, 10 + 200 - 18);
    EXPECT_EQ(button->y, 20);
    const int32_t inside_y = editable->screen_y() + 5;
    EXPECT_EQ(editable->hit_test(editable->screen_x() + 20, inside_y), editable);
    // hit_test() also chooses the mouse cursor, so each cursor check belongs to the hit_test()
    // call just before it.
    EXPECT_EQ(list.cursor_kind, CURSOR_IBEAM);
    EXPECT_EQ(editable->hit_test(button->screen_x() + 4, inside_y), button);

    input.mouse_x = button->screen_x() + 4;
    input.mouse_y = inside_y;
    click(INPUT_LEFT_DOWN);
    commands.run_queue();
    ASSERT_EQ(recorder.seen.size(), 1u);
    string_t expected;
    expected.format("popupcombo %p", editable->handle());
    EXPECT_EQ(recorder.seen[0].text, expected.c_str());
    // 11 is the length of "popupcombo " with its space, so what is parsed is the handle alone. It
    // must lead back to the same box.
    EXPECT_EQ(widget_of_handle(handle_parse(recorder.seen[0].text.c_str() + 11)), editable);

    // Clears the window for the second box. The pointers editable and button are not to be used
    // after this; inside_y is a plain number and still fits, because make() puts the new box in
    // the same place.
    window_node->destroy_children();
    inputbox_t* fixed = make("combo", {{"droplist", "a|b"}, {"flag", "readonly"}});
    widget_t* drop = fixed->drop_widget();
    // Cleared so that the cursor checked below can only come from the next hit_test().
    list.cursor_kind = 0;
    EXPECT_EQ(fixed->hit_test(fixed->screen_x() + 3, inside_y), drop);
    EXPECT_EQ(list.cursor_kind, CURSOR_CLICK);
    for (bool over : {false, true}) {
        // The hover is set by hand and no frame runs, since a frame would work it out again from
        // the mouse position.
        scene.hovered = over ? drop : nullptr;
        list.clear();
        fixed->draw(list);
        EXPECT_EQ(count_color(inputbox_t::kReadonlyHot), over ? 1 : 0);
        EXPECT_EQ(count_color(inputbox_t::kReadonlyFill), over ? 0 : 1);
    }
}

TEST_F(InputBoxTest, MarginsAndTheHorizontalBar)
{
    inputbox_t* plain = make("input");
    EXPECT_EQ(plain->margin_top, 2);
    EXPECT_EQ(plain->margin_left, 3);
    EXPECT_EQ(plain->margin_bottom, 2);
    EXPECT_EQ(plain->margin_right, 2);
    inputbox_t* sided = make("combo", {{"pageside", "5"}, {"droplist", "x"}});
    EXPECT_EQ(sided->margin_top, 5);
    EXPECT_EQ(sided->margin_left, 5);
    EXPECT_EQ(sided->margin_bottom, 5);
    // The drop button takes its 18 pixels from the text area, on top of the side margin.
    EXPECT_EQ(sided->margin_right, 5 + 18);

    // A low box keeps no bottom bar, yet follows a caret typed past its right edge.
    inputbox_t* low = make("input", {}, 60, 22);
    focus(low);
    type("a long line that is much wider than the box");
    list.clear();
    low->draw(list);
    EXPECT_EQ(low->bar_bottom->height, 0);
    EXPECT_EQ(low->height, 22);
    EXPECT_GT(low->scroll_x, 0);
    // The caret's place within the visible text: it must lie from 0 up to, but not including, the
    // visible width.
    const int32_t caret_x = low->model.caret.pixel_x - low->scroll_x;
    EXPECT_GE(caret_x, 0);
    EXPECT_LT(caret_x, low->visible_width());

    // A tall one gets the bar, which takes its room from the box.
    inputbox_t* tall = make("input", {}, 60, 80);
    focus(tall);
    type("a long line that is much wider than the box");
    list.clear();
    tall->draw(list);
    EXPECT_EQ(tall->bar_bottom->height, 16);
    EXPECT_NE(tall->bar_bottom->thumb_width, 0);
    // The box's own height shrinks to 64 to make room for the 16 pixel bar, so height no longer
    // equals what set_rect() was given.
    EXPECT_EQ(tall->height, 80 - 16);
}

TEST_F(InputBoxTest, CentredTextSitsInTheMiddleOfTheBoxAndTheMouseFindsIt)
{
    inputbox_t* box = make("input", {{"align", "center"}, {"flag", "readonly"}}, 200, 100);
    box->set_text("ab\nabcd");
    list.clear();
    box->draw(list);
    // The first glyph of each line: records on a glyph page, in line order.
    std::vector<int> lefts, tops;
    int32_t last_top = -1000;
    for (int i = 0; i < list.used; i++) {
        const drawcmd_t& r = list.records[i];
        // Glyphs of one line share their top, so after the first glyph the rest of the line is
        // skipped.
        if (r.page <= DRAW_PAGE_HOVER_SKIN || r.page == DRAW_CLIP || r.y1 == last_top)
            continue;
        last_top = r.y1;
        lefts.push_back(r.x1);
        tops.push_back(r.y1);
    }
    ASSERT_EQ(lefts.size(), 2u);
    const int32_t block = 2 * text_height(*font, "ab");
    const int32_t base_x = box->screen_x() + box->margin_left, base_y = box->screen_y() + box->margin_top;
    // A glyph's record starts left_trim pixels to the left of its character cell. Both lines begin
    // with "a", so one value serves for both.
    const int32_t trim = font->get_glyph('a')->left_trim;
    EXPECT_EQ(lefts[0], base_x + (200 - 2 * cw) / 2 - trim);
    EXPECT_EQ(lefts[1], base_x + (200 - 4 * cw) / 2 - trim);
    EXPECT_EQ(tops[0], base_y + (100 - block) / 2 + (14 - font->cell) / 2);
    EXPECT_EQ(tops[1], tops[0] + 14);

    // The mouse finds the characters where they are drawn.
    input.mouse_x = lefts[1] + trim + 2 * cw + 1;
    input.mouse_y = tops[1] + 3;
    input.held[INPUT_HELD_LEFT] = 1;
    click(INPUT_LEFT_DOWN);
    EXPECT_EQ(box->model.caret.line, 1);
    EXPECT_EQ(box->model.caret.column, 2);
    input.mouse_x += 2 * cw;
    input.dx = 2 * cw;
    frame();
    EXPECT_EQ(std::string(box->model.selection_text().c_str()), "cd");
    input.held[INPUT_HELD_LEFT] = 0;
}

TEST_F(InputBoxTest, PageKeysAndTheWheelScrollWithoutMovingTheCaret)
{
    inputbox_t* box = make("input", {}, 200, 60);
    std::string many;
    for (int i = 0; i < 30; i++)
        many += "line\n";
    box->set_text(many.c_str());
    list.clear();
    box->draw(list);
    ASSERT_NE(box->bar_right->thumb_height, 0);
    EXPECT_EQ(box->scroll_y, 0) << "a new text shows from its top";
    focus(box);
    key(KEY_PAGEDOWN);
    const int32_t line = text_height(*font, " ");
    // A page is the number of whole lines between the margins, less two. If a line is 14 pixels,
    // 56 / 14 is 4, less 2 leaves 2 lines or 28 pixels, and the first Page Down ends at 14 + 28 =
    // 42.
    const int32_t page = ((60 - 2 - 2) / line - 2) * line;
    EXPECT_EQ(box->scroll_y, line + page);
    EXPECT_EQ(box->model.caret.line, 0);
    key(KEY_PAGEUP);
    EXPECT_EQ(box->scroll_y, 0);
    // The pointer is put over the box before the wheel turns, as a wheel entry carries no position
    // of its own.
    input.mouse_x = box->screen_x() + 10;
    input.mouse_y = box->screen_y() + 10;
    click(INPUT_WHEEL_TOWARD);
    EXPECT_EQ(box->scroll_y, scrollbar_t::kStep + scrollbar_t::kWheelExtra);
}

TEST_F(InputBoxTest, CandidatesAreDrawnOverTheWindowWhileTheBoxHasTheFocus)
{
    inputbox_t* box = make("input");
    xmlnode_t* later = add(window_node, "button", "later");
    later->attr("src") = "btn";
    control_t* button = (control_t*)create_widget(later, window);
    // The button is created after the box and starts two pixels below it, right where the strip
    // goes. A strip drawn together with the box would be covered by it.
    button->set_rect(10, 44, 60, 22);
    input.ime_name = "[pinyin]";
    input.candidate_text = "1 a 2 b";
    for (bool focused : {false, true}) {
        scene.focus = focused ? box : nullptr;
        list.clear();
        window->draw(list);
        // The strip's border is the last thing but its text: after the button.
        int border = -1, button_record = -1;
        for (int i = 0; i < list.used; i++) {
            if (list.records[i].color == 0xFF2F6BD8u)
                border = i;
            // The button's record is known by its top left corner on the screen.
            if (list.records[i].x1 == button->screen_x() && list.records[i].y1 == button->screen_y())
                button_record = i;
        }
        EXPECT_EQ(border >= 0, focused);
        if (focused) {
            EXPECT_GT(border, button_record);
            // The top margin of 2, the line's 14 pixels and a gap of 2.
            EXPECT_EQ(list.records[border].y1, box->screen_y() + 2 + 14 + 2) << "below the caret's line";
        }
    }
    // Tab reaches combos as well.
    inputbox_t* combo = make("combo");
    // The combo is the newest widget in the window, so Tab from the button before it should land
    // there.
    scene.focus = button;
    key(KEY_TAB);
    EXPECT_EQ(scene.focus, combo);
}

}   // namespace
