// The worker side of a background map load.
#include "mapanalyzer/mapload.h"

// Parses a map on a worker thread that fills this object's own fields. The owner reads them once
// finished() has returned true. Destruction goes through cancel(), because destroying a
// std::thread that is still joinable ends the program.
map_load_t::~map_load_t() { cancel(); }

void map_load_t::start(const char* shown_path, const char* os_path, int threads, map_load_parts_t parts)
{
    path = shown_path ? shown_path : "";
    file = os_path ? os_path : "";
    worker = std::thread([this, threads, parts] {
        map_parse_options_t options;
        options.threads = threads;
        options.progress = &progress;
        // Boxes belong to the window's thread; the analyzer raises the check.
        options.undecorator_check = MAP_CHECK_LEAVE_TO_CALLER;
        ok = parse_map(file.c_str(), &functions, &info, &options);
        if (ok && parts == LOAD_FUNCTIONS_AND_SEGMENTS)
            ok = read_segment_table(file.c_str(), &segments);
        // A failed segment read lands here as well, and drops the function rows already parsed.
        if (!ok) {
            error = map_open_error();
            functions.clear();
        }
        done.store(true, std::memory_order_release);
    });
}

bool map_load_t::finished()
{
    if (!done.load(std::memory_order_acquire))
        return false;
    if (worker.joinable())
        worker.join();
    return true;
}

void map_load_t::cancel()
{
    progress.cancel.store(true);
    if (worker.joinable())
        worker.join();
    // Cleared only after the join, since the worker may write these until it ends.
    functions.clear();
    segments.destroy_children();
    ok = false;
}
