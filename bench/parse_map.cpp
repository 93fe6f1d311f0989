// Loading a large map: the whole parse into a dataset of records and into a
// column table, on all cores, on two threads and on one, each in a process
// of its own so that its peak memory is its own; the undecorator alone over
// the same names shows what the rest of the load costs.
// Usage: bench_parse_map [MAP]        (default: a generated 1,000,000-symbol map)
//        bench_parse_map --10m [MAP]  (a 10,000,000-symbol map, about 1 GB:
//                                      without MAP one is generated in /tmp and
//                                      removed after; MAP is made when missing
//                                      and kept; the table on all cores and on
//                                      2 threads, records on all cores)
// Targets (1,000,000 symbols): all cores <= 1.0 s, 2 threads <= 2.0 s, peak
// resident memory <= 400 MB, resident after the load <= 350 MB. 10,000,000
// symbols: all cores <= 8 s, peak memory <= 1.5 x the file.
#include "common/core/workers.h"
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "common/undname/undname.h"
#include "mapfile/mapparser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The child: one load, its figures on one line for the parent.
template <typename T>
int run_one(const char* path, int threads, int (*rows_of)(const T&))
{
    map_parse_options_t options;
    options.threads = threads;
    auto t0 = std::chrono::steady_clock::now();
    T* table = new T();
    if (!parse_map(path, table, nullptr, &options)) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, map_open_error());
        return 1;
    }
    double load = seconds_since(t0);
    long after = resident_mb(), peak = peak_rss_mb();
    auto td = std::chrono::steady_clock::now();
    int rows = rows_of(*table);
    delete table;
    std::printf("%.3f %ld %ld %.3f %d\n", load, peak, after, seconds_since(td), rows);
    return 0;
}

int record_rows(const xmlnode_t& t) { return t.child_count(); }
int table_rows_of(const table_t& t) { return t.rows; }

struct figures_t {
    double load = 0, destroy = 0;
    long peak = 0, after = 0;
    int rows = 0;
};

const char* const kKinds[] = {"records", "table"};

bool run_child(const std::string& self, const std::string& path, int threads, const char* kind, figures_t& f)
{
    std::string cmd = "'" + self + "' --one '" + path + "' " + std::to_string(threads) + " " + kind;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    int n = std::fscanf(p, "%lf %ld %ld %lf %d", &f.load, &f.peak, &f.after, &f.destroy, &f.rows);
    return pclose(p) == 0 && n == 5;
}

// The decorated names as the parser sees them, for the undecorator alone.
std::vector<std::string> decorated_names(const std::string& path)
{
    std::vector<std::string> names;
    FILE* f = std::fopen(path.c_str(), "rb");
    char line[8192];
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) < 22 || line[0] != ' ' || line[5] != ':' || std::memcmp(line + 14, "       ", 7) != 0)
            continue;
        const char* s = line + 21;
        const char* e = std::strchr(s, ' ');
        names.emplace_back(s, e ? (size_t)(e - s) : std::strlen(s));
    }
    if (f)
        std::fclose(f);
    return names;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        if (std::strcmp(argv[4], "table") == 0)
            return run_one<table_t>(argv[2], std::atoi(argv[3]), table_rows_of);
        return run_one<xmlnode_t>(argv[2], std::atoi(argv[3]), record_rows);
    }
    bool ten_million = argc > 1 && std::strcmp(argv[1], "--10m") == 0;
    std::string exe = argv[0];
    std::string path = argc > 1 && !ten_million ? argv[1]
                       : ten_million            ? (argc > 2 ? argv[2] : "/tmp/celdra_bench_10m.map")
                                                : "/tmp/celdra_bench_1m.map";
    const char* count = ten_million ? "10000000" : "1000000";
    bool generated = false;
    if ((argc <= 1 || ten_million) && access(path.c_str(), R_OK) != 0) {
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        std::printf("generating %s (%s symbols)\n", path.c_str(), count);
        std::fflush(stdout);
        if (std::system((gen + " " + count + " " + path).c_str()) != 0)
            return 1;
        generated = ten_million && argc <= 2;
    }
    struct stat st;
    double mb = stat(path.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0;

    int cores = worker_default_count();
    std::vector<int> counts = {cores, 2, 1};
    if (ten_million)
        counts = {cores, 2};
    std::printf("map: %s, %.1f MB, %d cores\n", path.c_str(), mb, cores);
    std::printf("%-8s %-7s %9s %9s %11s %9s %8s\n", "into", "threads", "load s", "peak MB", "resident MB", "free s",
                "rows");
    figures_t all[2], two[2];
    for (int k = 0; k < 2; k++) {
        for (int threads : counts) {
            // Ten million records take gigabytes: once is enough to compare.
            if (ten_million && k == 0 && threads != cores)
                continue;
            figures_t f;
            if (!run_child(exe, path, threads, kKinds[k], f)) {
                std::printf("%-8s %-7d (the load failed)\n", kKinds[k], threads);
                continue;
            }
            if (threads == cores)
                all[k] = f;
            if (threads == 2)
                two[k] = f;
            std::printf("%-8s %-7d %9.3f %9ld %11ld %9.3f %8d\n", kKinds[k], threads, f.load, f.peak, f.after,
                        f.destroy, f.rows);
        }
    }
    for (int k = 0; k < 2; k++) {
        const figures_t& a = all[k];
        if (ten_million) {
            std::printf(
                "targets (%s): all cores load %.2f s of 8 s (ratio %.2f); peak %ld MB of %.0f MB, 1.5 x the "
                "file (ratio %.2f)\n",
                kKinds[k], a.load, a.load / 8.0, a.peak, 1.5 * mb, a.peak / (1.5 * mb));
            continue;
        }
        std::printf("targets (%s): all cores %.3f s of 1.0 s (ratio %.2f); 2 threads %.3f s of 2.0 s (ratio %.2f)\n",
                    kKinds[k], a.load, a.load / 1.0, two[k].load, two[k].load / 2.0);
        std::printf(
            "         peak %ld MB of 400 MB (ratio %.2f); resident after the load %ld MB of 350 MB (ratio "
            "%.2f)\n",
            a.peak, a.peak / 400.0, a.after, a.after / 350.0);
    }
    std::printf("table against records: peak %.2f, resident %.2f, all-cores load %.2f\n",
                all[0].peak ? (double)all[1].peak / all[0].peak : 0.0,
                all[0].after ? (double)all[1].after / all[0].after : 0.0,
                all[0].load > 0 ? all[1].load / all[0].load : 0.0);
    if (!ten_million) {
        std::vector<std::string> names = decorated_names(path);
        char out[4096];
        auto tu = std::chrono::steady_clock::now();
        size_t total = 0;
        for (const std::string& n : names) {
            undecorate_symbol(n.c_str(), out, sizeof out);
            total += std::strlen(out);
        }
        double undname = seconds_since(tu);
        std::printf("undecorator alone, one thread: %.3f s over %zu names (%.0f ns a name, %zu bytes out)\n", undname,
                    names.size(), names.empty() ? 0.0 : undname * 1e9 / names.size(), total);
    }
    if (generated)
        std::remove(path.c_str());
    return 0;
}
