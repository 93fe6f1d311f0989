// The MAP file parser: the function table (public symbols of code segments)
// and the segment table of a linker map, as dataset rows.
#pragma once
#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "common/script/table.h"

#include <atomic>
#include <cstdint>

// What a parse learnt about the image besides its functions.
struct map_info_t {
    uint64_t load_address = 0;   // the preferred load address; 0 when the map names none
    bool wide = false;           // a 64-bit image: addresses have sixteen digits
    string_t module;             // the image's name from the map's first line ("hl"), or empty
};

// Progress of a load that another thread watches, and its way to stop it.
struct map_progress_t {
    std::atomic<int64_t> bytes_total{0};   // size of the map
    std::atomic<int64_t> bytes_read{0};    // bytes scanned so far
    std::atomic<int64_t> symbols{0};       // public symbol lines found so far
    std::atomic<int64_t> rows_total{0};    // function rows to make, known once the scan is done
    std::atomic<int64_t> rows_built{0};    // function rows made so far
    std::atomic<bool> cancel{false};       // set to stop the load; it then fails with no rows added
};

// Who raises the check for a missing undecorator: a parse on a worker
// thread leaves it to the caller, as only the window's thread shows boxes.
enum map_check_t { MAP_CHECK_RAISE, MAP_CHECK_LEAVE_TO_CALLER };

// How a parse spreads over threads. The result is the same for every value.
struct map_parse_options_t {
    int threads = 0;                      // 0: map_default_threads()
    int64_t chunk_bytes = 0;              // scan piece size; 0 picks one from the size and threads
    map_progress_t* progress = nullptr;   // optional
    map_check_t undecorator_check = MAP_CHECK_RAISE;
};

// The thread count of a parse that asks for none: set from the command line
// or the settings; 0 (the start value) means one per core.
void map_set_default_threads(int threads);
int map_default_threads();

// Appends one function row per public symbol of a code segment, in address
// order: dllname, funname, classname, objname, codesize, address. False when
// the file cannot be opened or the load was cancelled (nothing is added); the
// reason is then in map_open_error(). info, when given, receives the image's
// load address and width.
bool parse_map(const char* path, xmlnode_t* parent, map_info_t* info = nullptr,
               const map_parse_options_t* options = nullptr);
// The same rows appended to a column table (its six columns are added when
// missing), a fraction of the records' memory.
bool parse_map(const char* path, table_t* table, map_info_t* info = nullptr,
               const map_parse_options_t* options = nullptr);

// Appends one row per line of the segment table: partsize, partname,
// partsegment and partstart, the address where it starts (sixteen digits in
// a 64-bit map, as the function table's addresses).
bool read_segment_table(const char* path, xmlnode_t* parent);

// Both readers on a map already in memory.
bool parse_map_text(const char* text, int64_t len, xmlnode_t* parent, map_info_t* info = nullptr,
                    const map_parse_options_t* options = nullptr);
bool parse_map_text(const char* text, int64_t len, table_t* table, map_info_t* info = nullptr,
                    const map_parse_options_t* options = nullptr);
bool read_segment_table_text(const char* text, int64_t len, xmlnode_t* parent);

// Why the last parse_map or read_segment_table on this thread failed.
const char* map_open_error();
