// The tree list's table mode: columns from the node's "tablename",
// "tabletext", "tablewidth" and "tableformat" lists, the grid with row
// numbers and title row, cell formatting and cutting, column resizing by
// dragging a border, title clicks and sorting by a column.
#include "ui/controls/treelist.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/sort.h"
#include "common/core/tokenizer.h"
#include "common/script/dataset.h"
#include "common/script/table.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const color_t kGridColor = 0xFF1E90FFu;
const color_t kFrameColor = 0xFF6495EDu;
const color_t kNumberFill = 0xFFFDF5E6u;
const color_t kNumberText = 0xFF2F4F4Fu;
const color_t kSelectedFill = 0xFFADD8E6u;
const color_t kHotFill = 0xFFF0F8FFu;
// Both arrows are 10 by 10 pixels, the same size draw_cells gives them at the right edge of a
// title.
const rect_t kArrowDown = {240, 160, 250, 170};
const rect_t kArrowUp = {240, 170, 250, 180};
const int32_t kNumberMargin = 5;
const color_t kTipFill = 0xFFFFFFE1u;
const color_t kTipFrame = 0xFF767676u;   // space either side of the longest row number

// A column table's cell by its column's name; empty for a column it lacks.
const char* table_cell_of(const table_t* table, int row, const string_t& key)
{
    // The row is the table's own index, so a grid position has to go through table_order first. An
    // index outside the table takes the same path as an unknown column and reads as an empty text.
    const int c = table && row >= 0 && row < table->rows ? table->column(key.c_str()) : -1;
    return c >= 0 ? table->text(row, c) : "";
}

// The four strips lie inside the w by h rectangle, so a frame drawn with the same numbers as a
// fill covers the fill's outermost pixels.
void frame_rect(drawlist_t& list, int32_t x, int32_t y, int32_t w, int32_t h, color_t c)
{
    list.add(x, y, w, 1, nullptr, c, DRAW_PAGE_SKIN);
    list.add(x, y + h - 1, w, 1, nullptr, c, DRAW_PAGE_SKIN);
    list.add(x, y, 1, h, nullptr, c, DRAW_PAGE_SKIN);
    list.add(x + w - 1, y, 1, h, nullptr, c, DRAW_PAGE_SKIN);
}

// Reads the leading number and clamps it: "12px" gives 12, "abc" gives 0 and "99999999999" gives
// INT32_MAX. strtoll itself stops at the ends of long long, so the two range tests hold for a
// digit string of any length.
int32_t to_int32(const char* text)
{
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

}  // namespace

// Decides alignment as well as format: draw_cells and draw_tip set these letters against the
// column's right edge. It has to accept the same letters that table_format_cell turns into
// numbers.
bool table_format_is_numeric(char letter) { return letter == 'm' || (letter >= '1' && letter <= '9'); }

string_t table_format_cell(const char* text, char letter)
{
    string_t out;
    if (!text)
        text = "";
    if (letter == 'm') {
        out.format("%m", to_int32(text));
    } else if (letter >= '1' && letter <= '9') {
        // A digit letter is the number of decimals: '2' builds "%0.2f", so "3.14159" becomes
        // "3.14". The branch admits one digit only, which keeps the built format valid and within
        // its eight bytes.
        char fmt[8] = {'%', '0', '.', letter, 'f', 0};
        out.format(fmt, std::strtod(text, nullptr));
    } else {
        out = text;
    }
    return out;
}

