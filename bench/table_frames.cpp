// Frames of the analyzer's main window over a million-symbol map: the real
// documents, skin pages, fonts, window and table, with input fed in as the
// host feeds it. Each frame counts input handling, drawing, composing and
// the command queue; a resize also counts the new layout and surface. Then,
// when Xvfb is installed, the function list once more in a system window of
// a private X server, the copy to the screen included.
// Usage: bench_table_frames [--frame-hashes] [MAP] (default: the generated
// 1,000,000-symbol map of bench_parse_map). --frame-hashes writes a hash of
// the window's pixels after every frame to stderr: two builds that draw the
// same pictures write the same lines. Target: every frame <= 8 ms.
//
// Measured on a 15-core machine shared with other work, the generated map
// (925,013 function rows; 4,000 groups by object file), worst frame in ms:
//
//                                 functions          object files
//                              before    after     before    after
//   first frame of the view      7.3      3.8        5.9      1.2
//   wheel steps, 1000 x 700     15.2      1.8        7.7      1.1
//   wheel steps, 1920 x 1200    24.9      5.1       22.0      3.2
//   thumb dragged end to end     9.2      1.9        8.5      1.2
//   Page Down                    8.2      1.8        5.8      0.9
//   window resized to 1920 x    23.4      4.2       15.3      3.7
//   column border dragged       11.2      1.4        6.0      0.9
//
// "Before" is the compositor that laid every 16 x 16 skin tile and 10 x 10
// fill patch one by one and kept 64 blend tables for glyph edges. (Page
// Down over the function list also walked every row on each press, 20 ms
// at the first, until the list came straight from a column table.) The
// first frame of a view rasterises every glyph its names need: 2.6 ms of
// its 3.8 is drawing.
//
// Under Xvfb (function list, 99th percentile before / after, ms): a wheel
// step 16.7 / 4.6 at 1000 x 700 and 40.6 / 7.0 at 1920 x 1200, the copy
// 3 to 8 ms of it depending on how busy the shared machine is; a resize
// step 102 / 34 (median 13), most of it SDL making a new window surface
// and its first copy to the server (2 ms to set the size, 1.7 to make the
// surface, 9 for that copy; drawing and composing the new size 2 to 4).
// The copy itself is 0.7 ms of conversion and 0.7 of SDL's update on
// average. Since a new size leaves its picture to the next frame (one
// picture per frame however many sizes came, the position not set again
// when it stays), three runs each on the shared machine gave a resize
// step of median 13.7-17.1 / p99 35.8-42.5 ms before and 14.2-16.3 /
// 33.3-39.0 after: the same within the noise. What is left is SDL's new
// window surface and its first copy (copy p99 27-30 ms); the draw that
// the resize made besides the frame's (0.2-0.4 ms) is what went.
#include "command/cmdmanager.h"
#include "common/core/resource_loader.h"
#include "common/core/xmlnode.h"
#include "common/platform/config.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/image_loader.h"
#include "gfx/surface.h"
#include "host/host.h"
#include "host/window.h"
#include "input/inputstate.h"
#include "mapanalyzer/analyzer.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/treelist.h"
#include "ui/window/window.h"

#include "bench/xvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count() * 1000;
}

// Counts what the compositor would have the window copy.
struct counting_sink_t : present_sink_t {
    int64_t pixels = 0;
    void invalidate(const rect_t& r) override { pixels += (int64_t)r.width() * r.height(); }
    void show(const surface_t&, const rect_t&, int32_t) override {}
};

// Under an X server: the window's own copy to the screen, timed.
struct timed_sink_t : present_sink_t {
    host_window_t* host = nullptr;
    double ms = 0;
    void invalidate(const rect_t& r) override
    {
        auto t0 = std::chrono::steady_clock::now();
        host->invalidate(r);
        ms += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1000;
    }
    void show(const surface_t& from, const rect_t& r, int32_t src_y) override { host->show(from, r, src_y); }
};

