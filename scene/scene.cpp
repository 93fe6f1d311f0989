// The scene: path lookup with its cache, window order, modal and popup
// bookkeeping, layout, Tab focus and the per-frame delivery of input.
//
//   find ............ path cache, then a walk by ids
//   window order .... bring_to_top, clear_modal, window_shown/hidden/activated
//   layout .......... parse_move, layout
//   input ........... hit_test_children, deliver_input, focus_next
#include "scene/scene.h"

#include "command/cmdhandler.h"
#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/log.h"
#include "input/inputstate.h"

#include <climits>
#include <cstring>

// Holds the interface as a node tree and leads each frame's mouse and keys to the widgets in it.
// The child order under "UserInterface" is the window order: showing, activating and pressing
// windows change it, and deliver_input takes the last child as the front window. The pointers for
// focus, popup, modal, capture and hover do not own their widgets, so forget_widget must clear
// them when one dies. A frame calls begin_frame, deliver_input, run_tools and end_frame in that
// order. Apart from this, layout turns "move" texts into rectangles.
scene_t* g_scene = nullptr;

namespace {

bool contains(const widget_t* w, int32_t mx, int32_t my)
{
    // The left and top edges count, the right and bottom ones do not: x 5 with width 10 covers 5
    // to 14. The sums are 64-bit, so a rectangle near INT_MAX does not overflow.
    return mx >= w->x && (int64_t)mx < (int64_t)w->x + w->width && my >= w->y &&
           (int64_t)my < (int64_t)w->y + w->height;
}

int32_t clamp32(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int32_t)v; }

// Decimal text with optional leading blanks and sign; 0 without digits.
int32_t read_int(const char* p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    int64_t v = 0;
    // Digits are added only until v passes INT_MAX and the rest are skipped, so v cannot overflow
    // however long the text is. "99999999999" stops at 9999999999 and comes back as INT_MAX.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
    return clamp32(negative ? -v : v);
}

bool is_focusable_kind(const string_t& kind)
{
    return kind == "treelist" || kind == "button" || kind == "input" || kind == "combo" || kind == "treemap";
}

void move_to_end(array_t<xmlnode_t*>& list, int i)
{
    xmlnode_t* n = list[i];
    list.remove_at(i);
    list.push_back(n);
}

// One "move" applied against the window size: the rectangle of a child.
void place(const int32_t m[4], const widget_t* window, int32_t natural_w, int32_t natural_h, int64_t out[4])
{
    // A negative position counts back from the far edge: -20 in a window 300 wide gives x 280.
    int64_t x = m[0] >= 0 ? m[0] : (int64_t)window->width + m[0];
    int64_t y = m[1] >= 0 ? m[1] : (int64_t)window->height + m[1];
    // A positive third number is the right edge, not a width: x 10 and 60 give 50. Zero takes the
    // natural width, and a negative number is an inset from the right edge: x 10 and -10 in a
    // window 300 wide give 280.
    int64_t w = m[2] > 0 ? m[2] - x : m[2] == 0 ? natural_w : (int64_t)window->width - x + m[2];
    int64_t h = m[3] > 0 ? m[3] - y : m[3] == 0 ? natural_h : (int64_t)window->height - y + m[3];
    out[0] = x, out[1] = y, out[2] = w, out[3] = h;
}

}  // namespace

// On failure out is left as it was. Each number is read up to its comma, and an empty one is 0:
// "4,8,,-6" gives 4, 8, 0, -6.
bool parse_move(const string_t& value, int32_t out[4])
{
    int comma[3];
    int from = 0;
    for (int i = 0; i < 3; i++) {
        comma[i] = value.find_char(',', from);
        if (comma[i] < 0)
            return false;
        from = comma[i] + 1;
    }
    const char* s = value.c_str();
    out[0] = read_int(s);
    out[1] = read_int(s + comma[0] + 1);
    out[2] = read_int(s + comma[1] + 1);
    out[3] = read_int(s + comma[2] + 1);
    return true;
}

scene_t::scene_t() : root(new xmlnode_t()) { clock.reset(); }

