// Input methods and clipboard: the "system.ime" reader (malformed blocks
// too), the built-in method's keys, paging, choosing and associations, the
// system method's composition events, and clipboard text both ways.
// Text is code page 936 bytes: \xD6\xD0 中, \xB9\xFA 国, \xCE\xC4 文,
// \xD6\xD6 种, \xB0\xA1 啊, \xB0\xA2 阿, \xB0\xAE 爱.
#include "common/platform/clipboard.h"
#include "common/core/log.h"
#include "resource/resmanager.h"
#include "host/ime_focus.h"
#include "host/ime_sdl.h"
#include "host/keymap.h"
#include "input/softime.h"
#include "scene/widget.h"
#include "tests/support/log_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds small tables of key and value strings, packs them into the byte block the loader takes,
// and plays keystrokes against the method one frame at a time. In the fixture each frame puts
// pressed keys and typed text into one inputstate_t; step reads them and leaves composition,
// candidates and committed text in the same object, where the checks look. Modes, codes and pages
// carry over from frame to frame, so the order of calls inside a test matters. The tests outside
// the fixture make their own objects and feed them table bytes, SDL events, widgets or clipboard
// text.
typedef std::vector<std::pair<std::string, std::string>> pairs_t;

// A table is a four-byte count followed by each key and value, both ended by a zero byte. {{"a",
// "b"}} gives 01 00 00 00 'a' 00 'b' 00, eight bytes; an empty table is four zero bytes.
std::string table_bytes(const pairs_t& pairs)
{
    std::string out;
    uint32_t n = (uint32_t)pairs.size();
    // Shifting writes the low byte first whatever the machine's own byte order: a count of 5
    // becomes 05 00 00 00.
    for (int i = 0; i < 4; i++)
        out.push_back((char)(n >> (8 * i)));
    for (const auto& p : pairs) {
        out += p.first;
        out.push_back('\0');
        out += p.second;
        out.push_back('\0');
    }
    return out;
}

// The three tables follow each other with no offsets or total size, so a reader finds the second
// only by walking the first to its end. The order shape, pinyin, phrase is part of the format.
std::string ime_bytes(const pairs_t& shape, const pairs_t& pinyin, const pairs_t& phrase)
{
    return table_bytes(shape) + table_bytes(pinyin) + table_bytes(phrase);
}

// Twelve words under "a", so that paging has a second page.
std::string twelve_words()
{
    std::string v;
    // One table value holds several words split by newlines, with none after the last:
    // "wa\nwb\n...\nwl".
    for (int i = 0; i < 12; i++) {
        if (i)
            v += '\n';
        v += "w";
        v += (char)('a' + i);
    }
    return v;
}

// The malformed-block test counts these entries (one shape, five pinyin), so adding one means
// changing it too. "zhong" is also the start of two longer keys and "a" the start of "ai", which
// gives the completions. The phrase table runs the other way: the word is the key and its code the
// value.
std::string fixture_block()
{
    return ime_bytes({{"ggg", "\xB9\xFA"}},
                     {{"a", twelve_words()},
                      {"zhong", "\xD6\xD0\n\xD6\xD6"},
                      {"zhongguo", "\xD6\xD0\xB9\xFA"},
                      {"zhongwen", "\xD6\xD0\xCE\xC4"},
                      {"ai", "\xB0\xAE"}},
                     {{"\xD6\xD0\xB9\xFA", "zhongguo"}, {"\xD6\xD0\xCE\xC4", "zhongwen"}, {"\xB0\xAE", "ai"}});
}

// GoogleTest makes a new fixture object for each test, so the method starts switched off and no
// mode, code or typed text leaks from one test to another.
struct ime_fixture : ::testing::Test {
    softime_t ime;
    inputstate_t in;

