// Pieces the control tests share: building nodes, and a window widget that
// stands in for ui/window's (a screen position and its controls).
#pragma once
#include "scene/scene.h"
#include "scene/widget.h"

inline xmlnode_t* add(xmlnode_t* parent, const char* name, const char* id)
{
    xmlnode_t* n = new xmlnode_t(name, parent);
    n->id = id;
    return n;
}

struct test_window_t : widget_t {
    explicit test_window_t(xmlnode_t* n)
    {
        node = n;
        n->set_object(this);
    }
    void draw(drawlist_t& list) override { g_scene->draw_children(this, list); }
    widget_t* hit_test(int32_t mx, int32_t my) override { return g_scene->hit_test_children(this, mx, my); }
    void hover() override {}
};