scene_t::~scene_t()
{
    delete root;   // widgets come back through forget_widget while it goes
    root = nullptr;
    focus = top_window = hovered = popup = modal = captured = popup_owner = nullptr;
}

xmlnode_t* scene_t::find(const char* path)
{
    if (!path)
        path = "";
    if (path_cache.count() > 0) {
        int i = path_cache.find(path);
        if (i >= 0) {
            if (xmlnode_t* hit = handle_node(path_cache.value(i)))
                return hit;
        }
    }
    xmlnode_t* node = *path && root ? root->find_path(path) : nullptr;
    if (!node) {
        log_printf("scene_t::error >> can't find node[%s]\r\n", path);
        return nullptr;
    }
    path_cache.get(path) = handle_of_node(node);
    return node;
}

xmlnode_t* scene_t::windows() { return find("UserInterface"); }

void scene_t::bring_to_top(xmlnode_t* window_node)
{
    xmlnode_t* ui = window_node ? windows() : nullptr;
    if (!ui || ui->child_count() < 2)
        return;
    int i = ui->children.find(window_node);
    // Raising A in A, B, C gives B, C, A. A node that is not a child of "UserInterface" is
    // ignored.
    if (i >= 0 && i != ui->child_count() - 1)
        move_to_end(ui->children, i);
}

void scene_t::clear_modal()
{
    modal = nullptr;
    xmlnode_t* ui = windows();
    // The closed dialog is still last here, so the window under it is next to last: with A, B,
    // dialog the order becomes A, dialog, B.
    if (ui && ui->child_count() > 2)
        move_to_end(ui->children, ui->child_count() - 2);
}

void scene_t::set_capture(widget_t* widget, int32_t mouse_x, int32_t mouse_y)
{
    captured = widget;
    if (!widget)
        return;
    drag_x = widget->x;
    drag_y = widget->y;
    drag_mouse_x = mouse_x;
    drag_mouse_y = mouse_y;
}

void scene_t::window_shown(widget_t* window)
{
    if (!window || !window->node)
        return;
    // Showing the modal window again must not overwrite the saved focus with a control of the
    // dialog itself. A handle is saved because the old focus widget may be deleted meanwhile.
    if ((window->flags & WINDOW_SOLO) && modal != window) {
        modal = window;
        focus_before_modal = focus ? focus->handle() : 0;
    }
    window->node->flags &= ~NODE_HIDDEN;
    if (window->flags & WINDOW_POPUP)
        popup = window;   // the popup floats; the window order stays
    else
        bring_to_top(window->node);
}

void scene_t::window_hidden(widget_t* window)
{
    if (!window || !window->node)
        return;
    // Only the modal window's own hiding ends modality; hiding some other
    // solo window must not free the one still open.
    if ((window->flags & WINDOW_SOLO) && modal == window) {
        clear_modal();
        // The keyboard goes back to where it was before the dialog opened.
        focus = widget_of_handle(focus_before_modal);
        focus_before_modal = 0;
    }
    if (popup == window) {
        popup = nullptr;
        popup_owner = nullptr;
        popup_item = 0;
    }
    // A control of a window that is gone must not keep taking the keys and
    // the typing.
    const widget_t* top = focus;
    // The focus may lie several levels deep, so the climb goes to the outermost widget. It runs
    // after the focus was given back above, so a restored focus inside this window is dropped too.
    while (top && top->parent)
        top = top->parent;
    if (top == window)
        focus = nullptr;
    window->node->flags |= NODE_HIDDEN;
}

void scene_t::hide_window(widget_t* window)
{
    if (!window)
        return;
    if (hide_window_hook)
        hide_window_hook(window);
    else
        window_hidden(window);
}

void scene_t::show_window(widget_t* window)
{
    if (!window)
        return;
    if (show_window_hook)
        show_window_hook(window);
    else
        window_shown(window);
}

widget_t* scene_t::window_activated(widget_t* window)
{
    if (!window)
        return nullptr;
    bool is_popup = (window->flags & WINDOW_POPUP) != 0;
    // The modal window takes the place of any other window that is activated, but a popup passes,
    // so a list opened from the dialog can stay open.
    if (modal && !is_popup) {
        bring_to_top(modal->node);
        return modal;
    }
    if (is_popup)
        return nullptr;
    bring_to_top(window->node);
    return window;
}

