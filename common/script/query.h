// The SELECT executor: query_split cuts a statement into its clauses,
// query_select runs them over a dataset and returns a new dataset. The
// expressions are the script engine's (expparse.h, expctx.h).
#pragma once
#include "common/core/string.h"
#include "common/script/dataset.h"
#include "common/script/expctx.h"

struct query_t {
    string_t select;   // the words after "select"
    string_t where;
    string_t group;    // after "group", without the word that follows it ("by")
    string_t having;
    string_t order;    // after "order", without the word that follows it
    string_t limit;
    string_t from;     // read, never used
    string_t error;    // error texts appended by query_select

    // Bounds for statements typed by a user (off by default). When one is
    // passed, query_select stops, returns null and sets too_expensive.
    evallimits_t limits;
    bool too_expensive = false;
    // Internal shortcuts that give the very same results (a WHERE read
    // straight from the cells, ORDER BY with LIMIT building only the rows
    // that can survive); off only to check them against the full path.
    bool shortcuts = true;
};

// Fills the seven clause texts; the whole statement is lower-cased.
void query_split(const char* text, query_t& query);

// The result rows (owned by the caller), or null; see the failure texts in
// query.cpp. Shows a message box for the errors a user must see.
dataset_t* query_select(query_t& query, dataset_t* source);

// query_split and query_select in one call, for statements typed by a user:
// the result, or null with the lines a user should read in err (the error
// text, "query too expensive"). Message boxes show as usual.
dataset_t* query_run(const char* statement, dataset_t* source, const evallimits_t& limits, string_t& err);

// The bounds the command line puts on a statement typed by a user.
evallimits_t query_user_limits(int source_rows);
