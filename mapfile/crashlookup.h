// Finding the function that contains a crash address: the function with the
// greatest start address strictly below it (a return address that equals the
// next function's start still names its caller).
#pragma once
#include "common/core/string.h"
#include "common/core/xmlnode.h"

enum crash_lookup_t {
    CRASH_FOUND,       // *row names the function
    CRASH_NOT_FOUND,   // "Not find crash address!"
    CRASH_BAD_ROW      // a row's address cell is not eight digits: "error"
};

// "0x" (lower case) comes off the front, then "0" is put in front until the
// text has eight bytes.
void normalise_crash_address(string_t& text);

// Looks the typed address up over the rows of table (their "address" cells,
// in row order, whatever order the rows are in). normalised receives the
// address text as it was read.
crash_lookup_t find_crash_row(const xmlnode_t* table, const char* typed, int* row, string_t* normalised);
