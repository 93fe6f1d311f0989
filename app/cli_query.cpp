// "--query STATEMENT FILE.map": one SELECT over the map's function table,
// printed as "--print" prints a table. The statement reads the column table
// itself, so only result rows become records. It comes from the user, so it
// runs with a step, text and depth budget and stops with "query too
// expensive".
#include "app/cli.h"

#include "app/cli_format.h"
#include "app/cli_output.h"
#include "common/platform/codepage.h"
#include "common/script/query.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"

#include <cstdio>

namespace {

int run_query(const cli_args_t& args)
{
    if (!args.file)
        return cli_usage_error("--query needs a MAP file", nullptr);
    if (args.view)
        return cli_usage_error("--query takes no --view", nullptr);
    table_t table;
    if (!parse_map(args.file, &table))
        return cli_fail_open(args.file, map_open_error());
    if (table.rows == 0) {
        std::fprintf(stderr, "celdramap: '%s' has no functions to query\n", args.file);
        return 1;
    }
    // Typed text arrives as UTF-8; cells and the engine work in code page 936.
    string_t text;
    if (!utf8_to_cp936(args.value ? args.value : "", text))
        text = args.value ? args.value : "";
    query_error_t error;
    array_t<string_t> columns;
    table_t by_column;
    dataset_t* result = query_run(text.c_str(), table, query_user_limits(table.rows), error, &columns, &by_column);
    // A WHERE that failed on a row leaves the rows before it: a part of the
    // answer is no answer, so nothing is printed.
    if (error.kind != QUERY_OK) {
        delete result;
        return cli_fail_query(error);
    }
    // The result rows hold their own texts: the map's table can go first.
    table.clear();
    // Without rows the header names the statement's columns.
    string_t header;
    for (int i = 0; i < columns.count(); i++) {
        if (i)
            header.append(',');
        header.append(columns[i]);
    }
    if (by_column.rows > 0)
        write_column_table(stdout, args.format, by_column, header.c_str());
    else
        write_table(stdout, args.format, result, header.c_str());
    delete result;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli_command_t g_query("--query", CLI_TAKES_VALUE, run_query,
                      "--query \"select ...\" FILE.map    a SELECT over the function table, TAB-separated");

}   // namespace
