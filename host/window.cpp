// Host windows: creation from the node, the tiles, drawing and hit testing,
// show, hide, popup placement, maximize, minimize, centring, and the copy of
// the compositor's dirty rectangle into the SDL window surface.
//
//   creation ........ create_window, load_window_file, make_tiles
//   widget .......... draw, hit_test, window_area_at, border_area
//   visibility ...... show_window, hide_window, place_popup
//   placement ....... center_window, toggle_maximize, minimize_window
//   presentation .... compose, invalidate, show, repaint
#include "host/window.h"

#include "command/cmdmanager.h"
#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "host/host.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/skin.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

const int32_t kBorder = 8;   // resizing border of a resizable window
const int32_t kGrip = 20;    // bottom-right corner grip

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
    for (int i = 0; i < e->attrs.count(); i++)
        if (!node->attrs.contains(e->attrs.key(i)))
            node->attr(e->attrs.key(i).c_str()) = e->attrs.value(i);
}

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

int display_of(const window_t* w)
{
    int i = w && w->sdl ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
    return i < 0 ? 0 : i;
}

rect_t display_area(const window_t* w)
{
    SDL_Rect b = {0, 0, 0, 0};
    SDL_GetDisplayBounds(display_of(w), &b);
    return make_rect(b.x, b.y, b.x + b.w, b.y + b.h);
}

}  // namespace

void set_window_rect(window_t* w, const rect_t& r)
{
    w->x = r.left;
    w->y = r.top;
    if (!w->sdl)
        return;
    SDL_SetWindowPosition(w->sdl, r.left, r.top);
    if (r.width() != w->width || r.height() != w->height) {
        SDL_SetWindowSize(w->sdl, r.width(), r.height());
        // X11 reports the new size later; the layout follows the request now.
        w->size_changed(r.width(), r.height());
    }
}

namespace {

void replace_winname(string_t& text, const xmlnode_t* node)
{
    if (text.find("[winname]") < 0)
        return;
    const char* title = node->attr_or_null("text");
    text.replace("[winname]", title ? title : "");
}

}  // namespace

window_area_t border_area(int32_t mx, int32_t my, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (mx >= right - kGrip && my >= bottom - kGrip)
        return AREA_BOTTOMRIGHT;
    if (mx <= left + kBorder)
        return my <= top + kBorder ? AREA_TOPLEFT : my < bottom - kBorder ? AREA_LEFT : AREA_BOTTOMLEFT;
    if (mx < right - kBorder)
        return my <= top + kBorder ? AREA_TOP : my < bottom - kBorder ? AREA_CAPTION : AREA_BOTTOM;
    return my <= top + kBorder ? AREA_TOPRIGHT : my < bottom - kBorder ? AREA_RIGHT : AREA_BOTTOMRIGHT;
}

window_area_t window_area_at(window_t* w, int32_t mx, int32_t my)
{
    if (!w)
        return AREA_CLIENT;
    w->refresh_rect();
    if (g_scene && g_scene->modal && g_scene->modal != w)
        return AREA_CLIENT;
    if (w->hit_test(mx, my))
        return AREA_CLIENT;
    if (!(w->flags & WINDOW_RESIZABLE))
        return AREA_CAPTION;
    return border_area(mx, my, w->x, w->y, w->x + w->width, w->y + w->height);
}

window_t::~window_t() { destroy_host_window(this); }

window_rect_t window_t::rect() const
{
    window_rect_t r;
    r.x = x, r.y = y, r.width = width, r.height = height;
    return r;
}

bool window_t::visible() const
{
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
}

