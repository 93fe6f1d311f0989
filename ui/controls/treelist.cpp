// The tree list: modes from "treetype", the visible-row walk, selection,
// list-mode drawing with the row lead-in (button, check box, icon), row
// actions, keyboard steps and the scroll bar bookkeeping shared with the
// table mode (tableview.cpp).
#include "ui/controls/treelist.h"

#include "command/cmdmanager.h"
#include "command/handles.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/menubar.h"
#include "ui/controls/skin.h"

#include <cstdlib>

namespace {

// Shows a node tree as rows stacked at a fixed height, or as menu entries and separators of two
// heights, and turns mouse and key input on them into posted commands. Drawing measures the
// content, and settle_layout then passes that size to the scroll bars and lays the list out again
// when it changed. The mouse and key handlers work out the rows afresh with the same arithmetic as
// the drawing, so the two must change together. The selection is kept as a node handle, and
// row_cache is a shared buffer that must be refilled before each use.
const widget_t* window_of(const widget_t* w)
{
    while (w && w->parent)
        w = w->parent;
    return w;
}

// Appends the rows in display order, each parent before its children, so a row's index in the
// result times kRowHeight is its content y. A collapsed row is listed itself but its children are
// skipped. An open A holding B, followed by C, gives A at depth 0, B at 1 and C at 0. It only
// appends, so callers empty the array first.
void walk(xmlnode_t* node, int32_t depth, array_t<visible_row_t>& out)
{
    for (int i = 0; i < node->child_count(); i++) {
        xmlnode_t* row = node->child(i);
        visible_row_t v = {row, depth};
        out.push_back(v);
        if (!(row->flags & ROW_COLLAPSED))
            walk(row, depth + 1, out);
    }
}

// These share one set of coordinates between the normal and the hover skin page; draw_lead_in
// switches the page, not the rectangle.
const rect_t kCheckOff = {220, 100, 240, 120};
const rect_t kCheckOn = {260, 100, 280, 120};
const rect_t kCheckAlt = {240, 100, 260, 120};

}  // namespace

// The owner may be null, and a missing or unknown treetype leaves the mode at its default.
treelist_t::treelist_t(xmlnode_t* owner, widget_t* parent_widget) : scroll_owner_t(owner, parent_widget)
{
    if (owner) {
        if (const char* type = owner->attr_or_null("treetype")) {
            string_t t = type;
            if (t == "menu")
                mode = TREELIST_MENU;
            else if (t == "table")
                mode = TREELIST_TABLE;
            else if (t == "celdra") {
                mode = TREELIST_TABLE;
                title_height = 20;
                number_width = number_base = 40;
                // The title row and the numbers stay put: the bars scroll what is left.
                band_top = title_height;
                band_left = number_width;
            } else if (t == "xml")
                mode = TREELIST_XML;
        }
        // Text that is not a number gives 0, and an offset of 0 means the list has no second
        // column and open_editor opens nothing.
        if (const char* offset = owner->attr_or_null("editoffset"))
            editor_offset = std::atoi(offset);
    }
    create_scroll_bars();
}

// The editor is deleted directly, not through close_editor, so text still being typed is not
// written back to its row.
treelist_t::~treelist_t()
{
    delete editor;
    delete table_record;
}

// Empties the array first, so a buffer can be passed in again and again; without a node the result
// is empty.
void treelist_t::visible_rows(array_t<visible_row_t>& out) const
{
    out.resize(0);
    if (node)
        walk(node, 0, out);
}

// Gives -1 for null, for a row hidden under a collapsed parent and for a node from elsewhere. The
// list case walks the whole tree on each call.
int treelist_t::visible_index(const xmlnode_t* row) const
{
    if (!row)
        return -1;
    // A table has a single record node that stands for one row at a time, so the index is the
    // place of that row's number in the current order.
    if (table)
        return row == table_record ? table_order.find(table_record_row) : -1;
    array_t<visible_row_t> rows;
    visible_rows(rows);
    for (int i = 0; i < rows.count(); i++)
        if (rows[i].row == row)
            return i;
    return -1;
}

// The handle is looked up on every call, so no row pointer is held between frames; handle 0 means
// that nothing is selected.
xmlnode_t* treelist_t::get_selected() const { return selected_handle ? handle_node(selected_handle) : nullptr; }

// Null clears the selection, while a row that is not visible leaves the old selection in place.
// The extra height asks for room below the row to be brought into view with it.
void treelist_t::select_row(xmlnode_t* row, int32_t extra_height)
{
    if (!row) {
        selected_handle = 0;
        return;
    }
    const int index = visible_index(row);
    if (index < 0)
        return;
    selected_handle = handle_of_node(row);
    // The band cannot be taller than the view, or it could never be shown whole.
    int32_t band = extra_height + kRowHeight;
    if (band > visible_height())
        band = visible_height();
    // The content height may not have been drawn yet (rows just moved in):
    // count it now so that the scroll bar lets the row come to the top.
    array_t<visible_row_t> rows;
    visible_rows(rows);
    if (mode == TREELIST_TABLE)
        content_height = row_count() * kRowHeight;
    else
        content_height = rows.count() * kRowHeight;
    update_scroll_bars();
    reveal_y(index * kRowHeight, band);
}