    void SetUp() override
    {
        std::string b = fixture_block();
        ASSERT_TRUE(ime.load_tables(b.data(), (int32_t)b.size()));
        // A cursor of -1 means that no composition is open; the tests compare with it after a
        // commit or a cancel.
        in.composition_cursor = -1;
    }
    // One frame with these keys down (and this text typed, as SDL would send it).
    void frame(std::initializer_list<uint8_t> keys, const char* typed = "")
    {
        // The previous frame is ended here, not after step, so that a test can still look at the
        // pressed keys and texts step left behind. Keys set in held by a test stay down across
        // this call.
        in.end_frame();
        for (uint8_t k : keys)
            in.pressed[k] = 1;
        in.type_text(typed, (int)std::strlen(typed));
        ime.step(in);
    }
    // Sends one frame per letter, with the key and its text together. Only 'a' to 'z' are allowed,
    // since the letter indexes a table of 26 codes.
    void type(const char* letters)
    {
        static const uint8_t codes[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                          KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                          KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        for (const char* p = letters; *p; p++) {
            char t[2] = {*p, 0};
            frame({codes[*p - 'a']}, t);
        }
    }
    // One press goes from off to mode 1. A second press would move on to mode 2, so tests call
    // this once, at the start.
    void pinyin() { frame({KEY_F1}); }
    // Committed text outlives the frame: a word chosen in one frame and a digit typed in the next
    // are read back together. Tests call clear_typed where they want to see only what comes after.
    std::string typed() const { return in.typed_text; }
};

TEST(softime_tables, malformed_blocks_change_nothing)
{
    std::string good = fixture_block();
    std::string three_empty = ime_bytes({}, {}, {});
    // Lengths are given because a string built from a plain literal ends at its first zero byte,
    // and literals are split where a following letter would join the hex escape. In "value without
    // terminator" the next table's first zero ends the "b", which leaves three bytes where a count
    // needs four. In "count one too many" two zeros pass for an empty pair, so the last count is
    // cut to two bytes.
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"count cut short", std::string("\x01\x00", 2)},
        {"two tables only", table_bytes({}) + table_bytes({{"a", "b"}})},
        {"key without terminator", three_empty.substr(0, 8) + std::string("\x01\x00\x00\x00" "abc", 7)},
        {"value without terminator", table_bytes({}) + std::string("\x01\x00\x00\x00" "a\0b", 7) + table_bytes({})},
        {"count beyond the data", std::string("\xFF\xFF\xFF\xFF", 4) + three_empty},
        {"count one too many", std::string("\x02\x00\x00\x00" "a\0b\0", 8) + table_bytes({}) + table_bytes({})},
        {"bytes after the third table", good + "x"},
    };
    // Good tables go in first, so a reader that stored entries before it had checked the whole
    // block would show up as changed counts.
    for (const auto& c : cases) {
        softime_t ime;
        ASSERT_TRUE(ime.load_tables(good.data(), (int32_t)good.size()));
        EXPECT_FALSE(ime.load_tables(c.bytes.data(), (int32_t)c.bytes.size())) << c.what;
        EXPECT_EQ(ime.pinyin_table.count(), 5) << c.what;
        EXPECT_EQ(ime.shape_table.count(), 1) << c.what;
    }
    softime_t ime;
    // Three zero counts are a well-formed block of twelve bytes, so this load succeeds, unlike the
    // block of no bytes at all.
    EXPECT_TRUE(ime.load_tables(three_empty.data(), (int32_t)three_empty.size()));
    EXPECT_EQ(ime.pinyin_table.count(), 0);
    EXPECT_FALSE(ime.load_tables(nullptr, 0));
}

