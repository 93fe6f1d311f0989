// Popup menus: filling the shared popup list from a menu bar item, a
// combo's drop list or a window's buttons, measuring it, and placing and
// showing the popup window.
//
//   measure ......... popup_measure
//   filling ......... popup_clear, popup_add, check icons, dynamic sources
//   opening ......... open_popup (size, place, show), the four entry points
#include "ui/dialogs/popupmenu.h"

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "common/core/log.h"
#include "common/core/tokenizer.h"
#include "common/platform/config.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "scene/window_widget.h"
#include "ui/controls/menubar.h"
#include "ui/controls/treelist.h"
#include "ui/dialogs/texts.h"

#include <cstring>

namespace {

const int32_t kSlack = 15;           // beyond the widest text and lead-in
const int32_t kBorder = 2;           // the list sits one pixel inside the window
// The cap equals five full rows, 2 + 5 * 20 = 102. popup_combo applies it to any measured height
// over 100, so a list of four entries (82) keeps its own height and one of six (122) is cut to
// 102.
const int32_t kComboMostHeight = 102;   // a taller drop list scrolls
const int32_t kCaptionStrip = 25;       // the skin's caption height

xmlnode_t* popup_list() { return g_scene ? g_scene->find(POPUP_LIST_PATH) : nullptr; }

// Null for a null list and also for a node whose object is no treelist_t, so callers can pass on
// popup_list() unchecked but must test the result.
treelist_t* list_widget(xmlnode_t* list) { return list ? dynamic_cast<treelist_t*>(list->object) : nullptr; }

window_widget_t* popup_window() { return g_scene ? window_of(g_scene->find(POPUP_PATH)) : nullptr; }

// The window a control sits in, through its panels.
const widget_t* window_holding(const widget_t* w)
{
    // Climbs until a widget has no parent. The entry points add that outermost widget's position
    // to the control's own to get a screen point. Null in gives null out.
    while (w && w->parent)
        w = w->parent;
    return w;
}

// Sizes, places, lays out and shows the popup; the owner and item are the
// scene's popup owner while it is open.
bool open_popup(int32_t x, int32_t y, int32_t width, int32_t height, widget_t* owner, uint32_t item)
{
    // All four entry points end here, with the list already filled. An empty list is refused, so a
    // popup without rows never shows.
    window_widget_t* popup = popup_window();
    xmlnode_t* list = popup_list();
    if (!popup || !list || list->child_count() == 0)
        return false;
    // A popup that is still open for another owner is closed before the shared window gets its new
    // place and size.
    if (g_scene->popup == popup)
        g_scene->hide_window(popup);
    popup->x = x;
    popup->y = y;
    popup->width = width;
    popup->height = height;
    // The layout has to follow the four assignments above, since it works from the new rectangle,
    // and comes before the window is shown.
    g_scene->layout(popup);
    if (treelist_t* t = list_widget(list))
        t->select_row(nullptr, 0);
    g_scene->show_window(popup);
    // Owner and item are written last, so whatever hiding and showing do to these fields, they end
    // up describing this opening.
    g_scene->popup_owner = owner;
    g_scene->popup_item = item;
    return true;
}

popup_size_t measured()
{
    // Measures with the list widget's own font. Without a widget the font is null, and the width
    // is only the lead-in plus 15.
    xmlnode_t* list = popup_list();
    treelist_t* t = list_widget(list);
    return popup_measure(list, t ? t->font : nullptr);
}

// "check_select" when the configuration value named by icon_check holds
// the entry's icon_checkvalue ("true" without one), else "check".
const char* check_icon(const xmlnode_t* entry)
{
    // The caller must have checked that the entry has icon_check, because the key goes to the
    // configuration as it is.
    const char* key = entry->attr_or_null("icon_check");
    const char* want = entry->attr_or_null("icon_checkvalue");
    const string_t& value = g_config.get(key);
    return value.equals(want ? want : "true") ? "check_select" : "check";
}

// Lets a named source fill the popup list through the command "popupmenu.dynamic". Success is
// judged by the rows found afterwards, so callers use it only while the list is empty; rows left
// from before would count as success.
bool run_dynamic(const char* source)
{
    if (!source || !*source || !g_cmdmanager)
        return false;
    string_t command("popupmenu.dynamic ");
    command.append(source);
    // Executed at once, not posted, because the rows are counted in the next statements.
    g_cmdmanager->execute(command.c_str());
    xmlnode_t* list = popup_list();
    return list && list->child_count() > 0;
}

}  // namespace

