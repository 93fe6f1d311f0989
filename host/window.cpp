// Host windows: the SDL window of a window widget, show, hide, popup
// placement, maximize, minimize, centring, and the copy of the compositor's
// dirty rectangle into the SDL window surface.
//
//   creation ........ open_host_window, destroy_host_window
//   areas ........... window_area_at, border_area
//   visibility ...... show_window, activate_window, hide_window, place_popup
//   placement ....... center_window, toggle_maximize, minimize_window, set_window_rect
//   presentation .... compose_window, invalidate, show, repaint_window
#include "host/window.h"

#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "host/host.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

const int32_t kBorder = 8;   // resizing border of a resizable window
const int32_t kGrip = 20;    // bottom-right corner grip
// The top edge resizes only in its first pixels: it is the caption's top as
// well, and a caption grabbed near its top edge must move the window.
const int32_t kTopBorder = 3;

SDL_Surface* g_window_icon = nullptr;   // owned; given to each new window

SDL_Window* sdl_of(const window_widget_t* w)
{
    host_window_t* h = host_of(w);
    return h ? h->sdl : nullptr;
}

window_rect_t rect_of(const window_widget_t* w)
{
    window_rect_t r;
    r.x = w->x, r.y = w->y, r.width = w->width, r.height = w->height;
    return r;
}

int display_of(const window_widget_t* w)
{
    SDL_Window* s = sdl_of(w);
    int i = s ? SDL_GetWindowDisplayIndex(s) : 0;
    return i < 0 ? 0 : i;
}

rect_t display_area(const window_widget_t* w)
{
    SDL_Rect b = {0, 0, 0, 0};
    SDL_GetDisplayBounds(display_of(w), &b);
    return make_rect(b.x, b.y, b.x + b.w, b.y + b.h);
}

}  // namespace

host_window_t* host_of(const window_widget_t* w) { return w ? static_cast<host_window_t*>(w->host) : nullptr; }

void set_window_rect(window_widget_t* w, const rect_t& r)
{
    const bool moved = r.left != w->x || r.top != w->y;
    w->x = r.left;
    w->y = r.top;
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    // A resize by the right or bottom edge keeps the position: asking for
    // it again was a round trip to the server in every step of the drag.
    if (moved)
        SDL_SetWindowPosition(s, r.left, r.top);
    if (r.width() != w->width || r.height() != w->height) {
        SDL_SetWindowSize(s, r.width(), r.height());
        // X11 reports the new size later; the layout follows the request now.
        window_size_changed(w, r.width(), r.height());
    }
}

window_area_t border_area(int32_t mx, int32_t my, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (mx >= right - kGrip && my >= bottom - kGrip)
        return AREA_BOTTOMRIGHT;
    if (mx <= left + kBorder)
        return my <= top + kBorder ? AREA_TOPLEFT : my < bottom - kBorder ? AREA_LEFT : AREA_BOTTOMLEFT;
    if (mx < right - kBorder)
        return my <= top + kTopBorder ? AREA_TOP : my < bottom - kBorder ? AREA_CAPTION : AREA_BOTTOM;
    return my <= top + kBorder ? AREA_TOPRIGHT : my < bottom - kBorder ? AREA_RIGHT : AREA_BOTTOMRIGHT;
}

window_area_t window_area_at(window_widget_t* w, int32_t mx, int32_t my)
{
    if (!w)
        return AREA_CLIENT;
    refresh_window_rect(w);
    if (g_scene && g_scene->modal && g_scene->modal != w)
        return AREA_CLIENT;
    if (w->hit_test(mx, my))
        return AREA_CLIENT;
    if (!(w->flags & WINDOW_RESIZABLE))
        return AREA_CAPTION;
    return border_area(mx, my, w->x, w->y, w->x + w->width, w->y + w->height);
}

host_window_t::~host_window_t()
{
    if (!sdl)
        return;
    host_detach_window(widget);
    SDL_DestroyWindow(sdl);
    sdl = nullptr;
}

