// The information and question boxes on the skin's message box window:
// line breaking of the text, captions and buttons per box, the height that
// fits the text, and the handler behind the program's message_box().
#include "ui/dialogs/messagebox.h"

#include "common/core/array.h"
#include "common/core/check.h"
#include "common/core/log.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "scene/scene.h"
#include "scene/window_widget.h"
#include "ui/controls/factory.h"
#include "ui/dialogs/texts.h"

#include <cstdio>
#include <cstring>

namespace {

const int kWrapStart = 30;     // no break before this byte
const int kWrapWeight = 20;    // columns between breaks
const int kWrapTail = 10;      // bytes at the end that never get a break
const int32_t kBaseHeight = 150;     // the skin's box; holds four lines
const int32_t kChromeHeight = 80;    // caption, margins and the button row
const int32_t kMostHeight = 600;
const int kMostPending = 32;   // a flood of messages keeps its first ones; the rest replace the last shown

enum box_kind_t { BOX_INFO, BOX_QUESTION };

struct button_setup_t {
    const char* command;
    const char* move;
    int text;
};

xmlnode_t* box_node()
{
    return g_scene ? g_scene->find(MESSAGEBOX_PATH) : nullptr;
}

void set_button(xmlnode_t* box, const char* id, const button_setup_t& b)
{
    xmlnode_t* n = box->child_by_id(id);
    if (!n)
        return;
    n->attr("command") = b.command;
    n->attr("move") = b.move;
    n->attr("text") = dialog_text(b.text);
    // The language switch exchanges the two: "en" holds the other language.
    n->attr("en") = dialog_text_other(b.text);
    n->flags &= ~NODE_HIDDEN;
    if (widget_t* w = widget_of(n))
        w->text = dialog_text(b.text);
}

void set_caption(xmlnode_t* box, const char* caption)
{
    box->attr("text") = caption;
    if (xmlnode_t* layer = box->child_by_id("resizedraw"))
        if (xmlnode_t* title = layer->child_by_id("title")) {
            title->attr("text") = caption;
            title->attr("en") = caption;
            if (tile_t* t = tile_of(title))
                t->text = caption;
        }
}

// Grows the box for long texts so that every line shows.
int32_t height_for(xmlnode_t* box, const string_t& text)
{
    int lines = 1;
    for (int i = 0; i < text.length(); i++)
        lines += text[i] == '\n';
    xmlnode_t* t = box->child_by_id("text");
    widget_t* w = t ? widget_of(t) : nullptr;
    const int32_t line = w && w->font ? text_height(*w->font, " ") + 2 : 16;
    int32_t h = kChromeHeight + lines * line;
    if (h < kBaseHeight)
        h = kBaseHeight;
    return h > kMostHeight ? kMostHeight : h;
}

bool show_box(box_kind_t kind, const char* text, const char* caption, const char* command)
{
    xmlnode_t* box = box_node();
    window_widget_t* window = window_of(box);
    if (!box || !window)
        return false;
    const string_t shown = info_box_text(text);
    set_caption(box, caption);
    string_t confirm("sysmenu.hide [selfnode];");
    if (command)
        confirm.append(command);
    if (kind == BOX_QUESTION) {
        set_image_by_path(MESSAGEBOX_PATH "/resizedraw/icon", "msgbox_question");
        set_button(box, "btn1", {confirm.c_str(), "60,-35,w,h", TEXT_OK});
        set_button(box, "btn2", {"sysmenu.hide [selfnode]", "180,-35,w,h", TEXT_CANCEL});
        box->attr("escape") = "btn2";
    } else {
        set_image_by_path(MESSAGEBOX_PATH "/resizedraw/icon", "msgbox_info");
        set_button(box, "btn1", {confirm.c_str(), "120,-35,w,h", TEXT_OK});
        if (xmlnode_t* b2 = box->child_by_id("btn2"))
            b2->flags |= NODE_HIDDEN;
        box->attr("escape") = "btn1";
    }
    set_text_by_path(MESSAGEBOX_PATH "/text", shown.c_str());
    // A box already open takes the new text in place.
    if (g_scene->modal == window)
        g_scene->hide_window(window);
    window->height = height_for(box, shown);
    g_scene->layout(window);
    g_scene->show_window(window);
    if (xmlnode_t* b1 = box->child_by_id("btn1"))
        g_scene->focus = widget_of(b1);
    return true;
}

// Messages that came while the box was open, oldest first: each gets its turn.
struct pending_box_t {
    string_t text, caption;
};
array_t<pending_box_t> g_pending;

bool box_open()
{
    xmlnode_t* box = box_node();
    return box && !(box->flags & NODE_HIDDEN) && g_scene->modal == widget_of(box);
}

int skinned_box(const char* text, const char* caption, unsigned style)
{
    const bool question = (style & 0xF) == MSGBOX_YESNO || (style & 0xF) == MSGBOX_OKCANCEL;
    const char* shown_caption = caption && *caption ? caption : dialog_text(question ? TEXT_SELECT : TEXT_TIP);
    if (box_open() && g_pending.count() < kMostPending) {
        pending_box_t p;
        p.text = text ? text : "";
        p.caption = shown_caption;
        g_pending.push_back(p);
    } else if (!show_box(BOX_INFO, text, shown_caption, nullptr)) {
        string_t line;
        line.format("[%s] %s\n", shown_caption, text ? text : "");
        terminal_write(line.c_str());
    }
    // The box does not wait: the caller goes on as after its first button.
    return (style & 0xF) == MSGBOX_YESNO ? MSGBOX_RESULT_YES : MSGBOX_RESULT_OK;
}

}  // namespace

string_t info_box_text(const char* text)
{
    string_t plain;
    for (const char* p = text ? text : ""; *p; p++)
        if (!(p[0] == '\r' && p[1] == '\n'))
            plain.append(*p);
    string_t out;
    const int length = plain.length();
    int weight = 0;
    int i = 0;
    while (i < length) {
        const unsigned char c = (unsigned char)plain[i];
        const int size = c >= 0x80 && i + 1 < length ? 2 : 1;
        if (i < length - kWrapTail && c != '\n' && i > kWrapStart && weight > kWrapWeight) {
            out.append('\n');
            weight = 0;   // the character at the break starts the new line uncounted
        } else if (c == '\n') {
            weight = 0;
        } else {
            weight += size;
        }
        out.append(plain.c_str() + i, size);
        i += size;
    }
    return out;
}

bool info_box(const char* text, const char* caption)
{
    return show_box(BOX_INFO, text, caption && *caption ? caption : dialog_text(TEXT_TIP), nullptr);
}

bool question_box(const char* text, const char* command)
{
    return show_box(BOX_QUESTION, text, dialog_text(TEXT_SELECT), command ? command : "");
}

void message_box_step()
{
    if (g_pending.count() == 0 || !g_scene || box_open())
        return;
    pending_box_t next = g_pending[0];
    g_pending.remove_at(0);
    show_box(BOX_INFO, next.text.c_str(), next.caption.c_str(), nullptr);
}

void install_skinned_message_box() { set_message_box_handler(skinned_box, MSGBOX_HANDLER_RETURNS_AT_ONCE); }

void remove_skinned_message_box()
{
    set_message_box_handler(nullptr, MSGBOX_HANDLER_WAITS);
    g_pending.clear();
}