void treelist_t::clear_rows()
{
    // The editor goes before the rows do, and its text is dropped because the row it would be
    // written to is about to be destroyed.
    close_editor(EDITOR_DROP);
    set_table(nullptr);
    if (node)
        node->destroy_children();
    scroll_x = scroll_y = 0;
    content_width = content_height = 0;
    editor_row = -1;
    selected_handle = 0;
    sort_state = kept_sort_state = 0;   // rows to come are in no order yet
    update_scroll_bars();
    // The bars lost their thumbs: the next drawing lays the list out again,
    // even when the new rows fill exactly as much as the old ones did.
    last_content_width = last_content_height = -1;
}

// Builds the display item from the row's attributes on first use and attaches it to the row; later
// calls return that item without reading the attributes again. Code that changes a shown value
// must therefore update both, as close_editor does. The result is null when the row carries an
// object of another type, which is why callers test it.
rowitem_t* treelist_t::item_of(xmlnode_t* row)
{
    if (row->object)
        return dynamic_cast<rowitem_t*>(row->object);
    rowitem_t* item = new rowitem_t;
    if (const char* t = row->attr_or_null("text"))
        item->text = t;
    if (const char* c = row->attr_or_null("textcolor"))
        item->text_color = parse_color(c);
    // An icon name that is not found leaves an empty rectangle, and draw_lead_in then draws no
    // icon and reserves no width for it.
    if (const char* icon = row->attr_or_null("icon"))
        if (*icon && !find_region(icon, item->icon))
            item->icon = rect_t();
    if (const char* f = row->attr_or_null("fill"))
        item->fill = f;
    row->set_object(item);
    return item;
}

// The command text comes from the list's own node, not from the row, so all rows share it; the row
// only travels along as the argument. A missing or empty attribute posts nothing.
void treelist_t::post_row_command(const char* attribute, xmlnode_t* row)
{
    const char* command = node ? node->attr_or_null(attribute) : nullptr;
    if (!command || !*command || !g_cmdmanager)
        return;
    g_cmdmanager->post(command, this, row);
}

// While a popup is open, only a list inside that popup reacts to the mouse; otherwise only a list
// in the top window does. This keeps rows behind a menu from lighting up.
bool treelist_t::mouse_looks_here() const
{
    if (!g_scene)
        return false;
    const widget_t* window = window_of(this);
    if (g_scene->popup)
        return window == g_scene->popup;
    return window == g_scene->top_window;
}

// Lays button, check box and icon side by side from x and returns the width they used, so the
// caller can put the text after them. A missing part takes no room. row_clicked tests the same
// positions, so a change of order or width here must be made there too.
int32_t treelist_t::draw_lead_in(drawlist_t& list, xmlnode_t* row, int32_t x, int32_t y, bool hot)
{
    rowitem_t* item = item_of(row);
    int32_t w = 0;
    const int32_t mx = g_input ? g_input->mouse_x : 0, my = g_input ? g_input->mouse_y : 0;
    // The hot flag speaks for the whole list, so the row's own band is tested here before a part
    // can light up.
    const bool in_row = hot && my >= y && my < y + kRowHeight;
    if (row->flags & ROW_BUTTON) {
        // An inert button is drawn from the plain source and never lights up, but it still takes
        // its width, which keeps the texts of neighbouring rows in line.
        if (row->flags & ROW_BUTTON_INERT) {
            list.add(x, y, kButtonWidth, kRowHeight, &src, 0, DRAW_PAGE_SKIN);
        } else {
            // The skin holds the collapsed picture first and the expanded one a button width to
            // its right.
            const int32_t cell = (row->flags & ROW_COLLAPSED) ? 0 : kButtonWidth;
            rect_t r = make_rect(src.left + cell, src.top, src.left + cell + kButtonWidth, src.top + kRowHeight);
            const bool lit = in_row && mx >= x && mx < x + kButtonWidth;
            list.add(x, y, kButtonWidth, kRowHeight, &r, COLOR_WHITE, lit ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN);
        }
        w += kButtonWidth;
    }
    if (row->flags & ROW_CHECKBOX) {
        const rect_t* r = &kCheckOff;
        // ROW_CHECK_ALT matters only together with ROW_CHECKED; an unchecked box looks the same
        // with or without it.
        if (row->flags & ROW_CHECKED)
            r = (row->flags & ROW_CHECK_ALT) ? &kCheckAlt : &kCheckOn;
        const bool lit = in_row && mx >= x + w && mx < x + w + kCheckWidth;
        list.add(x + w, y, kCheckWidth, kRowHeight, r, COLOR_WHITE, lit ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN);
        w += kCheckWidth;
    }
    if (item && !item->icon.empty()) {
        list.add(x + w, y, kIconWidth, kRowHeight, &item->icon, item->icon_color, item->icon_page);
        w += kIconWidth;
    }
    return w;
}

