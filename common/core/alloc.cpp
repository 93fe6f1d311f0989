// Counted heap allocation behind every container of the core library.
#include "common/core/alloc.h"

#include <cstdio>
#include <cstdlib>

int32_t alloc_count[ALLOC_CATEGORIES];

void* mem_alloc(size_t bytes, int category)
{
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) {
        std::fprintf(stderr, "celdramap: out of memory (%zu bytes)\n", bytes);
        std::abort();
    }
    alloc_count[category]++;
    return block;
}

void mem_free(void* block, int category)
{
    if (!block)
        return;
    alloc_count[category]--;
    std::free(block);
}
