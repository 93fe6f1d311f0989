// Finding the function that contains a crash address.
//
// A crash address belongs to the function with the greatest start at or
// below it: a fault on a function's first instruction (a stack overflow in
// its prologue, a call through a bad pointer to a valid entry) is that
// function's. A return address of a call stack points just past its call, so
// it is looked up one byte lower: a call that ends a function still names
// its caller, not the next function.
#pragma once
#include "common/core/array.h"
#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"

#include <cstdint>

enum crash_lookup_t {
    CRASH_FOUND,         // the row names the function
    CRASH_NOT_FOUND,     // no function starts at or below the address
    CRASH_BAD_ROW,       // a row's address cell is not eight or sixteen digits
    CRASH_BAD_INPUT,     // the typed text is not an address
    CRASH_OTHER_MODULE   // module+0xOFFSET names another module than the map's
};

// One typed address.
struct crash_address_t {
    uint64_t value = 0;     // the absolute address, or the offset from the image base
    bool offset = false;    // typed as module+0xOFFSET or +0xOFFSET
    string_t module;        // the module name before the "+", when one was typed
    string_t normalised;    // the canonical text, for the history: 00401A2F, 0000000140001000, app.exe+0x1C
    string_t text;          // the address as it was written, without the blanks around it
};

// Reads one address: 1 to 16 hexadecimal digits with or without 0x/0X, the
// debugger's backtick between the two halves (00000001`40001000), or an
// offset from the image base as module+0xOFFSET or +0xOFFSET. Blanks around
// it are ignored. False for anything else, also for empty text.
bool parse_crash_address(const char* text, int len, crash_address_t& out);

// The first address-looking token of a line of a pasted call stack, or the
// whole line when it is an address by itself. A stack line's bare hex words
// need eight digits or more, so frame numbers and line numbers are not taken
// for addresses; 0x numbers, backticked addresses and module+0xOFFSET count
// at any length. False for a line without one (headers, blank lines).
bool find_address_in_line(const char* line, int len, crash_address_t& out);

struct crash_options_t {
    uint64_t load_address = 0;     // the map's preferred load address: offsets count from it
    bool wide = false;             // a 64-bit map: 32-bit maps know no address above 32 bits
    bool rebase = false;           // the module was loaded at actual_base instead
    uint64_t actual_base = 0;
    bool return_address = false;   // look the address up one byte lower
    const char* module = nullptr;   // the map's image name (map_info_t::module): an offset
                                    // typed for another module is not looked up
};

// Whether a module name typed with an offset names the map's image: letter
// case, a folder, a .dll/.exe-style ending and the debugger's "_" for "."
// do not count (C:\game\HL.DLL, hl and hl.dll are all "hl").
bool same_module(const char* typed, const char* image);

// The start addresses of a table's rows, ordered once for many lookups.
struct crash_index_t {
    array_t<uint64_t> starts;    // by row
    array_t<int32_t> order;      // rows by ascending start, equal starts in row order
    array_t<int32_t> bad_rows;   // rows whose address cell is malformed, ascending
    bool bad_row = false;        // some row's address cell is malformed

    explicit crash_index_t(const xmlnode_t* table);
    // The rows of a column table, by their "address" cells.
    explicit crash_index_t(const table_t& table);
    // The row of the greatest start at or below address, or -1.
    int row_at_or_below(uint64_t address) const;
    // The same over the rows a list shows: `shown` lists rows in the list's
    // order (sorted, or only a filter's matches). Returns the place in
    // `shown` of the row of the greatest start at or below address, of rows
    // that start there the one shown last, as a lookup over those rows as
    // a table of their own answers; -1 for none.
    int shown_at_or_below(uint64_t address, const array_t<int32_t>& shown) const;
    // Whether a row that `shown` lists has a malformed address cell.
    bool shows_bad_row(const array_t<int32_t>& shown) const;

private:
    void sort_rows();
};

struct crash_answer_t {
    crash_lookup_t status = CRASH_NOT_FOUND;
    int row = -1;              // the found row's index in the table
    uint64_t address = 0;      // the address in the map's terms (after offsets and rebasing)
    uint64_t offset = 0;       // address minus the found function's start
    string_t normalised;       // the typed address in canonical form (empty for bad input)
    const char* english = "";  // the message for anything but CRASH_FOUND
    const char* chinese = "";  // the same in the second language (code page 936)
};

// Looks one address up over the rows of a table (their "address" cells, in
// whatever order the rows are). With `shown`, over the rows it lists
// (crash_index_t::shown_at_or_below), and the answer's row is a place in it.
crash_answer_t crash_lookup(const crash_index_t& index, const crash_address_t& address, const crash_options_t& options,
                            const array_t<int32_t>* shown = nullptr);

// The dialog's lookup: the typed text over the rows of table. The message
// fields say what went wrong in both languages.
crash_answer_t crash_lookup_text(const xmlnode_t* table, const char* typed, const crash_options_t& options);
// The same over an index made before, and the rows `shown` lists (null: all).
crash_answer_t crash_lookup_text(const crash_index_t& index, const char* typed, const crash_options_t& options,
                                 const array_t<int32_t>* shown = nullptr);

// "Foo::Bar(int)+0x1C" for the found row: class and function name, then the
// offset when it is not 0.
void crash_location_text(const xmlnode_t* row, uint64_t offset, string_t& out);
// The same for a row of a column table.
void crash_location_text(const table_t& table, int row, uint64_t offset, string_t& out);