void window_t::refresh_rect()
{
    if (!sdl)
        return;
    SDL_GetWindowPosition(sdl, &x, &y);
}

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
        string_t text;
        for (xmlnode_t* t : layer->children) {
            tile_t* tile = tile_of(t);
            if (!tile || (t->flags & NODE_HIDDEN) || tile->text.empty() || !tile->font)
                continue;
            text = tile->text;
            replace_winname(text, node);
            int32_t tx = x + (tile->text_x < 0 ? width + tile->text_x : tile->text_x);
            int32_t ty = y + (tile->text_y < 0 ? height + tile->text_y : tile->text_y);
            color_t color = top ? tile->text_color : (tile->text_color & 0x00FFFFFFu) | 0x80000000u;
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

void window_t::compose(drawlist_t& list)
{
    draw(list);
    surface.compose(list, rect(), this);
}

void window_t::invalidate(const rect_t& r) { surface.present(rect(), r, *this); }

void window_t::repaint()
{
    if (surface.bitmap.pixels)
        surface.present(rect(), make_rect(0, 0, width, height), *this);
}

void window_t::show(const surface_t& from, const rect_t& r, int32_t src_y)
{
    SDL_Surface* screen = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (!screen || !from.bitmap.pixels)
        return;
    SDL_Rect area;
    area.x = r.left < 0 ? 0 : r.left;
    area.y = r.top < 0 ? 0 : r.top;
    int32_t right = r.right < screen->w ? r.right : screen->w;
    int32_t bottom = r.bottom < screen->h ? r.bottom : screen->h;
    if (right > from.bitmap.width)
        right = from.bitmap.width;
    area.w = right - area.x;
    area.h = bottom - area.y;
    if (area.w <= 0 || area.h <= 0)
        return;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0)
        return;
    const int64_t pitch = (int64_t)from.bitmap.width * 3;
    const SDL_PixelFormat* f = screen->format;
    const bool xrgb = f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
                      f->Bmask == 0x000000FFu;
    // Window line y is memory row (src_y + r.height() - 1) - (y - r.top) of the bottom-up buffer.
    const int32_t first_row = src_y + r.height() - 1;
    for (int32_t j = 0; j < area.h; j++) {
        int32_t row = first_row - (area.y + j - r.top);
        if (row < 0 || row >= from.bitmap.height)
            continue;
        const uint8_t* s = from.bitmap.pixels + row * pitch + (int64_t)area.x * 3;
        uint8_t* d = (uint8_t*)screen->pixels + (int64_t)(area.y + j) * screen->pitch +
                     (int64_t)area.x * f->BytesPerPixel;
        if (xrgb) {
            uint32_t* d32 = (uint32_t*)d;
            for (int32_t i = 0; i < area.w; i++, s += 3)
                d32[i] = 0xFF000000u | ((uint32_t)s[2] << 16) | ((uint32_t)s[1] << 8) | s[0];
        } else {
            for (int32_t i = 0; i < area.w; i++, s += 3) {
                uint32_t v = SDL_MapRGB(f, s[2], s[1], s[0]);
                std::memcpy(d + (int64_t)i * f->BytesPerPixel, &v, f->BytesPerPixel);
            }
        }
    }
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    SDL_UpdateWindowSurfaceRects(sdl, &area, 1);
    presents++;
}

void window_t::release_surface()
{
    surface.bitmap.set_buffer(nullptr, 0, 0, 24);
    surface.alloc_width = surface.alloc_height = 0;
    std::free(surface.previous);
    surface.previous = nullptr;
    surface.previous_capacity = surface.previous_bytes = 0;
    surface.dirty = rect_t();
}

void window_t::size_changed(int32_t new_width, int32_t new_height)
{
    if (new_width == 0 && new_height == 0)
        return;
    bool changed = new_width != width || new_height != height;
    width = new_width;
    height = new_height;
    if (!changed)
        return;
    if (g_scene)
        g_scene->layout(this);
    if (const char* callback = node ? node->attr_or_null("callback") : nullptr) {
        string_t copy(callback);
        if (g_cmdmanager)
            g_cmdmanager->execute(copy.c_str());
    }
    if (visible() && g_drawlist) {
        // A new size needs a whole new picture: the old list no longer matches the buffer.
        release_surface();
        compose(*g_drawlist);
    }
}

void window_t::set_title_from_node()
{
    if (!sdl || !node)
        return;
    string_t utf8;
    const char* title = node->attr_or_null("text");
    cp936_to_utf8(title ? title : "", utf8);
    SDL_SetWindowTitle(sdl, utf8.c_str());
}

window_t* create_window(xmlnode_t* node)
{
    if (!node)
        return nullptr;
    window_t* w = new window_t(node);
    load_window_file(node);
    node->set_object(w);
    read_pair(node->attr_or_null("pos"), w->x, w->y);
    read_pair(node->attr_or_null("size"), w->width, w->height);
    read_pair(node->attr_or_null("limit"), w->min_width, w->min_height);
    if (const char* flag = node->attr_or_null("flag")) {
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
    if (node->child_count() > 0)
        make_tiles(node->child(0));
    for (int i = 1; i < node->child_count(); i++)
        create_widget(node->child(i), w);
    if (g_scene)
        g_scene->layout(w);

    const string_t& exstyle = node->attr("exstyle");
    uint32_t sdl_flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (exstyle == "toolwindow")
        sdl_flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (w->is_popup())
        sdl_flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    if (w->flags & WINDOW_RESIZABLE)
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    string_t title;
    const char* text = node->attr_or_null("text");
    cp936_to_utf8(text ? text : "", title);
    int32_t cw = w->width > 0 ? w->width : 1, ch = w->height > 0 ? w->height : 1;
    w->sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, cw, ch, sdl_flags);
    if (!w->sdl) {
        log_printf("window_t >> can't create window[%s]: %s\r\n", node->id.c_str(), SDL_GetError());
        return nullptr;
    }
    host_attach_window(w);
    if (w->min_width && w->min_height)
        SDL_SetWindowMinimumSize(w->sdl, w->min_width, w->min_height);
    w->refresh_rect();
    if (w->flags & WINDOW_CENTER)
        center_window(w);
    if (!(node->flags & NODE_HIDDEN)) {
        SDL_ShowWindow(w->sdl);
        w->refresh_rect();
    }
    return w;
}