// Returns the text whole when it fits in the column less 4 pixels, otherwise as many whole
// characters as leave room for the dots. With a column of 50, dots of 6 and characters of 8, the
// fifth fits (32 + 8 + 6 = 46) and the sixth does not (54). A very narrow column gets the dots
// alone.
string_t table_fit_text(font_gdi_t& font, const char* text, int32_t column_width, text_markup_t markup)
{
    if (!text)
        text = "";
    if (measure_text(font, text, markup) <= column_width - 4)
        return string_t(text);
    const int32_t dots = measure_text(font, "..");
    int32_t so_far = 0;
    int i = 0;
    while (text[i]) {
        int next;
        int32_t w;
        // Literal text is stepped by its bytes, so escape codes in a cell count as visible
        // characters. In markup an escape is kept but has no width, and the cut never falls inside
        // it.
        if (markup == TEXT_LITERAL) {
            next = i + (is_lead_byte((unsigned char)text[i]) && text[i + 1] ? 2 : 1);
            const char one[3] = {text[i], next - i == 2 ? text[i + 1] : (char)0, 0};
            w = measure_text(font, one, TEXT_LITERAL);
        } else {
            next = next_char(text, i);
            w = is_escape(text, i) ? 0 : char_width(font, text, i);
        }
        if (next <= i)
            break;
        if (so_far + w + dots >= column_width)
            break;
        so_far += w;
        i = next;
    }
    string_t out(text, i);
    out.append("..");
    return out;
}

// Left indent by digit count for a number column at its base width: 7 gives 18 and 42 gives 14.
// Seven digits or more give -1; number_left measures the text instead once the column has been
// widened.
int32_t table_number_indent(int number)
{
    static const int32_t kIndents[] = {18, 14, 11, 8, 5, 3};
    int digits = 1;
    for (int n = number < 0 ? -number : number; n >= 10; n /= 10)
        digits++;
    return digits <= 6 ? kIndents[digits - 1] : -1;
}

// A title click does not sort by itself: it posts the node's "tableclick" command with the
// zero-based column appended. The column is -1 for a click beside the columns, and then nothing is
// posted.
void treelist_t::post_title_click(int column)
{
    const char* click = node ? node->attr_or_null("tableclick") : nullptr;
    if (column < 0 || !click || !*click || !g_cmdmanager)
        return;
    string_t command;
    command.format("%s %d", click, column);
    g_cmdmanager->post(command.c_str(), this, nullptr);
}

// Turns the node's lists into columns once. "tablename" is the request and its emptying at the end
// the receipt: columns_pending reads it, so the columns are rebuilt only after a new list is set.
// "tablename" fixes the number of columns; shorter companion lists are filled with defaults and
// longer ones are cut. Needs a node.
void treelist_t::setup_columns()
{
    column_keys.clear();
    column_titles.clear();
    column_formats.clear();
    column_widths.clear();
    array_t<string_t> texts, widths, formats;
    split(node->attr("tablename"), ",", column_keys);
    split(node->attr("tabletext"), ",", texts);
    split(node->attr("tablewidth"), ",", widths);
    split(node->attr("tableformat"), ",", formats);
    const int n = column_keys.count();
    for (int i = 0; i < n; i++) {
        if (i < texts.count()) {
            column_titles.push_back(texts[i]);
        } else {
            // A, B, ... Z, then AA, AB ... as a spreadsheet names them.
            string_t title;
            // Letters are taken from the right, with k counted from 1 because there is no zero
            // letter. Column index 27 starts at k = 28: 27 % 26 gives 'B', then k = 1 gives 'A' in
            // front, so "AB".
            for (int k = i + 1; k > 0; k = (k - 1) / 26) {
                char c[2] = {(char)('A' + (k - 1) % 26), 0};
                title.insert(0, c);
            }
            column_titles.push_back(title);
        }
        column_widths.push_back(i < widths.count() ? to_int32(widths[i].c_str()) : 100);
        column_formats.push_back(i < formats.count() && formats[i].length() ? formats[i][0] : 's');
    }
    // A sort state that arrived while the columns were pending can be checked only now that n is
    // known. One that names a column beyond the new list falls back to unsorted.
    sort_state = kept_sort_state >= -n && kept_sort_state <= n ? kept_sort_state : 0;
    kept_sort_state = 0;
    resize_column = -1;
    fit_last_column();
    node->attr("tablename") = "";
}

bool treelist_t::columns_pending() const
{
    const char* keys = node ? node->attr_or_null("tablename") : nullptr;
    return keys && *keys;
}

int32_t treelist_t::shown_sort_state() const { return columns_pending() ? kept_sort_state : sort_state; }

// The state is the column number counted from 1, negative for descending, and 0 for unsorted.
// While a new column list waits, the number belongs to columns not yet read, so it is held
// unchecked for setup_columns; shown_sort_state reads from the same place.
void treelist_t::keep_sort_state(int32_t state)
{
    if (columns_pending())
        kept_sort_state = state;
    else
        sort_state = state >= -column_keys.count() && state <= column_keys.count() ? state : 0;
}

