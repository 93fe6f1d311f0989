// The headless command line: "--print", "--query", "--diff", "--export",
// "--find-crash". Each switch registers its handler from its own file; the
// common options are parsed once here.
#pragma once
#include <cstdint>

#include "app/cli_format.h"
#include "common/core/string.h"

struct cli_args_t {
    const char* command = nullptr;   // the switch, such as "--print"
    const char* value = nullptr;     // its argument when it takes one ("--query TEXT", "--export excel")
    const char* file = nullptr;      // the MAP file
    const char* view = nullptr;      // --view MODE
    const char* lang = nullptr;      // --lang en|zh
    const char* out = nullptr;       // -o PATH
    bool open = false;               // --open
    const char* base = nullptr;      // --base ACTUAL (--find-crash)
    bool return_addresses = false;   // --return-addresses (--find-crash)
    cli_format_t format = FORMAT_TSV;       // --format tsv|csv|json|text
    bool all = false;                       // --all (--diff): unchanged rows too
    const char* fail_if_grown = nullptr;    // --fail-if-grown N or N% (--diff)
    const char* fail_if_larger = nullptr;   // --fail-if-larger N (--print)
    // For a switch that takes several values: its value and every further
    // argument but the last, which is the file.
    const char* const* values = nullptr;
    int value_count = 0;
};

typedef int (*cli_handler_t)(const cli_args_t& args);

enum cli_value_t { CLI_NO_VALUE, CLI_TAKES_VALUE, CLI_TAKES_VALUES };

// A switch known to the command line. Instances live in static storage of
// the file that implements the switch (compiled into the program itself).
struct cli_command_t {
    const char* name;
    cli_value_t value;
    cli_handler_t handler;
    const char* usage;   // one line for --help
    cli_command_t* next;
    cli_command_t(const char* name, cli_value_t value, cli_handler_t handler, const char* usage);
};

// Runs the command line when it names a headless switch. Returns -1 when the
// arguments ask for the window instead (no switch, or only "-console" and a file).
int cli_main(int argc, char** argv, const char** window_file);

void cli_usage(bool to_stderr);
// "celdramap: WHAT 'ARG'" (or "celdramap: WHAT" without an argument), then
// the usage on stderr; returns the exit code 2.
int cli_usage_error(const char* what, const char* arg);

// The view that --view names ("none" as well as "[none]"; no --view is the
// function table), or null for an unknown one.
struct map_view_t;
const map_view_t* cli_view_of(const char* view);

// The value of "--threads" (1..kWorkerMax); false for anything else.
bool parse_thread_count(const char* text, int& threads);

// "celdramap: cannot open 'PATH': REASON" and friends; returns the exit code 1.
int cli_fail_open(const char* path, const char* reason);
// A number of bytes: decimal digits only, at most 18 of them.
bool cli_parse_bytes(const char* text, int64_t& bytes);

// Exit status of a run whose map is over its size budget (--fail-if-grown,
// --fail-if-larger); the report is written first.
const int kExitOverBudget = 3;

// "celdramap: query: MESSAGE" in the locale's language, as UTF-8; returns 1.
struct query_error_t;
int cli_fail_query(const query_error_t& error);