TEST(softime_tables, shipped_table_loads_through_the_resource_manager)
{
    resmanager_t res;
    res.add_data_folder(CELDRA_SOURCE_DIR "/data");
    softime_t ime;
    inputstate_t in;
    in.pressed[KEY_F1] = 1;
    softime_frame_step(ime, in, resource_loader_of(res));   // switches on; tables come next frame
    // Ends the F1 press; if it were still set, the next step would switch modes again instead of
    // just going on with mode 1.
    in.end_frame();
    softime_frame_step(ime, in, resource_loader_of(res));
    ASSERT_GT(ime.pinyin_table.count(), 200);
    int zhong = ime.pinyin_table.find("zhong");
    // A missing key gives a negative index, so the test has to stop here before value() uses it.
    ASSERT_GE(zhong, 0);
    EXPECT_TRUE(ime.pinyin_table.value(zhong).starts_with("\xD6\xD0"));
    // Keys in byte order, so completions come out alphabetically.
    for (int i = 1; i < ime.pinyin_table.count(); i++)
        EXPECT_LT(std::strcmp(ime.pinyin_table.key(i - 1).c_str(), ime.pinyin_table.key(i).c_str()), 0);

    // Five-stroke codes, short ones too, and the phrases offered after a choice.
    struct code_t {
        const strmap_t<string_t>* table;
        const char* code;
        // Only the start of the value is compared, because further words may follow the first one.
        const char* first;
    } codes[] = {
        {&ime.shape_table, "k", "\xD6\xD0"},      // zhong, the one-key code
        {&ime.shape_table, "khk", "\xD6\xD0"},    // its full code
        {&ime.shape_table, "wqvb", "\xC4\xE3"},   // ni
        {&ime.pinyin_table, "women", "\xCE\xD2\xC3\xC7"},
    };
    for (const code_t& c : codes) {
        int at = c.table->find(c.code);
        ASSERT_GE(at, 0) << c.code;
        EXPECT_TRUE(c.table->value(at).starts_with(c.first)) << c.code;
    }
    EXPECT_GE(ime.phrase_table.find("\xD6\xD0\xB9\xFA"), 0);   // zhongguo
    in.end_frame();
    in.pressed[KEY_F1] = 1;   // five-stroke plus pinyin
    softime_frame_step(ime, in, resource_loader_of(res));
    in.end_frame();
    in.pressed[KEY_K] = 1;
    softime_frame_step(ime, in, resource_loader_of(res));
    ASSERT_GT(ime.candidates.count(), 1);
    EXPECT_STREQ(ime.candidates[0].c_str(), "0\xD6\xD0") << "the exact five-stroke word comes first";
}

TEST(softime_tables, missing_table_leaves_no_candidates_and_retries)
{
    resmanager_t empty;
    softime_t ime;
    inputstate_t in;
    // Must exist before the first step, or the warning would be written before anything captures
    // it.
    log_capture_t capture;
    in.pressed[KEY_F1] = 1;
    softime_frame_step(ime, in, resource_loader_of(empty));
    in.end_frame();
    in.pressed[KEY_A] = 1;
    softime_frame_step(ime, in, resource_loader_of(empty));
    in.end_frame();
    // An idle frame with the tables still absent: a warning given per frame would appear again
    // here.
    softime_frame_step(ime, in, resource_loader_of(empty));
    std::string log = capture.take();
    // Once per switch-on, not once per frame.
    EXPECT_EQ(log, "warning: failed to load 'system.ime'.\n");
    EXPECT_TRUE(ime.needs_tables());
    EXPECT_STREQ(in.composition_text, "a");
    EXPECT_TRUE(in.candidate_text.empty());
    // A later frame still tries: the method picks the tables up once they load.
    std::string b = fixture_block();
    ASSERT_TRUE(ime.load_tables(b.data(), (int32_t)b.size()));
    EXPECT_FALSE(ime.needs_tables());
}

TEST_F(ime_fixture, f1_cycles_modes_and_names)
{
    const char* names[] = {"[\xC6\xB4\xD2\xF4]", "[\xCE\xE5\xB1\xCA+\xC6\xB4\xD2\xF4]", ""};
    // The expected modes run 1, 2, 0, so the third name, for the method switched off, is empty.
    for (int i = 0; i < 3; i++) {
        // On the first pass the method is still off and "zh" is ordinary typing; on the other two
        // it is an open code that F1 has to drop.
        type("zh");
        frame({KEY_F1});
        EXPECT_EQ(ime.mode, (i + 1) % 3);
        EXPECT_STREQ(in.ime_name.c_str(), names[i]);
        EXPECT_TRUE(ime.code.empty()) << "switching drops the code";
        EXPECT_EQ(in.composition_cursor, -1);
    }
    // Off: letters are ordinary typing.
    type("a");
    EXPECT_EQ(typed(), "a");
    EXPECT_TRUE(ime.code.empty());
}

