// Heap bookkeeping for the containers: every block is counted per category.
// Nothing reads the counters; they exist so a debugger can see live blocks.
// Each thread keeps its own counts, so the parser's workers never contend
// for one cache line; a block freed on another thread than the one that
// allocated it moves one count between them.
#pragma once
#include <cstddef>
#include <cstdint>

enum alloc_category_t {
    ALLOC_STRING = 0,    // heap blocks of string_t
    ALLOC_ARRAY = 1,     // element storage of array_t
    ALLOC_DECODER = 2,   // lookup tables of the image decoders
    ALLOC_SMALL = 3,     // small objects allocated singly (index headers, node extras)
    ALLOC_HASH = 4,      // bucket and entry tables of hashindex_t
    ALLOC_CATEGORIES = 10
};

extern thread_local int32_t alloc_count[ALLOC_CATEGORIES];

// Exhausted memory ends the program with "celdramap: out of memory" on
// stderr and exit status 1: the containers have no error path for it.
void* mem_alloc(size_t bytes, int category);
[[noreturn]] void mem_out_of_memory(size_t bytes);
// Makes a failed operator new end the program the same way instead of
// throwing into code that has no exceptions.
void mem_install_new_handler();
void mem_free(void* block, int category);

// Large blocks straight from the system: freed, their pages go back at
// once. A parse frees hundreds of megabytes of scanned texts while the
// table takes as much again; from the heap, the freed blocks would stay
// with the process when the table's blocks do not happen to reuse them.
// (Sanitizer builds take them from the heap, which checks their bounds.)
void* mem_alloc_pages(size_t bytes);
void mem_free_pages(void* block);