struct frame_times_t {
    std::vector<double> total, draw, compose, copy;
    void clear() { total.clear(), draw.clear(), compose.clear(), copy.clear(); }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The start-up of application_t without a host: documents merged, skin
// pages, fonts, windows built, the analyzer on its node.
struct bench_window_t {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    scene_t scene;
    cmdmanager_t commands;
    inputstate_t input;
    drawlist_t list;
    std::unique_ptr<surface_t> surface_now{new surface_t};
    double pending_ms = 0;           // the resize that the next frame shows
    host_window_t* host = nullptr;   // under an X server: the window's system window
    timed_sink_t screen;
    counting_sink_t sink;
    window_t* main = nullptr;
    treelist_t* table = nullptr;
    int32_t mouse_x = 0, mouse_y = 0;
    bool left = false;
    frame_times_t times;
    bool print_hashes = false;

    bool start(const std::string& data)
    {
        g_scene = &scene;
        g_cmdmanager = &commands;
        g_input = &input;
        g_drawlist = &list;
        scene.resources = &res;
        g_config.clear();
        res.add_data_folder(data.c_str());
        system_doc.lower_names = skin_doc.lower_names = 1;
        if (!res.load("system.xml", system_doc) || system_doc.roots.count() == 0)
            return false;
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        if (!skin_name || !res.load(skin_name, skin_doc) || skin_doc.roots.count() == 0)
            return false;
        scene.root->move_children(skin_doc.roots[0]);
        scene.root->move_children(system_doc.roots[0]);
        xmlnode_t* ui = scene.root->child_by_id("UserInterface");
        ui->move_children(scene.root->child_by_id("Window"));
        resource_loader_t loader = resource_loader_of(res);
        if (xmlnode_t* bitmap = scene.find("Bitmap")) {
            load_image_page(list, loader, bitmap->attr("filename").c_str(), bitmap->attr("appfilename").c_str());
            load_image_page(list, loader, bitmap->attr("filename1").c_str(), bitmap->attr("appfilename1").c_str());
        }
        for (xmlnode_t* f : scene.root->child_by_id("Font")->children)
            f->set_object(font_create(*f, list, loader));
        for (xmlnode_t* w : ui->children)
            if (w->name == "window")
                build_window(w);
        xmlnode_t* process = scene.root->child_by_id("Process");
        if (!process || process->child_count() == 0)
            return false;
        tool_t* analyzer = create_analyzer(process->child(0));
        if (!analyzer)
            return false;
        commands.register_handler(analyzer);
        g_config.get("ui.language") = "en";
        commands.execute("ruradoraze.showmap");
        main = dynamic_cast<window_t*>(widget_of(scene.find(ANALYZER_MAIN_PATH)));
        table = dynamic_cast<treelist_t*>(widget_of(scene.find(ANALYZER_TREELIST_PATH)));
        // Without a screen the window is centred on the origin; the draw list
        // drops what lies above or left of it, so the window goes on screen.
        if (main)
            main->x = main->y = 0;
        return main && table;
    }

    // One frame tick as the application runs it, minus the host.
    void frame()
    {
        auto t0 = clock_type::now();
        scene.clock.advance();
        input_sample_t sample;
        sample.x = mouse_x;
        sample.y = mouse_y;
        sample.left = left;
        input.poll(sample, scene.clock.total);
        scene.begin_frame();
        list.cursor_kind = 0;
        scene.deliver_input(input);
        main->draw(list);
        auto t1 = clock_type::now();
        window_rect_t r;
        r.x = main->x, r.y = main->y, r.width = main->width, r.height = main->height;
        screen.ms = 0;
        if (host)
            host->surface.compose(list, r, &screen);
        else
            surface_now->compose(list, r, &sink);
        auto t2 = clock_type::now();
        scene.run_tools();
        commands.run_queue();
        scene.end_frame(input);
        input.end_frame();
        const double d = std::chrono::duration<double>(t1 - t0).count() * 1000;
        const double c = std::chrono::duration<double>(t2 - t1).count() * 1000;
        times.draw.push_back(d + pending_ms);
        times.compose.push_back(c - screen.ms);
        times.copy.push_back(screen.ms);
        times.total.push_back(ms_since(t0) + pending_ms);
        pending_ms = 0;
        if (print_hashes)
            print_hash();
    }

    void print_hash() const
    {
        uint64_t h = 1469598103934665603ull;   // FNV-1a over the rows the window shows
        const bitmap_t& b = host ? host->surface.bitmap : surface_now->bitmap;
        for (int32_t y = 0; y < b.height; y++) {
            const uint8_t* p = b.row(y);
            for (int32_t i = 0; i < main->width * 3 && i < b.width * 3; i++)
                h = (h ^ p[i]) * 1099511628211ull;
        }
        std::fprintf(stderr, "%016llx %dx%d\n", (unsigned long long)h, main->width, main->height);
    }