TEST_F(ime_fixture, letters_show_exact_words_then_completions)
{
    pinyin();
    type("zhong");
    EXPECT_STREQ(in.composition_text, "zhong");
    // One mark for each byte of the composition, so five letters give five.
    EXPECT_EQ(std::string(in.composition_marks), "00000");
    EXPECT_EQ(in.composition_cursor, 5);
    EXPECT_EQ(typed(), "") << "the letters do not reach the controls";
    // The two exact words come from the value of "zhong", split at its newline. The other two
    // belong to longer keys that begin with the code, and only these completions are wrapped in
    // \v03B and \v000.
    EXPECT_EQ(std::string(in.candidate_text.c_str()),
              "1 \xD6\xD0 2 \xD6\xD6 3 \v03B\xD6\xD0\xB9\xFA\v000 4 \v03B\xD6\xD0\xCE\xC4\v000");
    // Mode 2 numbers the shape table's words first.
    frame({KEY_ESCAPE});
    frame({KEY_F1});
    type("ggg");
    EXPECT_EQ(std::string(in.candidate_text.c_str()), "1 \xB9\xFA");
    frame({KEY_ESCAPE});
    type("a");
    // A stored candidate has a mark in front of the word, "0" for an exact one. The shown text has
    // the number instead: "0wa" appears as "1 wa".
    EXPECT_EQ(ime.candidates[0], "0wa");
}

TEST_F(ime_fixture, no_match_shows_nothing_and_other_typing_commits_the_code)
{
    pinyin();
    type("zhongx");
    EXPECT_TRUE(ime.candidates.empty());
    EXPECT_TRUE(in.candidate_text.empty());
    frame({KEY_SPACE}, " ");   // nothing to choose: Space is typing
    EXPECT_EQ(typed(), "zhongx ");
    EXPECT_TRUE(ime.code.empty());
    EXPECT_EQ(in.composition_cursor, -1);
    in.clear_typed();
    type("ai");
    // Text with no key press at all is enough to commit the code, and the code goes in ahead of
    // the symbol.
    frame({}, ";");
    EXPECT_EQ(typed(), "ai;");
}

TEST_F(ime_fixture, paging_overlaps_by_one_and_stops_at_the_ends)
{
    pinyin();
    type("a");
    // "a" has its twelve words and the completion "ai", thirteen in all; a page holds ten, so the
    // first runs from wa to wj.
    ASSERT_EQ(ime.candidates.count(), 10);
    EXPECT_EQ(ime.candidates[9], "0wj");
    // The rows are one continuous walk, each starting from the page the row before it left. The
    // next page begins with the last word of the old one, index 0 + 9 = 9, and shows indexes 9 to
    // 12, four candidates.
    struct {
        uint8_t key;
        const char* text;
        int first;
        const char* shown_first;
        int shown;
    } steps[] = {
        {KEY_PAGEDOWN, "", 9, "0wj", 4},    // words 10..12 and the completion "ai"
        {KEY_PAGEDOWN, "", 9, "0wj", 4},    // fewer than 10 shown: no further page
        {KEY_MINUS, "-", 0, "0wa", 10},
        {KEY_PAGEUP, "", 0, "0wa", 10},     // not below the first page
        {KEY_PERIOD, ".", 9, "0wj", 4},
        {KEY_COMMA, ",", 0, "0wa", 10},
        {KEY_EQUALS, "=", 9, "0wj", 4},
    };
    for (const auto& s : steps) {
        frame({s.key}, s.text);
        EXPECT_EQ(ime.first_candidate, s.first) << (int)s.key;
        ASSERT_EQ(ime.candidates.count(), s.shown) << (int)s.key;
        EXPECT_EQ(ime.candidates[0], s.shown_first) << (int)s.key;
        EXPECT_EQ(in.pressed[s.key], 0) << "paging keys are taken";
        EXPECT_EQ(typed(), "") << "paging symbols are not typed";
    }
    EXPECT_EQ(std::string(in.candidate_text.c_str()), "1 wj 2 wk 3 wl 4 \v03B\xB0\xAE\v000");
    // Digits count from the top of the page, not of the whole list: 4 on a page starting at index
    // 9 takes index 12, the completion.
    frame({KEY_4}, "4");
    EXPECT_EQ(typed(), "\xB0\xAE");
}