// The fill comes first and the four one-pixel edges go over it. Callers draw the row's text
// afterwards, or the fill would cover it.
void treelist_t::draw_row_back(drawlist_t& list, int32_t bx, int32_t by, int32_t bw, bool selected_row)
{
    list.add(bx, by, bw, kRowHeight, nullptr, selected_row ? 0xFFADD8E6u : 0xFFF0F8FFu, DRAW_PAGE_SKIN);
    list.add(bx, by, bw, 1, nullptr, 0xFF6495EDu, DRAW_PAGE_SKIN);
    list.add(bx, by + kRowHeight - 1, bw, 1, nullptr, 0xFF6495EDu, DRAW_PAGE_SKIN);
    list.add(bx, by, 1, kRowHeight, nullptr, 0xFF6495EDu, DRAW_PAGE_SKIN);
    list.add(bx + bw - 1, by, 1, kRowHeight, nullptr, 0xFF6495EDu, DRAW_PAGE_SKIN);
}

// An entry with empty text is a separator; this is the only thing that marks one.
int32_t treelist_t::entry_height(xmlnode_t* entry)
{
    rowitem_t* item = item_of(entry);
    return item && item->text.empty() ? kSeparatorHeight : kRowHeight;
}

// Entries differ in height, so y is summed up entry by entry instead of being worked out from the
// index. hover_menu sums the same way to find the entry under the mouse.
void treelist_t::draw_menu(drawlist_t& list)
{
    const int32_t left = screen_x() - scroll_x;
    int32_t y = screen_y() - scroll_y;
    const bool hot = g_scene && g_scene->hovered == this && mouse_looks_here();
    const int32_t my = g_input ? g_input->mouse_y : 0;
    xmlnode_t* selected = get_selected();
    int32_t widest = 0, total = 0;
    for (int i = 0; i < node->child_count(); i++) {
        xmlnode_t* entry = node->child(i);
        const int32_t h = entry_height(entry);
        const int32_t rel = y - screen_y();
        // Entries outside the view are not drawn but still count in the total height. They do not
        // count in the widest width, which covers just the entries drawn in this frame.
        if (rel >= -kRowHeight && rel < height) {
            const bool separator = h == kSeparatorHeight;
            const bool under = hot && !separator && my >= y && my < y + h;
            // The background starts at the scrolled left edge and is widened to still reach the
            // right side: with scroll_x 30 and width 200 it is 230 wide.
            if (entry == selected || under)
                draw_row_back(list, left, y, screen_x() + width - left, entry == selected);
            if (separator) {
                list.add(left + 3, y + 3, width - 6, 2, nullptr, 0xFF808080u, DRAW_PAGE_SKIN);
                list.add(left + 3, y + 4, width - 6, 1, nullptr, COLOR_WHITE, DRAW_PAGE_SKIN);
            } else {
                const int32_t lead = draw_lead_in(list, entry, left, y, hot);
                rowitem_t* item = item_of(entry);
                int32_t text_w = 0;
                if (item && font)
                    text_w = draw_run(*font, &list, item->text.c_str(), left + lead + 4, y + 4, item->text_color,
                                      RUN_DRAW);
                if (lead + text_w > widest)
                    widest = lead + text_w;
            }
        }
        y += h;
        total += h;
    }
    content_height = total;
    content_width = widest;
}

// Hides the popup only when this list lives in it, so a menu placed in an ordinary window stays
// open after a choice.
void treelist_t::close_popup()
{
    const widget_t* window = window_of(this);
    if (g_scene && g_scene->popup && g_scene->popup == window)
        g_scene->hide_window(g_scene->popup);
}

void treelist_t::choose_entry(xmlnode_t* entry)
{
    const string_t command = entry->attr("command");
    // A greyed entry (no command) does nothing and leaves the menu open.
    if (command.empty())
        return;
    if (g_cmdmanager)
        g_cmdmanager->post(command.c_str(), this, entry);
    close_popup();
}

void treelist_t::hover_menu()
{
    const int32_t my = g_input->mouse_y;
    int32_t y = screen_y() - scroll_y;
    for (int i = 0; i < node->child_count(); i++) {
        xmlnode_t* entry = node->child(i);
        // A click may come before the menu's first drawing: the entries
        // answer from their attributes.
        rowitem_t* item = item_of(entry);
        if (!item)
            continue;
        const int32_t h = item->text.empty() ? kSeparatorHeight : kRowHeight;
        if (my >= y && my < y + h) {
            // A separator ends the search without changing the selection or choosing anything.
            if (item->text.empty())
                return;
            // The keyboard goes on from the entry the mouse points at.
            selected_handle = handle_of_node(entry);
            // The press that opened the menu and this one may count as a
            // double click (the window system compares window-relative
            // positions): either way it chooses.
            if (g_input->went(INPUT_LEFT_DOWN) || g_input->went(INPUT_LEFT_DOUBLE))
                choose_entry(entry);
            return;
        }
        y += h;
    }
}

// In xml mode the rows are not the list's own children but those of a node found in the scene by
// the treebase path. It is looked up on each call, so the result must not be kept.
xmlnode_t* treelist_t::xml_base() const
{
    if (!node || !g_scene)
        return nullptr;
    const char* path = node->attr_or_null("treebase");
    return g_scene->find(path ? path : "");
}

