// widget_t basics: placement, handles, and leaving no dangling pointers.
#include "scene/widget.h"

#include "command/handles.h"
#include "scene/scene.h"

// Ties widgets to the nodes and handles through which other code reaches them. The node lookups
// give null when the object is of another type, and the destructor withdraws the widget's handle
// and has the scene drop its pointers.
widget_t::~widget_t()
{
    handle_forget(static_cast<const widget_t*>(this));
    if (g_scene)
        g_scene->forget_widget(this);
}

void widget_t::set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    x = new_x;
    y = new_y;
    width = new_width;
    height = new_height;
}

uint32_t widget_t::handle() const { return handle_of(static_cast<const widget_t*>(this), HANDLE_WIDGET); }

widget_t* widget_of(const xmlnode_t* node) { return node ? dynamic_cast<widget_t*>(node->object) : nullptr; }

tile_t* tile_of(const xmlnode_t* node) { return node ? dynamic_cast<tile_t*>(node->object) : nullptr; }

widget_t* widget_of_handle(uint32_t handle) { return static_cast<widget_t*>(handle_resolve(handle, HANDLE_WIDGET)); }

xmlnode_t* node_of_handle(uint32_t handle)
{
    // A widget handle is tried first and gives the widget's own node; otherwise the value is read
    // as a node handle.
    if (widget_t* w = widget_of_handle(handle))
        return w->node;
    return handle_node(handle);
}