bool window_visible(const window_widget_t* w)
{
    SDL_Window* s = sdl_of(w);
    return s && (SDL_GetWindowFlags(s) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(s) & SDL_WINDOW_HIDDEN);
}

void refresh_window_rect(window_widget_t* w)
{
    if (SDL_Window* s = sdl_of(w))
        SDL_GetWindowPosition(s, &w->x, &w->y);
}

void compose_window(window_widget_t* w, drawlist_t& list)
{
    host_window_t* h = host_of(w);
    if (!h)
        return;
    w->draw(list);
    h->surface.compose(list, rect_of(w), h);
}

void host_window_t::invalidate(const rect_t& r) { surface.present(rect_of(widget), r, *this); }

void repaint_window(window_widget_t* w)
{
    host_window_t* h = host_of(w);
    if (h && h->surface.bitmap.pixels)
        h->surface.present(rect_of(w), make_rect(0, 0, w->width, w->height), *h);
}

void host_window_t::show(const surface_t& from, const rect_t& r, int32_t src_y)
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
            surface_row_to_xrgb((uint32_t*)d, s, area.w);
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

void release_window_surface(window_widget_t* w)
{
    host_window_t* h = host_of(w);
    if (!h)
        return;
    surface_t& surface = h->surface;
    surface.bitmap.set_buffer(nullptr, 0, 0, 24);
    surface.alloc_width = surface.alloc_height = 0;
    std::free(surface.previous);
    surface.previous = nullptr;
    surface.previous_capacity = surface.previous_bytes = 0;
    surface.dirty = rect_t();
}

void window_size_changed(window_widget_t* w, int32_t new_width, int32_t new_height)
{
    if (!w->size_changed(new_width, new_height))
        return;
    // A new size needs a whole new picture: the old list no longer matches
    // the buffer. The next frame makes it, once for however many sizes the
    // window went through before it (and an expose meanwhile has no old
    // picture to copy out first).
    if (window_visible(w))
        release_window_surface(w);
}

void set_window_title(window_widget_t* w)
{
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    string_t utf8;
    cp936_to_utf8(w->title(), utf8);
    SDL_SetWindowTitle(s, utf8.c_str());
}

int32_t window_presents(const window_widget_t* w)
{
    host_window_t* h = host_of(w);
    return h ? h->presents : 0;
}

void set_window_icon(const uint8_t* bgra, int32_t width, int32_t height, int32_t row_bytes)
{
    if (g_window_icon)
        SDL_FreeSurface(g_window_icon);
    g_window_icon = nullptr;
    if (!bgra || width <= 0 || height <= 0 || row_bytes < width * 4)
        return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
    if (!icon) {
        log_printf("window_t >> can't make the window icon: %s\r\n", SDL_GetError());
        return;
    }
    for (int32_t y = 0; y < height; y++)
        std::memcpy((uint8_t*)icon->pixels + (int64_t)y * icon->pitch, bgra + (int64_t)y * row_bytes,
                    (size_t)width * 4);
    g_window_icon = icon;
}

bool open_host_window(window_widget_t* w)
{
    if (!w || !w->node)
        return false;
    xmlnode_t* node = w->node;
    const string_t& exstyle = node->attr("exstyle");
    uint32_t sdl_flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (exstyle == "toolwindow")
        sdl_flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (w->is_popup())
        sdl_flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    if (w->flags & WINDOW_RESIZABLE)
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    string_t title;
    cp936_to_utf8(w->title(), title);
    int32_t cw = w->width > 0 ? w->width : 1, ch = w->height > 0 ? w->height : 1;
    SDL_Window* s =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, cw, ch, sdl_flags);
    if (!s) {
        log_printf("window_t >> can't create window[%s]: %s\r\n", node->id.c_str(), SDL_GetError());
        return false;
    }
    if (g_window_icon)
        SDL_SetWindowIcon(s, g_window_icon);
    delete w->host;
    host_window_t* h = new host_window_t(w);
    h->sdl = s;
    w->host = h;
    host_attach_window(w);
    if (w->min_width && w->min_height)
        SDL_SetWindowMinimumSize(s, w->min_width, w->min_height);
    refresh_window_rect(w);
    if (w->flags & WINDOW_CENTER)
        center_window(w);
    if (!(node->flags & NODE_HIDDEN)) {
        SDL_ShowWindow(s);
        refresh_window_rect(w);
    }
    return true;
}