// The last column always takes what the others leave, whatever width it was given. With a width of
// 400, numbers of 30 and two columns of 100 before it, it gets 400 - 30 - 1 - 200 = 169. The 1 is
// the grid line after the last column. Call it after a change to width, number_width or another
// column.
void treelist_t::fit_last_column()
{
    const int n = column_widths.count();
    if (n == 0)
        return;
    int64_t rest = (int64_t)width - number_width - 1;
    for (int i = 0; i + 1 < n; i++)
        rest -= column_widths[i];
    column_widths[n - 1] = rest < 0 ? 0 : (int32_t)rest;
}

// The left edge relative to the control, after sideways scrolling; it can be negative. Passing the
// column count gives the right edge of the last column.
int32_t treelist_t::column_left(int column) const
{
    int64_t left = (int64_t)number_width - scroll_x;
    for (int i = 0; i < column && i < column_widths.count(); i++)
        left += column_widths[i];
    return (int32_t)left;
}

// Each column owns its left edge but not its right one, so a column of zero width is never found.
// A column scrolled under the row numbers still matches here, which is why track_tip_cell compares
// with number_width first.
int treelist_t::column_at(int32_t rel_x) const
{
    int64_t left = (int64_t)number_width - scroll_x;
    for (int i = 0; i < column_widths.count(); i++) {
        if (rel_x >= left && rel_x < left + column_widths[i])
            return i;
        left += column_widths[i];
    }
    return -1;
}

// Finds the column whose right border lies within kBorderGrip of the point. The last column is
// left out since fit_last_column sets its width. Where two borders are both in reach, the left one
// wins.
int treelist_t::border_at(int32_t rel_x) const
{
    int64_t border = (int64_t)number_width - scroll_x;
    for (int i = 0; i + 1 < column_widths.count(); i++) {
        border += column_widths[i];
        const int64_t d = rel_x - border;
        if (d >= -kBorderGrip && d <= kBorderGrip)
            return i;
    }
    return -1;
}

// Gives a grid position, not a table row index. The title band and the space below the last row
// both give -1, so callers need no test of their own before indexing.
int treelist_t::table_row_at(int32_t rel_y) const
{
    if (!node || rel_y < title_height || rel_y >= height)
        return -1;
    const int64_t content_y = (int64_t)rel_y - title_height + scroll_y;
    const int64_t k = content_y / kRowHeight;
    return content_y >= 0 && k < row_count() ? (int)k : -1;
}

