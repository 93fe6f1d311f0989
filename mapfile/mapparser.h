// The MAP file parser: the function table (public symbols of code segments)
// and the segment table of a linker map, as dataset rows.
#pragma once
#include "common/core/xmlnode.h"

// Appends one function row per public symbol of a code segment, in address
// order: dllname, funname, classname, objname, codesize, address. False when
// the file cannot be opened (nothing is added); the reason is then in
// map_open_error().
bool parse_map(const char* path, xmlnode_t* parent);

// Appends one row per line of the segment table: partsize, partname, partsegment.
bool read_segment_table(const char* path, xmlnode_t* parent);

// Both readers on a map already in memory (name is only for messages).
bool parse_map_text(const char* text, int len, xmlnode_t* parent);
bool read_segment_table_text(const char* text, int len, xmlnode_t* parent);

const char* map_open_error();
