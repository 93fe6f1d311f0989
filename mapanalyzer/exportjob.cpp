// The worker side of an export written while the window goes on.
#include "mapanalyzer/exportjob.h"

#include <chrono>

// Copies what an export needs on the window's thread, then writes the sheet on a worker thread.
// start() runs take() before the thread exists, so write() finds the order, titles, frame and
// target ready. The worker sets done last; finished() polls it and joins, while cancel() raises
// the progress flag and joins at once.
std::atomic<bool> g_export_hold{false};

export_job_t::~export_job_t() { cancel(); }

void export_job_t::take(const table_t& table, const array_t<int32_t>& order, const char* sheet_name,
                        const strmap_t<string_t>& titles, const char* format_word, const char* target_path)
{
    // Only the address is kept, so the table must outlive the worker.
    table_ = &table;
    order_.resize(order.count());
    for (int i = 0; i < order.count(); i++)
        order_[i] = order[i];
    titles_ = titles;
    format = format_word ? format_word : "";
    target = target_path ? target_path : "";
    // The frame is made of nodes, which belong to the window's thread.
    sheet_frame_of(sheet_source_t::of(table, &order_), sheet_name, titles_, format.c_str(), frame_);
}

void export_job_t::write()
{
    // Cancel is tested here too, or cancel() would join a worker that the hold never lets go.
    while (g_export_hold.load() && !progress.cancel.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result = sheet_write_framed(sheet_source_t::of(*table_, &order_), frame_, target.c_str(), &progress, &error);
    // Pairs with the acquire in finished(): whoever sees done set also sees result and error.
    done.store(true, std::memory_order_release);
}

void export_job_t::start(const table_t& table, const array_t<int32_t>& order, const char* sheet_name,
                         const strmap_t<string_t>& titles, const char* format_word, const char* target_path)
{
    take(table, order, sheet_name, titles, format_word, target_path);
    worker = std::thread([this] { write(); });
}

bool export_job_t::finished()
{
    if (!done.load(std::memory_order_acquire))
        return false;
    if (worker.joinable())
        worker.join();
    return true;
}

void export_job_t::wait()
{
    if (worker.joinable())
        worker.join();
}

void export_job_t::cancel()
{
    if (!worker.joinable())
        return;
    progress.cancel.store(true);
    worker.join();
}
