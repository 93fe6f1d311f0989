// treelist_t: the widget of "treelist" nodes. It shows the child records
// of its node as 20-pixel rows (indented below their parent unless the
// parent is collapsed), or, in table mode, as the grid of tableview.h with
// a title row, row numbers, formatted columns, column resizing and sorting.
// Row actions become the command texts of the node's attributes
// ("leftclick", "rightclick", "doubleclick", "checkclick", "tableclick").
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"
#include "gfx/color.h"
#include "gfx/richtext.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/scrollbar.h"

struct table_t;

enum treelist_mode_t : int32_t { TREELIST_LIST = 0, TREELIST_MENU = 1, TREELIST_TABLE = 2, TREELIST_XML = 3 };

// Bits of a row record's flag word (bit 0 is the query engine's hidden bit).
enum row_flag_t : uint32_t {
    ROW_COLLAPSED = 2,      // children not shown
    ROW_CHECKED = 4,
    ROW_BUTTON = 8,         // a 10-pixel button before the text
    ROW_BUTTON_INERT = 16,  // that button takes room but never acts
    ROW_CHECKBOX = 32,      // a 20-pixel check box before the text
    ROW_CHECK_ALT = 64      // a checked box shows its alternative picture
};

// What a row shows, built from its attributes the first time it is drawn
// and kept (owned by the row) until the row's object is replaced.
struct rowitem_t : nodeobject_t {
    string_t text;                     // "text"
    color_t text_color = 0xFF000000u;  // "textcolor"
    rect_t icon;                       // skin region "icon"; empty for none
    color_t icon_color = 0xFFFFFFFFu;
    uint32_t icon_page = 0;
    string_t fill;                     // "fill": the second column
};

// A row as laid out: the record and its indentation depth.
struct visible_row_t {
    xmlnode_t* row;
    int32_t depth;
};

struct treelist_t : scroll_owner_t, inline_editor_owner_t {
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kIndent = 20;
    static constexpr int32_t kSeparatorHeight = 8;   // menu entry with an empty text
    static constexpr int32_t kButtonWidth = 10;
    static constexpr int32_t kCheckWidth = 20;
    static constexpr int32_t kIconWidth = 20;
    // Column border catch distance: 4 pixels either side made a press on the
    // line itself sort as often as it resized.
    static constexpr int32_t kBorderGrip = 6;
    static constexpr int32_t kMinColumn = 16;
    static constexpr int32_t kEditorHeight = 18;

    int32_t title_height = 0, number_width = 0;   // table mode
    int32_t number_base = 0;                      // the row-number column's width for short row counts
    int32_t mode = TREELIST_LIST;
    // The selected row by its node handle: the owner may replace the rows at
    // any time, and a stale handle then simply means "none".
    uint32_t selected_handle = 0;
    int32_t editor_offset = 0;
    int32_t editor_row = -1;          // visible index of the edited row; -1 without an editor
    xmlnode_t* editor = nullptr;      // the in-place editor: a free "input" node with its box; owned
    uint32_t editor_row_handle = 0;   // the edited row, which takes the text back
    bool editor_shown = false;        // the edited row was drawn this frame, so the editor was too

    array_t<string_t> column_keys, column_titles;
    array_t<int32_t> column_formats;   // one format letter per column
    array_t<int32_t> column_widths;
    int32_t sort_state = 0;            // 0 none, +(c+1) ascending, -(c+1) descending
    int32_t kept_sort_state = 0;       // the sort_state the next column set-up starts with
    int32_t resize_column = -1;
    int32_t resize_start_width = 0;
    int32_t resize_start_mouse = 0;

    // The cell under the mouse, for the tip that shows a cut cell whole.
    static constexpr double kTipDelay = 0.5;   // seconds the mouse rests on a cell first
    uint32_t tip_row = 0;                      // node handle of its row; 0 for none
    bool tip_title = false;                    // or the title row's cell
    int32_t tip_column = -1;
    double tip_since = 0;   // the scene clock's time the mouse came to it

    // Table mode can show a column table instead of the node's records (the
    // node then holds none): grid row k is table row table_order[k]. The
    // selected row is lent out as a record of its own, made again when the
    // selection moves, so that commands and readers of the selection see
    // it as any other row.
    const table_t* table = nullptr;
    array_t<int32_t> table_order;
    xmlnode_t* table_record = nullptr;   // owned
    int32_t table_record_row = -1;       // the table row it holds

    int32_t last_content_width = -1, last_content_height = -1;
    array_t<visible_row_t> row_cache;   // this frame's walk; keeps its capacity between frames