void scene_t::deactivated()
{
    focus = nullptr;
    captured = nullptr;
    if (popup)
        hide_window(popup);
}

void scene_t::window_pressed(widget_t* window)
{
    if (window && !(window->flags & WINDOW_POPUP) && !modal)
        bring_to_top(window->node);
}

void scene_t::layout(widget_t* window)
{
    if (!window || !window->node)
        return;
    xmlnode_t* n = window->node;
    int32_t m[4];
    int64_t r[4];
    for (int i = 0; i < n->child_count(); i++) {
        xmlnode_t* c = n->child(i);
        if (i == 0) {
            // The skin layer: its tiles are stored as they are, kept inside the window.
            for (xmlnode_t* t : c->children) {
                tile_t* tile = tile_of(t);
                if (!tile || !parse_move(t->attr("move"), m))
                    continue;
                place(m, window, tile->src.width(), tile->src.height(), r);
                if (r[0] + r[2] > window->width)
                    r[2] = window->width;
                if (r[1] + r[3] > window->height)
                    r[3] = window->height;
                tile->x = clamp32(r[0]), tile->y = clamp32(r[1]);
                tile->width = clamp32(r[2]), tile->height = clamp32(r[3]);
            }
            continue;
        }
        string_t& move = c->attr("move");
        widget_t* w = widget_of(c);
        // A hidden control keeps its old rectangle, so layout has to run again once it is shown
        // for it to follow a changed window size.
        if (!w || (c->flags & NODE_HIDDEN) || !parse_move(move, m))
            continue;
        place(m, window, w->src.width(), w->src.height(), r);
        w->set_rect(clamp32(r[0]), clamp32(r[1]), clamp32(r[2]), clamp32(r[3]));
    }
}

void scene_t::focus_next(widget_t* window)
{
    if (!window || !window->node || !focus)
        return;
    xmlnode_t* n = window->node;
    int count = n->child_count();
    const nodeobject_t* current = focus;
    int at = -1;
    for (int i = 0; i < count && at < 0; i++)
        if (n->child(i)->object == current)
            at = i;
    if (at < 0)
        return;
    // The search starts after the focus and wraps: with 4 children and the focus at 2 it tries 3,
    // 0, 1, 2. The focus itself comes last and so stays when nothing else qualifies.
    for (int k = 1; k <= count; k++) {
        xmlnode_t* c = n->child((at + k) % count);
        widget_t* w = widget_of(c);
        // Hidden or disabled controls would take Enter without being seen.
        if (!w || (c->flags & NODE_HIDDEN) || (w->flags & WIDGET_DISABLED) || !is_focusable_kind(c->name))
            continue;
        focus = w;
        return;
    }
}

widget_t* scene_t::hit_test_children(widget_t* window, int32_t mouse_x, int32_t mouse_y)
{
    if (!window || !window->node)
        return nullptr;
    for (xmlnode_t* c : window->node->children) {
        if (c->flags & NODE_HIDDEN)
            continue;
        widget_t* w = widget_of(c);
        if (!w)
            continue;
        if (widget_t* hit = w->hit_test(mouse_x, mouse_y)) {
            hovered = hit;
            return hit;
        }
    }
    return nullptr;
}

void scene_t::draw_children(widget_t* window, drawlist_t& list)
{
    if (!window || !window->node)
        return;
    for (xmlnode_t* c : window->node->children) {
        widget_t* w = widget_of(c);
        if (w && !(c->flags & NODE_HIDDEN))
            w->draw(list);
    }
    // Drawn after all children so that it covers them. The climb to the outermost widget keeps
    // another window from drawing it.
    if (focus && focus != window) {
        const widget_t* top = focus;
        while (top->parent)
            top = top->parent;
        if (top == window && !focus->hidden())
            focus->draw_overlay(list);
    }
    if (hovered && hovered != window) {
        const widget_t* top = hovered;
        while (top->parent)
            top = top->parent;
        if (top == window && !hovered->hidden())
            hovered->draw_tip(list);
    }
}