// Writes the record as one line of markup into its own text, which serves as a cache: draw_xml
// calls this only while the text is empty. A record named item with id a and attribute x of 1
// reads, escapes aside, as item id="a" x="1" between angle brackets. A record without a name is
// shown as directory.
void treelist_t::xml_markup(xmlnode_t* record)
{
    string_t& t = record->text;
    // The leading escape depends on the collapsed flag, so the text has to be rebuilt whenever
    // that flag changes.
    t = (record->flags & ROW_COLLAPSED) ? "\v044" : "\v020";
    t.append("<");
    t.append(record->name.empty() ? "directory" : record->name.c_str());
    t.append("\v000");
    if (!record->id.empty()) {
        t.append(" \v082id=\v07C\"");
        t.append(record->id);
        t.append("\"");
    }
    for (int i = 0; i < record->attrs.count(); i++) {
        t.append(" \v082");
        t.append(record->attrs.key(i));
        t.append("=\v07C\"");
        t.append(record->attrs.value(i));
        t.append("\"");
    }
    t.append("\v020>\v000");
}

void treelist_t::draw_xml(drawlist_t& list)
{
    xmlnode_t* base = xml_base();
    if (!base)
        return;
    array_t<visible_row_t>& rows = row_cache;
    rows.resize(0);
    walk(base, 0, rows);
    const int32_t left = screen_x() - scroll_x, top = screen_y() - scroll_y;
    // The icons light up whenever the list is hovered, while the row background also needs
    // mouse_looks_here.
    const bool hot = g_scene && g_scene->hovered == this;
    const bool looks = hot && mouse_looks_here();
    const int32_t my = g_input ? g_input->mouse_y : 0;
    xmlnode_t* selected = get_selected();
    rect_t icon;
    const bool has_icon = find_region("icon_cdrom", icon);
    int32_t widest = 0;
    for (int i = 0; i < rows.count(); i++) {
        const int32_t ry = i * kRowHeight - scroll_y;
        // A row partly above the top edge passes this test and is left to the clip; rows wholly
        // out of view cost no markup and no text measuring.
        if (ry < -kRowHeight || ry >= height)
            continue;
        xmlnode_t* record = rows[i].row;
        const int32_t indent = rows[i].depth * kIndent;
        const int32_t x = left + indent, y = top + i * kRowHeight;
        const bool under = looks && my >= y && my < y + kRowHeight;
        if (record == selected || under)
            draw_row_back(list, screen_x(), y, width, record == selected);
        if (has_icon)
            list.add(x, y, kIconWidth, kRowHeight, &icon, COLOR_WHITE, hot ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN);
        if (record->text.empty())
            xml_markup(record);
        int32_t text_w = 0;
        if (font)
            text_w = draw_run(*font, &list, record->text.c_str(), x + 24, y + 4, COLOR_BLACK, RUN_DRAW);
        if (indent + text_w > widest)
            widest = indent + text_w;
    }
    content_height = rows.count() * kRowHeight;
    content_width = widest;
}

// A press on a record with children folds or unfolds it; a record without children ignores the
// press. Nothing is selected and no command is posted.
void treelist_t::hover_xml()
{
    if (!g_input->went(INPUT_LEFT_DOWN))
        return;
    xmlnode_t* base = xml_base();
    if (!base)
        return;
    array_t<visible_row_t>& rows = row_cache;
    rows.resize(0);
    walk(base, 0, rows);
    const int32_t rel_y = g_input->mouse_y - screen_y();
    // The sum is taken in 64 bits so that a large scroll position cannot overflow. If rows were 20
    // high, a mouse 45 below the top with scroll_y 30 would give 75, which is row 3.
    const int64_t content_y = (int64_t)rel_y + scroll_y;
    // The negative test is needed because division rounds towards zero, so a small negative
    // position would otherwise pass as row 0. The upper bound is checked before the value is
    // narrowed to int.
    if (rel_y < 0 || rel_y >= height || content_y < 0 || content_y / kRowHeight >= rows.count())
        return;
    xmlnode_t* record = rows[(int)(content_y / kRowHeight)].row;
    if (record->child_count() == 0)
        return;
    record->flags ^= ROW_COLLAPSED;
    // Emptying the text makes the next draw_xml build the markup again with the escape for the new
    // state.
    record->text.clear();
}