    treelist_t(xmlnode_t* owner, widget_t* parent_widget);
    ~treelist_t() override;

    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override;
    void draw_tip(drawlist_t& list) override;
    void set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height) override;
    void held_step() override;
    void focus_step() override;

    xmlnode_t* get_selected() const;
    // Scrolls the least that shows row `index` of the rows as laid out
    // whole, keeping whole rows at the top where the content allows it.
    void reveal_row(int index);
    // Selects a visible row and scrolls so that its band (row plus extra
    // height, at most the view) shows; null deselects; a row that is not
    // visible (inside a collapsed branch, or not ours) changes nothing.
    void select_row(xmlnode_t* row, int32_t extra_height);
    void clear_rows();
    // Shows the table's rows in their order (null: the node's records again).
    void set_table(const table_t* source);
    // Rows of the grid: the table's shown rows, or the node's records.
    int row_count() const;
    // The record of grid row k; for a table, its lent record (made now).
    xmlnode_t* grid_row(int k);
    // The grid row of the selection, or -1.
    int selected_grid_row() const;
    // The text of grid row k's cell in column i (of column_keys).
    const char* grid_cell(int k, int i);
    bool is_table_record(const xmlnode_t* row) const { return row && row == table_record; }

    // The in-place editor of a row's second column ("fill"), opened by a
    // double-click when "editoffset" is set. Closing keeps the typed text
    // in the row (Enter, a double-click on the row, another row's editor)
    // or drops it (Escape).
    void open_editor(xmlnode_t* row, int visible_index);
    void close_editor(editor_end_t end);
    inputbox_t* editor_box() const { return editor ? inputbox_of(widget_of(editor)) : nullptr; }
    void editor_finished(editor_end_t end) override;

    // The node's records in pre-order, skipping the children of collapsed rows.
    void visible_rows(array_t<visible_row_t>& out) const;
    int visible_index(const xmlnode_t* row) const;

    // ---- table mode (tableview.cpp)
    void setup_columns();
    // The row-number column as wide as the row count needs, the last column fitted to what is left.
    void fit_number_column();
    // The node holds columns the next drawing sets up.
    bool columns_pending() const;
    // The sort arrow of the rows shown now, counting columns still to be set up.
    int32_t shown_sort_state() const;
    // The rows shown are in an order sorted by `state` (as sort_state counts
    // it), or in none (0): the arrow says so, now or once the columns that
    // wait are set up. An owner that writes new columns says which.
    void keep_sort_state(int32_t state);
    void fit_last_column();
    void sort_by_column(int column);
    // Left edge of a column relative to the widget, after the horizontal scroll.
    int32_t column_left(int column) const;
    // The column whose left..right holds the relative x, or -1.
    int column_at(int32_t rel_x) const;
    // The column whose right border lies within the grip of the relative x
    // (the last column's right border does not count), or -1.
    int border_at(int32_t rel_x) const;
    // The row index under the relative y in table mode (-1 for the title
    // row, outside, or past the last row).
    int table_row_at(int32_t rel_y) const;
    // The columns and the closing grid line: what the bottom bar scrolls
    // (the row numbers stay put).
    int32_t table_width() const;
    // The row-number column for a row count: its base width, or wider when
    // the longest number would not fit between its margins.
    int32_t number_column_width(int rows) const;
    // Where a row number starts, from the widget's left edge: the indent
    // by digit count in the base column, right-aligned in a widened one.
    int32_t number_left(int number) const;

private:
    rowitem_t* item_of(xmlnode_t* row);
    void post_row_command(const char* attribute, xmlnode_t* row);
    // The node's "tableclick" command for a title, as a click on it sends.
    void post_title_click(int column);
    bool mouse_looks_here() const;
    // Places the bars for the content measured, and the widget inside them.
    void settle_layout();
    void draw_list(drawlist_t& list);
    void draw_menu(drawlist_t& list);
    // Xml mode: the records under the node that "treebase" names.
    xmlnode_t* xml_base() const;
    void draw_xml(drawlist_t& list);
    void hover_xml();
    static void xml_markup(xmlnode_t* record);
    void hover_menu();
    // Menu mode: the arrows move over the entries, Enter chooses, Escape closes.
    void menu_keys();
    void choose_entry(xmlnode_t* entry);
    // Hides the popup window when this list is its list.
    void close_popup();
    int32_t entry_height(xmlnode_t* entry);
    void draw_row_back(drawlist_t& list, int32_t bx, int32_t by, int32_t bw, bool selected_row);
    void draw_table(drawlist_t& list);
    // Grid row k (any k for the title row).
    void draw_table_row(drawlist_t& list, int32_t y, int number, int k, bool title);
    void draw_cells(drawlist_t& list, int32_t x0, int32_t y, int k, bool title);
    bool grid_row_selected(int k) const;
    int32_t draw_lead_in(drawlist_t& list, xmlnode_t* row, int32_t x, int32_t y, bool hot);
    void hover_list();
    void place_editor(int32_t column_x, int32_t row_y);
    void hover_table();
    void track_tip_cell(int32_t rel_x, int32_t rel_y);
    void row_clicked(xmlnode_t* row, int32_t lead_x);
};

// The cell text as a column's format letter shows it, and whether the
// letter right-aligns it ("m", "1".."9").
string_t table_format_cell(const char* text, char letter);
bool table_format_is_numeric(char letter);
// The text cut to fit a column: whole characters (double-byte characters
// and colour escapes as one unit) while their width plus ".." stays below
// the width, then "..". Text that fits (width - 4) comes back unchanged.
// Literal text (cells from a map) has no escapes: 0x0B is a character.
string_t table_fit_text(font_gdi_t& font, const char* text, int32_t column_width, text_markup_t markup = TEXT_MARKUP);
// The row a movement key leads to from `current` (-1: none selected) among
// `count` rows with `page` whole rows in view: arrows one row, page keys
// one page less a row, Home and End the ends. Other keys keep `current`;
// no rows gives -1.
int treelist_row_after_key(int current, int count, int page, uint8_t key);
// Where a tip of w x h goes for the mouse at (mx, my): below and right of
// the pointer, moved back inside the area (ax, ay, aw, ah) where it would
// leave it, and above the pointer when there is no room below.
void table_tip_place(int32_t mx, int32_t my, int32_t w, int32_t h, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                     int32_t& out_x, int32_t& out_y);
// Left indent of a row number by its digit count.
int32_t table_number_indent(int number);
