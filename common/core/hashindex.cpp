// Hash index tables: the build, chain insert and the mixing functions.
#include "common/core/hashindex.h"

#include "common/core/alloc.h"

#include <cstring>
#include <random>

namespace {

// The 128-bit product folded to 64 bits: each output bit depends on every
// bit of both inputs.
inline uint64_t fold_mul(uint64_t a, uint64_t b)
{
    __uint128_t r = (__uint128_t)a * b;
    return (uint64_t)r ^ (uint64_t)(r >> 64);
}

inline uint64_t read64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The last 1..8 bytes, zero-padded; reads only inside the key.
inline uint64_t read_tail(const char* p, int n)
{
    uint64_t v = 0;
    std::memcpy(&v, p, (size_t)n);
    return v;
}

const uint64_t kPrime0 = 0xa0761d6478bd642full, kPrime1 = 0xe7037ed1a0b428dbull, kPrime2 = 0x8ebc6af09c88c6e3ull;

// A fresh seed per process: keys crafted against one run's hash do not
// collide in another, so no input can be made to chain up in every run.
uint64_t make_seed()
{
    std::random_device device;
    uint64_t s = ((uint64_t)device() << 32) ^ device();
    return s ^ (uint64_t)(uintptr_t)&s;
}

// Made on first use: a key may be hashed during static initialisation.
uint64_t seed()
{
    static const uint64_t s = make_seed();
    return s;
}

}   // namespace

uint32_t str_hash(const char* bytes, int len)
{
    uint64_t h = seed() ^ fold_mul((uint64_t)len ^ kPrime0, kPrime1);
    int i = 0;
    for (; i + 16 <= len; i += 16)
        h = fold_mul(read64(bytes + i) ^ kPrime1, read64(bytes + i + 8) ^ h);
    int left = len - i;
    uint64_t a = 0, b = 0;
    if (left > 8) {
        a = read64(bytes + i);
        b = read_tail(bytes + i + 8, left - 8);
    } else if (left > 0) {
        a = read_tail(bytes + i, left);
    }
    h = fold_mul(a ^ kPrime1, b ^ h);
    h = fold_mul(h ^ kPrime2, (uint64_t)len ^ kPrime0);
    return (uint32_t)(h ^ (h >> 32));
}

uint32_t int_mix(uint32_t key)
{
    int32_t k = (int32_t)key;
    k = (int32_t)((uint32_t)k + ~((uint32_t)k << 15));
    k = k ^ (k >> 10);
    k = (int32_t)((uint32_t)k * 9u);
    k = k ^ (k >> 6);
    k = (int32_t)((uint32_t)k + ~((uint32_t)k << 11));
    k = k ^ (k >> 16);
    return (uint32_t)k;
}

uint32_t next_pow2(uint32_t v)
{
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

void hashindex_t::release()
{
    mem_free(buckets, ALLOC_HASH);
    mem_free(entries, ALLOC_HASH);
    buckets = entries = free_entry = nullptr;
    bucket_count = 0;
    mask = 0;
}

void hashindex_t::reset(int n, int minimum)
{
    int m = n > minimum ? n : minimum;
    reset_buckets((int32_t)next_pow2((uint32_t)m + 1));
}

void hashindex_t::reset_buckets(int32_t count)
{
    release();
    bucket_count = count;
    mask = (uint32_t)bucket_count - 1;
    buckets = (hashentry_t*)mem_alloc(sizeof(hashentry_t) * (size_t)bucket_count, ALLOC_HASH);
    entries = (hashentry_t*)mem_alloc(sizeof(hashentry_t) * (size_t)bucket_count, ALLOC_HASH);
    for (int i = 0; i < bucket_count; i++) {
        buckets[i] = {-1, nullptr};
        entries[i] = {-1, i + 1 < bucket_count ? &entries[i + 1] : nullptr};
    }
    free_entry = entries;
}

void hashindex_t::link(int32_t pos, uint32_t hash)
{
    hashentry_t* head = &buckets[int_mix(hash) & mask];
    if (head->pos < 0) {
        head->pos = pos;
        return;
    }
    while (head->next)
        head = head->next;
    hashentry_t* e = free_entry;
    free_entry = e->next;
    e->pos = pos;
    e->next = nullptr;
    head->next = e;
}

void intindex_t::rehash(const int32_t* keys, int n, int minimum)
{
    index.build(n, minimum, [keys](int i) { return (uint32_t)keys[i]; });
    if (n > 0)
        index.link(n - 1, (uint32_t)keys[n - 1]);
}

void intindex_t::insert(const int32_t* keys, int n)
{
    if (index.bucket_count == 0 || n > index.bucket_count) {
        rehash(keys, n, 0);
        return;
    }
    if (n == index.bucket_count) {
        // Reached the bucket count: rebuild, which links every position.
        rehash(keys, n, 0);
        return;
    }
    index.link(n - 1, (uint32_t)keys[n - 1]);
}

int intindex_t::find(const int32_t* keys, int n, int32_t key, int64_t* probes) const
{
    if (n == 0 || index.bucket_count == 0)
        return -1;
    return index.lookup((uint32_t)key, [keys, key](int32_t p) { return keys[p] == key; }, probes);
}
