// The window's export of a million-function table: written at once (the
// window stood still that long), then on the worker with the window's
// thread polling it each 10 ms frame as the analyzer does, and a cancel
// half-way. Figures: the time to the file, the longest frame the window
// thread spends on the export (start, polls, end), and how soon a cancel
// is over (the frames from the request to the end) with no file left.
// Usage: bench_export_worker [MAP] (default: the generated 1,000,000-symbol
// map of bench_parse_map).
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "export/sheet.h"
#include "mapanalyzer/exportjob.h"
#include "mapfile/mapparser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

void add_titles(strmap_t<string_t>& titles)
{
    const char* const pairs[][2] = {{"dllname", "Dll"},     {"objname", "CppFilename"}, {"codesize", "CodeSize"},
                                    {"classname", "Class"}, {"address", "Address"},     {"funname", "Function"}};
    for (const auto& p : pairs)
        titles.get(p[0]) = p[1];
}

struct frames_t {
    double longest = 0;   // seconds the window thread spent in one frame on the export
    int count = 0;
    clock_type::time_point stop_asked{};
};

// Polls as the window's frame does, until the job ends or `stop_at` rows
// are written (then cancels); the frame's own wait is not counted.
void poll(export_job_t& job, frames_t& frames, int stop_at)
{
    for (;;) {
        auto t = clock_type::now();
        bool done = job.finished();
        volatile int written = job.progress.rows_written.load();
        if (!done && stop_at > 0 && written >= stop_at && !job.stopping()) {
            job.stop();
            frames.stop_asked = clock_type::now();
        }
        double spent = seconds_since(t);
        frames.longest = spent > frames.longest ? spent : frames.longest;
        frames.count++;
        if (done)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
}   // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "/tmp/celdra_bench_1m.map";
    if (argc <= 1 && access(path.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        if (std::system((gen + " 1000000 " + path).c_str()) != 0)
            return 1;
    }
    table_t table;
    if (!parse_map(path.c_str(), &table)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    array_t<int32_t> order;
    for (int r = table.rows - 1; r >= 0; r--)
        order.push_back(r);
    strmap_t<string_t> titles;
    add_titles(titles);
    std::printf("%d function rows of %s\n", table.rows, path.c_str());
    const std::string out = "/tmp/celdra_bench_export." + std::to_string(getpid());
    for (const char* format : {"excel", "html"}) {
        auto t0 = clock_type::now();
        if (!sheet_export_source_to(sheet_source_t::of(table, &order), "bench.map", titles, format, out.c_str(),
                                    SHEET_NO_OPEN, nullptr))
            return 1;
        const double at_once = seconds_since(t0);

        export_job_t job;
        frames_t frames;
        t0 = clock_type::now();
        job.start(table, order, "bench.map", titles, format, out.c_str());
        frames.longest = seconds_since(t0);   // the start is a frame of its own
        poll(job, frames, 0);
        const double on_worker = seconds_since(t0);
        if (job.result != SHEET_WRITTEN)
            return 1;
        std::remove(out.c_str());

        export_job_t stopped;
        frames_t cancel_frames;
        stopped.start(table, order, "bench.map", titles, format, out.c_str());
        poll(stopped, cancel_frames, table.rows / 2);
        const double stop_took = seconds_since(cancel_frames.stop_asked);
        const bool left = access(out.c_str(), F_OK) == 0;

        std::printf(
            "%-6s at once %6.3f s (window still)   on the worker %6.3f s (%.2fx), longest frame %6.2f ms "
            "of %d   cancel half-way: longest frame %6.2f ms, over in %6.1f ms, file left: %s\n",
            format, at_once, on_worker, on_worker / at_once, frames.longest * 1e3, frames.count,
            cancel_frames.longest * 1e3, stop_took * 1e3, left ? "YES" : "no");
    }
    return 0;
}
