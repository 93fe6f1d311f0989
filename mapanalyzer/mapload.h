// map_load_t: one map parsed on a worker thread while the window goes on
// drawing and answering; the window polls it each frame, shows its progress
// and takes its rows once it is done. Dropping it cancels the parse.
#pragma once
#include <atomic>
#include <thread>

#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "mapfile/mapparser.h"

// What a load reads besides the function rows.
enum map_load_parts_t {
    LOAD_FUNCTIONS,               // the map shown: its segments are read when the view asks
    LOAD_FUNCTIONS_AND_SEGMENTS   // a baseline: the file may change before a view asks
};

struct map_load_t {
    string_t path;             // as the user named it (code page 936)
    map_progress_t progress;   // read by the window, written by the worker
    table_t functions;         // the function rows, once done and ok
    xmlnode_t segments;        // the segment table, when asked for, once done and ok
    map_info_t info;
    bool ok = false;   // valid once done
    string_t error;    // why it failed, once done and not ok
    std::atomic<bool> done{false};

    map_load_t() = default;
    map_load_t(const map_load_t&) = delete;
    map_load_t& operator=(const map_load_t&) = delete;
    ~map_load_t();

    // Starts the worker on os_path (the file name in the system's spelling).
    void start(const char* shown_path, const char* os_path, int threads, map_load_parts_t parts = LOAD_FUNCTIONS);
    // True once the worker has ended; joins it the first time.
    bool finished();
    // Asks the worker to stop and waits for it; the rows are then empty.
    void cancel();

private:
    std::thread worker;
    string_t file;
};
