// Counted heap allocation behind every container of the core library.
#include "common/core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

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
}   // namespace

void mem_install_new_handler() { std::set_new_handler(on_new_failed); }

void mem_free(void* block, int category)
{
    if (!block)
        return;
    alloc_count[category]--;
    std::free(block);
}

#if defined(__SANITIZE_ADDRESS__)
#define CELDRA_PAGES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELDRA_PAGES_FROM_HEAP 1
#endif
#endif

#ifndef CELDRA_PAGES_FROM_HEAP
namespace {
// The mapping's length sits before the block, in a header that keeps the
// block's alignment as malloc's.
const size_t kPagesHeader = 16;
}   // namespace
#endif

void* mem_alloc_pages(size_t bytes)
{
#ifdef CELDRA_PAGES_FROM_HEAP
    return mem_alloc(bytes, ALLOC_ARRAY);
#else
    size_t length = bytes + kPagesHeader;
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        mem_out_of_memory(bytes);
    alloc_count[ALLOC_ARRAY]++;
    *(size_t*)m = length;
    return (char*)m + kPagesHeader;
#endif
}

void mem_free_pages(void* block)
{
#ifdef CELDRA_PAGES_FROM_HEAP
    mem_free(block, ALLOC_ARRAY);
#else
    if (!block)
        return;
    alloc_count[ALLOC_ARRAY]--;
    char* m = (char*)block - kPagesHeader;
    ::munmap(m, *(size_t*)m);
#endif
}
