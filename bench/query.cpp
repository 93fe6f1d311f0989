// The grouped views and a filtered, sorted query over a million functions,
// timed against SQLite running the same statements over the same rows in
// an in-memory database. Both sides start from data already in memory and
// end with every result row built (ours) or stepped and read (SQLite).
// Usage: bench_query [MAP] (default: a generated 1,000,000-symbol map)
// Target: no query slower than SQLite (ratio <= 1).
#include "common/script/query.h"
#include "mapfile/mapparser.h"

#include <sqlite3.h>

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

struct case_t {
    const char* name;
    const char* ours;
    const char* sql;
};

// SQLite sorts codesize as a number where ours sorts its text; the work of
// filtering, sorting and cutting is the same.
const case_t kCases[] = {
    {"view classname", "select classname, count(*), sum(codesize) group by classname",
     "select classname, count(*), sum(codesize) from fn group by classname order by classname"},
    {"view dllname", "select dllname, count(*), sum(codesize) group by dllname",
     "select dllname, count(*), sum(codesize) from fn group by dllname order by dllname"},
    {"view objname", "select objname, count(*), sum(codesize), dllname group by objname",
     "select objname, count(*), sum(codesize), dllname from fn group by objname order by objname"},
    {"where/order/limit", "select funname, codesize where codesize > 100 order by codesize desc limit 100",
     "select funname, codesize from fn where codesize > 100 order by codesize desc limit 100"},
    // The generated sizes are 0 to 80 bytes, so the statement above keeps
    // one row; these also sort about half the table.
    {"  same, > 40", "select funname, codesize where codesize > 40 order by codesize desc limit 100",
     "select funname, codesize from fn where codesize > 40 order by codesize desc limit 100"},
    {"  > 40, two keys", "select funname, codesize where codesize > 40 order by codesize desc, funname limit 100",
     "select funname, codesize from fn where codesize > 40 order by codesize desc, funname limit 100"},
};

// Best of five for each side, each side's runs back to back: interleaving
// them let each evict the other's working set and blurred the figures.
const int kRepeats = 5;

bool load_sqlite(sqlite3* db, dataset_t* table)
{
    const char* ddl = "create table fn(dllname text, funname text, classname text, objname text, "
                      "codesize integer, address text)";
    if (sqlite3_exec(db, ddl, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into fn values(?,?,?,?,?,?)", -1, &ins, nullptr);
    const char* cols[] = {"dllname", "funname", "classname", "objname", "codesize", "address"};
    for (xmlnode_t* row : table->children) {
        for (int c = 0; c < 6; c++) {
            const string_t& v = row->attr(cols[c]);
            if (c == 4)
                sqlite3_bind_int64(ins, c + 1, std::atoll(v.c_str()));
            else
                sqlite3_bind_text(ins, c + 1, v.c_str(), v.length(), SQLITE_STATIC);
        }
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    return sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs a statement and reads every column of every row; returns the rows.
long run_sqlite(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    long rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); c++) {
            const unsigned char* t = sqlite3_column_text(st, c);
            bytes += t ? (size_t)sqlite3_column_bytes(st, c) : 0;
        }
        rows++;
    }
    sqlite3_finalize(st);
    return bytes ? rows : rows;
}

long run_ours(dataset_t* table, const char* statement)
{
    query_t q;
    query_split(statement, q);
    dataset_t* r = query_select(q, table);
    long rows = r ? r->child_count() : -1;
    delete r;
    return rows;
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
    dataset_t* table = new dataset_t("");
    auto tl = std::chrono::steady_clock::now();
    if (!parse_map(path.c_str(), table)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    double load = seconds_since(tl);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto ts = std::chrono::steady_clock::now();
    if (!load_sqlite(db, table)) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    double sload = seconds_since(ts);
    std::printf("%d function rows (map parsed in %.2f s, SQLite filled in %.2f s; SQLite %s)\n",
                table->child_count(), load, sload, sqlite3_libversion());
    std::printf("%-20s %10s %10s %8s %14s\n", "query", "ours s", "sqlite s", "ratio", "rows ours/sql");
    for (const case_t& c : kCases) {
        double best_ours = 1e9, best_sql = 1e9;
        long rows_ours = 0, rows_sql = 0;
        for (int i = 0; i < kRepeats; i++) {
            auto t0 = std::chrono::steady_clock::now();
            rows_ours = run_ours(table, c.ours);
            double a = seconds_since(t0);
            best_ours = a < best_ours ? a : best_ours;
        }
        for (int i = 0; i < kRepeats; i++) {
            auto t1 = std::chrono::steady_clock::now();
            rows_sql = run_sqlite(db, c.sql);
            double b = seconds_since(t1);
            best_sql = b < best_sql ? b : best_sql;
        }
        std::printf("%-20s %10.3f %10.3f %8.2f %7ld/%-7ld\n", c.name, best_ours, best_sql, best_ours / best_sql,
                    rows_ours, rows_sql);
    }
    sqlite3_close(db);
    delete table;
    return 0;
}