// Draws the rows in view, each as lead-in, background, text and second column. Drawing also
// creates the display items that hover_list requires, so a row must have been drawn before it can
// be clicked.
void treelist_t::draw_list(drawlist_t& list)
{
    array_t<visible_row_t>& rows = row_cache;
    visible_rows(rows);
    const int32_t left = screen_x() - scroll_x, top = screen_y() - scroll_y;
    const bool hot = g_scene && g_scene->hovered == this && mouse_looks_here();
    const int32_t my = g_input ? g_input->mouse_y : 0;
    xmlnode_t* selected = get_selected();
    int32_t widest = 0;
    for (int i = 0; i < rows.count(); i++) {
        const int32_t ry = i * kRowHeight - scroll_y;
        if (ry < -kRowHeight || ry >= height)
            continue;
        xmlnode_t* row = rows[i].row;
        const int32_t indent = rows[i].depth * kIndent;
        const int32_t x = left + indent, y = top + i * kRowHeight;
        const int32_t lead = draw_lead_in(list, row, x, y, hot);
        // The background begins after the lead-in and runs to the list's right edge, whatever the
        // indent or the horizontal scroll.
        const int32_t back_x = x + lead, back_w = screen_x() + width - back_x;
        const bool under = hot && my >= y && my < y + kRowHeight;
        if (row == selected || under)
            draw_row_back(list, back_x, y, back_w, row == selected);
        rowitem_t* item = item_of(row);
        int32_t text_w = 0;
        if (item && font)
            text_w = draw_run(*font, &list, item->text.c_str(), x + lead + 4, y + 4, item->text_color, RUN_DRAW);
        // The second column is offset from the end of the lead-in, so it shifts with a row's depth
        // and its parts.
        const int32_t cx = x + lead + editor_offset;
        if (editor && i == editor_row) {
            place_editor(cx, y);
        } else if (editor_offset != 0 && item && font) {
            list.add(cx, y, 2, kRowHeight, nullptr, 0xFF1E90FFu, DRAW_PAGE_SKIN);
            draw_run(*font, &list, item->fill.c_str(), cx + 2 + 4, y + 4, item->text_color, RUN_DRAW);
        }
        if (indent + lead + text_w > widest)
            widest = indent + lead + text_w;
    }
    content_height = rows.count() * kRowHeight;
    content_width = widest;
    // The box is drawn after the rows so that it lies over them. editor_shown is set only when the
    // edited row was in view in this frame, so a box scrolled out of sight is neither drawn nor
    // hit.
    if (inputbox_t* box = editor_shown ? editor_box() : nullptr)
        box->draw(list);
}

// The editor covers the edited row's second column and follows the row as
// the list scrolls; its position is relative to the window, like ours.
void treelist_t::place_editor(int32_t column_x, int32_t row_y)
{
    inputbox_t* box = editor_box();
    if (!box)
        return;
    editor_shown = true;
    // Screen positions become offsets from the list, to which the list's own x and y are added.
    // With the list at x 10 and screen x 110, a column at 160 gives 50, so the box goes to x 60.
    const int32_t rel_x = column_x - screen_x(), rel_y = row_y - screen_y() + 1;
    const int32_t w = width - rel_x;
    // The box is laid out again only when its place or size really changed, not in every frame.
    if (box->x != x + rel_x || box->y != y + rel_y || box->width != w || box->height != kEditorHeight)
        box->set_rect(x + rel_x, y + rel_y, w, kEditorHeight);
}

// At most one editor exists: the old one is closed first and its text kept, even when no new one
// can be opened. The box gets the list's parent as its own, so its coordinates are in the same
// space as the list's x and y.
void treelist_t::open_editor(xmlnode_t* row, int visible_index)
{
    close_editor(EDITOR_KEEP);
    if (editor_offset == 0 || !row)
        return;
    editor = new xmlnode_t("input");
    inputbox_t* box = new inputbox_t(editor, parent);
    editor->set_object(box);
    find_region("input_frame", box->src);
    box->font = find_font(node ? node->attr("font").c_str() : "");
    box->flags |= WIDGET_COMBO;   // a row's value is one line: pasted line feeds go
    box->editor_owner = this;
    editor_row = visible_index;
    editor_row_handle = handle_of_node(row);
    // This first position leaves out the row's indent and lead-in; place_editor corrects it when
    // the row is next drawn.
    box->set_rect(x + editor_offset, y + visible_index * kRowHeight - scroll_y + 1, width - editor_offset,
                  kEditorHeight);
    box->update_scroll_bars();
    rowitem_t* item = item_of(row);
    box->set_text(item ? item->fill.c_str() : "");
    if (g_scene)
        g_scene->focus = box;
}

// Ends the edit and resets all editor fields. With EDITOR_KEEP the typed text goes to the row,
// provided that its handle still finds it. The call also works with no editor open, which
// clear_rows and open_editor rely on.
void treelist_t::close_editor(editor_end_t end)
{
    inputbox_t* box = editor_box();
    xmlnode_t* row = editor_row_handle ? handle_node(editor_row_handle) : nullptr;
    if (box && row && end == EDITOR_KEEP) {
        rowitem_t* item = item_of(row);
        string_t typed = box->plain_text();
        // Opening and closing without a change leaves the row as it was,
        // escapes and all.
        if (item && !(strip_escapes(item->fill.c_str()) == typed)) {
            // Both copies are written: the item is what gets drawn, the attribute is what the node
            // itself carries.
            item->fill = typed;
            row->attr("fill") = typed;
        }
    }
    // Noted before the delete, because box must not be used after it.
    const bool had_focus = box && g_scene && g_scene->focus == box;
    delete editor;
    editor = nullptr;
    editor_row = -1;
    editor_row_handle = 0;
    editor_shown = false;
    if (had_focus)
        g_scene->focus = this;
}

