// Sorting the window's table by each column of a million functions, as a
// click on a title does (numeric columns by number, text by bytes), over
// records and over the column table the function list shows, and the
// grouped views the Action menu shows, over the same rows.
// Usage: bench_table_sort [MAP] (default: the generated 1,000,000-symbol map
// of bench_parse_map). Targets: every sort and every view <= 0.3 s.
#include "common/core/workers.h"
#include "common/core/xmlnode.h"
#include "common/script/query.h"
#include "common/script/table.h"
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
    // The same rows as records (the grouped views read them) and as the
    // column table that the window's function list shows.
    xmlnode_t* node = new xmlnode_t("treelist");
    node->attr("treetype") = "celdra";
    table_t rows;
    if (!parse_map(path.c_str(), node) || !parse_map(path.c_str(), &rows)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("%d function rows of %s\n", node->child_count(), path.c_str());
    xmlnode_t* shown = new xmlnode_t("treelist");
    shown->attr("treetype") = "celdra";
    treelist_t* lists[2] = {new treelist_t(node, nullptr), new treelist_t(shown, nullptr)};
    lists[1]->set_table(&rows);
    for (treelist_t* t : lists) {
        t->node->attr("tablename") = "dllname,objname,codesize,classname,address,funname";
        t->node->attr("tablewidth") = "80,100,80,100,60,0";
        t->node->attr("tableformat") = "s,s,m,s,s,s";
        t->setup_columns();
    }
    const char* const names[] = {"dllname", "objname", "codesize", "classname", "address", "funname"};
    std::printf("%-24s %9s %9s   (target 0.3 s)\n", "sort by column", "records", "table");
    for (int c = 0; c < 6; c++) {
        for (int pass = 0; pass < 2; pass++) {
            double s[2];
            for (int k = 0; k < 2; k++) {
                auto t0 = std::chrono::steady_clock::now();
                lists[k]->sort_by_column(c);
                s[k] = seconds_since(t0);
            }
            std::printf("%-14s %-9s %9.3f %9.3f   (ratios %.2f, %.2f)\n", names[c], pass ? "descending" : "ascending",
                        s[0], s[1], s[0] / 0.3, s[1] / 0.3);
        }
    }
    // The text ranking alone, by thread count: what a title click costs
    // on fewer cores.
    const int cores = worker_count(0);
    std::printf("%-24s %9s %9s %9s\n", "rank texts of column", "all cores", "2 threads", "1 thread");
    for (int c = 0; c < 6; c++) {
        const int col = rows.column(names[c]);
        if (col < 0)
            continue;
        array_t<byteview_t> texts;
        texts.resize(rows.rows);
        for (int i = 0; i < rows.rows; i++)
            texts[i] = rows.cell(i, col);
        array_t<int32_t> order;
        double s[3];
        const int counts[3] = {cores, 2, 1};
        for (int k = 0; k < 3; k++) {
            auto t0 = std::chrono::steady_clock::now();
            rank_views(texts.begin(), rows.rows, order, RANK_ASCENDING, counts[k]);
            s[k] = seconds_since(t0);
        }
        std::printf("%-24s %9.3f %9.3f %9.3f\n", names[c], s[0], s[1], s[2]);
    }
    // A grouped view of the window first makes records of the table's rows.
    auto tr = std::chrono::steady_clock::now();
    xmlnode_t made;
    table_rows(rows, &made, &lists[1]->table_order);
    const double making = seconds_since(tr);
    std::printf("records made from the table %9.3f   (the window pays it before its first grouped view)\n", making);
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
    node->set_object(lists[0]);
    shown->set_object(lists[1]);
    delete node;
    delete shown;
    return 0;
}