// Draws back to front: row fill, grid lines, cells, then the number cell. y is a screen
// coordinate. For the title, k and number are not used to fetch anything and may be -1 and 0.
void treelist_t::draw_table_row(drawlist_t& list, int32_t y, int number, int k, bool title)
{
    const int32_t left = screen_x();
    const int32_t x = left - scroll_x;
    const int32_t body_x = left + number_width;
    const int32_t body_w = width - number_width;
    const int32_t rel_top = y - screen_y();
    bool hot = false;
    if (!title && g_input && g_scene && g_scene->hovered == this && mouse_looks_here()) {
        const int32_t mx = g_input->mouse_x, my = g_input->mouse_y;
        // The title's lower edge is part of the test: a row scrolled partly under the title must
        // not light up while the mouse is over the title.
        hot = my >= y && my < y + kRowHeight && my >= screen_y() + title_height && mx >= left && mx < left + width;
    }
    if (title) {
        list.add(body_x, y, body_w, kRowHeight, nullptr, kNumberFill, DRAW_PAGE_SKIN);
        frame_rect(list, body_x, y, body_w, kRowHeight, kFrameColor);
    } else if (!title && grid_row_selected(k)) {
        list.add(body_x, y, body_w, kRowHeight, nullptr, kSelectedFill, DRAW_PAGE_SKIN);
        frame_rect(list, body_x, y, body_w, kRowHeight, kFrameColor);
    } else if (hot) {
        list.add(body_x, y, body_w, kRowHeight, nullptr, kHotFill, DRAW_PAGE_SKIN);
        frame_rect(list, body_x, y, body_w, kRowHeight, kFrameColor);
    }

    // Grid: a line at the left of every column and one after the last.
    const int n = column_keys.count() < column_widths.count() ? column_keys.count() : column_widths.count();
    int64_t cx = (int64_t)x + number_width;
    int64_t table_w = number_width;
    for (int i = 0; i < n; i++)
        table_w += column_widths[i];
    for (int i = 0; i < n; i++) {
        list.add((int32_t)cx, y, 1, kRowHeight, nullptr, kGridColor, DRAW_PAGE_SKIN);
        cx += column_widths[i];
    }
    if (n > 0)
        list.add((int32_t)cx, y, 1, kRowHeight, nullptr, kGridColor, DRAW_PAGE_SKIN);
    // Rows draw only their bottom line. The grid's top line is added by whichever row starts at or
    // above the control's top, and it is placed at that top, not at y.
    if (rel_top <= 0)
        list.add(x, screen_y(), (int32_t)table_w + 1, 1, nullptr, kGridColor, DRAW_PAGE_SKIN);
    list.add(x, y + kRowHeight - 1, (int32_t)table_w + 1, 1, nullptr, kGridColor, DRAW_PAGE_SKIN);

    if (font) {
        draw_cells(list, (int32_t)x + number_width, y, k, title);
    }
    // The numbers come last: columns scrolled sideways pass under them.
    if (number_width != 0 && !title) {
        list.add(left, y, number_width, kRowHeight, nullptr, kNumberFill, DRAW_PAGE_SKIN);
        list.add(left, y + kRowHeight - 1, number_width, 1, nullptr, kFrameColor, DRAW_PAGE_SKIN);
        if (font) {
            string_t digits;
            digits.format("%d", number);
            draw_run(*font, &list, digits.c_str(), left + number_left(number), y + 4, kNumberText, RUN_DRAW);
        }
    } else if (number_width != 0) {
        // The corner cell covers what passes under it: rows scrolled up, columns scrolled sideways.
        list.add(left, y, number_width, kRowHeight, nullptr, COLOR_WHITE, DRAW_PAGE_SKIN);
    }
}

void treelist_t::draw_cells(drawlist_t& list, int32_t x0, int32_t y, int k, bool title)
{
    // Uses the shorter of the two lists so that an index is valid in both keys and widths.
    const int n = column_keys.count() < column_widths.count() ? column_keys.count() : column_widths.count();
    int64_t cx = x0;
    for (int i = 0; i < n; i++) {
        const int32_t w = column_widths[i];
        const char letter = title ? 's' : (char)column_formats[i];
        string_t cell;
        if (title)
            cell = column_titles[i];
        else
            cell = table_format_cell(grid_cell(k, i), letter);
        if (w > 0) {
            // Titles are the skin's; a cell's text came from the map and is drawn as it is.
            const text_markup_t markup = title ? TEXT_MARKUP : TEXT_LITERAL;
            const bool numeric = table_format_is_numeric(letter);
            const int32_t full = measure_text(*font, cell.c_str(), markup);
            // A cut cell is drawn from the left even when numeric, so its leading digits stay
            // visible. draw_tip repeats this test to know what was cut.
            if (full > w - 4) {
                string_t cut = table_fit_text(*font, cell.c_str(), w, markup);
                draw_run(*font, &list, cut.c_str(), (int32_t)cx + 4, y + 4, COLOR_BLACK, RUN_DRAW, markup);
            } else {
                // A numeric cell ends at its column's right edge, a text one starts 4 pixels in.
                const int32_t tx = numeric ? (int32_t)(cx + w - full) : (int32_t)cx + 4;
                draw_run(*font, &list, cell.c_str(), tx, y + 4, COLOR_BLACK, RUN_DRAW, markup);
            }
        }
        // Sort states count from 1, so that column 0 can carry a sign too. The arrow comes after
        // the title text and covers its end in a narrow column.
        if (title && (sort_state == i + 1 || sort_state == -(i + 1)))
            list.add((int32_t)(cx + w - 10), y + 2, 10, 10, sort_state < 0 ? &kArrowDown : &kArrowUp, COLOR_WHITE,
                     DRAW_PAGE_SKIN);
        cx += w;
    }
}

