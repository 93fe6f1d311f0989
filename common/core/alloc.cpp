// Counted heap allocation behind every container of the core library.
#include "common/core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <new>

thread_local int32_t alloc_count[ALLOC_CATEGORIES];

void* mem_alloc(size_t bytes, int category)
{
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        mem_out_of_memory(bytes);
    alloc_count[category]++;
    return block;
}

void mem_out_of_memory(size_t bytes)
{
    // No allocation from here on: the message is a fixed text and a number.
    if (bytes)
        std::fprintf(stderr, "celdramap: out of memory (%zu bytes)\n", bytes);
    else
        std::fputs("celdramap: out of memory\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

namespace {
void on_new_failed() { mem_out_of_memory(0); }
}

void mem_install_new_handler() { std::set_new_handler(on_new_failed); }

void mem_free(void* block, int category)
{
    if (!block)
        return;
    alloc_count[category]--;
    std::free(block);
}
