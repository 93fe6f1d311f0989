// inputbox_t: the widget of "input" and "combo" nodes and the tree list's
// in-place editor: the text model of textmodel.h drawn in a framed box with
// selection, caret and inline input-method composition; mouse, keyboard and
// clipboard editing; scrolling; a combo's drop button. The drop list itself
// is the popup menu's business: the button only posts "popupcombo <box>".
#pragma once
#include <cstdint>

#include "ui/controls/scrollbar.h"
#include "ui/controls/textmodel.h"

struct inputstate_t;

// Told when an in-place editor is finished with: kept (Enter, or closed by
// its owner) or dropped (Escape).
enum editor_end_t { EDITOR_KEEP, EDITOR_DROP };
struct inline_editor_owner_t {
    virtual ~inline_editor_owner_t() = default;
    virtual void editor_finished(editor_end_t end) = 0;
};

struct inputbox_t : scroll_owner_t, textmodel_listener_t {
    static const int32_t kFrameSide = 20;         // the skin square the frame is cut from
    static const int32_t kFrameEdge = 2;          // corner and edge thickness
    static const int32_t kNoHorizontalBar = 32;   // boxes lower than this never scroll sideways with a bar
    static const color_t kSelection = 0x500000FFu;
    static const color_t kReadonlyFill = 0xFFADD8E6u;
    static const color_t kReadonlyHot = 0xFFF0F8FFu;

    textmodel_t model;                              // lines, caret, selection
    int32_t told_width = 0, told_height = 0;        // content size last passed to the bars
    bool laid_right = false, laid_bottom = false;   // the bars had thumbs, and so room, at the last layout
    int32_t ime_offset = 0;             // width of the composition after its cursor: the caret is drawn this far left
    xmlnode_t* drop_button = nullptr;   // owned free node "button" of a combo with "droplist"; null otherwise
    inline_editor_owner_t* editor_owner = nullptr;   // set for an in-place editor; not owned

    inputbox_t(xmlnode_t* owner, widget_t* parent_widget);
    ~inputbox_t() override;

    // The factory's extras for "input" and "combo": margins ("pageside"),
    // the first text ("text", "\n" written as backslash-n), the drop button
    // ("droplist"). The common attributes must be set already.
    void setup_from_node();

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height) override;
    void focus_step() override;

    // Replaces the text: caret, selection and scrolling start over; no callback.
    void set_text(const char* text);
    string_t plain_text() const { return model.get_plain_text(); }
    bool readonly() const { return (flags & WIDGET_READONLY) != 0; }
    bool is_combo() const { return (flags & WIDGET_COMBO) != 0; }
    widget_t* drop_widget() const;
    int32_t drop_width() const;

    // The per-frame pieces of focus_step, in its order.
    void clipboard_keys(inputstate_t& in);
    void take_typing(inputstate_t& in);
    // Where the input method's candidates go, relative to the box's window:
    // below the caret's line, at the caret.
    bool caret_point(int32_t& out_x, int32_t& out_y) const override;
    // The built-in input method's mode name and candidates, drawn beside the
    // caret on top of the window's controls while the box has the focus.
    void draw_overlay(drawlist_t& list) override;

    // textmodel_listener_t
    void text_changing() override;
    void reveal_caret(int32_t pixel_x, int32_t pixel_y, int32_t line_height) override;

private:
    void sync_model();
    void caret_to_mouse(const inputstate_t& in);
    bool centred() const;   // "align" is "center"
    int32_t centre_shift_x(int32_t line_width) const;
    int32_t centre_shift_y() const;
    bool mouse_in_text(int32_t mouse_x, int32_t mouse_y) const;
    void draw_frame(drawlist_t& list, int32_t bx, int32_t by, uint32_t page);
    void draw_selection(drawlist_t& list, int line, int32_t lx, int32_t ly, int32_t lw, int32_t lh, uint32_t page);
    void update_told_size();
    int32_t caret_extent() const;
    void page_keys(const inputstate_t& in);
    void enter_key();
    bool remove_composition();
};

// The input box of a widget, or null when it is none.
inputbox_t* inputbox_of(widget_t* widget);

// Input boxes' stand-in for the caret on other programs' clipboards: only the
// characters, never the program's own escapes.
string_t strip_escapes(const char* text);