// Leaves out the number column, which does not scroll sideways. The sum starts at 1 for the
// closing grid line and is kept in 64 bits before clamping.
int32_t treelist_t::table_width() const
{
    int64_t w = 1;
    for (int i = 0; i < column_widths.count(); i++)
        w += column_widths[i];
    return w > INT32_MAX ? INT32_MAX : (int32_t)w;
}

// A base of 0 means no number column and stays 0. For 1200 rows the measured text is "8888", plus
// 5 pixels either side; the base width remains the minimum.
int32_t treelist_t::number_column_width(int rows) const
{
    if (number_base == 0 || !font)
        return number_base;
    // The widest number has as many digits as the count; "8" is as wide as any digit.
    char digits[16] = {0};
    int n = 0;
    for (int v = rows < 1 ? 1 : rows; v > 0 && n < 15; v /= 10)
        digits[n++] = '8';
    const int32_t needed = measure_text(*font, digits) + 2 * kNumberMargin;
    return needed > number_base ? needed : number_base;
}

int32_t treelist_t::number_left(int number) const
{
    if (number_width == number_base || !font)
        return table_number_indent(number);
    string_t digits;
    digits.format("%d", number);
    return number_width - kNumberMargin - measure_text(*font, digits.c_str());
}

// The order matters when the width changes: fit_last_column reads number_width, table_width reads
// the refitted columns, and update_scroll_bars reads the content size. If the width is unchanged
// nothing is touched, so it can run on each frame.
void treelist_t::fit_number_column()
{
    const int rows = row_count();
    const int32_t numbers = number_column_width(rows);
    if (numbers != number_width) {
        number_width = band_left = numbers;
        fit_last_column();
        // The bars measure the content: measured as empty, they would take
        // a row just revealed back to the top.
        content_height = rows * kRowHeight;
        content_width = table_width();
        update_scroll_bars();
    }
}

// Draws the rows first under a clip that starts below the title, then widens the clip and draws
// the title last, over whatever scrolled up to it. fit_number_column runs before both, so rows and
// title share one set of column edges.
void treelist_t::draw_table(drawlist_t& list)
{
    const int rows = row_count();
    fit_number_column();
    const int32_t top = screen_y();
    // Rows scrolled partly under the title row are cut at its lower edge.
    list.set_clip(screen_x() + margin_left, top + title_height, width - margin_left - margin_right,
                  height - title_height - margin_bottom);
    // Only the rows in view are visited: a frame of a million rows costs
    // what a frame of one screenful does.
    int first = scroll_y > 0 ? scroll_y / kRowHeight : 0;
    for (int k = first < rows ? first : rows; k < rows; k++) {
        // Computed in 64 bits, since k times the row height can be large. After the break below,
        // the value lies between one row above the title's lower edge and the control's height, so
        // narrowing it loses nothing.
        const int64_t rel64 = (int64_t)title_height - scroll_y + (int64_t)k * kRowHeight;
        if (rel64 >= height)
            break;
        const int32_t rel = (int32_t)rel64;
        if (rel <= title_height - kRowHeight)
            continue;
        draw_table_row(list, top + rel, k + 1, k, false);
    }
    list.set_clip(screen_x() + margin_left, top + margin_top, width - margin_left - margin_right,
                  height - margin_top - margin_bottom);
    content_height = rows * kRowHeight;
    content_width = table_width();
    if (title_height != 0)
        draw_table_row(list, top, 0, -1, true);
}

