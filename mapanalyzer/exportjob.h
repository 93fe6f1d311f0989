// export_job_t: the shown table written as a workbook or page on a worker
// thread while the window goes on drawing and answering; the window polls it
// each frame, shows how many rows are written and reports its end. The job
// reads the table in place, in an order of its own: the window must leave
// that table's cells alone until the job has finished. Dropping it cancels.
#pragma once
#include <atomic>
#include <thread>

#include "common/core/array.h"
#include "common/core/string.h"
#include "common/core/strmap.h"
#include "common/script/table.h"
#include "export/sheet.h"

// While set, export workers wait before they write, until it is cleared or
// they are cancelled: tests act on the window while an export is under way.
extern std::atomic<bool> g_export_hold;

struct export_job_t {
    string_t format;                        // "excel" or "html"
    string_t target;                        // the file written (the system's spelling)
    sheet_progress_t progress;              // read by the window, written by the worker
    sheet_result_t result = SHEET_FAILED;   // valid once done
    string_t error;                         // why it failed, once done and failed
    std::atomic<bool> done{false};

    export_job_t() = default;
    export_job_t(const export_job_t&) = delete;
    export_job_t& operator=(const export_job_t&) = delete;
    ~export_job_t();

    // Starts the worker on the rows of `table` in `order` (copied, so that
    // the list may sort and filter its own order meanwhile).
    void start(const table_t& table, const array_t<int32_t>& order, const char* sheet_name,
               const strmap_t<string_t>& titles, const char* format, const char* target);
    int rows() const { return order_.count(); }
    bool reads(const table_t* table) const { return table_ == table; }
    // True once the worker has ended; joins it the first time.
    bool finished();
    // Waits for the worker to end, the file written whole.
    void wait();
    // Asks the worker to stop without waiting (removing a large temporary
    // file takes tens of milliseconds): finished() says when it has.
    void stop() { progress.cancel.store(true); }
    bool stopping() const { return progress.cancel.load(); }
    // Asks the worker to stop and waits for it: neither the temporary file
    // nor a partial target stays, and a file there before is left as it was.
    void cancel();

private:
    void take(const table_t& table, const array_t<int32_t>& order, const char* sheet_name,
              const strmap_t<string_t>& titles, const char* format, const char* target);
    void write();   // on the worker: touches no node and nothing of the window
    std::thread worker;
    const table_t* table_ = nullptr;
    array_t<int32_t> order_;
    string_t sheet_name_;
    strmap_t<string_t> titles_;
    sheet_frame_t frame_;
};
