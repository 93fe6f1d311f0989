// Typing into the table's filter over a million functions: the one-time
// reading of the shown cells, then each keystroke of a name typed letter by
// letter, erased, then patterns: with a literal that every match holds, without
// one, anchored, and one that reads every byte of every row. Target: every
// keystroke <= 50 ms.
// Usage: bench_table_filter [MAP] (default: the generated 1,000,000-symbol map
// of bench_parse_map).
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"
#include "ui/controls/tablefilter.h"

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
    xmlnode_t node("treelist");
    if (!parse_map(path.c_str(), &node)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("%d function rows of %s\n", node.child_count(), path.c_str());
    array_t<string_t> keys;
    array_t<int32_t> letters;
    const char* const k[] = {"dllname", "objname", "codesize", "classname", "address", "funname"};
    const char l[] = {'s', 's', 'm', 's', 's', 's'};
    for (int i = 0; i < 6; i++) {
        keys.push_back(string_t(k[i]));
        letters.push_back(l[i]);
    }
    table_filter_t filter;
    auto t0 = std::chrono::steady_clock::now();
    filter.build(node.children.begin(), node.child_count(), keys, letters);
    std::printf("%-28s %9.3f s   (once per view; %.1f MB of cells)\n", "reading the cells", seconds_since(t0),
                filter.text.count() / 1e6);
    {
        // The function list filters the column table it shows, in its shown order.
        table_t rows;
        if (!parse_map(path.c_str(), &rows))
            return 1;
        array_t<int32_t> order;
        for (int r = rows.rows - 1; r >= 0; r--)
            order.push_back(r);
        table_filter_t from_table;
        auto t1 = std::chrono::steady_clock::now();
        from_table.build(rows, order, keys, letters);
        std::printf("%-28s %9.3f s   (the same cells from the column table, last row first)\n",
                    "reading the table's cells", seconds_since(t1));
    }
    // A name typed on, erased back to nothing, then a text that matches most rows.
    const char* const typed[] = {"p",
                                 "pa",
                                 "par",
                                 "pars",
                                 "parse",
                                 "pars",
                                 "par",
                                 "pa",
                                 "p",
                                 "",
                                 "c",
                                 "ca",
                                 "cap",
                                 "/parse/",
                                 "/pars.r/",
                                 "/\\bcap/",
                                 "/\\d{4}\\.obj/",
                                 "/[a-z]+::c[a-z]+/",
                                 "/e.{3}t\\b/",
                                 "/(font|glyph)(ex)?\\t/",
                                 "/^engine\\t/",
                                 "/^[a-z]+\\.lib\\t.*parse/",
                                 "/\\d{2,}/",
                                 "/[^\\t]*\\t[^\\t]*3\\d\\d\\d\\.obj/",
                                 "/^[^:]*$/",
                                 "/zz[0-9]/",
                                 "/(/"};
    double worst = 0, worst_pattern = 0;
    std::printf("%-28s %9s %9s\n", "typed", "ms", "rows");
    for (const char* t : typed) {
        t0 = std::chrono::steady_clock::now();
        filter_kind_t kind = filter.apply(t);
        double ms = seconds_since(t0) * 1000;
        double& worst_of_kind = kind == FILTER_TEXT || kind == FILTER_NONE ? worst : worst_pattern;
        if (ms > worst_of_kind)
            worst_of_kind = ms;
        std::printf("%-28s %9.2f %9d%s\n", *t ? t : "(empty)", ms, filter.matched,
                    kind == FILTER_PATTERN       ? "   (pattern)"
                    : kind == FILTER_BAD_PATTERN ? "   (bad pattern)"
                                                 : "");
    }
    std::printf("worst plain keystroke %.2f ms   (target 50 ms, ratio %.2f)\n", worst, worst / 50);
    std::printf("worst pattern keystroke %.2f ms   (target 50 ms, ratio %.2f)\n", worst_pattern, worst_pattern / 50);
    return 0;
}