// Tries a press in order: column border, title, row. A border wins everywhere, so a column can be
// dragged from the title or from any row. With records the row handler also runs on plain
// hovering; with a column table it waits for a press.
void treelist_t::hover_table()
{
    const bool press = g_input->went(INPUT_LEFT_DOWN);
    // A press is judged where it happened, not where the mouse went since.
    const bool at_press = press && g_input->press_known;
    const int32_t rel_x = (at_press ? g_input->press_x : g_input->mouse_x) - screen_x();
    const int32_t rel_y = (at_press ? g_input->press_y : g_input->mouse_y) - screen_y();
    if (rel_y < 0 || rel_y >= height || rel_x < 0 || rel_x >= width)
        return;
    if (press) {
        // Each press forgets the previous drag first, because held_step goes on resizing for as
        // long as this index is valid.
        resize_column = -1;
        const int border = border_at(rel_x);
        if (border >= 0) {
            // Width and mouse position are stored once, and held_step works from their difference.
            // Adding up small moves instead would drift after a clamp.
            resize_column = border;
            resize_start_width = column_widths[border];
            resize_start_mouse = rel_x + screen_x();
            if (g_scene)
                g_scene->set_capture(this, g_input->mouse_x, g_input->mouse_y);
            return;
        }
        if (rel_y < title_height) {
            // The click is the title's, and the tip's wait starts again.
            track_tip_cell(rel_x, rel_y);
            post_title_click(column_at(rel_x));
            return;
        }
    }
    track_tip_cell(rel_x, rel_y);
    const int k = table_row_at(rel_y);
    // A table row gets its record only when a press makes it the selection.
    const bool pressed = g_input->went(INPUT_LEFT_DOWN) || g_input->went(INPUT_LEFT_DOUBLE) ||
                         g_input->went(INPUT_RIGHT_DOWN) || g_input->went(INPUT_RIGHT_DOUBLE);
    if (k >= 0 && (!table || pressed))
        row_clicked(grid_row(k), screen_x());
}

// Remembers which cell the mouse rests on and since when; draw_tip shows nothing until kTipDelay
// has passed on the same cell.
void treelist_t::track_tip_cell(int32_t rel_x, int32_t rel_y)
{
    const bool title = rel_y >= 0 && rel_y < title_height;
    const int k = table_row_at(rel_y);
    const int column = (k >= 0 || title) && rel_x >= number_width ? column_at(rel_x) : -1;
    // A table row is known by its index (plus one), a record by its handle; the title row by tip_title.
    const uint32_t row = column < 0 || k < 0 ? 0
                         : table             ? (uint32_t)table_order[k] + 1
                                             : handle_of_node(node->child(k));
    // A press or a wheel turn starts the wait again, as moving to another cell does.
    const bool moved = row != tip_row || title != tip_title || column != tip_column || g_input->went(INPUT_LEFT_DOWN) ||
                       g_input->went(INPUT_WHEEL_AWAY) || g_input->went(INPUT_WHEEL_TOWARD);
    if (moved) {
        tip_row = row;
        tip_title = title && column >= 0;
        tip_column = column;
        tip_since = g_scene ? g_scene->clock.total : 0;
    }
}

// Places the tip below the pointer, shifts it left at the right edge and flips it above at the
// bottom. In an 800 by 600 area at 0,0, a 100 by 18 tip for a pointer at 780,590 lands at 700,570.
// The left and top limits come last, so a tip larger than the area still shows its beginning.
void table_tip_place(int32_t mx, int32_t my, int32_t w, int32_t h, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                     int32_t& out_x, int32_t& out_y)
{
    const int32_t kBelow = 20;   // clears the pointer's arrow
    int64_t x = mx, y = (int64_t)my + kBelow;
    if (x + w > (int64_t)ax + aw)
        x = (int64_t)ax + aw - w;
    if (x < ax)
        x = ax;
    if (y + h > (int64_t)ay + ah)
        y = (int64_t)my - h - 2;
    if (y < ay)
        y = ay;
    out_x = (int32_t)x;
    out_y = (int32_t)y;
}

