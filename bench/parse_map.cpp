// Loading a large map: whole parse into a dataset, with the file read and
// the undecorator alone timed over the same input so the rest is visible.
// Usage: bench_parse_map [MAP] (default: a generated 1,000,000-symbol map)
// Targets: whole load <= 2.5 s, peak resident memory <= 800 MB.
#include "common/core/memfile.h"
#include "common/core/xmlnode.h"
#include "common/undname/undname.h"
#include "mapfile/mapparser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
long peak_rss_mb()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}
}   // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "/tmp/celdra_bench_1m.map";
    if (argc <= 1 && access(path.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        std::string cmd = gen + " 1000000 " + path;
        std::printf("generating %s\n", path.c_str());
        if (std::system(cmd.c_str()) != 0)
            return 1;
    }
    long rss_before = peak_rss_mb();
    auto t0 = std::chrono::steady_clock::now();
    xmlnode_t* table = new xmlnode_t();
    if (!parse_map(path.c_str(), table)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    double load = seconds_since(t0);
    long rss_peak = peak_rss_mb();
    int rows = table->child_count();
    auto td = std::chrono::steady_clock::now();
    delete table;
    double destroy = seconds_since(td);

    auto tr = std::chrono::steady_clock::now();
    memfile_t file;
    file.open_file(path.c_str());
    double read = seconds_since(tr);
    long bytes = file.size;

    // The decorated names, as the parser sees them, for the undecorator alone.
    std::vector<std::string> names;
    string_t line;
    while (file.read_line(line)) {
        if (line.length() < 22 || line[0] != ' ' || line[5] != ':' || std::memcmp(line.c_str() + 14, "       ", 7) != 0)
            continue;
        const char* s = line.c_str() + 21;
        const char* e = std::strchr(s, ' ');
        names.emplace_back(s, e ? (size_t)(e - s) : std::strlen(s));
    }
    char out[4096];
    auto tu = std::chrono::steady_clock::now();
    size_t total = 0;
    for (const std::string& n : names) {
        undecorate_symbol(n.c_str(), out, sizeof out);
        total += std::strlen(out);
    }
    double undname = seconds_since(tu);

    std::printf("map: %s, %.1f MB, %d function rows, %zu public lines\n", path.c_str(), bytes / 1048576.0, rows,
                names.size());
    std::printf("%-28s %8.3f s   (target 2.5 s, ratio %.2f)\n", "whole load (parse_map)", load, load / 2.5);
    std::printf("%-28s %8.3f s\n", "  of which file read", read);
    std::printf("%-28s %8.3f s   (%.0f ns/name, %zu bytes out)\n", "  undecorator alone", undname,
                names.empty() ? 0.0 : undname * 1e9 / names.size(), total);
    std::printf("%-28s %8.3f s\n", "  everything else", load - read - undname);
    std::printf("%-28s %8.3f s\n", "destroy the table", destroy);
    std::printf("%-28s %8ld MB  (target 800 MB, ratio %.2f; %ld MB before loading)\n", "peak resident memory",
                rss_peak, rss_peak / 800.0, rss_before);
    return 0;
}
