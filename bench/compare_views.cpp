// The window's comparison over two large builds: taking the baseline, each
// view shown compared against the same view plain, and a crash lookup in
// the compared list against one in the plain list. The analyzer runs on the
// shipped documents without a window, as its tests run it.
// Usage: bench_compare_views [--table] [OLD.map NEW.map]   (default: a
// generated 1,000,000-symbol map against itself); --table gives the list a
// tree list widget, so that the map stays the column table the window draws. Target: a compared view or lookup
// <= 3 x the plain one. The first lookup in a compared list pairs its rows
// with the map's functions; later ones reuse the pairs.
#include "command/cmdmanager.h"
#include "common/core/resource_loader.h"
#include "common/core/xmlnode.h"
#include "common/platform/config.h"
#include "mapanalyzer/analyzer.h"
#include "resource/resmanager.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/treelist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

long resident_mb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() * 1000;
}

bool ensure_map(const std::string& exe, const std::string& path, const char* seed)
{
    if (access(path.c_str(), R_OK) == 0)
        return true;
    std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
    std::string cmd = gen + " 1000000 " + path + " " + seed;
    std::printf("generating %s\n", path.c_str());
    return std::system(cmd.c_str()) == 0;
}

// The documents merged as start-up merges them, the analyzer as the only handler.
struct bench_analyzer_t {
    resmanager_t res;
    xmlfile_t system_doc, skin_doc;
    scene_t scene;
    cmdmanager_t commands;
    analyzer_t* analyzer = nullptr;

    bool start()
    {
        res.add_data_folder((std::string(CELDRA_SOURCE_DIR) + "/data").c_str());
        system_doc.lower_names = skin_doc.lower_names = 1;
        if (!res.load("system.xml", system_doc) || system_doc.roots.count() == 0)
            return false;
        const char* skin_name = system_doc.roots[0]->attr_or_null("xmlfilename");
        if (!skin_name || !res.load(skin_name, skin_doc) || skin_doc.roots.count() == 0)
            return false;
        scene.root->move_children(skin_doc.roots[0]);
        scene.root->move_children(system_doc.roots[0]);
        xmlnode_t* windows = scene.root->child_by_id("Window");
        xmlnode_t* ui = scene.root->child_by_id("UserInterface");
        xmlnode_t* process = scene.root->child_by_id("Process");
        if (!windows || !ui || !process || process->child_count() != 1)
            return false;
        ui->move_children(windows);
        g_scene = &scene;
        g_cmdmanager = &commands;
        analyzer = (analyzer_t*)create_analyzer(process->child(0));
        commands.register_handler(analyzer);
        g_config.get("ui.language") = "en";
        // No window is built: the treemap's stays closed, as it starts.
        if (xmlnode_t* treemap = scene.find(ANALYZER_TREEMAP_WINDOW_PATH))
            treemap->flags |= NODE_HIDDEN;
        return true;
    }
    ~bench_analyzer_t()
    {
        g_scene = nullptr;
        g_cmdmanager = nullptr;
    }
    double timed(const std::string& command)
    {
        auto t = std::chrono::steady_clock::now();
        commands.execute(command.c_str());
        return ms_since(t);
    }
};

const char* const kModes[] = {"[none]", "classname", "dllname", "objname", "segment"};

// Each view from another one: the grouped views and the segments from the
// function list, the list from the library view.
void time_views(bench_analyzer_t& b, double* out)
{
    for (int i = 0; i < 5; i++) {
        b.timed(i == 0 ? "celdramap.groupby dllname" : "celdramap.groupby [none]");
        out[i] = b.timed(std::string("celdramap.groupby ") + kModes[i]);
    }
}

// A lookup of an address in the middle of the map, from the list (shown
// again first, unless `again`: a second lookup in the same list).
double time_lookup(bench_analyzer_t& b, bool again)
{
    if (!again)
        b.timed("celdramap.groupby [none]");
    xmlnode_t* list = b.scene.find(ANALYZER_TREELIST_PATH);
    xmlnode_t* address = b.scene.find(ANALYZER_CRASH_ADDRESS_PATH);
    const table_t& functions = b.analyzer->functions;
    if (!list || !address)
        return 0;
    if (functions.rows > 0 && functions.column("address") >= 0) {
        address->attr("text") = functions.text(functions.rows / 2, functions.column("address"));
    } else {
        const xmlnode_t* rows = b.analyzer->saved.child_count() > 0 ? &b.analyzer->saved : list;
        if (rows->child_count() == 0)
            return 0;
        address->attr("text") = rows->child(rows->child_count() / 2)->attr_or_null("address");
    }
    return b.timed("celdramap.findcrash.ok");
}

}   // namespace

int main(int argc, char** argv)
{
    std::string exe = argv[0];
    const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
    if (table) {
        argc--;
        argv++;
    }
    std::string old_map = argc > 2 ? argv[1] : "/tmp/celdra_bench_1m.map";
    std::string new_map = argc > 2 ? argv[2] : old_map;
    if (argc <= 2 && !ensure_map(exe, old_map, "1"))
        return 1;
    bench_analyzer_t b;
    if (!b.start()) {
        std::fprintf(stderr, "the documents in data/ cannot be read\n");
        return 1;
    }
    if (table) {
        xmlnode_t* list = b.scene.find(ANALYZER_TREELIST_PATH);
        treelist_t* widget = new treelist_t(list, nullptr);
        list->set_object(widget);
        widget->set_rect(0, 0, 800, 600);
    }
    double load = b.timed("celdramap.load \"" + new_map + "\"");
    double plain[5], compared[5];
    time_views(b, plain);
    double plain_lookup = time_lookup(b, false);
    double plain_again = time_lookup(b, true);
    const long before_compare = resident_mb();
    double take = b.timed("celdramap.compare \"" + old_map + "\"");
    const long after_compare = resident_mb();
    time_views(b, compared);
    double compared_lookup = time_lookup(b, false);
    double compared_again = time_lookup(b, true);
    // The treemap's fill, compared and then plain (its window closed again
    // first, so that stopping does not refill it).
    const long before_treemap = resident_mb();
    double compared_treemap = b.timed("celdramap.treemap");
    const long after_treemap = resident_mb();
    if (xmlnode_t* treemap = b.scene.find(ANALYZER_TREEMAP_WINDOW_PATH))
        treemap->flags |= NODE_HIDDEN;
    b.timed("celdramap.stopcompare");
    double plain_treemap = b.timed("celdramap.treemap");
    std::printf("%s: load %.0f ms, taking the baseline and the first comparison %.0f ms\n",
                table ? "functions as a column table" : "functions as records", load, take);
    std::printf("  resident before comparing %ld MB, after %ld MB (+%ld MB)\n", before_compare, after_compare,
                after_compare - before_compare);
    for (int i = 0; i < 5; i++)
        std::printf("  view %-10s plain %7.1f ms, compared %7.1f ms = %.2f x (target <= 3)\n", kModes[i], plain[i],
                    compared[i], compared[i] / plain[i]);
    std::printf("  crash lookup    plain %7.1f ms, compared %7.1f ms = %.2f x (target <= 3)\n", plain_lookup,
                compared_lookup, compared_lookup / plain_lookup);
    std::printf("  lookup again    plain %7.1f ms, compared %7.1f ms = %.2f x (target <= 3)\n", plain_again,
                compared_again, compared_again / plain_again);
    std::printf("  treemap fill    plain %7.1f ms, compared %7.1f ms = %.2f x; compared one adds %ld MB\n",
                plain_treemap, compared_treemap, compared_treemap / plain_treemap, after_treemap - before_treemap);
    return 0;
}
