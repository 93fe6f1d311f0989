// The input box's text model with a real monospaced font: wrapping at the
// width, caret placement and movement over double-byte characters and
// escapes, selection, insertion, deletion across lines and the markers.
#include <gtest/gtest.h>

#include <string>

#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "ui/controls/textmodel.h"

namespace {

// Columns in these tests count bytes, so this one character spans two columns, and column 1 of it
// lies inside the character.
const char kHan[] = "\xd6\xd0";   // zhong, "middle"

// Adds up the box's notices. The counts run on over a whole test, so a test that wants the count
// of one edit sets changes to 0 first.
struct recorder_t : textmodel_listener_t {
    int changes = 0;
    int reveals = 0;
    void text_changing() override { changes++; }
    void reveal_caret(int32_t, int32_t, int32_t) override { reveals++; }
};

// Each test gets its own box, font and listener, but the cases inside a test share them. A case
// therefore sets flags and width again before set_text, which lays the text out under the values
// it finds. Tests then place the caret or a selection by hand, run one operation, and compare the
// lines and the caret's four numbers: column, line, pixel_x and pixel_y.
struct textmodel_fixture_t : ::testing::Test {
    drawlist_t list;
    font_gdi_t* font = nullptr;
    textmodel_t box;
    recorder_t heard;
    int32_t cw = 0;   // every ASCII letter
    int32_t hw = 0;   // the hanzi

    void SetUp() override
    {
        bitmap_t skin(8, 8, 32);
        list.register_image_page(skin);
        xmlnode_t n("font");
        n.attr("fontname") = "DejaVu Sans Mono";
        n.attr("fontsize") = "12";
        n.attr("fontcolor") = "ffffff";
        font = font_create(n, list, resource_loader_t());
        // A failure here ends SetUp and the test body is not run. TearDown still runs, and
        // deleting the null font does nothing.
        ASSERT_NE(font, nullptr);
        box.font = font;
        box.listener = &heard;
        cw = char_width(*font, "x", 0);
        hw = char_width(*font, kHan, 0);
        // Every expected position is a multiple of cw or hw, so the letters must share one width.
        // More than 2 pixels keeps the half-width cases apart: at 3, cw / 2 - 1 is 0 and cw / 2 is
        // 1.
        ASSERT_GT(cw, 2);
        ASSERT_EQ(char_width(*font, "a", 0), cw);
        ASSERT_EQ(char_width(*font, "f", 0), cw);
        ASSERT_GT(hw, 2);
    }
    void TearDown() override { delete font; }