void treelist_t::editor_finished(editor_end_t end) { close_editor(end); }

// A bar that appears or goes changes the table's width and so its last
// column and content width. The layout starts again from the size it was
// given, so a bar that went while the rows were replaced gives its room back.
void treelist_t::settle_layout()
{
    // Laying out again can change the table's width and so ask for another pass. Two passes are
    // the limit, so a bar whose coming and going changes the size that calls for it cannot loop
    // forever.
    for (int pass = 0; pass < 2; pass++) {
        if (content_height == last_content_height && content_width == last_content_width)
            break;
        last_content_height = content_height;
        last_content_width = content_width;
        set_rect(x, y, outer_width, outer_height);
        if (mode == TREELIST_TABLE)
            content_width = table_width();
    }
}

// A table is measured and settled before it is drawn, the other modes afterwards, since they find
// their size by drawing. Either way the bars come last, when the layout is final.
void treelist_t::draw(drawlist_t& list)
{
    if (mode == TREELIST_TABLE && node) {
        const char* keys = node->attr_or_null("tablename");
        if (keys && *keys)
            setup_columns();
        // A table's size is known before it is drawn: the bars it needs
        // are settled first, so that the first frame of new rows draws the
        // last column as wide as every later frame does.
        fit_number_column();
        content_height = row_count() * kRowHeight;
        content_width = table_width();
        settle_layout();
    }
    list.set_clip(screen_x() + margin_left, screen_y() + margin_top, width - margin_left - margin_right,
                  height - margin_top - margin_bottom);
    // Starting from zero means a mode that finds nothing to draw, such as xml without a base,
    // reports empty content instead of the last frame's size.
    content_width = content_height = 0;
    editor_shown = false;
    if (mode == TREELIST_TABLE)
        draw_table(list);
    else if (mode == TREELIST_LIST)
        draw_list(list);
    else if (mode == TREELIST_MENU && node)
        draw_menu(list);
    else if (mode == TREELIST_XML)
        draw_xml(list);
    // The content clip ends here, ahead of the scroll bars, which are drawn outside the content
    // area.
    list.set_clip(0, 0, 0, 0);

    // Lists learn their size by drawing: a bar that appears or goes is
    // settled in this frame, not the next.
    settle_layout();
    if (bar_bottom)
        bar_bottom->draw(list);
    if (bar_right)
        bar_right->draw(list);
}

// Asks from front to back: scroll bars, the editor if the last drawing showed it, then the list. A
// disabled list answers for none of them. A hit on the list itself also sets the mouse cursor,
// with the resize shape over a table's column border.
widget_t* treelist_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    if (flags & WIDGET_DISABLED)
        return nullptr;
    if (widget_t* bar = hit_test_scroll_bars(mouse_x, mouse_y))
        return bar;
    if (inputbox_t* box = editor_shown ? editor_box() : nullptr)
        if (widget_t* hit = box->hit_test(mouse_x, mouse_y))
            return hit;
    if (!contains(mouse_x, mouse_y, width))
        return nullptr;
    if (g_drawlist) {
        g_drawlist->cursor_kind = cursor;
        if (mode == TREELIST_TABLE && border_at(mouse_x - screen_x()) >= 0)
            g_drawlist->cursor_kind = CURSOR_RESIZE_RIGHT;
    }
    return this;
}

// The last column is fitted after the base class has set the new size, because it fills what that
// leaves.
void treelist_t::set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    scroll_owner_t::set_rect(new_x, new_y, new_width, new_height);
    if (mode == TREELIST_TABLE)
        fit_last_column();
}

// Here lead_x is the screen x at which the row's lead-in was drawn. A left press takes the focus
// and selects, then acts as a button press, a check box press or a plain row click, but just one
// of these. A right press selects and posts but leaves the focus alone.
void treelist_t::row_clicked(xmlnode_t* row, int32_t lead_x)
{
    const bool left_down = g_input->went(INPUT_LEFT_DOWN);
    const bool left_double = g_input->went(INPUT_LEFT_DOUBLE);
    const int32_t mx = g_input->mouse_x;
    if (left_down || left_double) {
        if (g_scene)
            g_scene->focus = this;
        selected_handle = handle_of_node(row);
        bool button_acted = false;
        int32_t box_x = lead_x;
        if (mode == TREELIST_LIST && (row->flags & ROW_BUTTON)) {
            // An inert button does not act, so a press on it counts as a plain row click. Its
            // width is still added below, since the check box is drawn after it.
            if (mx >= lead_x && mx < lead_x + kButtonWidth && !(row->flags & ROW_BUTTON_INERT)) {
                post_row_command("doubleclick", row);
                button_acted = true;
            }
            box_x += kButtonWidth;
        }
        bool boxed = false;
        if (mode == TREELIST_LIST && (row->flags & ROW_CHECKBOX) && mx >= box_x && mx < box_x + kCheckWidth) {
            // The flag is flipped before the command is posted, so the command finds the new
            // state. A double click flips it as well.
            row->flags ^= ROW_CHECKED;
            post_row_command("checkclick", row);
            boxed = true;
        }
        if (!boxed && !button_acted) {
            if (left_down)
                post_row_command("leftclick", row);
            if (left_double)
                post_row_command("doubleclick", row);
        }
    }
    if (g_input->went(INPUT_RIGHT_DOWN) || g_input->went(INPUT_RIGHT_DOUBLE)) {
        selected_handle = handle_of_node(row);
        post_row_command("rightclick", row);
    }
}

