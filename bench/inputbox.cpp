// The input box with a source file's worth of text, as the text editor holds
// it (soft wrapping at the box's width): setting the text, one drawn frame,
// a typed character, and a Backspace with the full rewrap that follows it.
// Usage: bench_inputbox [LINES] (default 20,000 lines of about 60 bytes, 1.2 MB).
// Target: a frame and a keystroke each within one 16 ms frame.
#include "ui/controls/inputbox.h"
#include "command/cmdmanager.h"
#include "common/core/xmlnode.h"
#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "input/inputstate.h"
#include "scene/scene.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const double kFrameTarget = 0.016;

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The best of a few runs of f, in seconds.
template <typename F>
double best_of(int runs, F f)
{
    double best = 1e9;
    for (int i = 0; i < runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = seconds_since(t0);
        best = s < best ? s : best;
    }
    return best;
}

void report(const char* what, double s) { std::printf("%-34s %9.4f   (ratio %.2f)\n", what, s, s / kFrameTarget); }

}   // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    scene_t scene;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    g_scene = &scene;
    g_input = &input;
    g_drawlist = &list;
    g_cmdmanager = &commands;
    input.composition_cursor = 0;
    for (int page = 0; page < 2; page++) {
        bitmap_t skin(8, 8, 32);
        list.register_image_page(skin);
    }
    xmlnode_t font_node("font");
    font_node.attr("fontname") = "DejaVu Sans Mono";
    font_node.attr("fontsize") = "12";
    font_node.attr("fontcolor") = "ffffff";
    font_gdi_t* font = font_create(font_node, list, resource_loader_t());

    xmlnode_t* node = new xmlnode_t("input", scene.root);
    inputbox_t* box = new inputbox_t(node, nullptr);
    node->set_object(box);
    box->font = font;
    box->flags = WIDGET_WRAPTEXT;
    box->set_rect(0, 0, 560, 400);
    scene.focus = box;

    std::string text;
    for (int i = 0; i < lines; i++)
        text += "    int32_t value_" + std::to_string(i) + " = compute(left, right) + offset * 2;\n";
    std::printf("%d lines, %zu bytes, box 560 x 400\n", lines, text.size());
    std::printf("%-34s %9s   (target %.3f s)\n", "", "s", kFrameTarget);

    report("set text", best_of(3, [&] { box->set_text(text.c_str()); }));
    report("draw one frame", best_of(5, [&] {
               list.clear();
               box->draw(list);
           }));
    box->model.caret_from_point(100, 200);
    report("type one character", best_of(5, [&] {
               input.type_text("x", 1);
               input.end_frame();
               box->focus_step();
           }));
    report("Backspace (and the rewrap)", best_of(5, [&] {
               input.end_frame();
               input.key_down(KEY_BACKSPACE);
               box->focus_step();
               input.key_up(KEY_BACKSPACE);
           }));
    delete font;
    g_scene = nullptr;
    g_input = nullptr;
    g_drawlist = nullptr;
    g_cmdmanager = nullptr;
    return 0;
}
