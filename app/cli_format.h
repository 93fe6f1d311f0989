// The output formats of the command line's tables: tsv (the default, the
// program's bytes as stored), csv (RFC 4180), json (UTF-8) and text
// (aligned columns for a person, UTF-8, with totals). Every writer takes a
// table of dataset rows whose first row names the columns.
#pragma once
#include <cstdio>

#include "common/core/string.h"
#include "common/core/xmlnode.h"

enum cli_format_t { FORMAT_TSV, FORMAT_CSV, FORMAT_JSON, FORMAT_TEXT };

// "tsv", "csv", "json", "text"; false for anything else.
bool cli_format_of(const char* name, cli_format_t& format);

// Whether a column holds numbers (sizes, counts, deltas, aggregates): json
// writes its integer and decimal cells as numbers, text aligns it right.
bool column_is_number(const char* column);

// Writes the table. columns (a comma list) names the header of a table
// without rows. totals, when given, is one row of totals: json writes it
// after the rows (the document is then {"rows": [...], "totals": {...}}),
// text writes it as its last line; without it text sums the table's size
// and count columns.
void write_table(FILE* out, cli_format_t format, const xmlnode_t* table, const char* columns,
                 const xmlnode_t* totals = nullptr);
// The same for rows kept by column, every row in its place (no totals row).
struct table_t;
void write_column_table(FILE* out, cli_format_t format, const table_t& table, const char* columns);

// A table written a block of rows at a time, so that a large result need
// not be held whole: tsv, csv and json, byte for byte as write_table writes
// them (text aligns its columns over every row and cannot stream). columns
// (a comma list) names the columns; with_totals says that finish gets a
// totals row (json's document then becomes {"rows": [...], "totals": {...}}).
struct table_stream_t {
    table_stream_t(FILE* out, cli_format_t format, const char* columns, bool with_totals);
    ~table_stream_t();
    table_stream_t(const table_stream_t&) = delete;
    table_stream_t& operator=(const table_stream_t&) = delete;
    void rows(const xmlnode_t* block);
    void finish(const xmlnode_t* totals);

private:
    struct state_t;
    state_t* state;
};

// The JSON string of a code-page-936 text, quotes included: UTF-8, with
// quotes, backslashes and control bytes escaped and a byte that is no
// character of the code page written as U+FFFD.
void json_string(const char* text, int len, string_t& out);
// A CSV field: quoted when it holds a comma, a quote, a control byte or
// DEL, with inner quotes doubled.
void csv_field(const char* text, int len, string_t& out);
