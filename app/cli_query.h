// The query side of the command line (cli_query.cpp): "--query" and the
// grouped views that "--print --view" shows.
#pragma once
#include "app/cli.h"

// The statement of a grouped view ("classname", "dllname", "objname"), or
// null for any other view.
const char* cli_view_query(const char* view);

// Loads the function table of args.file and prints the result of the
// statement as "--print" prints a table. A view's fixed statement runs as
// it is; a statement typed by the user (--query) runs with user limits.
enum cli_query_source_t { CLI_QUERY_VIEW, CLI_QUERY_USER };
int cli_print_query(const cli_args_t& args, const char* statement, cli_query_source_t source);
