// Events to input state and window reactions, the window manager question,
// the program's own move and resize when there is no window manager, the
// cursor shapes and the SDL message box.
//
//   start, end ....... host_open, host_close, message_box_sdl
//   events ........... host_dispatch_one, window_event, mouse_down, drop_file
//   move, resize ..... hit_test_callback (window manager), drag_* (our own)
//   cursor ........... host_apply_cursor
#include "host/host.h"

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "common/platform/config.h"
#include "host/keymap.h"
#include "host/window.h"
#include "scene/cursor.h"
#include "scene/scene.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kWindowKey = "celdra.window";
const int32_t kCaptionHeight = 25;      // double-clicks below this do not maximize
const uint32_t kDoubleClickMs = 500;    // the window system's usual double-click time
const int32_t kDoubleClickSlop = 4;     // pixels the second click may be off
const int32_t kSmallestWindow = 40;     // no minimum set: a resize stops here

bool g_opened = false;
volatile sig_atomic_t g_quit = 0;
volatile sig_atomic_t g_signal = 0;   // the termination signal received, 0 for none

// The main loop ends as for a closed window; the shutdown that follows
// knows why and shows no box that would wait for a person.
void on_termination(int signo)
{
    g_signal = signo;
    g_quit = 1;
}

void install_termination_handlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: a wait for a box's answer returns
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}
void (*g_tick)() = nullptr;
int g_own_moves = -1;             // -1 not known yet; 1: no window manager, the program moves windows
bool g_focus_check = false;       // a window lost the focus; was it to a window of ours?
click_counter_t g_clicks[3];      // left, middle, right: presses in a row per window
bool g_alt_f4 = false;            // F4 went down with Alt held, since the last frame asked
SDL_Cursor* g_cursors[CURSOR_KIND_COUNT] = {};
int32_t g_cursor_shown = -1;

struct drag_t {
    window_widget_t* window = nullptr;
    window_area_t area = AREA_CLIENT;
    int32_t mouse_x = 0, mouse_y = 0;   // where the press was
    rect_t start;                        // window rectangle at the press
} g_drag;

struct click_t {
    window_widget_t* window = nullptr;
    uint32_t time = 0;
    int32_t x = 0, y = 0;
} g_last_caption_click;

#if defined(SDL_VIDEO_DRIVER_X11)
Display* g_x_display = nullptr;   // the display of our windows when they are on X11
#endif

// The pointer in screen coordinates and the buttons held, asked of the
// server: SDL's X11 global state is a cache that synthetic input and some
// servers never refresh, and a drag must not see a stale position.
uint32_t query_pointer(int32_t& x, int32_t& y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (g_x_display) {
        Window root_return = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (XQueryPointer(g_x_display, DefaultRootWindow(g_x_display), &root_return, &child, &rx, &ry, &wx, &wy,
                          &mask)) {
            x = rx, y = ry;
            uint32_t buttons = 0;
            if (mask & Button1Mask)
                buttons |= SDL_BUTTON_LMASK;
            if (mask & Button2Mask)
                buttons |= SDL_BUTTON_MMASK;
            if (mask & Button3Mask)
                buttons |= SDL_BUTTON_RMASK;
            return buttons;
        }
    }
#endif
    return SDL_GetGlobalMouseState(&x, &y);
}

SDL_Window* sdl_of(const window_widget_t* w)
{
    host_window_t* h = host_of(w);
    return h ? h->sdl : nullptr;
}

window_widget_t* window_of_id(uint32_t id)
{
    SDL_Window* s = SDL_GetWindowFromID(id);
    return s ? (window_widget_t*)SDL_GetWindowData(s, kWindowKey) : nullptr;
}

string_t utf8_of(const char* text)
{
    string_t out;
    cp936_to_utf8(text ? text : "", out);
    return out;
}

// SDL shows its box from a process of its own (a fork, or zenity) that
// outlived a program killed while the box was up. The box runs in a child
// of ours instead: a process group of its own that the child kills whole
// when the program dies (the parent-death signal) or is asked to end, so
// nothing SDL started can stay behind.
void kill_box_group(int) { kill(0, SIGKILL); }

