// Shared key texts for strmap_t. Maps of the same kind (the cells of a
// million dataset rows, the attributes of parsed elements) use the same few
// key texts; each distinct text is stored once with a count of its users.
#pragma once
#include <atomic>
#include <cstdint>

#include "common/core/string.h"

// The counts are atomic because a map load builds rows on other threads
// while the window goes on using the same keys; the pool's table itself
// changes only on the main thread (a key that other threads use has a
// holder there, such as the parser's static strkey_t).
struct keyentry_t {
    string_t text;                  // the key text; never changes while referenced
    uint32_t hash;                  // str_hash of the text
    std::atomic<int32_t> refs{0};   // maps holding it
};

// A new reference to the entry of the text (created on first use).
keyentry_t* strkey_acquire(const char* bytes, int len);
keyentry_t* strkey_acquire(keyentry_t* entry);   // one more reference
// n more references at once, for maps that other threads fill
// (strmap_t::append_acquired).
void strkey_acquire_many(keyentry_t* entry, int n);
void strkey_release(keyentry_t* entry);
int strkey_pool_size();

// A key held by a caller for repeated fast inserts (the parser's column names).
struct strkey_t {
    keyentry_t* entry;
    explicit strkey_t(const char* text);
    strkey_t(const strkey_t& o) : entry(strkey_acquire(o.entry)) {}
    strkey_t& operator=(const strkey_t&) = delete;
    ~strkey_t() { strkey_release(entry); }
    const char* c_str() const { return entry->text.c_str(); }
};
