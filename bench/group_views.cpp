// The window's grouped views of a million functions, made from the column
// table the function list shows, against the way the window took before:
// records made of the table's rows, then the executor over them. Prints
// each view's time and the process's memory after each way.
// Usage: bench_group_views [MAP] (default: the generated 1,000,000-symbol
// map of bench_parse_map). Target: every view <= 0.3 s, records included.
#include "common/script/query.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A "VmHWM:" or "VmRSS:" figure of this process, in MB.
long status_mb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::stringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    const size_t p = s.find(key);
    return p == std::string::npos ? -1 : std::atol(s.c_str() + p + std::strlen(key)) / 1024;
}

void print_memory(const char* when)
{
    std::printf("  %-34s resident %5ld MB, peak %5ld MB\n", when, status_mb("VmRSS:"), status_mb("VmHWM:"));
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
    table_t rows;
    if (!parse_map(path.c_str(), &rows)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    // The list's order after a sort by address, descending: rows read out of their order.
    array_t<int32_t> order;
    for (int r = rows.rows - 1; r >= 0; r--)
        order.push_back(r);
    std::printf("%d function rows of %s\n", rows.rows, path.c_str());
    print_memory("the table alone");
    const char* const views[] = {"classname", "dllname", "objname"};
    double table_s[3] = {0, 0, 0};
    std::printf("%-22s %9s   (target 0.3 s)\n", "view from the table", "seconds");
    for (int v = 0; v < 3; v++) {
        const map_view_t* view = map_view_of(views[v]);
        dataset_t out("");
        query_error_t error;
        auto t0 = std::chrono::steady_clock::now();
        map_view_group_table(*view, rows, &order, &out, &error);
        table_s[v] = seconds_since(t0);
        std::printf("%-22s %9.3f   (ratio %.2f, %d groups)\n", views[v], table_s[v], table_s[v] / 0.3,
                    out.child_count());
    }
    print_memory("after the views from the table");
    auto tr = std::chrono::steady_clock::now();
    dataset_t records("");
    table_rows(rows, &records, &order);
    const double making = seconds_since(tr);
    std::printf("%-22s %9.3f   (paid once, before the first view)\n", "records of the table", making);
    for (int v = 0; v < 3; v++) {
        const map_view_t* view = map_view_of(views[v]);
        query_t q;
        auto t0 = std::chrono::steady_clock::now();
        query_split(view->statement, q);
        dataset_t* result = query_select(q, &records);
        const double s = seconds_since(t0);
        std::printf("%-22s %9.3f   (with the records %.3f; the table's way takes %.2f of it)\n", views[v], s,
                    s + making, table_s[v] / (s + making));
        delete result;
    }
    print_memory("after the views over records");
    return 0;
}