int show_box_guarded(const SDL_MessageBoxData& box, int& pressed)
{
    int fds[2];
    if (pipe(fds) != 0)
        return SDL_ShowMessageBox(&box, &pressed);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return SDL_ShowMessageBox(&box, &pressed);
    }
    if (child == 0) {
        close(fds[0]);
        setpgid(0, 0);
        signal(SIGHUP, kill_box_group);
        signal(SIGTERM, kill_box_group);
        signal(SIGINT, kill_box_group);
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent)   // the program ended before the signal was set up
            kill_box_group(0);
        int answer[2] = {0, -1};
        answer[0] = SDL_ShowMessageBox(&box, &answer[1]);
        ssize_t ignored = write(fds[1], answer, sizeof answer);
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    int answer[2] = {-1, -1};
    ssize_t got;
    do {
        got = read(fds[0], answer, sizeof answer);
    } while (got < 0 && errno == EINTR && !g_signal);
    if (got < 0 && g_signal && kill(-child, SIGKILL) != 0)   // asked to end: the box goes with the program
        kill(child, SIGKILL);                                // not yet in a group of its own
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != (ssize_t)sizeof answer)
        return -1;
    pressed = answer[1];
    return answer[0];
}

int message_box_sdl(const char* text, const char* caption, unsigned style)
{
    string_t t = utf8_of(text), c = utf8_of(caption);
    SDL_MessageBoxButtonData buttons[2];
    int count = 1;
    unsigned kind = style & 0xF;
    if (kind == MSGBOX_YESNO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MSGBOX_RESULT_YES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MSGBOX_RESULT_NO, "No"};
        count = 2;
    } else if (kind == MSGBOX_OKCANCEL) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MSGBOX_RESULT_OK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MSGBOX_RESULT_CANCEL, "Cancel"};
        count = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      MSGBOX_RESULT_OK, "OK"};
    }
    unsigned icon = style & 0xF0;
    SDL_MessageBoxData box = {};
    box.flags = icon == MSGBOX_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                : icon == MSGBOX_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                             : SDL_MESSAGEBOX_INFORMATION;
    box.title = c.c_str();
    box.message = t.c_str();
    box.numbuttons = count;
    box.buttons = buttons;
    int pressed = -1;
    if (show_box_guarded(box, pressed) != 0) {
        // No box could be shown: the text must not vanish.
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
        return buttons[0].buttonid;
    }
    // Closing the box without a button counts as its escape button.
    return pressed < 0 ? buttons[count - 1].buttonid : pressed;
}

void hide_hook(widget_t* window)
{
    if (window && window->node)
        hide_window(window->node);
}

void show_hook(widget_t* window)
{
    if (window && window->node)
        show_window(window->node);
}

// Whether a window manager that honours move and resize requests runs. On
// X11 without one, the hit-test answers would go to nobody.
bool window_manager_present(SDL_Window* w)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* d = info.info.x11.display;
    g_x_display = d;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                &after, &data);
    bool present = rc == Success && data && count == 1;
    if (data)
        XFree(data);
    return present;
#else
    (void)w;
    return true;
#endif
}

SDL_HitTestResult hit_test_callback(SDL_Window*, const SDL_Point* area, void* data)
{
    window_widget_t* w = (window_widget_t*)data;
    if (!sdl_of(w))
        return SDL_HITTEST_NORMAL;
    refresh_window_rect(w);
    switch (window_area_at(w, w->x + area->x, w->y + area->y)) {
    case AREA_CAPTION: return SDL_HITTEST_DRAGGABLE;
    case AREA_TOP: return SDL_HITTEST_RESIZE_TOP;
    case AREA_BOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
    case AREA_LEFT: return SDL_HITTEST_RESIZE_LEFT;
    case AREA_RIGHT: return SDL_HITTEST_RESIZE_RIGHT;
    case AREA_TOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
    case AREA_TOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case AREA_BOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case AREA_BOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default: return SDL_HITTEST_NORMAL;
    }
}

// Activation: a modal window comes forward in place of any other.
void activate(window_widget_t* w, bool raise_self)
{
    if (!g_scene || !w)
        return;
    widget_t* target = g_scene->window_activated(w);
    window_widget_t* t = dynamic_cast<window_widget_t*>(target);
    if (sdl_of(t) && (t != w || raise_self))
        SDL_RaiseWindow(sdl_of(t));
}

