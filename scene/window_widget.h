// window_widget_t: a window as both of its halves see it. The widget half
// (ui/window) builds it from its node, draws it and hit-tests it; the host
// half (host/window) owns the system window behind it, its events and the
// copy to the screen. Neither includes the other: they meet here.
#pragma once
#include <cstdint>

#include "scene/widget.h"

// The system window behind a window widget; the host derives its own from it.
struct window_host_t {
    virtual ~window_host_t() = default;
};

struct window_widget_t : widget_t {
    int32_t min_width = 0, min_height = 0;   // "limit"; 0 = no minimum
    rect_t restore;                          // rectangle to return to from maximized; empty otherwise
    window_host_t* host = nullptr;           // owned; null until the host made the system window

    explicit window_widget_t(xmlnode_t* owner) : widget_t(owner, nullptr) {}
    // The system window goes with its widget.
    ~window_widget_t() override;

    bool is_popup() const { return (flags & WINDOW_POPUP) != 0; }
    // The window system gave the window a new size: the widget takes it, lays
    // out its controls and runs its "callback" command. False when the size
    // is the one it had (nothing done, the picture still fits).
    virtual bool size_changed(int32_t new_width, int32_t new_height) = 0;
    // The title the system window shows (code page 936).
    virtual const char* title() const = 0;
};

// The node's own window widget, a button's window, or null.
window_widget_t* window_of(xmlnode_t* node);
