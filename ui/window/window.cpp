// The widget side of a window: building it from its node and window file,
// the background tiles, drawing, hit testing, and the layout and "callback"
// command after a resize.
//
//   creation ........ build_window, load_window_file, make_tiles
//   widget .......... draw, hit_test, size_changed, title
#include "ui/window/window.h"

#include "command/cmdmanager.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/skin.h"

#include <cstring>

namespace {

// The window-specific document named by "filename": its first element's
// first child lends the node its children and the attributes it lacks.
void load_window_file(xmlnode_t* node)
{
    const char* name = node->attr_or_null("filename");
    if (!name || !g_scene || !g_scene->resources)
        return;
    xmlfile_t doc;
    doc.lower_names = 1;
    if (!g_scene->resources->load(name, doc) || doc.roots.count() == 0 || doc.roots[0]->child_count() == 0)
        return;
    xmlnode_t* e = doc.roots[0]->child(0);
    node->move_children(e);
    // Only missing attributes are copied, so the node's own win: with size on the node and both
    // size and pos in the file, pos alone comes over.
    for (int i = 0; i < e->attrs.count(); i++)
        if (!node->attrs.contains(e->attrs.key(i)))
            node->attr(e->attrs.key(i).c_str()) = e->attrs.value(i);
}

// Each child of the layer gets a tile_t as its object and is renamed "tile", whatever it was
// called. One without a "text" attribute skips the font and colour settings, and draw's text pass
// passes over it.
void make_tiles(xmlnode_t* layer)
{
    for (xmlnode_t* t : layer->children) {
        tile_t* tile = new tile_t;
        t->set_object(tile);
        t->name = "tile";
        find_region(t->attr("src").c_str(), tile->src);
        const char* text = t->attr_or_null("text");
        if (!text)
            continue;
        tile->text = text;
        tile->font = find_font(t->attr_or_null("font"));
        read_pair(t->attr_or_null("textpos"), tile->text_x, tile->text_y);
        if (const char* c = t->attr_or_null("textcolor"))
            tile->text_color = parse_color(c);
        if (const char* c = t->attr_or_null("textshadow"))
            tile->shadow_color = parse_color(c);
    }
}

// Works on draw's copy of the text, so the tile keeps its placeholder and a changed title shows at
// the next draw. Without a "text" attribute the placeholder just goes: "[winname] - x" gives " -
// x".
void replace_winname(string_t& text, const xmlnode_t* node)
{
    if (text.find("[winname]") < 0)
        return;
    const char* title = node->attr_or_null("text");
    text.replace("[winname]", title ? title : "");
}

}  // namespace

void window_t::draw(drawlist_t& list)
{
    if (!node)
        return;
    const bool top = g_scene && g_scene->top_window == this;
    const uint32_t page = top ? DRAW_PAGE_HOVER_SKIN : DRAW_PAGE_SKIN;
    xmlnode_t* layer = node->child_count() > 0 ? node->child(0) : nullptr;
    if (layer) {
        for (xmlnode_t* t : layer->children) {
            tile_t* tile = tile_of(t);
            if (!tile || (t->flags & NODE_HIDDEN) || tile->width < 0 || tile->height < 0)
                continue;
            list.add(x + tile->x, y + tile->y, tile->width, tile->height, &tile->src, COLOR_WHITE, page);
        }
        // Texts wait for a second pass so that no later tile covers them.
        string_t text;
        for (xmlnode_t* t : layer->children) {
            tile_t* tile = tile_of(t);
            if (!tile || (t->flags & NODE_HIDDEN) || tile->text.empty() || !tile->font)
                continue;
            text = tile->text;
            replace_winname(text, node);
            // A negative offset counts from the right or bottom edge: with width 300, text_x -20
            // lands at x + 280 and follows the edge when the window is resized.
            int32_t tx = x + (tile->text_x < 0 ? width + tile->text_x : tile->text_x);
            int32_t ty = y + (tile->text_y < 0 ? height + tile->text_y : tile->text_y);
            // In a window that is not the top one the text keeps its low 24 colour bits and gets
            // 0x80 as the top byte, so 0xFFFFCC00 turns into 0x80FFCC00.
            color_t color = top ? tile->text_color : (tile->text_color & 0x00FFFFFFu) | 0x80000000u;
            // A shadow colour of 0 means none; the shadow goes in first so that the text lies over
            // it.
            if (tile->shadow_color)
                draw_run(*tile->font, &list, text.c_str(), tx + 1, ty + 1, tile->shadow_color, RUN_DRAW);
            draw_run(*tile->font, &list, text.c_str(), tx, ty, color, RUN_DRAW);
        }
    }
    if (g_scene)
        g_scene->draw_children(this, list);
}

widget_t* window_t::hit_test(int32_t mouse_x, int32_t mouse_y)
{
    return g_scene ? g_scene->hit_test_children(this, mouse_x, mouse_y) : nullptr;
}

// Returns true only if a new size was taken. 0 by 0 is refused and the old size stays, while a
// single zero side is accepted.
bool window_t::size_changed(int32_t new_width, int32_t new_height)
{
    if (new_width == 0 && new_height == 0)
        return false;
    if (new_width == width && new_height == height)
        return false;
    width = new_width;
    height = new_height;
    // Layout uses the size just stored and runs before the callback, so the command finds the
    // controls already placed.
    if (g_scene)
        g_scene->layout(this);
    if (const char* callback = node ? node->attr_or_null("callback") : nullptr) {
        // The command runs from a copy, so its text outlasts a change the command makes to the
        // node.
        string_t copy(callback);
        if (g_cmdmanager)
            g_cmdmanager->execute(copy.c_str());
    }
    return true;
}

const char* window_t::title() const
{
    const char* text = node ? node->attr_or_null("text") : nullptr;
    return text ? text : "";
}

window_t* build_window(xmlnode_t* node)
{
    if (!node)
        return nullptr;
    window_t* w = new window_t(node);
    // Must come before pos, size, limit and flag are read below, since the window file may supply
    // them.
    load_window_file(node);
    node->set_object(w);
    read_pair(node->attr_or_null("pos"), w->x, w->y);
    read_pair(node->attr_or_null("size"), w->width, w->height);
    read_pair(node->attr_or_null("limit"), w->min_width, w->min_height);
    if (const char* flag = node->attr_or_null("flag")) {
        // Flags are found as substrings, so "resizable center" sets both, whatever separates them.
        // hidden is kept on the node, the others on the widget.
        if (std::strstr(flag, "hidden"))
            node->flags |= NODE_HIDDEN;
        if (std::strstr(flag, "resizable"))
            w->flags |= WINDOW_RESIZABLE;
        if (std::strstr(flag, "center"))
            w->flags |= WINDOW_CENTER;
        if (std::strstr(flag, "solo"))
            w->flags |= WINDOW_SOLO;
    }
    if (node->id == "popupmenu")
        w->flags |= WINDOW_POPUP;
    // Child 0 is the background layer, so the controls start at child 1.
    if (node->child_count() > 0)
        make_tiles(node->child(0));
    for (int i = 1; i < node->child_count(); i++)
        create_widget(node->child(i), w);
    if (g_scene)
        g_scene->layout(w);
    return w;
}
