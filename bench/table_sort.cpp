// Sorting the window's table by each column of a million functions, as a
// click on a title does (numeric columns by number, text by bytes), and
// the grouped views the Action menu shows, over the same rows.
// Usage: bench_table_sort [MAP] (default: the generated 1,000,000-symbol map
// of bench_parse_map). Targets: every sort and every view <= 0.3 s.
#include "common/core/xmlnode.h"
#include "common/script/query.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"
#include "ui/controls/treelist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}   // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "/tmp/celdra_bench_1m.map";
    if (argc <= 1 && access(path.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        if (std::system((gen + " 1000000 " + path).c_str()) != 0)
            return 1;
    }
    xmlnode_t* node = new xmlnode_t("treelist");
    node->attr("treetype") = "celdra";
    if (!parse_map(path.c_str(), node)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("%d function rows of %s\n", node->child_count(), path.c_str());
    treelist_t* table = new treelist_t(node, nullptr);
    node->attr("tablename") = "dllname,objname,codesize,classname,address,funname";
    node->attr("tablewidth") = "80,100,80,100,60,0";
    node->attr("tableformat") = "s,s,m,s,s,s";
    table->setup_columns();
    const char* const names[] = {"dllname", "objname", "codesize", "classname", "address", "funname"};
    std::printf("%-24s %9s   (target 0.3 s)\n", "sort by column", "s");
    for (int c = 0; c < 6; c++) {
        for (int pass = 0; pass < 2; pass++) {
            auto t0 = std::chrono::steady_clock::now();
            table->sort_by_column(c);
            double s = seconds_since(t0);
            std::printf("%-14s %-9s %9.3f   (ratio %.2f)\n", names[c], pass ? "descending" : "ascending", s, s / 0.3);
        }
    }
    const char* const views[] = {"classname", "dllname", "objname"};
    for (const char* v : views) {
        const map_view_t* view = map_view_of(v);
        if (!view || !view->statement)
            continue;
        query_t q;
        auto t0 = std::chrono::steady_clock::now();
        query_split(view->statement, q);
        dataset_t* result = query_select(q, node);
        double s = seconds_since(t0);
        std::printf("view %-18s %9.3f   (ratio %.2f, %d groups)\n", v, s, s / 0.3, result ? result->child_count() : 0);
        delete result;
    }
    node->set_object(table);
    delete node;
    return 0;
}
