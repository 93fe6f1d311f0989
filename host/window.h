// window_t: the widget of a "window" node and its borderless SDL window:
// creation from the node's attributes, background tiles, drawing, hit
// testing, show, hide, popup placement, the solo rule, maximize, minimize,
// and presentation of the compositor's dirty rectangle. The event side is
// host/host.cpp; nothing outside host/ sees SDL.
#pragma once
#include <cstdint>

#include "gfx/surface.h"
#include "scene/widget.h"

struct SDL_Window;

// What a point of a window is to the window system: a control (client),
// the caption that drags the window, or a border that resizes it.
enum window_area_t {
    AREA_CLIENT,
    AREA_CAPTION,
    AREA_TOP, AREA_BOTTOM, AREA_LEFT, AREA_RIGHT,
    AREA_TOPLEFT, AREA_TOPRIGHT, AREA_BOTTOMLEFT, AREA_BOTTOMRIGHT
};

struct window_t : widget_t, present_sink_t {
    int32_t min_width = 0, min_height = 0;   // "limit"; 0 = no minimum
    rect_t restore;                          // rectangle to return to from maximized; empty otherwise
    surface_t surface;                       // pixels, dirty rectangle, previous draw list
    SDL_Window* sdl = nullptr;               // the host window; owned
    int32_t presents = 0;                    // rectangles copied to the screen (for measurements)

    window_t(xmlnode_t* owner) : widget_t(owner, nullptr) {}
    ~window_t() override;

    // Background tiles, their texts, then the controls.
    void draw(drawlist_t& list) override;
    widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) override;
    void hover() override {}

    // present_sink_t: the compositor's changed rectangle goes to the screen at once.
    void invalidate(const rect_t& r) override;
    void show(const surface_t& from, const rect_t& r, int32_t src_y) override;

    window_rect_t rect() const;
    bool visible() const;
    bool is_popup() const { return (flags & WINDOW_POPUP) != 0; }
    // Draws the window into the draw list and composes it onto the screen.
    void compose(drawlist_t& list);
    // The whole surface again (after the window system lost the pixels).
    void repaint();
    // Takes the host window's position and size as the widget's.
    void refresh_rect();
    // Drops the pixel buffer and the previous list; the next frame rebuilds both.
    void release_surface();
    // The window system's size changed: layout, the "callback" command, a new frame.
    void size_changed(int32_t new_width, int32_t new_height);
    void set_title_from_node();
};

// The area under a point (screen coordinates) of a window, for the window
// system's move and resize: widgets and a modal window elsewhere make it
// client; without "resizable" the whole rest drags the window.
window_area_t window_area_at(window_t* window, int32_t mouse_x, int32_t mouse_y);
// The border test of resizable windows: 8-pixel borders, a 20-pixel grip.
window_area_t border_area(int32_t mouse_x, int32_t mouse_y, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);

// Builds the window widget of a "window" node with its tiles, controls and
// host window; shown at once unless the node is hidden. Null when the host
// window cannot be made (the node keeps its widget then, without a window).
window_t* create_window(xmlnode_t* node);
// The node's own window, a button's window, or null.
window_t* window_of(xmlnode_t* node);

void show_window(xmlnode_t* node);
void hide_window(xmlnode_t* node);
void toggle_maximize(xmlnode_t* node);
void minimize_window(xmlnode_t* node);
void center_window(window_t* window);
// Moves the host window of the popup under the mouse or into the desktop.
void place_popup(window_t* popup);
// Ends the pairing before shutdown: the host window goes, the widget stays.
void destroy_host_window(window_t* window);

// Usable display area of the display holding the window (screen coordinates).
rect_t usable_area(const window_t* window);

// Moves and sizes the host window; the layout follows a new size at once.
void set_window_rect(window_t* window, const rect_t& r);
