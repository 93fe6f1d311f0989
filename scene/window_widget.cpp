// The meeting point of a window's two halves: ownership and lookup only.
#include "scene/window_widget.h"

window_widget_t::~window_widget_t()
{
    delete host;
    host = nullptr;
}

window_widget_t* window_of(xmlnode_t* node)
{
    if (!node)
        return nullptr;
    if (node->name == "window")
        return dynamic_cast<window_widget_t*>(node->object);
    if (node->name == "button") {
        widget_t* b = widget_of(node);
        return b ? dynamic_cast<window_widget_t*>(b->parent) : nullptr;
    }
    return nullptr;
}
