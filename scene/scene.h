// scene_t: the node tree of the whole interface with its path cache, the
// per-frame pointers through which input reaches widgets, the window order
// rules (bring to top, modal, popup), the layout from "move" attributes and
// Tab focus. Host windows (SDL) and the controls build on it; the scene
// itself never talks to the window system.
#pragma once
#include <cstdint>

#include "common/core/strmap.h"
#include "common/core/xmlnode.h"
#include "scene/frameclock.h"
#include "scene/widget.h"

struct inputstate_t;
struct resmanager_t;

struct scene_t {
    strmap_t<uint32_t> path_cache;   // path text -> node handle; a dead node's entry walks again
    xmlnode_t* root = nullptr;       // owned; no tag
    widget_t* focus = nullptr;       // receives focus_step
    widget_t* top_window = nullptr;  // window of the last child of "UserInterface", set every frame
    widget_t* hovered = nullptr;     // found under the mouse this frame
    widget_t* popup = nullptr;       // the open popup window
    widget_t* modal = nullptr;       // the shown "solo" window
    widget_t* captured = nullptr;    // took the mouse on a press; released when a button goes up
    int32_t drag_x = 0, drag_y = 0;              // widget position at capture
    int32_t drag_mouse_x = 0, drag_mouse_y = 0;  // mouse position at capture
    uint32_t focus_before_modal = 0; // handle of the focus widget when the modal window opened
    widget_t* popup_owner = nullptr; // the control that opened the popup
    uint32_t popup_item = 0;         // part of the owner the popup belongs to: a row's node handle or an index
    resmanager_t* resources = nullptr;   // filled by start-up; owned by the application
    frameclock_t clock;

    // The window layer's hide and show: they hide or show the host window
    // and call window_hidden() or window_shown(). Without them, the scene
    // does only its own part. The dialogs below the host show their windows
    // through these.
    void (*hide_window_hook)(widget_t* window) = nullptr;
    void (*show_window_hook)(widget_t* window) = nullptr;

    scene_t();
    scene_t(const scene_t&) = delete;
    scene_t& operator=(const scene_t&) = delete;
    ~scene_t();

    // The node at a path of ids below the root ("UserInterface/openfile/treelist";
    // runs of "/" are skipped), or null after logging
    // "scene_t::error >> can't find node[%s]\r\n". Hits are cached by exact text.
    xmlnode_t* find(const char* path);

    // Window order: the children of "UserInterface", last = topmost.
    void bring_to_top(xmlnode_t* window_node);
    void set_modal(widget_t* window) { modal = window; }
    // The window below the closed modal one comes back on top.
    void clear_modal();
    void set_capture(widget_t* widget, int32_t mouse_x, int32_t mouse_y);

    // The scene's part of showing and hiding a window (host/ does the rest).
    void window_shown(widget_t* window);
    void window_hidden(widget_t* window);
    void hide_window(widget_t* window);   // through hide_window_hook when set
    void show_window(widget_t* window);   // through show_window_hook when set
    // Activation of a host window: returns the window the host must bring
    // forward (the modal one while it exists), or null for the popup.
    widget_t* window_activated(widget_t* window);
    // The application lost activation: focus and capture end, the popup closes.
    void deactivated();
    // A press on a window raises it, unless it is the popup or a modal window is open.
    void window_pressed(widget_t* window);

    // Places the window's tiles and controls from their "move" attributes.
    void layout(widget_t* window);
    // Tab: the focus moves to the next focusable control of the window.
    void focus_next(widget_t* window);

    // What a window widget's hit_test and draw do with its controls: the
    // first visible child with a widget that answers wins (and is the
    // hovered widget); drawing goes in child order, then the focus
    // widget's overlay when the focus lies in this window.
    widget_t* hit_test_children(widget_t* window, int32_t mouse_x, int32_t mouse_y);
    void draw_children(widget_t* window, drawlist_t& list);

    // Frame tick pieces in their order: clear the per-frame pointers; the
    // popup, the top window, the captured and the focus widget get their
    // input; every tool steps; a button that went up ends the capture.
    void begin_frame();
    void deliver_input(const inputstate_t& input);
    void run_tools();
    void end_frame(const inputstate_t& input);

    // Escape in a modal window: the button that the window's "escape"
    // attribute names (a child id) is pressed, when it is shown.
    void press_escape_button(widget_t* window);

    // Called by ~widget_t: no pointer may outlive its widget.
    void forget_widget(const widget_t* widget);

    xmlnode_t* windows();   // "UserInterface", or null (logged)
};

extern scene_t* g_scene;

// "move" value x1,y1,x2,y2 (commas searched double-byte aware, each number
// decimal with optional sign). False with fewer than three commas.
bool parse_move(const string_t& value, int32_t out[4]);