window_t* window_of(xmlnode_t* node)
{
    if (!node)
        return nullptr;
    if (node->name == "window")
        return dynamic_cast<window_t*>(node->object);
    if (node->name == "button") {
        widget_t* b = widget_of(node);
        return b ? dynamic_cast<window_t*>(b->parent) : nullptr;
    }
    return nullptr;
}

void center_window(window_t* w)
{
    if (!w)
        return;
    rect_t d = display_area(w);
    w->x = d.left + (d.width() - w->width) / 2;
    w->y = d.top + (d.height() - w->height) / 2;
    if (w->sdl)
        SDL_SetWindowPosition(w->sdl, w->x, w->y);
}

void place_popup(window_t* w)
{
    if (!w || !g_scene)
        return;
    xmlnode_t* list = g_scene->find("UserInterface/popupmenu/treelist");
    rect_t d = display_area(w);
    auto clamp = [&]() {
        if (w->x < d.left)
            w->x = d.left;
        if (w->y < d.top)
            w->y = d.top;
        if (w->x + w->width >= d.right)
            w->x = d.right - w->width;
        if (w->y + w->height >= d.bottom)
            w->y = d.bottom - w->height;
    };
    clamp();
    const char* first_command =
        list && list->child_count() > 0 ? list->child(0)->attr_or_null("command") : nullptr;
    if (first_command && std::strncmp(first_command, "sysmenu.", 8) == 0 && g_input) {
        if (g_input->mouse_y < w->y + w->height)
            w->y = g_input->mouse_y - w->height;
        if (g_input->mouse_x > w->x + w->width)
            w->x = g_input->mouse_x - w->width;
        clamp();   // the window menu opened near a screen edge stays on screen
    }
    if (w->sdl) {
        SDL_SetWindowPosition(w->sdl, w->x, w->y);
        SDL_SetWindowSize(w->sdl, w->width, w->height);
        SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
    }
}

void show_window(xmlnode_t* node)
{
    window_t* w = window_of(node);
    if (!w || !g_scene)
        return;
    if (w->flags & WINDOW_CENTER)
        center_window(w);
    if (w->is_popup())
        place_popup(w);
    g_scene->window_shown(w);   // modal, hidden bit, popup or window order
    if (!w->sdl)
        return;
    SDL_ShowWindow(w->sdl);
    SDL_RaiseWindow(w->sdl);
    w->refresh_rect();
}

void hide_window(xmlnode_t* node)
{
    window_t* w = window_of(node);
    if (!w)
        return;
    if (g_scene)
        g_scene->window_hidden(w);
    else if (w->node)
        w->node->flags |= NODE_HIDDEN;
    bool had_focus = w->sdl && SDL_GetKeyboardFocus() == w->sdl;
    if (w->sdl)
        SDL_HideWindow(w->sdl);
    w->release_surface();
    // The keyboard goes back to the window now on top, as it would after a
    // dialog closes; without a window manager it would go nowhere.
    xmlnode_t* ui = had_focus && g_scene ? g_scene->find("UserInterface") : nullptr;
    for (int i = ui ? ui->child_count() - 1 : -1; i >= 0; i--) {
        window_t* next = dynamic_cast<window_t*>(ui->child(i)->object);
        if (next && next != w && next->visible() && !next->is_popup()) {
            SDL_RaiseWindow(next->sdl);
            SDL_SetWindowInputFocus(next->sdl);
            break;
        }
    }
}

rect_t usable_area(const window_t* w)
{
    SDL_Rect b = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display_of(w), &b) != 0)
        SDL_GetDisplayBounds(display_of(w), &b);
    return make_rect(b.x, b.y, b.x + b.w, b.y + b.h);
}

void toggle_maximize(xmlnode_t* node)
{
    window_t* w = window_of(node);
    if (!w || !w->sdl)
        return;
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(w->sdl);
    w->refresh_rect();
    rect_t target;
    if (w->restore.empty()) {
        w->restore = make_rect(w->x, w->y, w->x + w->width, w->y + w->height);
        target = usable_area(w);
    } else {
        target = w->restore;
        w->restore = rect_t();
    }
    set_window_rect(w, target);
}

void minimize_window(xmlnode_t* node)
{
    window_t* w = window_of(node);
    if (w && w->sdl)
        SDL_MinimizeWindow(w->sdl);
}

void destroy_host_window(window_t* w)
{
    if (!w || !w->sdl)
        return;
    host_detach_window(w);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
}
