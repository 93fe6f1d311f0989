// hashindex_t: a chained hash index over positions of a separate key array.
// It never stores keys; callers hand it a hash per position and a matcher.
#pragma once
#include <cstdint>

// A hash of every byte of the key, seeded afresh in each process. Nothing
// observable depends on its values: orders follow insertion, not hashes.
uint32_t str_hash(const char* bytes, int len);
uint32_t int_mix(uint32_t key);
uint32_t next_pow2(uint32_t v);                  // smallest power of two above the top bit

struct hashentry_t {
    int32_t pos;          // key position, -1 when empty
    hashentry_t* next;    // next entry of the chain
};

struct hashindex_t {
    int32_t bucket_count = 0;       // a power of two
    uint32_t mask = 0;              // bucket_count - 1
    hashentry_t* buckets = nullptr; // bucket_count heads (category 4)
    hashentry_t* entries = nullptr; // bucket_count overflow entries (category 4)
    hashentry_t* free_entry = nullptr;

    hashindex_t() = default;
    hashindex_t(const hashindex_t&) = delete;
    hashindex_t& operator=(const hashindex_t&) = delete;
    ~hashindex_t() { release(); }

    void release();
    // Empty tables for max(n, minimum) + 1 rounded up to a power of two.
    void reset(int n, int minimum);
    void reset_buckets(int32_t count);   // empty tables of exactly count buckets
    // Chains position pos under a hash; the caller rebuilds first when the
    // key count has reached the bucket count, so the pool never runs out.
    void link(int32_t pos, uint32_t hash);

    // The position whose key matches, -1 when none; *probes (when given)
    // grows by the keys compared, so a caller with a budget can charge them.
    template <typename Match>
    int32_t lookup(uint32_t hash, Match match, int64_t* probes = nullptr) const
    {
        const hashentry_t* e = &buckets[int_mix(hash) & mask];
        if (e->pos < 0)
            return -1;
        int64_t n = 0;
        int32_t found = -1;
        for (; e; e = e->next) {
            n++;
            if (match(e->pos)) {
                found = e->pos;
                break;
            }
        }
        if (probes)
            *probes += n;
        return found;
    }

    // Rebuild over n positions, inserting 0 .. n-2 (the caller inserts n-1).
    template <typename HashOf>
    void build(int n, int minimum, HashOf hash_of)
    {
        reset(n, minimum);
        for (int i = 0; i + 1 < n; i++)
            link(i, hash_of(i));
    }
};

// An index over an array of 32-bit keys (bucket = int_mix of the value).
struct intindex_t {
    hashindex_t index;
    void rehash(const int32_t* keys, int n, int minimum);
    void insert(const int32_t* keys, int n);   // keys[n-1] was just appended
    int find(const int32_t* keys, int n, int32_t key, int64_t* probes = nullptr) const;
};
