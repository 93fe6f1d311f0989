// The key pool: an open-addressing table of entries, found by hash and bytes.
#include "common/core/strkey.h"

#include "common/core/alloc.h"
#include "common/core/hashindex.h"

#include <cstring>
#include <new>

namespace {

// Interns key texts so that equal texts share one counted entry. Acquiring probes linearly from
// the mixed hash and either adds a reference or inserts a new entry; the last release leaves a
// tombstone and destroys the entry. Tombstones count as used until grow rebuilds the table, which
// keeps null slots available to end each search.
struct pool_t {
    keyentry_t** slots = nullptr;   // null or a live entry; deleted slots hold the tombstone
    uint32_t capacity = 0;          // a power of two
    uint32_t live = 0;
    uint32_t used = 0;              // live + tombstones
};

// Only its address matters: it marks a deleted slot and is tested before an entry's fields are
// read.
keyentry_t g_tombstone_entry;
keyentry_t* const kTombstone = &g_tombstone_entry;

// Deliberately never destroyed: maps in static storage may release keys
// after the end of main.
pool_t& pool()
{
    static pool_t* p = new pool_t;
    return *p;
}

void grow(pool_t& p)
{
    uint32_t cap = p.capacity ? p.capacity * 2 : 64;
    // At capacity 64 a rebuild comes with 32 slots used: 15 live entries keep 64, 16 move to 128.
    if (p.live * 4 < p.capacity)
        cap = p.capacity;   // mostly tombstones: rebuild at the same size
    keyentry_t** fresh = (keyentry_t**)mem_alloc(sizeof(keyentry_t*) * cap, ALLOC_HASH);
    std::memset(fresh, 0, sizeof(keyentry_t*) * cap);
    for (uint32_t i = 0; i < p.capacity; i++) {
        keyentry_t* e = p.slots[i];
        if (!e || e == kTombstone)
            continue;
        uint32_t s = int_mix(e->hash) & (cap - 1);
        while (fresh[s])
            s = (s + 1) & (cap - 1);
        fresh[s] = e;
    }
    mem_free(p.slots, ALLOC_HASH);
    p.slots = fresh;
    p.capacity = cap;
    p.used = p.live;
}

}   // namespace

keyentry_t* strkey_acquire(const char* bytes, int len)
{
    pool_t& p = pool();
    // Runs before the slot is computed, since growing changes the mask. At most half the slots are
    // used after an insertion.
    if ((p.used + 1) * 2 > p.capacity)
        grow(p);
    uint32_t h = str_hash(bytes, len);
    uint32_t s = int_mix(h) & (p.capacity - 1);
    int64_t first_free = -1;
    for (;; s = (s + 1) & (p.capacity - 1)) {
        keyentry_t* e = p.slots[s];
        if (!e)
            break;
        if (e == kTombstone) {
            // The search goes on past a tombstone because the text may sit further along; the
            // first one is remembered for reuse and is already counted in used.
            if (first_free < 0)
                first_free = s;
            continue;
        }
        if (e->hash == h && e->text._Len == len && std::memcmp(e->text._Ptr, bytes, len) == 0) {
            e->refs.fetch_add(1, std::memory_order_relaxed);
            return e;
        }
    }
    keyentry_t* e = new (mem_alloc(sizeof(keyentry_t), ALLOC_SMALL)) keyentry_t;
    e->text.assign(bytes, len);
    e->hash = h;
    e->refs.store(1, std::memory_order_relaxed);
    if (first_free >= 0) {
        p.slots[first_free] = e;
    } else {
        p.slots[s] = e;
        p.used++;
    }
    p.live++;
    return e;
}

keyentry_t* strkey_acquire(keyentry_t* entry)
{
    entry->refs.fetch_add(1, std::memory_order_relaxed);
    return entry;
}

void strkey_acquire_many(keyentry_t* entry, int n)
{
    if (entry && n > 0)
        entry->refs.fetch_add(n, std::memory_order_relaxed);
}

void strkey_release(keyentry_t* entry)
{
    // fetch_sub returns the count before the decrement, so only the last holder goes on. The
    // acquire-release order makes other threads' earlier use of the entry visible before it is
    // destroyed.
    if (!entry || entry->refs.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    pool_t& p = pool();
    uint32_t s = int_mix(entry->hash) & (p.capacity - 1);
    while (p.slots[s] != entry)
        s = (s + 1) & (p.capacity - 1);
    // A null here would cut off entries that were placed further along the same probe path.
    p.slots[s] = kTombstone;
    p.live--;
    entry->~keyentry_t();
    mem_free(entry, ALLOC_SMALL);
}

int strkey_pool_size() { return (int)pool().live; }

strkey_t::strkey_t(const char* text) : entry(strkey_acquire(text, text ? (int)std::strlen(text) : 0)) {}