TEST_F(ime_fixture, choosing_commits_gb2312_bytes_and_offers_associations)
{
    struct {
        uint8_t key;
        const char* sdl_text;
        const char* committed;
    } cases[] = {
        {KEY_1, "1", "\xD6\xD0"},
        {KEY_SPACE, " ", "\xD6\xD0"},
        {KEY_2, "2", "\xD6\xD6"},
        {KEY_3, "3", "\xD6\xD0\xB9\xFA"},
        {KEY_9, "9", ""},   // no ninth candidate: nothing typed, the code stays
    };
    pinyin();
    for (const auto& c : cases) {
        // Drops what the row before left over, an open code or offered associations, so that each
        // row composes "zhong" from nothing.
        frame({KEY_ESCAPE});
        in.clear_typed();
        type("zhong");
        frame({c.key}, c.sdl_text);
        EXPECT_EQ(typed(), c.committed) << c.sdl_text;
        // The code must be gone exactly when something was committed; the row for 9 commits
        // nothing and keeps it.
        EXPECT_EQ(ime.code.empty(), c.committed[0] != 0) << c.sdl_text;
    }
    // The last row left "zhong" open, and typing it again would only make that code longer.
    frame({KEY_ESCAPE});
    in.clear_typed();
    type("zhong");
    frame({KEY_1}, "1");
    EXPECT_EQ(in.composition_cursor, -1);
    EXPECT_EQ(in.composition_text[0], 0);
    // Associations continue the committed word.
    EXPECT_EQ(std::string(in.candidate_text.c_str()), "1 \v060\xB9\xFA\v000 2 \v060\xCE\xC4\v000");
    in.clear_typed();
    frame({KEY_2}, "2");
    // An association adds just the rest of the phrase, since its beginning was typed by the choice
    // before.
    EXPECT_EQ(typed(), "\xCE\xC4");
    // With nothing on offer, digits pass through.
    in.clear_typed();
    type("ai");
    frame({KEY_1}, "1");
    ASSERT_EQ(ime.candidates.count(), 0) << "no phrase continues the word";
    frame({KEY_3}, "3");
    // The literal is split because "\xAE3" would be read as one hex escape.
    EXPECT_EQ(typed(), "\xB0\xAE" "3") << "digits with nothing shown are typing";
}

TEST_F(ime_fixture, esc_enter_and_editing_keys)
{
    pinyin();
    type("zhong");
    frame({KEY_ESCAPE});
    EXPECT_EQ(typed(), "");
    EXPECT_TRUE(ime.code.empty());
    EXPECT_TRUE(in.candidate_text.empty());
    EXPECT_EQ(in.composition_cursor, -1);

    type("zhong");
    frame({KEY_ENTER});
    EXPECT_EQ(typed(), "zhong") << "Enter types the letters";
    EXPECT_EQ(in.pressed[KEY_ENTER], 0) << "and the controls do not see it";
    in.clear_typed();

    // The cursor starts at 5, after "zhong". Two steps left put it at 3, Backspace removes the "o"
    // before it and moves it to 2, and Delete removes the "n" at 2 without moving it.
    struct {
        uint8_t key;
        const char* code;
        int cursor;
    } steps[] = {
        {KEY_LEFT, "zhong", 4},
        {KEY_LEFT, "zhong", 3},
        {KEY_BACKSPACE, "zhng", 2},
        {KEY_DELETE, "zhg", 2},
        {KEY_RIGHT, "zhg", 3},
        {KEY_RIGHT, "zhg", 0},      // from the end to the start
        {KEY_BACKSPACE, "zhg", 0},  // nothing before the cursor
        {KEY_LEFT, "zhg", 3},       // from the start to the end
        {KEY_DELETE, "zhg", 3},     // nothing at the cursor
    };
    type("zhong");
    for (const auto& s : steps) {
        frame({s.key});
        EXPECT_EQ(std::string(ime.code.c_str()), s.code) << (int)s.key;
        EXPECT_EQ(ime.cursor, s.cursor) << (int)s.key;
        EXPECT_EQ(in.composition_cursor, s.cursor) << (int)s.key;
        // The key is taken even when it changes nothing, as at either end of the code; otherwise
        // the control would edit its own text while a code is open.
        EXPECT_EQ(in.pressed[s.key], 0) << (int)s.key;
    }
    // Letters go in at the cursor.
    frame({KEY_LEFT});
    type("o");
    EXPECT_EQ(std::string(ime.code.c_str()), "zhog");
    // After "zhog" the cursor is at 3, so three Backspaces remove "o", "h" and "z", and Delete
    // takes the "g" left behind it.
    frame({KEY_BACKSPACE});
    frame({KEY_BACKSPACE});
    frame({KEY_BACKSPACE});
    frame({KEY_DELETE});
    EXPECT_TRUE(ime.code.empty());
    EXPECT_EQ(in.composition_cursor, -1);
    frame({KEY_BACKSPACE});
    EXPECT_EQ(in.pressed[KEY_BACKSPACE], 1) << "with no code the controls get their keys";
}

