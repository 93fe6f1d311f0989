// log_capture_t: while one lives, the log is on and its messages collect in
// it instead of going to stderr; the log's earlier state comes back after.
#pragma once
#include <string>

#include "common/core/log.h"

struct log_capture_t {
    log_capture_t() : was_enabled(g_log_enabled)
    {
        log_set_sink(collect, this);
        log_enable(true);
    }
    ~log_capture_t()
    {
        log_enable(was_enabled);
        log_set_sink(nullptr, nullptr);
    }
    log_capture_t(const log_capture_t&) = delete;
    log_capture_t& operator=(const log_capture_t&) = delete;

    // What was logged since the capture began or the last take.
    std::string take()
    {
        std::string out;
        out.swap(text);
        return out;
    }

private:
    static void collect(void* self, const char* message) { static_cast<log_capture_t*>(self)->text += message; }
    std::string text;
    bool was_enabled;
};
