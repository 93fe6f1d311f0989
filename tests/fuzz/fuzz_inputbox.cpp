// Random frames of an input box with the focus: compositions of any bytes,
// marks and cursor, their cancelling, typed text, keys, clicks, drawing and
// resizing. Besides the text model's invariants after every frame, a frame
// that only shows or cancels a composition must leave the rest of the text
// as it was: the composition is the only thing it may add or take away.
#include <cstdlib>
#include <cstring>

#include "command/cmdmanager.h"
#include "common/core/xmlnode.h"
#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/controls/inputbox.h"

#include "tests/fuzz/textmodel_checks.h"

namespace {

struct world_t {
    drawlist_t list;
    font_gdi_t* font = nullptr;
    world_t()
    {
        for (int page = 0; page < 2; page++) {
            bitmap_t skin(8, 8, 32);
            list.register_image_page(skin);
        }
        xmlnode_t n("font");
        n.attr("fontsize") = "12";
        n.attr("fontcolor") = "ffffff";
        font = font_create(n, list, resource_loader_t());
    }
};

// The plain text without the composition shown in it ("\v2" escapes and
// the character after each).
string_t outside_composition(const textmodel_t& m)
{
    string_t out;
    for (int i = 0; i < m.lines.count(); i++) {
        const char* t = m.lines[i]->text.c_str();
        const int len = m.lines[i]->text.length();
        for (int j = 0; j < len;) {
            if (is_escape(t, j)) {
                j += 4;
                if (t[j - 3] == '2' && j < len)
                    j += (unsigned char)t[j] >= 0x80 && t[j + 1] ? 2 : 1;
                continue;
            }
            const int n = (unsigned char)t[j] >= 0x80 && t[j + 1] ? 2 : 1;
            out.append(t + j, n);
            j += n;
        }
        if (i + 1 < m.lines.count() && !m.lines[i]->soft_wrap)
            out.append('\n');
    }
    return out;
}

const uint8_t kKeys[] = {KEY_HOME, KEY_END,       KEY_LEFT,   KEY_RIGHT, KEY_UP,
                         KEY_DOWN, KEY_BACKSPACE, KEY_DELETE, KEY_ENTER, KEY_PAGEDOWN};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static world_t* world = new world_t;
    if (size < 3)
        return 0;
    scene_t scene;
    inputstate_t in;
    cmdmanager_t commands;
    g_scene = &scene;
    g_input = &in;
    g_drawlist = &world->list;
    g_cmdmanager = &commands;
    in.composition_cursor = 0;

    xmlnode_t* window_node = new xmlnode_t("window", scene.root);
    xmlnode_t* node = new xmlnode_t(data[0] & 1 ? "combo" : "input", window_node);
    if (data[0] & 2)
        node->attr("callback") = "changed";
    inputbox_t* box = new inputbox_t(node, nullptr);
    node->set_object(box);
    box->font = world->font;
    box->flags = (data[0] & 4 ? (uint32_t)WIDGET_WRAPTEXT : 0u) | (data[0] & 1 ? (uint32_t)WIDGET_COMBO : 0u);
    box->set_rect(0, 0, 8 + data[1] % 200, 8 + data[2] % 100);
    box->set_text("");
    scene.focus = box;

    size_t at = 3;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto bytes = [&](char* out, int max) {
        int n = next() % max, k = 0;
        while (k < n && at < size) {
            char c = (char)next();
            if (c)
                out[k++] = c;
        }
        out[k] = 0;
        return k;
    };
    while (at < size) {
        const uint8_t op = next();
        const bool selection_was_empty = box->model.selection_empty();
        const string_t outside_before = outside_composition(box->model);
        bool composition_only = false;
        in.end_frame();
        switch (op % 8) {
        case 0: {   // the input method shows a composition
            int n = bytes(in.composition_text, 40);
            for (int i = 0; i < n; i++)
                in.composition_marks[i] = (char)('0' + next() % 4);
            in.composition_marks[n] = 0;
            in.composition_cursor = (int)(next() % (n + 2)) - 1;
            composition_only = true;
            break;
        }
        case 1:   // ... or ends it without a result
            in.composition_text[0] = 0;
            in.composition_cursor = -1;
            composition_only = true;
            break;
        case 2: {
            char text[32];
            int n = bytes(text, 24);
            in.type_text(text, n);
            break;
        }
        case 3:
            in.held[KEY_SHIFT] = (op & 0x80) != 0;
            in.key_down(kKeys[(op >> 3) % 10]);
            break;
        case 4:
            in.held[KEY_CTRL] = 1;
            in.key_down(KEY_A);
            break;
        case 5:
            in.mouse_x = (int8_t)next();
            in.mouse_y = (int8_t)next();
            in.mouse_event(op & 0x80 ? INPUT_LEFT_DOUBLE : INPUT_LEFT_DOWN);
            break;
        case 6: box->set_rect(0, 0, next() % 200, next() % 100); break;
        default: {
            char text[32];
            bytes(text, 24);
            box->set_text(text);
            break;
        }
        }
        box->focus_step();
        world->list.clear();
        box->draw(world->list);
        box->draw_overlay(world->list);
        in.held[KEY_SHIFT] = in.held[KEY_CTRL] = 0;
        for (int k = 0; k < 256; k++)
            in.key_up((uint8_t)k);
        commands.run_queue();
        check(box->model);
        if (composition_only && selection_was_empty && !outside_composition(box->model).equals(outside_before))
            __builtin_trap();
        if (in.typed_text[0])
            __builtin_trap();   // an editable box with the focus takes all typing
    }
    g_scene = nullptr;
    g_input = nullptr;
    g_drawlist = nullptr;
    g_cmdmanager = nullptr;
    return 0;
}
