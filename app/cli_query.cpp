// "--query STATEMENT FILE.map": one SELECT over the map's function table,
// printed as "--print" prints a table. Also runs the grouped views for
// "--print --view". The statement comes from the user, so it runs with a
// step, text and depth budget and stops with "query too expensive".
#include "app/cli_query.h"

#include "app/cli_output.h"
#include "common/platform/codepage.h"
#include "common/script/query.h"
#include "mapfile/mapparser.h"

#include <cstdio>
#include <cstring>

namespace {

struct view_t {
    const char* name;
    const char* statement;
    const char* columns[4];
    int column_count;
};

// The analyzer's grouped views.
const view_t kViews[] = {
    {"classname", "select classname, count(*), sum(codesize) group by classname",
     {"classname", "_count", "codesize_sum"}, 3},
    {"dllname", "select dllname, count(*), sum(codesize) group by dllname", {"dllname", "_count", "codesize_sum"}, 3},
    {"objname", "select objname, count(*), sum(codesize), dllname group by objname",
     {"objname", "_count", "codesize_sum", "dllname"}, 4},
};

const view_t* find_view_by_statement(const char* statement)
{
    for (const view_t& v : kViews)
        if (std::strcmp(v.statement, statement) == 0)
            return &v;
    return nullptr;
}

int run_query(const cli_args_t& args)
{
    if (!args.file) {
        std::fprintf(stderr, "celdramap: --query needs a MAP file\n");
        cli_usage(true);
        return 2;
    }
    if (args.view) {
        std::fprintf(stderr, "celdramap: --query takes no --view\n");
        cli_usage(true);
        return 2;
    }
    return cli_print_query(args, args.value, CLI_QUERY_USER);
}

cli_command_t g_query("--query", CLI_TAKES_VALUE, run_query,
                      "--query \"select ...\" FILE.map    a SELECT over the function table, TAB-separated");

}   // namespace

const char* cli_view_query(const char* view)
{
    for (const view_t& v : kViews)
        if (view && std::strcmp(v.name, view) == 0)
            return v.statement;
    return nullptr;
}

int cli_print_query(const cli_args_t& args, const char* statement, cli_query_source_t source)
{
    xmlnode_t table;
    if (!parse_map(args.file, &table))
        return cli_fail_open(args.file, map_open_error());
    const view_t* view = source == CLI_QUERY_VIEW ? find_view_by_statement(statement) : nullptr;
    if (table.child_count() == 0) {
        // The engine gives no result for a table without rows; a view still
        // names its columns, like the full table does.
        if (view) {
            print_header(stdout, view->columns, view->column_count);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::fprintf(stderr, "celdramap: '%s' has no functions to query\n", args.file);
        return 1;
    }
    // Typed text arrives as UTF-8; cells and the engine work in code page 936.
    string_t text;
    if (!utf8_to_cp936(statement ? statement : "", text))
        text = statement ? statement : "";
    evallimits_t limits;
    if (source == CLI_QUERY_USER)
        limits = query_user_limits(table.child_count());
    query_error_t error;
    dataset_t* result = query_run(text.c_str(), &table, limits, error);
    // A WHERE that failed on a row leaves the rows before it: a part of the
    // answer is no answer, so nothing is printed.
    if (error.kind != QUERY_OK) {
        delete result;
        return cli_fail_query(error);
    }
    print_dataset(stdout, result);
    delete result;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
