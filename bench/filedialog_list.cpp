// The file dialog over a folder of 20,000 files (a quarter with Chinese
// names): reading the folder, filling the file list with its rows, and one
// frame of the list while it scrolls (the row walk and the drawing of the
// rows in view). Peer: a bare readdir of the same folder.
// Targets: listing under 0.3 s; a scrolled frame well under the 20 ms of a frame.
#include "common/platform/folders.h"
#include "gfx/drawlist.h"
#include "ui/controls/treelist.h"
#include "ui/dialogs/filedialog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kFiles = 20000;
const int kFrames = 200;

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool make_folder(const std::string& root)
{
    if (mkdir(root.c_str(), 0755) != 0)
        return false;
    for (int i = 0; i < kFiles; i++) {
        char name[64];
        if (i % 4 == 0)
            std::snprintf(name, sizeof name, "/\xe5\x9c\xb0\xe5\x9b\xbe %05d.map", i);   // 地图
        else
            std::snprintf(name, sizeof name, "/module_%05d%s", i, i % 2 ? ".map" : ".obj");
        FILE* f = std::fopen((root + name).c_str(), "wb");
        if (!f)
            return false;
        std::fclose(f);
    }
    return true;
}

double bare_readdir(const std::string& root, int& count)
{
    auto t0 = std::chrono::steady_clock::now();
    count = 0;
    if (DIR* d = opendir(root.c_str())) {
        while (readdir(d))
            count++;
        closedir(d);
    }
    return seconds_since(t0);
}

}   // namespace

int main()
{
    char tmpl[] = "/tmp/celdra-bench-folder-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string root = std::string(tmpl) + "/many";
    if (!make_folder(root)) {
        std::fprintf(stderr, "cannot make %s\n", root.c_str());
        return 1;
    }
    int bare_count = 0;
    bare_readdir(root, bare_count);   // warm the folder's cache for both
    const double bare = bare_readdir(root, bare_count);

    auto t0 = std::chrono::steady_clock::now();
    array_t<folder_entry_t> entries;
    read_folder_entries(root.c_str(), entries);
    const double read = seconds_since(t0);

    xmlnode_t* node = new xmlnode_t("treelist");
    node->attr("extension") = "*.map";
    treelist_t* list = new treelist_t(node, nullptr);
    node->set_object(list);
    t0 = std::chrono::steady_clock::now();
    filedialog_fill_list(node, root.c_str());
    const double fill = seconds_since(t0);

    list->set_rect(0, 0, 400, 300);
    drawlist_t drawlist;
    array_t<visible_row_t> rows;
    t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; f++) {
        list->scroll_y = (f * 37 * treelist_t::kRowHeight) % (node->child_count() * treelist_t::kRowHeight);
        rows.resize(0);
        list->visible_rows(rows);
        drawlist.clear();
        list->draw(drawlist);
    }
    const double frame = seconds_since(t0) / kFrames;

    std::printf("folder of %d files (%d entries by readdir), %d rows listed (*.map)\n", kFiles, bare_count,
                node->child_count());
    std::printf("%-34s %9.4f s\n", "bare readdir (peer)", bare);
    std::printf("%-34s %9.4f s   (x%.1f the peer, ratio %.2f of 0.3 s)\n", "read_folder_entries", read, read / bare,
                read / 0.3);
    std::printf("%-34s %9.4f s   (ratio %.2f of 0.3 s)\n", "fill the file list", fill, fill / 0.3);
    std::printf("%-34s %9.5f s   (ratio %.3f of a 20 ms frame)\n", "one scrolled frame", frame, frame / 0.02);
    delete node;
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
    return 0;
}