// A double-click on the caption strip of a resizable window maximizes it.
bool caption_double_click(window_widget_t* w, int32_t gx, int32_t gy, bool second_click)
{
    if (!(w->flags & WINDOW_RESIZABLE) || gy - w->y >= kCaptionHeight)
        return false;
    if (!second_click)
        return false;
    if (SDL_GetWindowFlags(sdl_of(w)) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(sdl_of(w));
    else
        toggle_maximize(w->node);
    refresh_window_rect(w);
    return true;
}

// The press on a caption or border as the window manager reports it: the
// press is recorded and a frame runs before the manager takes the mouse.
void caption_press(window_widget_t* w)
{
    if (g_scene)
        g_scene->window_pressed(w);
    int32_t gx = 0, gy = 0;
    query_pointer(gx, gy);
    uint32_t now = SDL_GetTicks();
    bool second = g_last_caption_click.window == w && now - g_last_caption_click.time < kDoubleClickMs &&
                  std::abs(gx - g_last_caption_click.x) <= kDoubleClickSlop &&
                  std::abs(gy - g_last_caption_click.y) <= kDoubleClickSlop;
    g_last_caption_click = {second ? nullptr : w, now, gx, gy};
    if (g_input)
        g_input->mouse_event(INPUT_LEFT_DOWN);
    if (caption_double_click(w, gx, gy, second))
        return;
    if (g_tick)
        g_tick();
}

void drag_end() { g_drag.window = nullptr; }

void drag_step()
{
    window_widget_t* w = g_drag.window;
    if (!w)
        return;
    int32_t gx = 0, gy = 0;
    uint32_t buttons = query_pointer(gx, gy);
    if (!(buttons & SDL_BUTTON_LMASK)) {
        drag_end();
        return;
    }
    const int32_t dx = gx - g_drag.mouse_x, dy = gy - g_drag.mouse_y;
    rect_t r = g_drag.start;
    const window_area_t a = g_drag.area;
    if (a == AREA_CAPTION) {
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    } else {
        const int32_t min_w = w->min_width > 0 ? w->min_width : kSmallestWindow;
        const int32_t min_h = w->min_height > 0 ? w->min_height : kSmallestWindow;
        if (a == AREA_LEFT || a == AREA_TOPLEFT || a == AREA_BOTTOMLEFT)
            r.left = std::min(r.left + dx, r.right - min_w);
        if (a == AREA_RIGHT || a == AREA_TOPRIGHT || a == AREA_BOTTOMRIGHT)
            r.right = std::max(r.right + dx, r.left + min_w);
        if (a == AREA_TOP || a == AREA_TOPLEFT || a == AREA_TOPRIGHT)
            r.top = std::min(r.top + dy, r.bottom - min_h);
        if (a == AREA_BOTTOM || a == AREA_BOTTOMLEFT || a == AREA_BOTTOMRIGHT)
            r.bottom = std::max(r.bottom + dy, r.top + min_h);
    }
    if (r.left != w->x || r.top != w->y || r.width() != w->width || r.height() != w->height)
        set_window_rect(w, r);
}

void mouse_down(const SDL_Event& e)
{
    window_widget_t* w = window_of_id(e.button.windowID);
    if (e.button.button != SDL_BUTTON_LEFT || !sdl_of(w))
        return;
    SDL_CaptureMouse(SDL_TRUE);
    int32_t gx = 0, gy = 0;
    query_pointer(gx, gy);
    // Without a window manager a click neither raises nor activates: do both.
    activate(w, g_own_moves == 1);
    window_area_t area = window_area_at(w, gx, gy);
    if (g_scene)
        g_scene->window_pressed(w);
    if (area == AREA_CLIENT || g_own_moves != 1)
        return;
    bool second = e.button.clicks >= 2 && e.button.clicks % 2 == 0;
    if (caption_double_click(w, gx, gy, second))
        return;
    g_drag.window = w;
    g_drag.area = area;
    g_drag.mouse_x = gx;
    g_drag.mouse_y = gy;
    g_drag.start = make_rect(w->x, w->y, w->x + w->width, w->y + w->height);
}

}   // namespace

void host_refuse_file_name(const char* name)
{
    log_printf("host >> file name refused, not UTF-8: %s\r\n", name ? name : "");
    string_t converted, shown, text;
    utf8_to_cp936_lossy(name, converted);
    text_shown_literally(converted.c_str(), shown);
    if (g_config.get("ui.language").empty())
        text = "\xCE\xC4\xBC\xFE\xC3\xFB\xB2\xBB\xCA\xC7 UTF-8 \xCE\xC4\xB1\xBE\xA3\xAC\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA:\r\n";
    else
        text = "The file name is not UTF-8 text, so the file can't be opened:\r\n";
    text.append(shown);
    message_box(text.c_str(), "celdramap", 0);
}