void treelist_t::draw_tip(drawlist_t& list)
{
    if (mode != TREELIST_TABLE || !font || !g_input || !g_scene || tip_column < 0 || (!tip_row && !tip_title) ||
        !parent)
        return;
    if (g_scene->hovered != this || g_scene->captured == this || g_scene->clock.total - tip_since < kTipDelay)
        return;
    if (tip_column >= column_keys.count() || tip_column >= column_widths.count())
        return;
    string_t cell;
    char letter = 's';
    // Titles are the skin's and may carry escapes; cells are drawn as they are.
    text_markup_t markup = TEXT_LITERAL;
    if (tip_title) {
        if (tip_column >= column_titles.count())
            return;
        cell = column_titles[tip_column];
        markup = TEXT_MARKUP;
    } else {
        // A record is looked up again by handle, because it may have gone since the mouse came to
        // rest. For a table, tip_row less one is already the table's own row and must not go
        // through table_order again.
        xmlnode_t* row = table ? nullptr : handle_node(tip_row);
        if (!table && !row)
            return;
        letter = tip_column < column_formats.count() ? (char)column_formats[tip_column] : 's';
        const char* text = row ? row->attr(column_keys[tip_column].c_str()).c_str()
                               : table_cell_of(table, (int)tip_row - 1, column_keys[tip_column]);
        cell = table_format_cell(text, letter);
    }
    // Only a cell drawn cut (".."), or reaching past the view's edges, has more to show.
    const int32_t full = measure_text(*font, cell.c_str(), markup);
    const int32_t column_w = column_widths[tip_column];
    const int64_t left = column_left(tip_column);
    const bool cut = full > column_w - 4;
    int64_t from = left + 4, to = left + column_w;
    // Works out where draw_cells put the uncut text, with the same left and right alignment. If
    // that stretch lies wholly between the number column and the right edge, the cell is fully
    // readable and no tip is drawn.
    if (!cut) {
        from = !tip_title && table_format_is_numeric(letter) ? left + column_w - full : left + 4;
        to = from + full;
    }
    if (!cut && from >= number_width && to <= width)
        return;
    const int32_t w = full + 8, h = kRowHeight;
    int32_t tx, ty;
    table_tip_place(g_input->mouse_x, g_input->mouse_y, w, h, parent->x, parent->y, parent->width, parent->height, tx,
                    ty);
    // The clip is widened to the parent, the same area table_tip_place used, since the tip may
    // reach outside this control.
    list.set_clip(parent->x, parent->y, parent->width, parent->height);
    list.add(tx, ty, w, h, nullptr, kTipFill, DRAW_PAGE_SKIN);
    frame_rect(list, tx, ty, w, h, kTipFrame);
    draw_run(*font, &list, cell.c_str(), tx + 4, ty + 4, COLOR_BLACK, RUN_DRAW, markup);
}

// Takes the width from the start of the drag plus the mouse's travel. For a control 400 wide and a
// column starting at 150, the limit is 248. The minimum is applied after that limit and wins where
// they conflict. The last column then absorbs the change.
void treelist_t::held_step()
{
    if (mode != TREELIST_TABLE || !g_input || resize_column < 0 || resize_column >= column_widths.count())
        return;
    int64_t w = (int64_t)resize_start_width + g_input->mouse_x - resize_start_mouse;
    const int64_t most = (int64_t)width - 2 - column_left(resize_column);
    if (w > most)
        w = most;
    if (w < kMinColumn)
        w = kMinColumn;
    column_widths[resize_column] = (int32_t)w;
    fit_last_column();
}

