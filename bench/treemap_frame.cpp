// One frame of the treemap over 100,000 functions: the layout of the level
// shown with its children, the rectangles and the names into the draw
// list. Measured at the top (libraries with their object files) and
// zoomed into the largest library and object file, then again as compared
// with a baseline, every fifth function removed from the build (striped).
// Target: <= 16 ms a frame.
#include "common/core/resource_loader.h"
#include "common/core/xmlnode.h"
#include "gfx/bitmap.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "ui/controls/treemap.h"

#include <chrono>
#include <cstdio>

namespace {

// The worst of 50 frames at the top, zoomed into the largest library and into its largest object file.
void measure(treemap_t& map, drawlist_t& list, xmlnode_t& root, const char* variant)
{
    const char* const levels[] = {"top: libraries and object files", "a library: object files and functions",
                                  "an object file: functions"};
    map.zoom_out(0);
    for (int depth = 0; depth < 3; depth++) {
        if (depth == 1)
            map.zoom_in(root.child(0));
        if (depth == 2)
            map.zoom_in(root.child(0)->child(0));
        const int frames = 50;
        double worst = 0;
        for (int i = 0; i < frames; i++) {
            list.clear();
            auto t0 = std::chrono::steady_clock::now();
            map.draw(list);
            const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1000;
            if (ms > worst)
                worst = ms;
        }
        char label[96];
        std::snprintf(label, sizeof label, "%s%s", levels[depth], variant);
        std::printf("%-48s %9.3f %9d   (ratio %.2f)\n", label, worst, list.used, worst / 16);
    }
}

}   // namespace

int main()
{
    // 20 libraries of 250 object files of 20 functions each, sizes spread over three orders.
    xmlnode_t root("treemap");
    unsigned seed = 1;
    for (int l = 0; l < 20; l++) {
        xmlnode_t* lib = new xmlnode_t("", &root);
        lib->attr("text").format("lib%d.lib", l);
        lib->attr("color") = "8FB8E8";
        long long lib_size = 0;
        for (int o = 0; o < 250; o++) {
            xmlnode_t* obj = new xmlnode_t("", lib);
            obj->attr("text").format("object%d.obj", o);
            long long obj_size = 0;
            for (int f = 0; f < 20; f++) {
                seed = seed * 1103515245u + 12345u;
                const int size = 16 + (int)((seed >> 8) % 4000);
                xmlnode_t* fn = new xmlnode_t("", obj);
                fn->attr("text").format("?Function%d@CClass%d@@QAEXXZ", f, o);
                fn->attr("size").format("%d", size);
                obj_size += size;
            }
            obj->attr("size").format("%lld", obj_size);
            lib_size += obj_size;
        }
        lib->attr("size").format("%lld", lib_size);
    }
    treemap_t map(&root, nullptr);
    map.width = 1200;
    map.height = 800;
    drawlist_t list;
    // The names go through a real font and its glyph cache, as in the window.
    bitmap_t skin(8, 8, 32);
    list.register_image_page(skin);
    xmlnode_t font_node("font");
    font_node.attr("fontname") = "DejaVu Sans";
    font_node.attr("fontsize") = "12";
    resource_loader_t none;
    map.font = font_create(font_node, list, none);
    if (!map.font)
        std::printf("no font: the names are left out\n");
    std::printf("%-48s %9s %9s   (target 16 ms)\n", "level", "ms/frame", "records");
    measure(map, list, root, "");
    // Compared with a baseline: every fifth function is gone from the build
    // and keeps its old size as its area.
    int n = 0;
    for (xmlnode_t* lib : root.children)
        for (xmlnode_t* obj : lib->children)
            for (xmlnode_t* fn : obj->children) {
                fn->attr("delta") = "0";
                fn->attr("oldsize") = fn->attr("size");
                if (n++ % 5 == 0) {
                    fn->attr("area") = fn->attr("size");
                    fn->attr("removed") = "1";
                }
            }
    map.colors = TREEMAP_BY_DELTA;
    measure(map, list, root, ", compared");
    return 0;
}