namespace {

void drop_file(const SDL_Event& e)
{
    window_widget_t* w = window_of_id(e.drop.windowID);
    char* file = e.drop.file;
    if (!file)
        return;
    // Only windows that declare "dragaccept" take files, as their skin says.
    if (w && w->node && w->node->attr("exstyle") == "dragaccept" && g_cmdmanager) {
        string_t path;
        string_t command("sysdropfile ");
        if (utf8_to_cp936(file, path)) {
            cmd_append_text(command, path.c_str(), '"');
            g_cmdmanager->post(command.c_str());
        } else {
            host_refuse_file_name(file);
        }
    }
    SDL_free(file);
}

void window_event(const SDL_Event& e)
{
    window_widget_t* w = window_of_id(e.window.windowID);
    switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w)
            window_size_changed(w, e.window.data1, e.window.data2);
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (w)
            w->x = e.window.data1, w->y = e.window.data2;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        g_focus_check = false;
        activate(w, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: g_focus_check = true; break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (g_scene)
            g_scene->deactivated();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        log_printf("host >> the window system closed a window: quitting\r\n");
        host_post_quit();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (w)
            repaint_window(w);
        break;
    case SDL_WINDOWEVENT_HIT_TEST:
        if (w)
            caption_press(w);
        break;
    default: break;
    }
}

}  // namespace

void host_install_message_box() { set_message_box_handler(message_box_sdl); }

bool host_open(void (*frame_tick)())
{
    g_tick = frame_tick;
    g_quit = 0;
    g_alt_f4 = false;
    // SDL's own handlers turn SIGTERM into a quit event that a modal box
    // never reads; ours end the run and the box alike.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window surface is the plain window system framebuffer: with a GL
    // texture behind it SDL recreates each window on its first frame and a
    // software GL spends threads and CPU on a copy the program already made.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        log_printf("host >> can't start the video: %s\r\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to a driver that draws nowhere, and the
    // program would run on with no window to see or close. Such a driver is
    // taken only when SDL_VIDEODRIVER asks for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && std::strstr(asked, driver))) {
        log_printf("host >> no display: SDL has only its '%s' video driver\r\n", driver);
        SDL_Quit();
        return false;
    }
    g_opened = true;
    install_termination_handlers();
    set_message_box_handler(message_box_sdl);
    if (g_scene) {
        g_scene->hide_window_hook = hide_hook;
        g_scene->show_window_hook = show_hook;
    }
    return true;
}

void host_close()
{
    if (!g_opened)
        return;
    set_message_box_handler(nullptr);
    for (SDL_Cursor*& c : g_cursors) {
        if (c)
            SDL_FreeCursor(c);
        c = nullptr;
    }
    g_cursor_shown = -1;
    g_drag = drag_t();
    g_last_caption_click = click_t();
    g_own_moves = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    g_x_display = nullptr;
#endif
    set_window_icon(nullptr, 0, 0, 0);
    SDL_Quit();
    g_opened = false;
}

void host_post_quit() { g_quit = 1; }

int host_termination_signal() { return (int)g_signal; }

bool host_take_alt_f4()
{
    bool was = g_alt_f4;
    g_alt_f4 = false;
    return was;
}
bool host_quit_posted() { return g_quit != 0; }

bool host_moves_windows() { return g_own_moves == 1; }

void host_attach_window(window_widget_t* w)
{
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    SDL_SetWindowData(s, kWindowKey, w);
    if (g_own_moves < 0)
        g_own_moves = window_manager_present(s) ? 0 : 1;
    if (g_own_moves == 0)
        SDL_SetWindowHitTest(s, hit_test_callback, w);
}

void host_detach_window(window_widget_t* w)
{
    SDL_Window* s = sdl_of(w);
    if (!s)
        return;
    SDL_SetWindowHitTest(s, nullptr, nullptr);
    SDL_SetWindowData(s, kWindowKey, nullptr);
    if (g_drag.window == w)
        drag_end();
    if (g_last_caption_click.window == w)
        g_last_caption_click = click_t();
}

