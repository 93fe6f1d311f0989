// Grouped views over a million rows whose keys differ only at their start
// ("mod17_impl.obj"), timed against the same views over keys of the same
// lengths made of random letters. A hash that keeps only a key's last bytes
// puts every adversarial key in one chain; the target is a ratio near 1.
// Usage: bench_group_adversarial [ROWS] (default 1,000,000)
#include "common/script/query.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The adversarial table's names, or random letters of the same lengths.
dataset_t* make_table(int rows, bool adversarial)
{
    std::mt19937 rng(7);
    dataset_t* d = new dataset_t("");
    std::string obj, fun;
    for (int i = 0; i < rows; i++) {
        std::string o = "mod" + std::to_string(i) + "_impl.obj";
        std::string f = "?f" + std::to_string(i) + "@@YAXXZ";
        if (!adversarial) {
            for (char& c : o)
                c = (char)('a' + rng() % 26);
            for (char& c : f)
                c = (char)('a' + rng() % 26);
        }
        xmlnode_t* row = new xmlnode_t("", d);
        row->attr("dllname") = "";
        row->attr("funname") = f.c_str();
        row->attr("classname") = "";
        row->attr("objname") = o.c_str();
        row->attr("codesize") = "16";
        row->attr("address") = "00401000";
    }
    return d;
}

const char* const kStatements[] = {
    "select objname, count(*), sum(codesize), dllname group by objname",
    "select funname, count(*) group by funname",
};

double best_of_three(const char* statement, dataset_t* table, int* groups)
{
    double best = 1e9;
    for (int r = 0; r < 3; r++) {
        query_error_t error;
        auto t = std::chrono::steady_clock::now();
        dataset_t* result = query_run(statement, table, query_user_limits(table->child_count()), error);
        double s = seconds_since(t);
        *groups = result ? result->child_count() : -1;
        delete result;
        if (s < best)
            best = s;
    }
    return best;
}

}   // namespace

int main(int argc, char** argv)
{
    int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    dataset_t* adversarial = make_table(rows, true);
    dataset_t* plain = make_table(rows, false);
    std::printf("%d rows\n", rows);
    for (const char* statement : kStatements) {
        int g1 = 0, g2 = 0;
        double a = best_of_three(statement, adversarial, &g1);
        double p = best_of_three(statement, plain, &g2);
        std::printf("%-66s adversarial %7.3f s (%d groups)  random %7.3f s (%d groups)  ratio %.2f\n", statement, a, g1, p,
                    g2, p > 0 ? a / p : 0.0);
    }
    delete adversarial;
    delete plain;
    return 0;
}
