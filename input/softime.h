// softime_t: the built-in input method: its three code tables ("system.ime"),
// the code being typed, its candidates and paging, and the per-frame step that
// turns keys of the input state into composition, candidate and typed text.
// No SDL here; the operating system's input method lives in host/ime_sdl.cpp.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/resource_loader.h"
#include "common/core/string.h"
#include "common/core/strmap.h"
#include "input/inputstate.h"

enum softime_mode_t : int32_t {
    SOFTIME_OFF = 0,
    SOFTIME_PINYIN = 1,
    SOFTIME_SHAPE_PINYIN = 2   // five-stroke codes first, then pinyin
};

// Candidate markers: the first byte of every entry of `candidates`.
const char kCandidateExact = '0';
const char kCandidateCompletion = '1';
const char kCandidateAssociation = '2';

struct softime_t {
    static const int kPageSize = 10;   // candidates shown at once
    static const int kPageStep = 9;    // pages overlap by one candidate
    static const int kWordMax = 510;   // longest committed word or shown code, bytes

    string_t code;                     // the letters typed so far
    array_t<string_t> candidates;      // the shown page; each begins with its marker
    int32_t cursor = 0;                // position in code, bytes
    int32_t first_candidate = 0;       // number of the first candidate shown
    int32_t mode = SOFTIME_OFF;        // softime_mode_t
    strmap_t<string_t> shape_table;    // code -> LF-separated words
    strmap_t<string_t> pinyin_table;
    strmap_t<string_t> phrase_table;   // phrase -> (unused) value; keys are the associations
    bool load_warned = false;          // the missing-table warning was logged since the mode went on

    // Replaces the three tables with those of a "system.ime" block. All or
    // nothing: a block that is not exactly three well-formed tables changes
    // nothing and returns false.
    bool load_tables(const char* data, int32_t size);
    bool needs_tables() const { return mode != SOFTIME_OFF && pinyin_table.count() == 0; }

    // One frame: F1, letters, digits, Space and the editing keys of
    // in.pressed; keys used here are taken out of the pressed array.
    void step(inputstate_t& in);

    void set_mode(int32_t new_mode, inputstate_t& in);
    // The candidates of the code, page first_candidate, shown in the input state.
    void refresh(inputstate_t& in);
    // Commits shown candidate n (1-based) as typed text and offers associations.
    void choose(int n, inputstate_t& in);
    void clear(inputstate_t& in);

private:
    void lookup(const strmap_t<string_t>& table, int& number);
    void keep(char marker, const char* word, int len, int& number);
    void show(inputstate_t& in) const;
    void commit_code(inputstate_t& in);
};

// The input-method step of the frame tick: loads "system.ime" through the
// loader while the method is on and has no tables (logging a warning once
// per switch-on when it cannot), then runs the step.
void softime_frame_step(softime_t& ime, inputstate_t& in, const resource_loader_t& resources);
