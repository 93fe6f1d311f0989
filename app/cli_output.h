// Writing datasets as TAB-separated text: a header of the first row's cell
// names, then each row's cells in that order, LF line ends, bytes as stored.
#pragma once
#include <cstdio>

#include "common/core/xmlnode.h"

struct table_t;

void print_dataset(FILE* out, const xmlnode_t* dataset);
// The same for rows kept by column: the header names the table's columns.
void print_column_table(FILE* out, const table_t& table);
// The header only, for a table that has no rows to take its names from.
void print_header(FILE* out, const char* const* names, int count);
// The same from a comma list of names.
void print_header(FILE* out, const char* columns);