    // Text area of exactly `pixels` between the margins.
    void room(int32_t pixels) { box.width = pixels + box.left_margin + box.right_margin; }
    // Adds the wrap flag to those already set. The lines do not change until set_text or rewrap is
    // called.
    void wrapped(int32_t pixels)
    {
        box.flags |= TEXT_WARPTEXT;
        room(pixels);
    }
    // Lines joined by "|", a "~" closing each soft-wrapped one.
    std::string layout() const
    {
        // Shows both kinds of line end at once: "abcde" wrapped after three letters and followed
        // by a line feed and "f" reads "abc~|de|f". An empty line leaves two bars together.
        std::string out;
        for (int i = 0; i < box.lines.count(); i++) {
            if (i)
                out += "|";
            out += box.lines[i]->text.c_str();
            if (box.lines[i]->soft_wrap)
                out += "~";
        }
        return out;
    }
    // Fills in the caret without the model's own movement code, so a test does not depend on what
    // it checks. The line must exist and the column must not pass its end, because that many bytes
    // are read from it.
    void put_caret(int column, int line)
    {
        box.caret.column = column;
        box.caret.line = line;
        box.caret.pixel_y = line * box.line_height();
        // The caret stands one pixel left of the next character: column 0 gives -1, and column 2
        // after two letters gives 2 * cw - 1.
        box.caret.pixel_x = measure_text(*font, std::string(box.lines[line]->text.c_str(), column).c_str()) - 1;
        // All three positions are made equal, which is what an empty selection means here.
        box.anchor = box.end = box.caret;
    }
    // Measures the text before the caret afresh from column and line, so that a pixel_x the model
    // failed to update shows up as a difference.
    int32_t caret_prefix_width() const
    {
        std::string before(box.lines[box.caret.line]->text.c_str(), box.caret.column);
        return measure_text(*font, before.c_str());
    }
    // The second put_caret also overwrites the anchor, so the first position is saved and put back
    // afterwards. The anchor may lie after the end, as in a selection dragged backwards.
    void select(int anchor_column, int anchor_line, int end_column, int end_line)
    {
        put_caret(anchor_column, anchor_line);
        textpos_t a = box.caret;
        put_caret(end_column, end_line);
        box.anchor = a;
    }
};

// Copies the bytes, so the result outlives a temporary string_t and a failed comparison prints
// readable text.
std::string str(const string_t& s) { return s.c_str(); }

TEST_F(textmodel_fixture_t, wraps_at_the_width)
{
    struct wrap_case_t {
        const char* text;
        uint32_t flags;
        int units;          // text area: units * unit width + 1; -1: narrower than one character
        bool han;           // the unit is the hanzi
        const char* expect;
    } cases[] = {
        {"xxxxxxx", TEXT_WARPTEXT, 3, false, "xxx~|xxx~|x"},
        {"xxx\nxxxx", TEXT_WARPTEXT, 3, false, "xxx|xxx~|x"},
        {"xx\r\nx", TEXT_WARPTEXT, 3, false, "xx|x"},
        {"xxxxxxx", 0, 3, false, "xxxxxxx"},
        {"", TEXT_WARPTEXT, 3, false, ""},
        {"\xd6\xd0\xd6\xd0\xd6\xd0\xd6\xd0\xd6\xd0", TEXT_WARPTEXT, 2, true,
         "\xd6\xd0\xd6\xd0~|\xd6\xd0\xd6\xd0~|\xd6\xd0"},
        // An escape takes no room and stays in front of its character.
        {"\v003xxx\v104xx", TEXT_WARPTEXT, 3, false, "\v003xxx~|\v104xx"},
        {"abc", TEXT_WARPTEXT, -1, false, "~|a~|b~|c"},
        {"ab\ncd", TEXT_COMBO, 3, false, "abcd"},
        {"ab\n\ncd", 0, 3, false, "ab||cd"},
        // Torn pieces at the end of a text never enter a line.
        {"x\xd6", TEXT_WARPTEXT, 3, false, "x"},
        {"x\v0", TEXT_WARPTEXT, 3, false, "x0"},
        {"x\v00", 0, 3, false, "x00"},
        {"\xd6\xd0\xd6", 0, 3, false, "\xd6\xd0"},
    };
    for (const wrap_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        box.flags = c.flags;
        // The extra pixel lets the last unit fit, since a character must end before the width:
        // three letters end at 3 * cw, inside 3 * cw + 1. At one pixel nothing fits, so the first
        // line stays empty and each later line takes one character anyway.
        room(c.units < 0 ? 1 : c.units * (c.han ? hw : cw) + 1);
        box.set_text(c.text);
        EXPECT_EQ(layout(), c.expect);
        for (const textline_t* l : box.lines)
            EXPECT_EQ(l->height, 14);
        EXPECT_EQ(box.caret.column, 0);
        EXPECT_EQ(box.caret.line, 0);
    }
    EXPECT_EQ(heard.changes, 0);   // set text does not notify

    // A selection of the old text does not survive a new one.
    box.set_text("abcdef");
    // Column 5 lies beyond the two letters that come next, so a selection kept from the old text
    // would reach outside the new one.
    select(1, 0, 5, 0);
    box.set_text("ab");
    EXPECT_TRUE(box.selection_empty());
    EXPECT_EQ(str(box.selection_text()), "");
    EXPECT_FALSE(box.delete_selection());
    EXPECT_EQ(layout(), "ab");

    // A character that would reach the width exactly goes to the next line.
    box.flags = TEXT_WARPTEXT;
    // Without the extra pixel the third letter would end at the width itself, so only two stay on
    // a line.
    room(3 * cw);
    box.set_text("xxxxxx");
    EXPECT_EQ(layout(), "xx~|xx~|xx");
}

TEST_F(textmodel_fixture_t, plain_text_drops_escapes_and_soft_breaks)
{
    struct plain_case_t {
        const char* text;
        int units;   // 0: no wrapping
        const char* expect;
    } cases[] = {
        {"\v003ab\v104cd", 0, "abcd"},
        {"xxxxxxxx", 3, "xxxxxxxx"},   // a paragraph over three lines comes back as one
        {"xxxx\nyy\n", 3, "xxxx\nyy\n"},
        {"\xd6\xd0\v2a0\xd6\xd0", 0, "\xd6\xd0\xd6\xd0"},
    };
    for (const plain_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        box.flags = c.units ? (uint32_t)TEXT_WARPTEXT : 0u;
        room(c.units * cw + 1);
        box.set_text(c.text);
        EXPECT_EQ(str(box.get_plain_text()), c.expect);
    }
    // Shows that the eight letters in the cases above really were split, as 3, 3 and 2, so their
    // plain text had soft breaks to leave out.
    box.flags = TEXT_WARPTEXT;
    room(3 * cw + 1);
    box.set_text("xxxxxxxx");
    EXPECT_EQ(box.lines.count(), 3);
}

TEST_F(textmodel_fixture_t, insert_reflows_only_its_paragraph_and_carries_the_caret)
{
    wrapped(3 * cw + 1);
    box.set_text("xxxxxxx\nyy");
    ASSERT_EQ(layout(), "xxx~|xxx~|x|yy");
    put_caret(1, 1);
    // The lines are held by pointer, so comparing addresses tells a line left alone from one
    // rebuilt with the same text.
    const textline_t* first = box.lines[0];
    const textline_t* next_paragraph = box.lines[3];
    box.insert("ab", 1, 1);
    EXPECT_EQ(layout(), "xxx~|xab~|xxx|yy");
    EXPECT_EQ(box.lines[0], first);             // lines before the caret's line stay as they are
    EXPECT_EQ(box.lines[3], next_paragraph);    // and so does the next paragraph
    EXPECT_EQ(box.caret.column, 3);
    EXPECT_EQ(box.caret.line, 1);

    // Typing over the wrap point takes the caret to the next line.
    box.set_text("xxx");
    put_caret(3, 0);
    box.insert("ab", 3, 0);
    EXPECT_EQ(layout(), "xxx~|ab");
    EXPECT_EQ(box.caret.column, 2);
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(box.caret.pixel_y, 14);
    // The caret crossed the wrap here, and pixel_x is the full width of "ab", not one pixel less
    // as in the other caret checks.
    EXPECT_EQ(box.caret.pixel_x, 2 * cw);

    // A line feed typed in the middle of a paragraph ends it there.
    box.set_text("abcdef");
    put_caret(1, 0);
    box.insert("\n", 1, 0);
    EXPECT_EQ(layout(), "a|bcd~|ef");
    EXPECT_EQ(box.caret.column, 0);
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(str(box.get_plain_text()), "a\nbcdef");

    // A column beyond the line is clamped, one inside a hanzi falls back before it.
    box.flags = 0;
    box.set_text(kHan);
    // Column 9 is cut to 2, the end of the line, which gives the hanzi followed by "b". Column 1
    // then falls back to 0 and puts "a" in front.
    box.insert("b", 9, 0);
    box.insert("a", 1, 0);
    // The literal is in two parts because "b" is a hex digit and would otherwise be read as part
    // of the escape before it.
    EXPECT_EQ(layout(), "a\xd6\xd0" "b");
}

TEST_F(textmodel_fixture_t, typed_markers_are_dropped_and_move_nothing)
{
    box.set_text("xy");
    put_caret(1, 0);
    // A marker is the \v byte and the three characters after it. Without the three markers six
    // letters remain, so the caret goes from column 1 to 7.
    box.insert("ab\va00cd\vb00e\vc00f", 1, 0);
    EXPECT_EQ(layout(), "xabcdefy");
    EXPECT_EQ(box.caret.column, 7);
    EXPECT_EQ(box.caret.pixel_x, 7 * cw - 1);
    EXPECT_TRUE(box.selection_empty());
    EXPECT_EQ(box.anchor.column, 7);
}

TEST_F(textmodel_fixture_t, rewrap_keeps_caret_and_selection_in_place)
{
    wrapped(3 * cw + 1);
    box.set_text("abcdefgh\nij");
    ASSERT_EQ(layout(), "abc~|def~|gh|ij");
    select(1, 0, 2, 1);   // "bcde"
    ASSERT_EQ(str(box.selection_text()), "bcde");
    // Changing the room alone leaves the lines as they were; rewrap lays them out again. The
    // selection's end is five letters into the paragraph, which is now the wrap point.
    room(5 * cw + 1);
    box.rewrap();
    EXPECT_EQ(layout(), "abcde~|fgh|ij");
    EXPECT_EQ(str(box.selection_text()), "bcde");
    // A position at a wrap point moves to the start of the line after it.
    EXPECT_EQ(box.caret.column, 0);
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(box.anchor.column, 1);
    EXPECT_EQ(box.anchor.line, 0);
    EXPECT_EQ(box.end.column, 0);
    EXPECT_EQ(box.end.line, 1);

    // With an empty selection only the caret is carried.
    put_caret(2, 1);   // after "fg"
    room(2 * cw + 1);
    box.rewrap();
    EXPECT_EQ(layout(), "ab~|cd~|ef~|gh|ij");
    EXPECT_EQ(box.caret.line, 3);
    EXPECT_EQ(box.caret.column, 1);
    EXPECT_EQ(box.caret.pixel_y, 42);
    EXPECT_EQ(box.caret.pixel_x, cw - 1);
}

TEST_F(textmodel_fixture_t, caret_from_point_never_splits_a_character)
{
    box.set_text("x\v003y\xd6\xd0");
    // One letter, a four-byte escape, one letter and a two-byte hanzi make 8, so the caret may
    // stop at columns 0, 1, 6 and 8.
    const int len = box.lines[0]->text.length();
    // The nearer edge of a character wins, and its middle counts as the right half. With cw at 7,
    // x 2 gives column 0 and x 3 gives column 1.
    struct point_case_t {
        int32_t px;
        int column;
        int32_t pixel_x;
    } cases[] = {
        {-5, 0, -1},
        {0, 0, -1},
        {cw / 2 - 1, 0, -1},
        {cw / 2, 1, cw - 1},
        {cw, 1, cw - 1},
        {cw + 1, 1, cw - 1},                 // first half of y: in front of its escape
        {cw + cw / 2, 6, 2 * cw - 1},
        {2 * cw + hw / 2 - 1, 6, 2 * cw - 1},
        {2 * cw + hw / 2, len, 2 * cw + hw - 1},
        {1000, len, 2 * cw + hw - 1},
    };
    for (const point_case_t& c : cases) {
        SCOPED_TRACE(c.px);
        box.caret_from_point(c.px, 3);
        EXPECT_EQ(box.caret.column, c.column);
        EXPECT_EQ(box.caret.pixel_x, c.pixel_x);
        EXPECT_EQ(box.caret.line, 0);
    }
    box.set_text("\xd6\xd0\xd6\xd0\xd6\xd0");
    // Sweeps from left of the text to one hanzi's width past its end. Each character is two bytes,
    // so an odd column would be inside one.
    for (int32_t px = -2; px < 4 * hw; px++) {
        box.caret_from_point(px, 0);
        EXPECT_EQ(box.caret.column % 2, 0) << px;
    }
    // The line comes from y, clamped to the first and the last.
    box.set_text("ab\ncd\nef");
    struct line_case_t {
        int32_t py;
        int line;
    } rows[] = {{-20, 0}, {0, 0}, {13, 0}, {14, 1}, {27, 1}, {28, 2}, {500, 2}};
    for (const line_case_t& r : rows) {
        // This x is at the middle of the second letter, so the column is 2 on each row and only
        // the line varies.
        box.caret_from_point(cw + cw / 2, r.py);
        EXPECT_EQ(box.caret.line, r.line) << r.py;
        EXPECT_EQ(box.caret.pixel_y, r.line * 14) << r.py;
        EXPECT_EQ(box.caret.column, 2) << r.py;
    }
}

TEST_F(textmodel_fixture_t, arrow_keys_step_over_hanzi_and_escapes)
{
    box.set_text("a\v003\xd6\xd0" "b\nxy");
    put_caret(0, 0);
    // One step from column 1 passes both the four-byte escape and the two-byte hanzi, landing on
    // 7.
    const int right[] = {1, 7, 8};
    for (int expect : right) {
        box.move_caret(KEY_RIGHT, MOVE_CARET);
        EXPECT_EQ(box.caret.column, expect);
        EXPECT_EQ(box.caret.line, 0);
    }
    box.move_caret(KEY_RIGHT, MOVE_CARET);   // past the end: the next line's start
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(box.caret.column, 0);
    box.move_caret(KEY_LEFT, MOVE_CARET);    // and back to the end of the line above
    EXPECT_EQ(box.caret.line, 0);
    EXPECT_EQ(box.caret.column, 8);
    // The last step starts at the beginning of the text, where there is nowhere to go, and the
    // caret stays.
    const int left[] = {7, 1, 0, 0};
    for (int expect : left) {
        box.move_caret(KEY_LEFT, MOVE_CARET);
        EXPECT_EQ(box.caret.column, expect);
        EXPECT_EQ(box.caret.line, 0);
        EXPECT_EQ(box.caret.pixel_x, expect == 0 ? -1 : expect == 1 ? cw - 1 : cw + hw - 1);
    }
    box.move_caret(KEY_END, MOVE_CARET);
    EXPECT_EQ(box.caret.column, 8);
    EXPECT_EQ(box.caret.pixel_x, 2 * cw + hw - 1);
    // Column 8 does not exist in "xy", so the caret goes to the end of that line. A further step
    // down has no line to go to and returns false.
    box.move_caret(KEY_DOWN, MOVE_CARET);
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(box.caret.column, 2);
    EXPECT_FALSE(box.move_caret(KEY_DOWN, MOVE_CARET));
    box.move_caret(KEY_HOME, MOVE_CARET);
    EXPECT_EQ(box.caret.column, 0);
    EXPECT_TRUE(box.move_caret(KEY_UP, MOVE_CARET));
    EXPECT_EQ(box.caret.line, 0);
    EXPECT_EQ(box.caret.column, 0);
    EXPECT_TRUE(box.selection_empty());
    EXPECT_GT(heard.reveals, 0);
}

TEST_F(textmodel_fixture_t, shift_extends_and_select_all_then_up_clears)
{
    box.set_text("ab\ncd\nef");
    put_caret(1, 0);
    // The first step reaches the end of "ab" and the second crosses the line feed, so the
    // selection is "b" and the line feed.
    box.move_caret(KEY_RIGHT, MOVE_EXTEND);
    box.move_caret(KEY_RIGHT, MOVE_EXTEND);
    EXPECT_EQ(box.anchor.column, 1);
    EXPECT_EQ(box.end.line, 1);
    EXPECT_EQ(box.end.column, 0);
    EXPECT_EQ(str(box.selection_text()), "b\n");

    box.select_all();
    EXPECT_EQ(box.anchor.column, 0);
    EXPECT_EQ(box.anchor.line, 0);
    EXPECT_EQ(box.anchor.pixel_x, -1);
    EXPECT_EQ(box.caret.line, 2);
    EXPECT_EQ(box.caret.column, 2);
    EXPECT_EQ(box.caret.pixel_x, 2 * cw - 1);
    EXPECT_EQ(box.caret.pixel_y, 28);
    EXPECT_EQ(str(box.selection_text()), "ab\ncd\nef");
    box.move_caret(KEY_UP, MOVE_CARET);
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_TRUE(box.selection_empty());
    EXPECT_EQ(str(box.selection_text()), "");
}

TEST_F(textmodel_fixture_t, selection_copy_and_delete)
{
    // The first and third cases select backwards. Either way the caret ends at the earlier of the
    // two positions.
    struct selection_case_t {
        const char* text;
        int units;   // 0: no wrapping
        int anchor_column, anchor_line, end_column, end_line;
        const char* copied;
        const char* left;   // layout after delete selection
        int caret_column, caret_line;
    } cases[] = {
        {"abcdef", 0, 4, 0, 1, 0, "bcd", "aef", 1, 0},
        {"ab\ncd\nef", 0, 1, 0, 1, 2, "b\ncd\ne", "af", 1, 0},
        {"ab\ncd\nef", 0, 1, 2, 1, 1, "d\ne", "ab|cf", 1, 1},
        {"ab\ncd\nef", 0, 1, 0, 1, 1, "b\nc", "ad|ef", 1, 0},     // no line feed after the range
        {"abcdefg", 3, 1, 0, 1, 2, "bcdefg", "a", 1, 0},          // soft breaks copy as nothing
        {"a\v003\xd6\xd0" "b", 0, 1, 0, 7, 0, "\v003\xd6\xd0", "ab", 1, 0},
        {"ab\ncd", 0, 2, 0, 0, 1, "\n", "abcd", 2, 0},
    };
    for (const selection_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        box.flags = c.units ? (uint32_t)TEXT_WARPTEXT : 0u;
        // With units at 0 the area is one pixel wide, so lines that stay whole show that the width
        // counts only under the wrap flag.
        room(c.units * cw + 1);
        box.set_text(c.text);
        select(c.anchor_column, c.anchor_line, c.end_column, c.end_line);
        EXPECT_EQ(str(box.selection_text()), c.copied);
        EXPECT_TRUE(box.delete_selection());
        EXPECT_EQ(layout(), c.left);
        EXPECT_EQ(box.caret.column, c.caret_column);
        EXPECT_EQ(box.caret.line, c.caret_line);
        EXPECT_TRUE(box.selection_empty());
        // Deleting again finds an empty selection, returns false and leaves the text alone.
        EXPECT_FALSE(box.delete_selection());
        EXPECT_EQ(layout(), c.left);
    }
}

enum edit_key_t { BACKSPACE, DELETE };

TEST_F(textmodel_fixture_t, backspace_and_delete_across_lines)
{
    struct edit_case_t {
        const char* text;
        int units;   // 0: no wrapping
        int column, line;
        edit_key_t key;
        const char* expect;   // layout after the edit and the rewrap that follows it
        int caret_column, caret_line;
        // An edit that removes nothing, such as backspace at the start of the text, still gives
        // one notice. An edit across a soft wrap gives two.
        int notices;
    } cases[] = {
        {"ab\ncd", 0, 2, 0, DELETE, "abcd", 2, 0, 1},
        {"ab\ncd", 0, 0, 1, BACKSPACE, "abcd", 2, 0, 1},
        {"abcdef", 3, 3, 0, DELETE, "abc~|ef", 0, 1, 2},        // first character after the wrap
        {"abcdef", 3, 0, 1, BACKSPACE, "abd~|ef", 2, 0, 2},     // last character before it
        {"ab", 0, 0, 0, BACKSPACE, "ab", 0, 0, 1},
        {"ab", 0, 2, 0, DELETE, "ab", 2, 0, 1},
        {"a\xd6\xd0" "b", 0, 3, 0, BACKSPACE, "ab", 1, 0, 1},
        {"a\xd6\xd0" "b", 0, 1, 0, DELETE, "ab", 1, 0, 1},
        {"a\v003\xd6\xd0", 0, 7, 0, BACKSPACE, "a", 1, 0, 1},   // escape and character go together
        {"a\v003\xd6\xd0", 0, 1, 0, DELETE, "a", 1, 0, 1},
        {"ab\n\ncd", 0, 0, 1, DELETE, "ab|cd", 0, 1, 1},
    };
    for (const edit_case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << (c.key == DELETE ? "delete" : "backspace"));
        box.flags = c.units ? (uint32_t)TEXT_WARPTEXT : 0u;
        room(c.units * cw + 1);
        box.set_text(c.text);
        put_caret(c.column, c.line);
        heard.changes = 0;
        if (c.key == DELETE)
            box.delete_forward();
        else
            box.backspace();
        EXPECT_EQ(heard.changes, c.notices);
        // Checked before rewrap, because the caret's pixels must already agree with its column and
        // line right after the edit.
        EXPECT_EQ(box.caret.pixel_y, box.caret.line * 14);
        EXPECT_EQ(box.caret.pixel_x, caret_prefix_width() - 1);
        // The edit alone can leave a line short: backspace at the wrap in "abcdef" leaves "ab" and
        // "def", and rewrap then pulls "d" up.
        box.rewrap();
        EXPECT_EQ(layout(), c.expect);
        EXPECT_EQ(box.caret.column, c.caret_column);
        EXPECT_EQ(box.caret.line, c.caret_line);
    }
}

