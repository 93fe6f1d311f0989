// The MAP file parser: the function table (public symbols of code segments)
// and the segment table of a linker map, as dataset rows.
#pragma once
#include "common/core/xmlnode.h"

#include <cstdint>

// What a parse learnt about the image besides its functions.
struct map_info_t {
    uint64_t load_address = 0;   // the preferred load address; 0 when the map names none
    bool wide = false;           // a 64-bit image: addresses have sixteen digits
};

// Appends one function row per public symbol of a code segment, in address
// order: dllname, funname, classname, objname, codesize, address. False when
// the file cannot be opened (nothing is added); the reason is then in
// map_open_error(). info, when given, receives the image's load address and width.
bool parse_map(const char* path, xmlnode_t* parent, map_info_t* info = nullptr);

// Appends one row per line of the segment table: partsize, partname,
// partsegment and partstart, the address where it starts (sixteen digits in
// a 64-bit map, as the function table's addresses).
bool read_segment_table(const char* path, xmlnode_t* parent);

// Both readers on a map already in memory (name is only for messages).
bool parse_map_text(const char* text, int len, xmlnode_t* parent, map_info_t* info = nullptr);
bool read_segment_table_text(const char* text, int len, xmlnode_t* parent);

const char* map_open_error();
