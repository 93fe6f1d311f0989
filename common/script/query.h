// The SELECT executor: query_split cuts a statement into its clauses,
// query_select runs them over a dataset and returns a new dataset. The
// expressions are the script engine's (expparse.h, expctx.h). The executor
// never shows anything: it returns what went wrong, and the caller shows it.
#pragma once
#include "common/core/array.h"
#include "common/core/string.h"
#include "common/script/dataset.h"
#include "common/script/expctx.h"
#include "common/script/table.h"

// What stopped a query, or spoiled its result.
enum query_error_kind_t {
    QUERY_OK = 0,
    QUERY_NO_ROWS,          // the source has no rows
    QUERY_BAD_SELECT,       // the select list does not compile or names no columns
    QUERY_COUNT_EMPTY,      // an aggregate without an argument
    QUERY_NO_FIELD,         // an aggregate over a column the source's first row lacks
    QUERY_GROUP_COLUMN,     // a GROUP BY term that is no select column
    QUERY_ORDER_COLUMN,     // an ORDER BY term that is no select column
    QUERY_WHERE_FAILED,     // WHERE failed on a row: the result holds the rows before it
    QUERY_TOO_EXPENSIVE     // a user limit stopped it
};

struct query_error_t {
    query_error_kind_t kind = QUERY_OK;
    string_t english;
    string_t chinese;   // code page 936

    const string_t& text(bool in_english) const { return in_english ? english : chinese; }
};

// The text of the message box the window shows for an error, or null for
// the kinds that the window reports without one.
const char* query_error_box_text(const query_error_t& error);

struct query_t {
    string_t select;   // the words after "select"
    string_t where;
    string_t group;    // after "group", without the word that follows it ("by")
    string_t having;
    string_t order;    // after "order", without the word that follows it
    string_t limit;
    string_t from;     // read, never used
    string_t error;    // error texts appended by query_select (see query.cpp)
    query_error_t failure;   // set by query_select; kind QUERY_OK when all went well
    array_t<string_t> columns;   // the result's column names, also when no row passes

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

// The result rows (owned by the caller), or null; query.failure says why.
// A WHERE that fails on a row returns the rows before it and says so too.
dataset_t* query_select(query_t& query, dataset_t* source);
// The same over a column table's rows (those `order` lists, in its order,
// when given), as over the records table_rows makes of them, without them.
// With by_column, a select whose items give a cell on every row (every
// group's) leaves its rows there instead, sorted and cut (its columns the
// result rows' cells, in their order; the records returned are then none),
// so a result of a million rows needs no record each either. by_column has
// no rows when the result comes as records (always for ORDER BY with LIMIT,
// whose few rows are kept as records while the rows go by).
dataset_t* query_select(query_t& query, const table_t& source, const array_t<int32_t>* order = nullptr,
                        table_t* by_column = nullptr);

// query_split and query_select in one call, for statements typed by a user;
// columns, when given, receives the result's column names.
dataset_t* query_run(const char* statement, dataset_t* source, const evallimits_t& limits, query_error_t& error,
                     array_t<string_t>* columns = nullptr);
dataset_t* query_run(const char* statement, const table_t& source, const evallimits_t& limits, query_error_t& error,
                     array_t<string_t>* columns = nullptr, table_t* by_column = nullptr);

// The bounds the command line puts on a statement typed by a user.
evallimits_t query_user_limits(int source_rows);