TEST_F(ime_fixture, letters_of_one_frame_keep_their_typed_order)
{
    pinyin();
    // The pressed array only says which keys went down, not in what order, so the order has to
    // come from the typed text.
    frame({KEY_Z, KEY_H}, "zh");
    frame({KEY_O, KEY_N, KEY_G}, "ong");
    EXPECT_STREQ(in.composition_text, "zhong");
    frame({KEY_ESCAPE});
    frame({KEY_Z, KEY_H});   // no text from the system: alphabetical is all we know
    EXPECT_STREQ(in.composition_text, "hz");
}

TEST_F(ime_fixture, shortcuts_are_not_composition)
{
    pinyin();
    in.held[KEY_CTRL] = 1;
    frame({KEY_C});
    EXPECT_TRUE(ime.code.empty());
    // Released so that the next frame has Ctrl only among its pressed keys, which must count as a
    // shortcut just as a held one does.
    in.held[KEY_CTRL] = 0;
    frame({KEY_CTRL, KEY_A});   // the whole chord went by within the frame
    EXPECT_TRUE(ime.code.empty());
    type("zhong");
    in.held[KEY_SHIFT] = 1;
    frame({KEY_1}, "!");
    EXPECT_EQ(typed(), "zhong!") << "Shift+1 is a symbol, not a choice";
}

TEST(system_ime, composition_from_text_editing_events)
{
    // SDL gives the cursor in characters, while the composition keeps it in code page bytes. In
    // the first row one character is two bytes, so 1 becomes 2; in the second the "a" adds one
    // more, giving 3. Empty text closes the composition, hence -1.
    struct {
        const char* utf8;
        int cursor_chars;
        const char* text;
        int cursor;
    } cases[] = {
        {"\xE4\xB8\xAD" "a", 1, "\xD6\xD0" "a", 2},      // 中a, after 中
        {"\xE4\xB8\xAD" "a", 2, "\xD6\xD0" "a", 3},
        {"\xE4\xB8\xAD" "a", 9, "\xD6\xD0" "a", 3},      // past the end: the end
        {"ni", 0, "ni", 0},
        {"\xF0\x9F\x98\x80", 1, "\x94\x39\xFC\x36", 4},  // outside GB2312: four bytes
        {"", 0, "", -1},
    };
    for (const auto& c : cases) {
        inputstate_t in;
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTEDITING;
        std::strcpy(e.edit.text, c.utf8);
        e.edit.start = c.cursor_chars;
        ASSERT_TRUE(input_feed_sdl_event(in, e));
        EXPECT_STREQ(in.composition_text, c.text) << c.utf8;
        EXPECT_EQ(std::strlen(in.composition_marks), std::strlen(c.text));
        EXPECT_EQ(in.composition_cursor, c.cursor) << c.utf8;
    }
    // A long composition is cut on a character boundary.
    std::string long_text;
    for (int i = 0; i < 300; i++)
        long_text += "\xE4\xB8\xAD";
    inputstate_t in;
    // Called directly because the text field of an SDL editing event is far too small for this
    // string. The 300 characters would need 600 bytes; 510 are kept, which is 255 whole
    // characters, and the cursor is pulled back to that end.
    ime_set_composition(in, long_text.c_str(), 300);
    EXPECT_EQ(std::strlen(in.composition_text), 510u);
    EXPECT_EQ(in.composition_cursor, 510);
}

