// Hash index tables: the build, chain insert and the mixing functions.
#include "common/core/hashindex.h"

#include "common/core/alloc.h"

uint32_t str_hash(const char* bytes, int len)
{
    uint32_t h = 0;
    for (int i = 0; i < len; i++)
        h = h * 32 + (unsigned char)bytes[i];
    return h;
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

int intindex_t::find(const int32_t* keys, int n, int32_t key) const
{
    if (n == 0 || index.bucket_count == 0)
        return -1;
    return index.lookup((uint32_t)key, [keys, key](int32_t p) { return keys[p] == key; });
}