void treelist_t::hover_list()
{
    array_t<visible_row_t>& rows = row_cache;
    visible_rows(rows);
    const int32_t rel_y = g_input->mouse_y - screen_y();
    if (rel_y < 0 || rel_y >= height)
        return;
    const int64_t content_y = (int64_t)rel_y + scroll_y;
    const int64_t i = content_y / kRowHeight;
    if (content_y < 0 || i >= rows.count())
        return;
    xmlnode_t* row = rows[(int)i].row;
    // Only rows that were drawn react: they have their display item.
    if (!row->object || !dynamic_cast<rowitem_t*>(row->object))
        return;
    // This is the same x that draw_list gives the row, so the parts are hit where they were drawn.
    row_clicked(row, screen_x() - scroll_x + rows[(int)i].depth * kIndent);
    // This runs after row_clicked, so a double click posts its command and also toggles the
    // editor. Without a second column open_editor returns at once.
    if (!g_input->went(INPUT_LEFT_DOUBLE))
        return;
    // A second double-click on the edited row closes its editor.
    if (editor && editor_row == (int)i)
        close_editor(EDITOR_KEEP);
    else
        open_editor(row, (int)i);
}

void treelist_t::hover()
{
    if (!g_input)
        return;
    if (mode == TREELIST_TABLE)
        hover_table();
    else if (mode == TREELIST_LIST)
        hover_list();
    else if (mode == TREELIST_MENU && node)
        hover_menu();
    else if (mode == TREELIST_XML)
        hover_xml();
    // The wheel works only while the right bar has a thumb, that is, while there is something to
    // scroll.
    if (bar_right && bar_right->thumb_height) {
        if (g_input->went(INPUT_WHEEL_AWAY))
            bar_right->scroll_by_step(SCROLL_VERTICAL, false, scrollbar_t::kWheelExtra, scrollbar_t::kStep);
        else if (g_input->went(INPUT_WHEEL_TOWARD))
            bar_right->scroll_by_step(SCROLL_VERTICAL, true, scrollbar_t::kWheelExtra, scrollbar_t::kStep);
    }
}

// Gives the row a key leads to, held within 0 and count - 1, or -1 for an empty list. With nothing
// selected the arrow and page keys go to row 0, and other keys return the current index unchanged.
// From row 5 of 12 with a page of 10, Page Down aims at 14 and lands on 11, and Page Up lands on
// 0.
int treelist_row_after_key(int current, int count, int page, uint8_t key)
{
    if (count <= 0)
        return -1;
    // A view lower than one row gives a page of 0; the keys must still move by a row.
    if (page < 1)
        page = 1;
    int next = current;
    switch (key) {
    case KEY_UP: next = current < 0 ? 0 : current - 1; break;
    case KEY_DOWN: next = current < 0 ? 0 : current + 1; break;
    // A page keeps one row of the old page in view, as list boxes do.
    case KEY_PAGEUP: next = current < 0 ? 0 : current - (page > 1 ? page - 1 : 1); break;
    case KEY_PAGEDOWN: next = current < 0 ? 0 : current + (page > 1 ? page - 1 : 1); break;
    case KEY_HOME: next = 0; break;
    case KEY_END: next = count - 1; break;
    default: return current;
    }
    if (next < 0)
        next = 0;
    if (next >= count)
        next = count - 1;
    return next;
}

// Scrolls as little as needed to show the row, and not at all when it is already in full view. It
// relies on content_height being current, which is why focus_step sets it first.
void treelist_t::reveal_row(int index)
{
    if (index < 0)
        return;
    const int64_t top = (int64_t)index * kRowHeight;
    const int32_t view = visible_height();
    // If rows were 20 high, row 5 in a view of 70 would end at 120 and need a scroll of 50, which
    // is rounded up to 60. Content only 120 high would cap it at 50 again, giving up the whole-row
    // start for the end of the list.
    if (top + kRowHeight > (int64_t)scroll_y + view) {
        // Whole rows at the top: the first row shown never sits half under the title row.
        int64_t y = top + kRowHeight - view;
        y = (y + kRowHeight - 1) / kRowHeight * kRowHeight;
        const int64_t most = (int64_t)content_height - view;
        if (y > most)
            y = most;
        // In a view lower than one row the scroll would pass the row's top; its beginning is
        // preferred to its end.
        if (y > top)
            y = top;
        scroll_y = y < 0 ? 0 : (int32_t)y;
    } else if (scroll_y > top) {
        scroll_y = (int32_t)top;
    }
    update_scroll_bars();
}

