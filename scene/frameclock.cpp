// The frame clock on std::chrono::steady_clock (nanosecond counts).
#include "scene/frameclock.h"

#include <chrono>

uint64_t frameclock_t::counter()
{
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(t).count();
}

void frameclock_t::reset()
{
    *this = frameclock_t();
    frequency = 1000000000ull;
    start = counter();
}

void frameclock_t::advance_to(uint64_t now)
{
    if (frequency == 0)
        return;   // never started
    double t = now > start ? (double)(now - start) / (double)frequency : 0.0;
    frames++;
    delta = t - total;
    total = t;
    // fps is recomputed at most twice a second so the figure stays readable.
    if (total - last_fps_time > 0.5) {
        fps = (float)(frames / (total - last_fps_time));
        frames = 0;
        last_fps_time = total;
    }
}