// Sorting the same column again flips its direction; another column starts ascending. The state
// changes even when there are no rows, so the title arrow still follows.
void treelist_t::sort_by_column(int column)
{
    if (!node || column < 0)
        return;
    if (sort_state == column + 1 || sort_state == -(column + 1))
        sort_state = -sort_state;
    else
        sort_state = column + 1;
    const int n = row_count();
    if (n == 0 || column >= column_keys.count())
        return;
    // The place is looked up once and used for each row. For records it comes from the first one,
    // so the records must hold their attributes in the same order. A missing column makes all
    // cells empty.
    const int position =
        table ? table->column(column_keys[column].c_str()) : node->child(0)->attr_find(column_keys[column].c_str());
    // The cells are ranked where they are: copying a million texts first
    // cost more than the sort.
    array_t<byteview_t> texts;
    texts.resize(n);
    for (int i = 0; i < n; i++) {
        if (table) {
            texts[i] = position >= 0 ? table->cell(table_order[i], position) : byteview_t{"", 0};
            continue;
        }
        const xmlnode_t* row = node->child(i);
        if (position >= 0 && position < row->attrs.count()) {
            const string_t& cell = row->attrs.value(position);
            texts[i] = byteview_t{cell.c_str(), cell.length()};
        } else {
            texts[i] = byteview_t{"", 0};
        }
    }
    const char letter = column < column_formats.count() ? (char)column_formats[column] : 's';
    // Numeric columns by the number each cell reads as, sign and all: "-100" before "-5".
    const bool numeric = letter != 's';
    array_t<int32_t> order;
    array_t<uint64_t> keys;
    if (numeric)
        rank_numbers(texts.begin(), n, order, &keys);
    else
        rank_views(texts.begin(), n, order, sort_state < 0 ? RANK_DESCENDING : RANK_ASCENDING, 0);
    if (numeric && sort_state < 0) {
        // Descending keeps equal cells in their order too: the runs of equal
        // cells turn back after the whole list turns.
        reverse(order);
        // Two cells that are not numbers share the key kNoNumber, so they count as equal only if
        // their texts match too.
        auto same = [&](int32_t a, int32_t b) {
            return keys[a] == keys[b] && (keys[a] != kNoNumber || compare_views(texts[a], texts[b]) == 0);
        };
        // For the cells 5, 3, 5, 1 the ascending order is 3, 1, 0, 2. Reversed it is 2, 0, 1, 3,
        // and turning back the run of fives gives 0, 2, 1, 3.
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && same(order[i], order[j]))
                j++;
            for (int a = i, b = j - 1; a < b; a++, b--) {
                const int32_t t = order[a];
                order[a] = order[b];
                order[b] = t;
            }
            i = j;
        }
    }
    // With a table only the list of row indexes moves; the table is never changed. With records
    // the node's children themselves are rearranged.
    if (table)
        reorder_rows(table_order, order, 0, n);
    else
        reorder_rows(node->children, order, 0, n);
}

// ---- rows from a column table ----

void treelist_t::set_table(const table_t* source)
{
    // The editor is closed while the old record still exists. The table is borrowed, not copied,
    // so it must outlive its use here; null returns the grid to the node's children. The order
    // starts as the table's own.
    close_editor(EDITOR_DROP);
    delete table_record;   // its handle dies with it
    table_record = nullptr;
    table_record_row = -1;
    table = source;
    table_order.resize(source ? source->rows : 0);
    for (int i = 0; i < table_order.count(); i++)
        table_order[i] = i;
    tip_row = 0;
    last_content_width = last_content_height = -1;
}

int treelist_t::row_count() const
{
    if (table)
        return table_order.count();
    return node ? node->child_count() : 0;
}

// Table rows have no records, so one is built on demand and kept for the last row asked for.
// Asking for another row deletes it, which ends every pointer returned before. k must be a valid
// grid position.
xmlnode_t* treelist_t::grid_row(int k)
{
    if (!table)
        return node->child(k);
    const int r = table_order[k];
    if (table_record && table_record_row == r)
        return table_record;
    delete table_record;
    table_record = new xmlnode_t("");
    table_record->flags = table->flags[r];
    table_record->attrs.rehash(table->column_count());
    for (int c = 0; c < table->column_count(); c++) {
        byteview_t v = table->cell(r, c);
        table_record->attrs.get(table->names[c]).assign(v.p, v.len);
    }
    table_record_row = r;
    return table_record;
}

bool treelist_t::grid_row_selected(int k) const
{
    const xmlnode_t* selected = get_selected();
    if (!selected)
        return false;
    // Only the one built record can be selected. Its row is remembered as a table index, so the
    // selection stays with its row when sorting moves it.
    if (table)
        return selected == table_record && table_order[k] == table_record_row;
    return node->child(k) == selected;
}

int treelist_t::selected_grid_row() const
{
    const xmlnode_t* selected = get_selected();
    if (!selected)
        return -1;
    if (!table)
        return node ? node->children.find(const_cast<xmlnode_t*>(selected)) : -1;
    if (selected != table_record)
        return -1;
    return table_order.find(table_record_row);
}

// Reads a table cell directly, so that drawing never goes through grid_row, which would replace
// the record the selection may point to.
const char* treelist_t::grid_cell(int k, int i)
{
    if (table)
        return table_cell_of(table, table_order[k], column_keys[i]);
    return node->child(k)->attr(column_keys[i].c_str()).c_str();
}