bool host_dispatch_one()
{
    SDL_Event e;
    if (!SDL_PollEvent(&e))
        return false;
    switch (e.type) {
    case SDL_QUIT:
        log_printf("host >> asked to quit\r\n");
        host_post_quit();
        break;
    case SDL_WINDOWEVENT: window_event(e); break;
    case SDL_MOUSEBUTTONDOWN: {
        SDL_Event press = e;
        if (e.button.button >= 1 && e.button.button <= 3)
            press.button.clicks = (Uint8)g_clicks[e.button.button - 1].count(e.button.windowID, e.button.clicks);
        if (g_input) {
            input_feed_sdl_event(*g_input, press);
            if (window_widget_t* w = window_of_id(e.button.windowID))
                g_input->press_at(w->x + e.button.x, w->y + e.button.y);
        }
        mouse_down(press);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (g_input)
            input_feed_sdl_event(*g_input, e);
        if (e.button.button == SDL_BUTTON_LEFT) {
            SDL_CaptureMouse(SDL_FALSE);
            drag_end();
        }
        break;
    case SDL_MOUSEMOTION: drag_step(); break;
    case SDL_DROPFILE: drop_file(e); break;
    case SDL_KEYDOWN:
        // Alt may be released again before the next frame looks at it.
        if (e.key.keysym.scancode == SDL_SCANCODE_F4 && (e.key.keysym.mod & KMOD_ALT))
            g_alt_f4 = true;
        if (g_input)
            input_feed_sdl_event(*g_input, e);
        break;
    default:
        if (g_input)
            input_feed_sdl_event(*g_input, e);
        break;
    }
    return true;
}

// SDL_WaitEventTimeout would end the wait early, but on X11 it wakes itself
// through a second display connection aimed at one of our windows; a window
// destroyed meanwhile turns that into a fatal X error at exit. A plain sleep
// between two looks at the queue reacts within the same 20 ms.
bool host_wait_event(int ms)
{
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        return true;
    SDL_Delay((uint32_t)ms);
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void host_begin_frame()
{
    if (g_focus_check) {
        g_focus_check = false;
        if (!SDL_GetKeyboardFocus() && g_scene)
            g_scene->deactivated();
    }
    drag_step();
}

void host_apply_cursor(int32_t kind)
{
    // Over a border of a resizable window the program shows the resize
    // cursor itself when it does the resizing.
    if (g_own_moves == 1 && kind == CURSOR_ARROW) {
        SDL_Window* over = SDL_GetMouseFocus();
        window_widget_t* w = over ? (window_widget_t*)SDL_GetWindowData(over, kWindowKey) : nullptr;
        if (w && (w->flags & WINDOW_RESIZABLE) && g_input) {
            window_area_t a = border_area(g_input->mouse_x, g_input->mouse_y, w->x, w->y, w->x + w->width,
                                          w->y + w->height);
            kind = a == AREA_TOP || a == AREA_BOTTOM             ? CURSOR_RESIZE_UP
                   : a == AREA_LEFT || a == AREA_RIGHT           ? CURSOR_RESIZE_RIGHT
                   : a == AREA_TOPRIGHT || a == AREA_BOTTOMLEFT  ? CURSOR_RESIZE_UPRIGHT
                   : a == AREA_TOPLEFT || a == AREA_BOTTOMRIGHT  ? CURSOR_RESIZE_RIGHTDOWN
                                                                 : CURSOR_ARROW;
        }
    }
    SDL_SystemCursor shape;
    switch (kind) {
    case CURSOR_ARROW: shape = SDL_SYSTEM_CURSOR_ARROW; break;
    case CURSOR_CLICK: shape = SDL_SYSTEM_CURSOR_HAND; break;
    case CURSOR_IBEAM: shape = SDL_SYSTEM_CURSOR_IBEAM; break;
    case CURSOR_RESIZE_UP: shape = SDL_SYSTEM_CURSOR_SIZENS; break;
    case CURSOR_RESIZE_UPRIGHT: shape = SDL_SYSTEM_CURSOR_SIZENESW; break;
    case CURSOR_RESIZE_RIGHT: shape = SDL_SYSTEM_CURSOR_SIZEWE; break;
    case CURSOR_RESIZE_RIGHTDOWN: shape = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    case CURSOR_MOVE: shape = SDL_SYSTEM_CURSOR_SIZEALL; break;
    default: return;   // "empty", "panning", "rotate", "vertical": the cursor stays as it is
    }
    if (kind == g_cursor_shown)
        return;
    if (!g_cursors[kind])
        g_cursors[kind] = SDL_CreateSystemCursor(shape);
    if (g_cursors[kind]) {
        SDL_SetCursor(g_cursors[kind]);
        g_cursor_shown = kind;
    }
}
