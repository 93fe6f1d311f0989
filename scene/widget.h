// widget_t: base of every object attached to a scene node that draws and
// takes input, with the flag bits shared by the controls and the windows.
// tile_t: a background tile of a window's skin layer (not a widget).
// The controls (ui/controls) and the window widget (ui/window) derive from these.
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "gfx/rect.h"

struct drawlist_t;
struct font_gdi_t;

// Control flags (widget_t::flags of controls).
enum widget_flag_t : uint32_t {
    WIDGET_DISABLED = 0x2,      // "disactive": never hit
    WIDGET_ALIGN_LEFT = 0x4,    // textalign "left"
    WIDGET_CHECKED = 0x10,      // check box state
    WIDGET_DRAGABLE = 0x20,     // "dragable"
    WIDGET_NODRAW = 0x40,       // "nodraw"
    WIDGET_WORLD = 0x80,        // "world": any button captures
    WIDGET_READONLY = 0x1000,   // input box
    WIDGET_WRAPTEXT = 0x2000,   // input box: "warptext"
    WIDGET_COMBO = 0x4000       // input box: single line
};

// Window flags (widget_t::flags of window widgets).
enum window_flag_t : uint32_t {
    WINDOW_POPUP = 0x100,       // the node's id is "popupmenu"
    WINDOW_RESIZABLE = 0x200,
    WINDOW_CENTER = 0x400,
    WINDOW_SOLO = 0x800         // modal while shown
};

struct widget_t : nodeobject_t {
    xmlnode_t* node = nullptr;          // the node that owns this widget
    int32_t x = 0, y = 0;               // windows: screen position; controls: relative to the parent
    int32_t width = 0, height = 0;
    rect_t src;                         // picture on the skin page; its size is the natural size
    uint32_t flags = 0;                 // widget_flag_t or window_flag_t bits
    widget_t* parent = nullptr;         // the window or panel holding a control; null for a window
    string_t text;
    uint32_t text_color = 0xFF000000u;  // ARGB
    font_gdi_t* font = nullptr;

    widget_t() {}
    widget_t(xmlnode_t* owner, widget_t* parent_widget) : node(owner), parent(parent_widget) {}
    widget_t(const widget_t&) = delete;
    widget_t& operator=(const widget_t&) = delete;
    // Forgets the widget's handle and every per-frame pointer of g_scene
    // that names it, so nothing is left pointing at a dead widget.
    ~widget_t() override;

    // Appends the widget's draw records (and its children's) to the list.
    virtual void draw(drawlist_t& list) = 0;
    // The widget under the mouse (screen coordinates) within this one, or null.
    virtual widget_t* hit_test(int32_t mouse_x, int32_t mouse_y) = 0;
    // Once per frame while the widget is under the mouse.
    virtual void hover() = 0;
    virtual void set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height);
    // Once per frame while the widget is the scene's captured widget.
    virtual void held_step() {}
    // Once per frame while the widget has the keyboard focus.
    virtual void focus_step() {}
    // While the widget has the keyboard focus: drawn after every control of
    // its window, so that what it shows beside itself (an input method's
    // candidates) lies on top.
    virtual void draw_overlay(drawlist_t& list) { (void)list; }
    // While the widget is under the mouse: drawn last in its window, so that
    // a tip about what lies under the mouse covers the other controls.
    virtual void draw_tip(drawlist_t& list) { (void)list; }
    // Where text typed into the widget appears: the point just below its
    // caret, relative to its window. False for widgets without a caret.
    virtual bool caret_point(int32_t& out_x, int32_t& out_y) const
    {
        (void)out_x, (void)out_y;
        return false;
    }

    // The handle under which command strings name this widget ("%p").
    uint32_t handle() const;
    bool hidden() const { return node && (node->flags & NODE_HIDDEN); }
};

// A background tile; layout stores its rectangle, the window draws it.
struct tile_t : nodeobject_t {
    int32_t x = 0, y = 0, width = 0, height = 0;   // relative to the window
    rect_t src;                                     // on the skin page; all zero draws nothing
    string_t text;
    int32_t text_x = 0, text_y = 0;                 // negative: from the right and bottom edge
    uint32_t text_color = 0xFFFFFFFFu;
    uint32_t shadow_color = 0;                      // 0 = no shadow
    font_gdi_t* font = nullptr;
};

// The widget or tile attached to a node, or null.
widget_t* widget_of(const xmlnode_t* node);
tile_t* tile_of(const xmlnode_t* node);

// Command-string references: the widget named by a handle, or the node
// named by a node handle or by a widget handle (the widget's node). Null
// for stale or unknown handles.
widget_t* widget_of_handle(uint32_t handle);
xmlnode_t* node_of_handle(uint32_t handle);
