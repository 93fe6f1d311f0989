// Popup menus: the drop-downs of the main menu bar, the drop list of a
// combo box, the window menu, and menus that their owner fills itself. All
// share the window "UserInterface/popupmenu" and its menu list; this file
// fills, measures, places and shows it. Choosing an entry and closing
// belong to the list (menu mode) and the scene.
#pragma once
#include <cstdint>

#include "common/core/xmlnode.h"

struct font_gdi_t;
struct widget_t;
struct window_widget_t;
struct menubar_t;

#define POPUP_PATH "UserInterface/popupmenu"
#define POPUP_LIST_PATH "UserInterface/popupmenu/treelist"

struct popup_size_t {
    int32_t width = 0, height = 0;
};

// The popup window's size for the entries of a menu list: the widest text
// plus the widest lead-in (row button 10, check box 20, icon 20) plus 15;
// 2 plus 20 per entry and 8 per separator (an entry with neither text nor
// command). Without a font the texts count 0.
popup_size_t popup_measure(const xmlnode_t* list, font_gdi_t* font);

// Fills and opens drop-down `item` of a main menu bar under its item; an
// item without entries asks its "droplist" source. False when nothing opened.
bool popup_main_menu(menubar_t* bar, int item);
// Fills and opens the drop list of a combo box under it, its width; a
// "droplist" without "|" names a source asked through "popupmenu.dynamic".
bool popup_combo(widget_t* combo);
// The window menu at the mouse: minimise, maximise, close, greyed where the
// window has no button for them.
bool popup_system_menu(window_widget_t* window);
// Opens the popup at a screen point with the entries its list holds.
bool popup_at(int32_t x, int32_t y);

// The keys and clicks that open menus without a control asking: F10 the
// top window's first drop-down, Alt+Space or a right click on its caption
// strip its window menu, F12 the inspector window. Nothing while a popup
// is open.
struct inputstate_t;
void popup_shortcuts(const inputstate_t& input);

// The popup's list node, emptied through its widget (scrolling and the
// keyboard's entry start over); null (logged) without the skin's popup.
xmlnode_t* popup_clear();
// Appends an entry to the popup's list.
xmlnode_t* popup_add(const char* text, const char* command, const char* icon);