    // What the host does when the window system reports a new size: the
    // layout, and a new surface, since the old picture no longer fits.
    void resize(int32_t width, int32_t height)
    {
        auto t0 = clock_type::now();
        if (host) {
            // The host lays out and starts a new surface; the frame composes it.
            set_window_rect(main, make_rect(main->x, main->y, main->x + width, main->y + height));
        } else if (main->size_changed(width, height)) {
            surface_now.reset(new surface_t);
        }
        pending_ms += ms_since(t0);
    }

    void move(int32_t x, int32_t y)
    {
        mouse_x = x;
        mouse_y = y;
    }
    void press(int32_t x, int32_t y)
    {
        move(x, y);
        left = true;
        input.mouse_event(INPUT_LEFT_DOWN);
        input.press_at(x, y);
    }
    void release()
    {
        left = false;
        input.mouse_event(INPUT_LEFT_UP);
    }
    void key(uint8_t code)
    {
        input.key_down(code);
        input.key_up(code);
    }
    int32_t table_left() const { return table->screen_x(); }
    int32_t table_top() const { return table->screen_y(); }
};

void report(const char* view, const char* what, bench_window_t& w, int64_t pixels)
{
    const frame_times_t& t = w.times;
    const double top = worst(t.total);
    const double last = w.host            ? percentile(t.copy, 0.99)
                        : t.total.empty() ? 0.0
                                          : (double)pixels / (double)t.total.size() / 1000.0;
    std::printf("%-10s %-26s %6zu %7.3f %7.3f %7.3f %7.3f %7.3f %7.*f   (ratio %.2f)\n", view, what, t.total.size(),
                percentile(t.total, 0.5), percentile(t.total, 0.99), top, percentile(t.draw, 0.99),
                percentile(t.compose, 0.99), w.host ? 3 : 1, last, top / 8.0);
}

// The scenarios, each starting from the top of the view.
void run_view(bench_window_t& w, const char* view)
{
    treelist_t& table = *w.table;
    auto begin = [&](int32_t width, int32_t height) {
        w.resize(width, height);
        table.scroll_y = 0;
        table.update_scroll_bars();
        w.move(w.table_left() + table.width / 2, w.table_top() + table.height / 2);
        for (int i = 0; i < 3; i++)
            w.frame();
        w.times.clear();
        w.sink.pixels = 0;
    };

    // The view's first frame: every glyph of its names goes into the cache.
    w.times.clear();
    w.sink.pixels = 0;
    w.frame();
    report(view, "first frame of the view", w, w.sink.pixels);

    // Wheel steps, away from and back toward the top, in a middling window
    // and in one that fills a large screen.
    const int32_t sizes[][2] = {{1000, 700}, {1920, 1200}};
    for (const auto& size : sizes) {
        begin(size[0], size[1]);
        for (int i = 0; i < 400; i++) {
            w.input.mouse_event(i < 300 ? INPUT_WHEEL_TOWARD : INPUT_WHEEL_AWAY);
            w.frame();
        }
        char what[64];
        std::snprintf(what, sizeof what, "wheel steps, %d x %d", size[0], size[1]);
        report(view, what, w, w.sink.pixels);
    }

    // The vertical thumb dragged from the top of its track to the bottom and back.
    begin(1000, 700);
    if (scrollbar_t* bar = table.bar_right; bar && bar->thumb_height > 0) {
        const int32_t bx = bar->screen_x() + bar->width / 2;
        const int32_t top = bar->screen_y() + bar->arrow + bar->thumb_height / 2;
        const int32_t travel = bar->track_y() - bar->thumb_height;
        w.press(bx, top);
        w.frame();
        const int steps = 300;
        for (int i = 1; i <= steps; i++) {
            w.move(bx, top + travel * i / steps);
            w.frame();
        }
        for (int i = steps - 1; i >= 0; i--) {
            w.move(bx, top + travel * i / steps);
            w.frame();
        }
        w.release();
        w.frame();
        report(view, "thumb dragged end to end", w, w.sink.pixels);
    } else {
        std::printf("%-10s %-26s (no vertical thumb)\n", view, "thumb dragged end to end");
    }

    // Page Down from the first row, the list holding the keyboard.
    begin(1000, 700);
    w.press(w.table_left() + table.width / 2, w.table_top() + table.title_height + 5);
    w.frame();
    w.release();
    w.frame();
    w.times.clear();
    w.sink.pixels = 0;
    for (int i = 0; i < 300; i++) {
        w.key(KEY_PAGEDOWN);
        w.frame();
    }
    report(view, "Page Down", w, w.sink.pixels);

    // The window resized from 600 x 400 to 1920 x 1200 and back.
    begin(600, 400);
    for (int step = 0; step <= 400; step++) {
        const int i = step <= 200 ? step : 400 - step;
        w.resize(600 + i * 1320 / 200, 400 + i * 800 / 200);
        w.frame();
    }
    report(view, "window resized", w, w.sink.pixels);

    // The first column's right border dragged in the title row, out and back.
    begin(1000, 700);
    const int32_t border = w.table_left() + table.column_left(1);
    const int32_t ty = w.table_top() + table.title_height / 2;
    w.move(border, ty);
    w.frame();
    w.press(border, ty);
    w.frame();
    for (int i = 1; i <= 200; i++) {
        w.move(border + i * 2, ty);
        w.frame();
    }
    for (int i = 199; i >= -20; i--) {
        w.move(border + i * 2, ty);
        w.frame();
    }
    w.release();
    w.frame();
    report(view, "column border dragged", w, w.sink.pixels);
}

void no_tick() {}

// The same frames with the window's copy to the screen of a private X
// server: "copy" is its 99th percentile, and the totals include it. A
// resize copies the new picture inside the resize, so its copy counts in
// "draw" there.
void run_under_x(bench_window_t& w)
{
    if (!xvfb_installed()) {
        std::printf("screen copy: skipped (no Xvfb)\n");
        return;
    }
    int display = 0;
    const int xpid = start_xvfb(display, "2560x1600x24");
    if (xpid < 0) {
        std::printf("screen copy: skipped (Xvfb did not start)\n");
        return;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (host_open(no_tick) && open_host_window(w.main)) {
        w.commands.execute("celdramap.groupby [none]");
        show_window(w.main->node);
        for (int i = 0; i < 50; i++) {   // the window maps and settles
            while (host_dispatch_one()) {
            }
            usleep(2000);
        }
        w.host = w.screen.host = host_of(w.main);
        std::printf("under Xvfb, the copy to the screen included\n");
        std::printf("%-10s %-26s %6s %7s %7s %7s %7s %7s %7s   (target 8 ms a frame)\n", "view", "frames of", "frames",
                    "median", "p99", "worst", "draw", "compose", "copy");
        run_view(w, "functions");
        w.host = nullptr;
        destroy_host_window(w.main);
    } else {
        std::printf("screen copy: skipped (no window on the X server)\n");
    }
    host_close();
    stop_xvfb(xpid);
}

}   // namespace

int main(int argc, char** argv)
{
    bool hashes = false;
    std::string path = "/tmp/celdra_bench_1m.map";
    bool given = false;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--frame-hashes") {
            hashes = true;
        } else {
            path = argv[i];
            given = true;
        }
    }
    if (!given && access(path.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        if (std::system((gen + " 1000000 " + path).c_str()) != 0)
            return 1;
    }
    setenv("CELDRAMAP_HEADLESS", "1", 1);
    bench_window_t w;
    w.print_hashes = hashes;
    if (!w.start(CELDRA_SOURCE_DIR "/data")) {
        std::fprintf(stderr, "table_frames: the documents or the main window did not load\n");
        return 1;
    }
    auto t0 = clock_type::now();
    std::string load = "celdramap.load \"" + path + "\"";
    w.commands.execute(load.c_str());
    std::printf("%d function rows of %s, loaded in %.0f ms\n", w.table->row_count(), path.c_str(), ms_since(t0));
    // Milliseconds a frame; "draw" is input handling and drawing, "compose"
    // the compositor, both at their 99th percentile; kpx/fr the pixels redrawn.
    std::printf("%-10s %-26s %6s %7s %7s %7s %7s %7s %7s   (target 8 ms a frame)\n", "view", "frames of", "frames",
                "median", "p99", "worst", "draw", "compose", "kpx/fr");
    run_view(w, "functions");
    w.commands.execute("celdramap.groupby objname");
    std::printf("%d groups by object file\n", w.table->row_count());
    run_view(w, "objname");
    run_under_x(w);
    return 0;
}