// A widget with a position and empty behaviour. It leaves caret_point alone, so the candidate
// point has to be worked out from the positions and the node's name.
struct plain_widget_t : widget_t {
    plain_widget_t(xmlnode_t* n, widget_t* p, int32_t px, int32_t py) : widget_t(n, p) { x = px, y = py; }
    void draw(drawlist_t&) override {}
    widget_t* hit_test(int32_t, int32_t) override { return nullptr; }
    void hover() override {}
};

// Reports a fixed caret that no sum of the widget positions below could give, so the test can tell
// when the caret was used.
struct caret_widget_t : plain_widget_t {
    using plain_widget_t::plain_widget_t;
    bool caret_point(int32_t& out_x, int32_t& out_y) const override
    {
        out_x = 111, out_y = 222;
        return true;
    }
};

TEST(system_ime, candidate_window_follows_the_focus_control)
{
    xmlnode_t window_node, panel_node, box_node, combo_node, button_node;
    box_node.name = "input";
    combo_node.name = "combo";
    button_node.name = "button";
    plain_widget_t window(&window_node, nullptr, 500, 400);   // screen position: not counted
    plain_widget_t panel(&panel_node, &window, 10, 20);
    plain_widget_t box(&box_node, &panel, 3, 4);
    plain_widget_t combo(&combo_node, &window, 7, 8);
    plain_widget_t button(&button_node, &panel, 30, 40);
    caret_widget_t caret(&box_node, &panel, 3, 4);
    // Positions add up through the parents but leave out the window's own 500, 400: the box is at
    // 10 + 3 and 20 + 4, the button at 10 + 30 and 20 + 40. Only the input and the combo get
    // kImeLineBelow added, and a widget that reports a caret skips the sum altogether.
    struct {
        const widget_t* focus;
        bool found;
        int32_t x, y;
    } cases[] = {
        {&caret, true, 111, 222},
        {&box, true, 13, 24 + kImeLineBelow},
        {&combo, true, 7, 8 + kImeLineBelow},
        {&button, true, 40, 60},
        {&window, true, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that both outputs are set to 0 even when there is no focus and the
        // call returns false.
        int32_t x = -1, y = -1;
        EXPECT_EQ(ime_candidate_point(c.focus, x, y), c.found);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(clipboard, conversion_both_ways)
{
    struct {
        const char* program;
        const char* utf8;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4 map", "\xE4\xB8\xAD\xE6\x96\x87 map"},
        {"\xA2\xE3", "\xE2\x82\xAC"},                  // euro
        {"\x94\x39\xFC\x36", "\xF0\x9F\x98\x80"},      // outside GB2312
        {"a\r\nb", "a\r\nb"},
        {"", ""},
    };
    // The same string takes both results, so each conversion must replace the old contents rather
    // than add to them.
    for (const auto& c : cases) {
        string_t out;
        clipboard_text_to_utf8(c.program, out);
        EXPECT_STREQ(out.c_str(), c.utf8);
        clipboard_text_from_utf8(c.utf8, out);
        EXPECT_STREQ(out.c_str(), c.program);
    }
    // A broken byte is left out, the rest is kept.
    string_t out;
    clipboard_text_from_utf8("a\xFF" "b", out);
    EXPECT_STREQ(out.c_str(), "ab");
    clipboard_text_to_utf8("a\xFF" "b", out);
    EXPECT_STREQ(out.c_str(), "ab");
}

TEST(clipboard, round_trip_through_sdl)
{
    // Has to be set before SDL_Init, which picks the video driver; the dummy one needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");   // D-Bus would find its session through it and keep that memory until exit
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(clipboard_put("\xD6\xD0\xB9\xFA\x94\x39\xFC\x36"));
    // Read through SDL itself to see the UTF-8 that other programs would get, which a round trip
    // through clipboard_get alone would not show. SDL allocates this copy, so it goes back through
    // SDL_free.
    char* raw = SDL_GetClipboardText();
    EXPECT_STREQ(raw, "\xE4\xB8\xAD\xE5\x9B\xBD\xF0\x9F\x98\x80");
    SDL_free(raw);
    EXPECT_STREQ(clipboard_get().c_str(), "\xD6\xD0\xB9\xFA\x94\x39\xFC\x36");
    SDL_SetClipboardText("");
    EXPECT_TRUE(clipboard_get().empty());
    SDL_Quit();
}

}  // namespace