void center_window(window_widget_t* w)
{
    if (!w)
        return;
    rect_t d = display_area(w);
    w->x = d.left + (d.width() - w->width) / 2;
    w->y = d.top + (d.height() - w->height) / 2;
    if (SDL_Window* s = sdl_of(w))
        SDL_SetWindowPosition(s, w->x, w->y);
}

void place_popup(window_widget_t* w)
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
    if (SDL_Window* s = sdl_of(w)) {
        SDL_SetWindowPosition(s, w->x, w->y);
        SDL_SetWindowSize(s, w->width, w->height);
        SDL_SetWindowAlwaysOnTop(s, SDL_TRUE);
    }
}

void show_window(xmlnode_t* node)
{
    window_widget_t* w = window_of(node);
    if (!w || !g_scene)
        return;
    if (w->flags & WINDOW_CENTER)
        center_window(w);
    if (w->is_popup())
        place_popup(w);
    g_scene->window_shown(w);   // modal, hidden bit, popup or window order
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    // A window sized for what it shows this time (a message box grown for
    // a long text) opens at that size, not at the one it last had.
    int shown_w = 0, shown_h = 0;
    SDL_GetWindowSize(s, &shown_w, &shown_h);
    if (shown_w != w->width || shown_h != w->height) {
        SDL_SetWindowSize(s, w->width, w->height);
        release_window_surface(w);
    }
    // A window opened in another mode (the file dialog's open, save and
    // folder) carries that mode's caption by now.
    set_window_title(w);
    SDL_ShowWindow(s);
    SDL_RaiseWindow(s);
    refresh_window_rect(w);
}

void activate_window(xmlnode_t* node)
{
    show_window(node);
    SDL_Window* s = sdl_of(window_of(node));
    if (!s)
        return;
    if (SDL_GetWindowFlags(s) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(s);
    // Raising alone leaves the keyboard where it was without a window manager.
    SDL_SetWindowInputFocus(s);
}

void hide_window(xmlnode_t* node)
{
    window_widget_t* w = window_of(node);
    if (!w)
        return;
    if (g_scene)
        g_scene->window_hidden(w);
    else if (w->node)
        w->node->flags |= NODE_HIDDEN;
    SDL_Window* s = sdl_of(w);
    bool had_focus = s && SDL_GetKeyboardFocus() == s;
    if (s)
        SDL_HideWindow(s);
    release_window_surface(w);
    // The keyboard goes back to the window now on top, as it would after a
    // dialog closes; without a window manager it would go nowhere.
    xmlnode_t* ui = had_focus && g_scene ? g_scene->find("UserInterface") : nullptr;
    for (int i = ui ? ui->child_count() - 1 : -1; i >= 0; i--) {
        window_widget_t* next = dynamic_cast<window_widget_t*>(ui->child(i)->object);
        if (next && next != w && window_visible(next) && !next->is_popup()) {
            SDL_RaiseWindow(sdl_of(next));
            SDL_SetWindowInputFocus(sdl_of(next));
            break;
        }
    }
}

rect_t usable_area(const window_widget_t* w)
{
    SDL_Rect b = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display_of(w), &b) != 0)
        SDL_GetDisplayBounds(display_of(w), &b);
    return make_rect(b.x, b.y, b.x + b.w, b.y + b.h);
}

void toggle_maximize(xmlnode_t* node)
{
    window_widget_t* w = window_of(node);
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    if (SDL_GetWindowFlags(s) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(s);
    refresh_window_rect(w);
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
    if (SDL_Window* s = sdl_of(window_of(node)))
        SDL_MinimizeWindow(s);
}

void destroy_host_window(window_widget_t* w)
{
    if (!w || !w->host)
        return;
    delete w->host;
    w->host = nullptr;
}
