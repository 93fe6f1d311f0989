// frameclock_t: seconds since start-up, the time between frames and the
// frame rate, advanced once per frame tick from the steady clock.
#pragma once
#include <cstdint>

struct frameclock_t {
    double total = 0;           // seconds since the clock was started, as of the last frame
    double delta = 0;           // seconds between the last two frames
    float fps = 0;              // frames per second over the last measuring interval
    uint64_t start = 0;         // counter value when the clock was started
    uint64_t frequency = 0;     // counts per second
    double last_fps_time = 0;   // total when fps was last computed
    uint32_t frames = 0;        // frames since fps was last computed

    static uint64_t counter();   // steady clock, in counts of `frequency`
    void reset();                // start now; everything else 0
    void advance() { advance_to(counter()); }
    // The advance step with a given counter value (the frame tick passes now).
    void advance_to(uint64_t now);
};
