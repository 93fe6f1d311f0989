// textmodel_t: the input box's text as lines of code page 936 bytes with
// escapes, soft wrapping, caret and selection, and the editing operations.
// Drawing, scrolling, the input state and the command queue belong to the
// widget, which hears about edits and caret moves through a listener.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"
#include "gfx/font_gdi.h"

enum textmodel_flag_t : uint32_t {
    TEXT_READONLY = 0x1000,
    TEXT_WARPTEXT = 0x2000,
    TEXT_COMBO = 0x4000   // one line: line feeds are never inserted
};

// How a movement key treats the selection: Shift held or not.
enum move_select_t { MOVE_CARET, MOVE_EXTEND };

struct textline_t {
    string_t text;           // may hold escapes
    int32_t height = 0;      // fontsize + 2 when created
    uint8_t soft_wrap = 0;   // 1: continues on the next line without a line feed
};

// A text position with the pixel position it is drawn at.
struct textpos_t {
    int32_t pixel_x = 0;   // width of the text before the column - 1 (0 after a reset)
    int32_t pixel_y = 0;   // sum of the heights of the lines above
    int32_t column = 0;    // byte index on a character boundary (may lie before escapes)
    int32_t line = 0;
};

inline bool same_place(const textpos_t& a, const textpos_t& b) { return a.column == b.column && a.line == b.line; }

// What the widget does around an edit: the change notification is heard
// before every edit (so the widget can queue its callback), the reveal after
// every caret move (so the scroll bars can follow).
struct textmodel_listener_t {
    virtual ~textmodel_listener_t() = default;
    virtual void text_changing() {}
    virtual void reveal_caret(int32_t pixel_x, int32_t pixel_y, int32_t line_height)
    {
        (void)pixel_x, (void)pixel_y, (void)line_height;
    }
};

struct textmodel_t {
    font_gdi_t* font = nullptr;                   // measures the text; not owned
    textmodel_listener_t* listener = nullptr;     // not owned, may be null
    uint32_t flags = 0;                           // textmodel_flag_t bits
    int32_t width = 0;                            // box width; wrapping uses width - left - right margin
    int32_t top_margin = 2, left_margin = 3, bottom_margin = 2, right_margin = 2;
    int32_t wrap_width = 0, wrap_height = 0;      // text area size at the last rewrap (kept by the widget)
    textpos_t anchor;                             // selection anchor
    textpos_t end;                                // selection end
    textpos_t caret;
    array_t<textline_t*> lines;                   // owned; never empty once the text has been set

    textmodel_t() = default;
    textmodel_t(const textmodel_t&) = delete;
    textmodel_t& operator=(const textmodel_t&) = delete;
    ~textmodel_t();

    bool warps() const { return (flags & TEXT_WARPTEXT) != 0; }
    bool selection_empty() const { return same_place(anchor, end); }
    int32_t line_height() const;   // fontsize + 2
    int32_t line_width(int line) const;

    // Replaces the whole text; caret at the start, selection empty, no notification.
    void set_text(const char* text);
    // The lines' text without escapes, a line feed ending every hard line but the last.
    string_t get_plain_text() const;
    // The selected bytes, escapes included; line feeds between hard-broken lines.
    string_t selection_text() const;
    // Notifies, then removes the selection; the caret goes to its start.
    bool delete_selection();
    // The one way text enters: at (column, line), with the caret expected there.
    // Marker escapes in the text are dropped: only the rewrap places them.
    void insert(const char* text, int column, int line);
    // Lays the whole text out again at the present width; markers keep the
    // caret and the selection in place.
    void rewrap();
    // Puts the caret at the character nearest to (px, py) in text coordinates.
    void caret_from_point(int32_t px, int32_t py);
    // Home, End, Left, Right, Up, Down by their key codes; true when Up or Down moved.
    bool move_caret(int key, move_select_t select);
    void backspace();
    void delete_forward();
    void select_all();

    // Line i + 1 takes line i's text in front of its own; true when line i was soft-wrapped.
    bool join(int line);
    // Removes the escapes at the column and the character after them.
    void remove_char(int line, int column);

private:
    enum marker_use_t { MARKERS_DROP, MARKERS_PLACE };
    void insert_text(const char* text, int column, int line, marker_use_t markers);
    void clear_lines();
    void insert_line(int at, textline_t* line);
    int32_t height_above(int line) const;
    void reveal();
    void settle_selection();
    void clamp_caret();
    void remove_selected(const textpos_t& first, const textpos_t& last);
};