// One pass adds up the heights and keeps two separate maxima, so the widest text and the widest
// lead-in may come from different rows. Two entries and a separator, with a widest text of 80 and
// one icon, give a width of 80 + 20 + 15 = 115 and a height of 2 + 20 + 20 + 8 = 50.
popup_size_t popup_measure(const xmlnode_t* list, font_gdi_t* font)
{
    popup_size_t size;
    // A null list measures 0 by 0, while an empty one still measures 15 by 2.
    if (!list)
        return size;
    int32_t widest = 0, lead = 0;
    size.height = kBorder;
    for (const xmlnode_t* e : list->children) {
        const char* text = e->attr_or_null("text");
        const char* command = e->attr_or_null("command");
        // A command without text still makes a full row; only a row lacking both counts as a
        // separator.
        const bool entry = (text && *text) || (command && *command);
        size.height += entry ? treelist_t::kRowHeight : treelist_t::kSeparatorHeight;
        if (font && text && *text) {
            const int32_t w = measure_text(*font, text);
            if (w > widest)
                widest = w;
        }
        // The lead-in parts of one row add up: button, check box and icon together take 10 + 20 +
        // 20 = 50.
        int32_t l = 0;
        if (e->flags & ROW_BUTTON)
            l += treelist_t::kButtonWidth;
        if (e->flags & ROW_CHECKBOX)
            l += treelist_t::kCheckWidth;
        const char* icon = e->attr_or_null("icon");
        if (icon && *icon)
            l += treelist_t::kIconWidth;
        if (l > lead)
            lead = l;
    }
    size.width = widest + lead + kSlack;
    return size;
}

xmlnode_t* popup_clear()
{
    xmlnode_t* list = popup_list();
    if (!list)
        return nullptr;
    // Rows go through the widget when there is one, so that its scrolling and keyboard state is
    // reset along with the nodes. Destroying the children directly is only for a list that has no
    // widget.
    if (treelist_t* t = list_widget(list))
        t->clear_rows();
    else
        list->destroy_children();
    return list;
}

xmlnode_t* popup_add(const char* text, const char* command, const char* icon)
{
    xmlnode_t* list = popup_list();
    if (!list)
        return nullptr;
    // The row is created under the list, which is why the callers can ignore the returned pointer
    // unless they want to set more attributes.
    xmlnode_t* row = new xmlnode_t("item", list);
    // Null becomes an empty string. A call with neither text nor command therefore adds a
    // separator, as popup_measure counts it.
    row->attr("text") = text ? text : "";
    row->attr("command") = command ? command : "";
    if (icon && *icon)
        row->attr("icon") = icon;
    return row;
}

bool popup_main_menu(menubar_t* bar, int item)
{
    // The clearing comes last in the condition, so a bad bar or item number leaves the list's
    // present rows alone.
    if (!bar || !bar->node || item < 0 || item >= bar->item_count() || !popup_clear())
        return false;
    xmlnode_t* drop = bar->node->child(item);
    for (xmlnode_t* e : drop->children) {
        // The check mark is worked out from the configuration now, at each opening; the popup row
        // receives only the resulting icon name, not the icon_check attribute.
        const char* icon = e->attr_or_null("icon_check") ? check_icon(e) : e->attr_or_null("icon");
        popup_add(e->attr_or_null("text"), e->attr_or_null("command"), icon);
    }
    xmlnode_t* list = popup_list();
    if (list->child_count() == 0 && !run_dynamic(drop->attr_or_null("droplist")))
        return false;
    const widget_t* window = window_holding(bar);
    // With the window at x 100, the bar at 10 inside it and the item 50 into the bar, the popup
    // opens at x 160; its top is the bar's lower edge.
    const int32_t x = (window ? window->x : 0) + bar->x + bar->item_left(item);
    const int32_t y = (window ? window->y : 0) + bar->y + bar->height;
    popup_size_t size = measured();
    return open_popup(x, y, size.width, size.height, bar, (uint32_t)item);
}