void scene_t::begin_frame()
{
    // Both are found anew by deliver_input; focus, popup, modal and capture stay from frame to
    // frame.
    top_window = nullptr;
    hovered = nullptr;
}

void scene_t::deliver_input(const inputstate_t& in)
{
    const int32_t mx = in.mouse_x, my = in.mouse_y;
    bool handled = false;
    if (popup) {
        if (contains(popup, mx, my)) {
            if (widget_t* hit = popup->hit_test(mx, my)) {
                hovered = hit;
                hit->hover();
                handled = true;
                if (captured && captured != hit)
                    captured = nullptr;
            } else if (in.went(INPUT_LEFT_DOWN)) {
                hide_window(popup);
            }
        } else if (in.any_button_went_down()) {
            // A press outside closes the popup and is used up by that: handled keeps it from the
            // front window.
            hide_window(popup);
            handled = true;
        }
    }
    xmlnode_t* ui = windows();
    if (ui && ui->child_count() > 0)
        top_window = widget_of(ui->child(ui->child_count() - 1));
    if (top_window) {
        // A hidden window can stay last until another one is activated; it
        // must not take the mouse meanwhile.
        if (!handled && !captured && !top_window->hidden() && contains(top_window, mx, my)) {
            if (widget_t* hit = top_window->hit_test(mx, my)) {
                hovered = hit;
                hit->hover();
            }
        }
        if (in.went(KEY_TAB))
            focus_next(top_window);
    }
    if (captured)
        captured->held_step();
    // An open popup takes the keyboard: its list moves, chooses and closes.
    if (popup) {
        for (xmlnode_t* c : popup->node->children)
            if (widget_t* w = c->name == "treelist" ? widget_of(c) : nullptr)
                w->focus_step();
        // Returning here also keeps Escape from the window behind the popup.
        return;
    }
    if (focus)
        focus->focus_step();
    // Escape answers a modal window, or else the front window when it names
    // an escape button (a tool window's close button).
    if (in.went(KEY_ESCAPE) && (modal ? modal == top_window : top_window && !top_window->hidden()))
        press_escape_button(top_window);
}

void scene_t::press_escape_button(widget_t* window)
{
    // The window must not be null; deliver_input sees to that. A missing attribute, child, widget
    // or command, or a hidden button, ends in nothing being posted.
    const char* id = window->node ? window->node->attr_or_null("escape") : nullptr;
    xmlnode_t* button = id && *id ? window->node->child_by_id(id) : nullptr;
    widget_t* w = button && !(button->flags & NODE_HIDDEN) ? widget_of(button) : nullptr;
    const char* command = w ? button->attr_or_null("command") : nullptr;
    if (command && *command && g_cmdmanager)
        g_cmdmanager->post(command, w, nullptr);
}

void scene_t::run_tools()
{
    xmlnode_t* process = find("Process");
    if (!process)
        return;
    // The count is read on each pass, so a tool may add children during its step. Children whose
    // object is no tool are passed over.
    for (int i = 0; i < process->child_count(); i++)
        if (tool_t* t = dynamic_cast<tool_t*>(process->child(i)->object))
            t->process_step();
}

void scene_t::end_frame(const inputstate_t& in)
{
    // Runs last, so the captured widget still gets held_step in the frame of the release. Any
    // button ends the capture, not just the one that began it.
    if (in.any_button_went_up())
        captured = nullptr;
}

void scene_t::forget_widget(const widget_t* w)
{
    if (!w)
        return;
    // The widget is already being destroyed, so w is only compared, not used. focus_before_modal
    // needs no entry here because it is a handle.
    if (focus == w)
        focus = nullptr;
    if (top_window == w)
        top_window = nullptr;
    if (hovered == w)
        hovered = nullptr;
    if (captured == w)
        captured = nullptr;
    if (modal == w)
        modal = nullptr;
    if (popup_owner == w) {
        popup_owner = nullptr;
        popup_item = 0;
    }
    if (popup == w) {
        popup = nullptr;
        popup_owner = nullptr;
        popup_item = 0;
    }
}
