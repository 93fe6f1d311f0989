// The host half of a window: the borderless SDL window behind a window
// widget (scene/window_widget.h), show, hide, popup placement, the solo
// rule, maximize, minimize, and presentation of the compositor's dirty
// rectangle. The widget half is ui/window; the event side is host/host.cpp;
// nothing outside host/ sees SDL.
#pragma once
#include <cstdint>

#include "gfx/surface.h"
#include "scene/window_widget.h"

struct SDL_Window;

// What a point of a window is to the window system: a control (client),
// the caption that drags the window, or a border that resizes it.
enum window_area_t {
    AREA_CLIENT,
    AREA_CAPTION,
    AREA_TOP, AREA_BOTTOM, AREA_LEFT, AREA_RIGHT,
    AREA_TOPLEFT, AREA_TOPRIGHT, AREA_BOTTOMLEFT, AREA_BOTTOMRIGHT
};

struct host_window_t : window_host_t, present_sink_t {
    window_widget_t* widget = nullptr;   // the window it shows; owns this
    SDL_Window* sdl = nullptr;           // owned
    surface_t surface;                   // pixels, dirty rectangle, previous draw list
    int32_t presents = 0;                // rectangles copied to the screen (for measurements)

    explicit host_window_t(window_widget_t* shown) : widget(shown) {}
    ~host_window_t() override;

    // present_sink_t: the compositor's changed rectangle goes to the screen at once.
    void invalidate(const rect_t& r) override;
    void show(const surface_t& from, const rect_t& r, int32_t src_y) override;
};

// Makes the SDL window of a built window widget; shown at once unless the
// node is hidden. False (logged) when it cannot be made: the widget stays,
// without a window.
bool open_host_window(window_widget_t* window);
// The picture that window lists and task bars show for every window opened
// after this: 32-bit B, G, R, A rows, top-down (copied). A null or empty
// image takes the icon away again; host_close frees it.
void set_window_icon(const uint8_t* bgra, int32_t width, int32_t height, int32_t row_bytes);
// Ends the pairing before shutdown: the host window goes, the widget stays.
void destroy_host_window(window_widget_t* window);
// The host half of a window widget, or null when it has no system window.
host_window_t* host_of(const window_widget_t* window);

bool window_visible(const window_widget_t* window);
// Draws the window into the draw list and composes it onto the screen.
void compose_window(window_widget_t* window, drawlist_t& list);
// The whole surface again (after the window system lost the pixels).
void repaint_window(window_widget_t* window);
// Takes the host window's position as the widget's.
void refresh_window_rect(window_widget_t* window);
// Drops the pixel buffer and the previous list; the next frame rebuilds both.
void release_window_surface(window_widget_t* window);
// The window system's size changed: the widget's layout at once, and a new
// picture from the next frame.
void window_size_changed(window_widget_t* window, int32_t new_width, int32_t new_height);
void set_window_title(window_widget_t* window);
// Rectangles copied to the screen so far.
int32_t window_presents(const window_widget_t* window);

// The area under a point (screen coordinates) of a window, for the window
// system's move and resize: widgets and a modal window elsewhere make it
// client; without "resizable" the whole rest drags the window.
window_area_t window_area_at(window_widget_t* window, int32_t mouse_x, int32_t mouse_y);
// The border test of resizable windows: 8-pixel borders, a 20-pixel grip.
window_area_t border_area(int32_t mouse_x, int32_t mouse_y, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);

void show_window(xmlnode_t* node);
// Shows the window in front and gives it the keyboard, as a click on it would.
void activate_window(xmlnode_t* node);
void hide_window(xmlnode_t* node);
void toggle_maximize(xmlnode_t* node);
void minimize_window(xmlnode_t* node);
void center_window(window_widget_t* window);
// Moves the host window of the popup under the mouse or into the desktop.
void place_popup(window_widget_t* popup);

// Usable display area of the display holding the window (screen coordinates).
rect_t usable_area(const window_widget_t* window);

// Moves and sizes the host window; the layout follows a new size at once.
void set_window_rect(window_widget_t* window, const rect_t& r);
