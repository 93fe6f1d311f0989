// The panel: fill, children in child order, and the layout of the children
// from their "move" attributes relative to the panel.
#include "ui/controls/panel.h"

#include "gfx/drawlist.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"

#include <climits>

namespace {
int32_t clamp32(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int32_t)v; }
}  // namespace

panel_t::panel_t(xmlnode_t* owner, widget_t* parent_widget) : control_t(owner, parent_widget)
{
    if (!owner)
        return;
    for (xmlnode_t* c : owner->children)
        if (!c->object)
            create_widget(c, parent_widget);
}

void panel_t::draw(drawlist_t& list)
{
    const uint32_t page = g_scene && g_scene->hovered == this ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN;
    list.add(screen_x(), screen_y(), width, height, nullptr, kFillColor, page);
    if (!node)
        return;
    for (xmlnode_t* c : node->children) {
        widget_t* w = widget_of(c);
        if (w && !(c->flags & NODE_HIDDEN))
            w->draw(list);
    }
}

widget_t* panel_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    if ((flags & WIDGET_DISABLED) || !node)
        return nullptr;
    for (xmlnode_t* c : node->children) {
        widget_t* w = widget_of(c);
        if (!w || (c->flags & NODE_HIDDEN))
            continue;
        if (widget_t* hit = w->hit_test(mouse_x, mouse_y))
            return hit;
    }
    return nullptr;
}

void panel_t::hover()
{
    // Only the child under the mouse: a child's hover acts on this frame's
    // press without looking where it happened, so handing it to every child
    // would run all their commands at once.
    if (!g_input)
        return;
    if (widget_t* hit = hit_test(g_input->mouse_x, g_input->mouse_y))
        hit->hover();
}

void panel_t::set_rect(int32_t new_x, int32_t new_y, int32_t new_width, int32_t new_height)
{
    widget_t::set_rect(new_x, new_y, new_width, new_height);
    if (!node)
        return;
    int32_t m[4];
    for (xmlnode_t* c : node->children) {
        widget_t* w = widget_of(c);
        string_t& move = c->attr("move");
        if (!w || !parse_move(move, m))
            continue;
        // Children built elsewhere (for instance by a tool refilling the
        // panel) may name the panel as their parent; the offset below
        // already includes the panel's position.
        w->parent = parent;
        w->set_rect(clamp32((int64_t)m[0] + new_x), clamp32((int64_t)m[1] + new_y), clamp32((int64_t)m[2] - m[0]),
                    clamp32((int64_t)m[3] - m[1]));
    }
}