bool popup_combo(widget_t* combo)
{
    if (!combo || !combo->node || !popup_clear())
        return false;
    const char* droplist = combo->node->attr_or_null("droplist");
    // The "|" decides what the attribute means: "a|b" is a list of choices, while a single word is
    // the name of a source for run_dynamic.
    if (droplist && std::strchr(droplist, '|')) {
        array_t<string_t> pieces;
        split(droplist, "|", pieces);
        for (const string_t& piece : pieces) {
            // The piece is put between single quotes in the command below, so one that cannot
            // stand there is left out of the list.
            if (!cmd_text_insertable(piece.c_str(), '\''))
                continue;
            string_t command;
            command.format("uiinput.setcombotext %p '%s'", combo->handle(), piece.c_str());
            popup_add(piece.c_str(), command.c_str(), nullptr);
        }
    }
    xmlnode_t* list = popup_list();
    if (list->child_count() == 0 && !run_dynamic(droplist))
        return false;
    const widget_t* window = window_holding(combo);
    popup_size_t size = measured();
    if (size.height > 100)
        size.height = kComboMostHeight;
    // Only the measured height is used; the width is the combo's, so longer texts do not widen the
    // list.
    return open_popup((window ? window->x : 0) + combo->x, (window ? window->y : 0) + combo->y + combo->height,
                      combo->width, size.height, combo, 0);
}

bool popup_system_menu(window_widget_t* window)
{
    if (!window || !window->node || !popup_clear())
        return false;
    struct row_t {
        const char* command;
        const char* icon;
        int text;
    } rows[] = {{"sysmenu.minimize", "icon_min", TEXT_MINIMIZE},
                {"sysmenu.maximize", "icon_max", TEXT_MAXIMIZE},
                {"sysmenu.hide", "icon_close", TEXT_CLOSE}};
    for (const row_t& r : rows) {
        bool offered = false;
        for (const xmlnode_t* c : window->node->children) {
            const char* command = c->name == "button" ? c->attr_or_null("command") : nullptr;
            // Compares only the length of the row's command, so a button whose command carries
            // arguments after it also matches.
            if (command && std::strncmp(command, r.command, std::strlen(r.command)) == 0)
                offered = true;
        }
        // A row that is not offered keeps an empty command and the grey colour. Its text still
        // makes it a full row, so the menu has the same three lines for every window.
        string_t command;
        if (offered)
            command.format("%s %p", r.command, window->handle());
        xmlnode_t* row = popup_add(dialog_text(r.text), command.c_str(), r.icon);
        if (row && !offered)
            row->attr("textcolor") = "ffaaaaaa";
    }
    popup_size_t size = measured();
    // Without an input state the menu opens at the window's top left corner.
    const int32_t mx = g_input ? g_input->mouse_x : window->x, my = g_input ? g_input->mouse_y : window->y;
    return open_popup(mx, my, size.width, size.height, window, 0);
}

// The caller fills the list first with popup_clear and popup_add. No owner is recorded, and an
// empty list gives false.
bool popup_at(int32_t x, int32_t y)
{
    popup_size_t size = measured();
    return open_popup(x, y, size.width, size.height, nullptr, 0);
}

void popup_shortcuts(const inputstate_t& in)
{
    if (!g_scene || g_scene->popup || !g_scene->top_window || g_scene->top_window->hidden())
        return;
    window_widget_t* top = dynamic_cast<window_widget_t*>(g_scene->top_window);
    if (!top || !top->node)
        return;
    // F12: the framework's inspector (diagnostics, the console line, the
    // language switch), which no menu of the analyzer offers.
    if (in.went(KEY_F12) && g_cmdmanager) {
        g_cmdmanager->post("ui.toggle UserInterface/inspector");
        return;
    }
    if (in.went(KEY_F10) && !in.held[KEY_SHIFT]) {
        // Takes the first menu bar that is not hidden among the window's direct children; bars
        // inside panels are not searched.
        for (xmlnode_t* c : top->node->children)
            if (menubar_t* bar = c->name == "menu" && !(c->flags & NODE_HIDDEN) ? dynamic_cast<menubar_t*>(c->object)
                                                                               : nullptr) {
                if (g_cmdmanager)
                    g_cmdmanager->post("popupmainmenu 0", bar, nullptr);
                return;
            }
        // F10 ends the call even without a bar, so a right click in the same frame is not looked
        // at. Shift+F10 goes on to the tests below.
        return;
    }
    const bool alt_space = in.held[KEY_ALT] && in.went(KEY_SPACE);
    // A second right click soon after the first comes as a double click.
    const bool right = in.went(INPUT_RIGHT_DOWN) || in.went(INPUT_RIGHT_DOUBLE);
    // The strip covers the 25 pixel rows from top->y to top->y + 24. A click while a control is
    // hovered does not count, so caption buttons keep their right clicks.
    const bool caption_click = right && !g_scene->hovered && in.mouse_x >= top->x && in.mouse_x < top->x + top->width &&
                               in.mouse_y >= top->y && in.mouse_y < top->y + kCaptionStrip;
    if (alt_space || caption_click)
        popup_system_menu(top);
}
