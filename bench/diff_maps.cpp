// Comparing two large builds: the time of --diff's comparison against the
// time of loading both maps, and its memory against what the two loads
// hold. Two pairs: one map against itself (every function matched, no row
// written, the common case of a small change) and two unrelated maps
// (nothing matched, a row for every function: the worst case), the latter
// also with its rows made a block at a time as --diff writes them, from
// records and from the column tables --diff reads.
// Usage: bench_diff_maps [OLD.map NEW.map]   (default: generated 1,000,000-symbol maps)
// Target (1,000,000 symbols each): loading both plus comparing <= 1.5 x
// loading both; memory added by the comparison <= the two loads' memory.
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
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

bool ensure_map(const std::string& exe, const std::string& path, const char* seed)
{
    if (access(path.c_str(), R_OK) == 0)
        return true;
    std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
    std::string cmd = gen + " 1000000 " + path + " " + seed;
    std::printf("generating %s\n", path.c_str());
    return std::system(cmd.c_str()) == 0;
}

enum rows_made_t { ROWS_AT_ONCE, ROWS_IN_BLOCKS };

// Both maps as column tables, the rows written a block at a time: --diff.
void compare_tables(const char* what, const std::string& old_path, const std::string& new_path)
{
    malloc_trim(0);
    long before = resident_mb();
    auto t0 = std::chrono::steady_clock::now();
    table_t* old_table = new table_t();
    table_t* new_table = new table_t();
    if (!parse_map(old_path.c_str(), old_table) || !parse_map(new_path.c_str(), new_table)) {
        std::fprintf(stderr, "cannot open the maps: %s\n", map_open_error());
        std::exit(1);
    }
    double load = seconds_since(t0);
    long loaded = resident_mb();
    auto t1 = std::chrono::steady_clock::now();
    diff_totals_t totals;
    long compared = 0, rows = 0;
    diff_functions_blocks(old_table, new_table, DIFF_CHANGED_ROWS, &totals, 65536, [&](xmlnode_t& block) {
        rows += block.child_count();
        long now = resident_mb();
        compared = now > compared ? now : compared;
    });
    double diff = seconds_since(t1);
    long at_end = resident_mb();
    compared = at_end > compared ? at_end : compared;
    std::printf("%s: %d + %d functions, %ld rows\n", what, old_table->rows, new_table->rows, rows);
    std::printf("  load both %.3f s, compare %.3f s, together %.3f s\n", load, diff, load + diff);
    std::printf("  resident: both loads %ld MB, comparison adds %ld MB, peak %ld MB above the start\n", loaded - before,
                compared - loaded, compared - before);
    delete old_table;
    delete new_table;
}

// One comparison: the loads, then the diff, each timed; memory as it grows.
void compare(const char* what, const std::string& old_path, const std::string& new_path,
             rows_made_t made = ROWS_AT_ONCE)
{
    const bool in_blocks = made == ROWS_IN_BLOCKS;
    malloc_trim(0);   // what the comparison before freed would otherwise count as this one's loads
    long before = resident_mb();
    auto t0 = std::chrono::steady_clock::now();
    xmlnode_t* old_table = new xmlnode_t();
    xmlnode_t* new_table = new xmlnode_t();
    if (!parse_map(old_path.c_str(), old_table) || !parse_map(new_path.c_str(), new_table)) {
        std::fprintf(stderr, "cannot open the maps: %s\n", map_open_error());
        std::exit(1);
    }
    double load = seconds_since(t0);
    long loaded = resident_mb();
    auto t1 = std::chrono::steady_clock::now();
    xmlnode_t* out = new xmlnode_t();
    diff_totals_t totals;
    long compared = 0, rows = 0;
    if (in_blocks) {
        // As --diff writes them: a block of rows at a time, each gone before the next.
        diff_functions_blocks(old_table, new_table, DIFF_CHANGED_ROWS, &totals, 65536, [&](xmlnode_t& block) {
            rows += block.child_count();
            long now = resident_mb();
            compared = now > compared ? now : compared;
        });
    } else {
        diff_functions(old_table, new_table, DIFF_CHANGED_ROWS, out, &totals);
        rows = out->child_count();
    }
    double diff = seconds_since(t1);
    long at_end = resident_mb();
    compared = at_end > compared ? at_end : compared;
    std::printf("%s: %d + %d functions, %ld rows\n", what, old_table->child_count(), new_table->child_count(), rows);
    std::printf("  load both %.3f s, compare %.3f s: load + compare = %.2f x load (target <= 1.5)\n", load, diff,
                (load + diff) / load);
    std::printf("  resident: both loads %ld MB, comparison adds %ld MB = %.2f x the loads (target <= 1.0)\n",
                loaded - before, compared - loaded, (double)(compared - loaded) / (double)(loaded - before));
    delete out;
    delete old_table;
    delete new_table;
}

}   // namespace

int main(int argc, char** argv)
{
    std::string exe = argv[0];
    std::string a = argc > 2 ? argv[1] : "/tmp/celdra_bench_1m.map";
    std::string b = argc > 2 ? argv[2] : "/tmp/celdra_bench_1m_other.map";
    if (argc <= 2 && (!ensure_map(exe, a, "1") || !ensure_map(exe, b, "2")))
        return 1;
    // The first read of a file pays for its pages; every figure is of a warm cache.
    {
        xmlnode_t warm_a, warm_b;
        parse_map(a.c_str(), &warm_a);
        parse_map(b.c_str(), &warm_b);
    }
    compare("the same build twice", a, a);
    compare("two unrelated builds", a, b);
    compare("two unrelated builds, rows in blocks", a, b, ROWS_IN_BLOCKS);
    compare_tables("the same build twice, column tables", a, a);
    compare_tables("two unrelated builds, column tables, rows in blocks", a, b);
    return 0;
}