TEST_F(textmodel_fixture_t, a_caret_left_outside_the_text_is_pulled_back)
{
    box.set_text("ab\n\xd6\xd0");
    box.caret.line = 7;
    box.caret.column = 1;   // inside the hanzi
    box.delete_forward();
    EXPECT_EQ(layout(), "ab|");
    EXPECT_EQ(box.caret.line, 1);
    EXPECT_EQ(box.caret.column, 0);
    box.caret.line = 0;
    // Column 40 is cut to 2, the end of "ab", so backspace removes "b".
    box.caret.column = 40;
    box.backspace();
    EXPECT_EQ(layout(), "a|");
    EXPECT_EQ(box.caret.column, 1);
}

TEST_F(textmodel_fixture_t, text_taken_from_the_box_itself)
{
    box.set_text("abcdefghijklmnopqrstuvwxyz");
    // The source is the line that set_text replaces, so its bytes must be taken before the old
    // lines go.
    box.set_text(box.lines[0]->text.c_str());
    EXPECT_EQ(layout(), "abcdefghijklmnopqrstuvwxyz");
    put_caret(26, 0);
    box.insert(box.lines[0]->text.c_str(), 26, 0);
    EXPECT_EQ(str(box.get_plain_text()), "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
}

TEST_F(textmodel_fixture_t, typing_over_a_selection_replaces_it)
{
    box.set_text("hello");
    select(1, 0, 4, 0);
    heard.changes = 0;
    EXPECT_TRUE(box.delete_selection());
    // The place to insert is read after the deletion, which has moved the caret from column 4 to
    // 1.
    box.insert(kHan, box.caret.column, box.caret.line);
    EXPECT_EQ(layout(), "h\xd6\xd0o");
    EXPECT_EQ(box.caret.column, 3);
    EXPECT_EQ(box.caret.pixel_x, cw - 1 + hw);
    // Deleting and inserting together give a single notice.
    EXPECT_EQ(heard.changes, 1);
}

}  // namespace
