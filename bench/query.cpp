// The grouped views and a filtered, sorted query over a million functions,
// timed against SQLite running the same statements over the same rows in
// an in-memory database. Both sides start from data already in memory and
// end with every result row built (ours) or stepped and read (SQLite).
// Ours runs as --query runs it ("--query": over the column table the parser
// fills, a plain select's rows kept by column), over the table with a
// record per result row ("table"), and over the table's records
// ("records", what a statement needed before it read the table).
// First the peak memory of a whole run, map load included, of each
// statement as --query runs it (over the table, a plain select's rows kept
// by column), over the table with records for the result, and over records
// (as --query ran before), each run in a process of its own forked before
// this one has loaded anything.
// Usage: bench_query [MAP] (default: a generated 1,000,000-symbol map)
// Targets: no query slower than SQLite (ratio <= 1); over the table no
// slower than over records, and a run's peak within the 400 MB of a load.
#include "common/script/query.h"
#include "mapfile/mapparser.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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
    // What a person types: a filter that keeps half the rows, aggregates
    // the views do not use, and every row and column.
    {"filter > 40", "select funname, codesize where codesize > 40",
     "select funname, codesize from fn where codesize > 40"},
    {"group, 4 aggregates",
     "select objname, count(*), sum(codesize), avg(codesize), merge(dllname) group by objname having _count > 1",
     "select objname, count(*), sum(codesize), avg(codesize), group_concat(substr(dllname, 1, 10), '|') from fn "
     "group by objname having count(*) > 1 order by objname"},
    {"select *", "select *", "select * from fn"},
    {"order every row", "select funname, codesize order by codesize desc",
     "select funname, codesize from fn order by codesize desc"},
};

// A "VmHWM:" figure of this process, in MB.
long peak_mb()
{
    std::ifstream in("/proc/self/status");
    std::stringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    const size_t p = s.find("VmHWM:");
    return p == std::string::npos ? -1 : std::atol(s.c_str() + p + 6) / 1024;
}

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

long run_ours(const table_t& table, const char* statement)
{
    query_t q;
    query_split(statement, q);
    dataset_t* r = query_select(q, table);
    long rows = r ? r->child_count() : -1;
    delete r;
    return rows;
}

// As --query runs it: a plain select's rows stay by column.
long run_by_column(const table_t& table, const char* statement)
{
    query_t q;
    query_split(statement, q);
    table_t by_column;
    dataset_t* r = query_select(q, table, nullptr, &by_column);
    long rows = r ? r->child_count() + by_column.rows : -1;
    delete r;
    return rows;
}

template <typename F>
double best_of(F run, long& rows)
{
    double best = 1e9;
    for (int i = 0; i < kRepeats; i++) {
        auto t0 = std::chrono::steady_clock::now();
        rows = run();
        double t = seconds_since(t0);
        best = t < best ? t : best;
    }
    return best;
}

enum source_kind_t { BY_COLUMN, OVER_TABLE, OVER_RECORDS };

// The peak of a process that loads the map and runs one statement, as
// --query does (records: as it did before it read the table), in MB.
long run_peak(const std::string& path, const char* statement, source_kind_t kind)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        long rows = -1;
        table_t table;
        if (parse_map(path.c_str(), &table)) {
            if (kind == BY_COLUMN) {
                rows = run_by_column(table, statement);
            } else if (kind == OVER_TABLE) {
                rows = run_ours(table, statement);
            } else {
                dataset_t records("");
                table_rows(table, &records);
                table.clear();
                rows = run_ours(&records, statement);
            }
        }
        long peak = rows < 0 ? -1 : peak_mb();
        ssize_t put = write(pipefd[1], &peak, sizeof peak);
        _exit(put == (ssize_t)sizeof peak ? 0 : 1);
    }
    close(pipefd[1]);
    long peak = -1;
    if (read(pipefd[0], &peak, sizeof peak) != (ssize_t)sizeof peak)
        peak = -1;
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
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
    std::printf("peak memory of a run, load included (MB)\n%-20s %9s %9s %9s %8s\n", "query", "--query", "table",
                "records", "now/rec");
    for (const case_t& c : kCases) {
        long a = run_peak(path, c.ours, BY_COLUMN), b = run_peak(path, c.ours, OVER_TABLE),
             r = run_peak(path, c.ours, OVER_RECORDS);
        std::printf("%-20s %9ld %9ld %9ld %8.2f\n", c.name, a, b, r, r > 0 ? (double)a / (double)r : 0.0);
    }
    std::printf("\n");
    table_t columns;
    auto tl = std::chrono::steady_clock::now();
    if (!parse_map(path.c_str(), &columns)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    double load = seconds_since(tl);
    dataset_t* table = new dataset_t("");
    table_rows(columns, table);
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
    std::printf("%-20s %9s %9s %9s %9s %8s %8s %14s\n", "query", "--query s", "table s", "records s", "sqlite s",
                "now/rec", "now/sql", "rows ours/sql");
    for (const case_t& c : kCases) {
        long rows_now = 0, rows_table = 0, rows_records = 0, rows_sql = 0;
        double now = best_of([&] { return run_by_column(columns, c.ours); }, rows_now);
        double over_table = best_of([&] { return run_ours(columns, c.ours); }, rows_table);
        double over_records = best_of([&] { return run_ours(table, c.ours); }, rows_records);
        double sql = best_of([&] { return run_sqlite(db, c.sql); }, rows_sql);
        std::printf("%-20s %9.3f %9.3f %9.3f %9.3f %8.2f %8.2f %7ld/%-7ld%s\n", c.name, now, over_table, over_records,
                    sql, now / over_records, now / sql, rows_table, rows_sql,
                    rows_now == rows_records && rows_table == rows_records ? "" : "  (table and records differ!)");
    }
    sqlite3_close(db);
    delete table;
    return 0;
}