void treelist_t::menu_keys()
{
    if (g_input->went(KEY_ESCAPE)) {
        close_popup();
        return;
    }
    // Left and right move along the menu bar whose drop-down this is.
    menubar_t* bar = g_scene ? dynamic_cast<menubar_t*>(g_scene->popup_owner) : nullptr;
    if (bar && bar->item_count() > 0 && (g_input->went(KEY_LEFT) || g_input->went(KEY_RIGHT)) && g_cmdmanager) {
        const int items = bar->item_count();
        // Stepping left adds items - 1 instead of subtracting 1, so the remainder never goes
        // negative: from item 0 of 5, Left gives 4 and Right gives 1.
        const int next = ((int)g_scene->popup_item + (g_input->went(KEY_RIGHT) ? 1 : items - 1)) % items;
        string_t command;
        command.format("popupmainmenu %d", next);
        g_cmdmanager->post(command.c_str(), bar, nullptr);
        return;
    }
    // End is treated as Up and Home as Down, each starting from no entry. End in a menu of 4 tries
    // entry 3 and, if that is a separator, goes on to 2.
    const bool home = g_input->went(KEY_HOME), end = g_input->went(KEY_END);
    const bool up = g_input->went(KEY_UP) || end, down = g_input->went(KEY_DOWN) || home;
    const int n = node->child_count();
    if ((up || down) && n > 0) {
        // Separators are passed over; the walk stops after one round.
        // Home and End walk from beyond the ends.
        int at = home || end ? -1 : node->children.find(get_selected());
        // Unlike the list keys this wraps around at the ends. A menu of separators alone leaves
        // the selection as it was after n steps.
        for (int k = 0; k < n; k++) {
            at = at < 0 ? (down ? 0 : n - 1) : (at + (down ? 1 : n - 1)) % n;
            if (entry_height(node->child(at)) != kSeparatorHeight) {
                selected_handle = handle_of_node(node->child(at));
                break;
            }
        }
    }
    // Enter is looked at after the move, so it chooses the entry selected by then.
    if (g_input->went(KEY_ENTER))
        if (xmlnode_t* entry = get_selected())
            choose_entry(entry);
}

// Menu and xml modes handle their keys and return early; the rest serves lists and tables. Moving
// comes first, so the keys tested after it act on the new selection.
void treelist_t::focus_step()
{
    if (!g_input || !node)
        return;
    if (mode == TREELIST_MENU) {
        menu_keys();
        return;
    }
    if (mode == TREELIST_XML) {
        // Xml mode has no selection to move: the page keys scroll.
        if (bar_right && bar_right->thumb_height && (g_input->went(KEY_PAGEUP) || g_input->went(KEY_PAGEDOWN))) {
            const int32_t page = visible_height() / kRowHeight;
            bar_right->scroll_by_step(SCROLL_VERTICAL, g_input->went(KEY_PAGEDOWN),
                                      (page > 1 ? page - 1 : 0) * kRowHeight, kRowHeight);
        }
        return;
    }
    static const uint8_t kMoveKeys[] = {KEY_UP, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN, KEY_HOME, KEY_END};
    // One move is made per call: the first key in this order that was pressed wins and the loop
    // ends.
    for (uint8_t k : kMoveKeys) {
        if (!g_input->went(k))
            continue;
        array_t<visible_row_t>& rows = row_cache;
        int at = -1, count = 0;
        if (mode == TREELIST_TABLE) {
            at = selected_grid_row();
            count = row_count();
        } else {
            visible_rows(rows);
            xmlnode_t* selected = get_selected();
            for (int i = 0; i < rows.count() && at < 0; i++)
                if (rows[i].row == selected)
                    at = i;
            count = rows.count();
        }
        const int next = treelist_row_after_key(at, count, visible_height() / kRowHeight, k);
        // A key that leads nowhere, such as Down on the last row, posts no command; neither does
        // an empty list, where next is -1.
        if (next >= 0 && next != at) {
            xmlnode_t* row = mode == TREELIST_TABLE ? grid_row(next) : rows[next].row;
            selected_handle = handle_of_node(row);
            // The rows may have moved in since the last drawing.
            content_height = count * kRowHeight;
            reveal_row(next);
            // Moving by keyboard posts the same command as clicking the row, so whatever follows
            // the selection needs just one handler.
            post_row_command("leftclick", row);
        }
        break;
    }
    // The context menu from the keyboard, for the selected row.
    if (g_input->went(KEY_APPS) || (g_input->held[KEY_SHIFT] && g_input->went(KEY_F10)))
        if (xmlnode_t* selected = get_selected())
            post_row_command("rightclick", selected);
    if (g_input->held[KEY_CTRL] && g_input->went(KEY_C))
        if (xmlnode_t* selected = get_selected())
            post_row_command("copycommand", selected);
    // Enter posts the double-click command but does not open the row editor, which only the mouse
    // path does.
    if (g_input->went(KEY_ENTER))
        if (xmlnode_t* selected = get_selected())
            post_row_command("doubleclick", selected);
    // Ctrl+1 .. Ctrl+9: what a click on that column's title does.
    if (mode == TREELIST_TABLE && g_input->held[KEY_CTRL])
        for (int k = 0; k < 9; k++)
            if (g_input->went((uint8_t)(KEY_1 + k)) && k < column_keys.count())
                post_title_click(k);
}
