// Serves the allocations of LLVM's demangler from a per-thread bump region with a byte budget.
// Back references let a short name expand exponentially (a 200-byte name took 48 s and 300 MB in
// the demangler); past the budget the demangling is abandoned with a longjmp. The demangler's
// frames own nothing but memory from this region, so the destructors the jump skips would only
// have freed memory that the next call reclaims by resetting the region.

#include "common/undname/demangle_budget.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define BUDGET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUDGET_ASAN 1
#endif
#endif
#ifdef BUDGET_ASAN
#include <sanitizer/asan_interface.h>
#define BUDGET_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BUDGET_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BUDGET_POISON(p, n) ((void)0)
#define BUDGET_UNPOISON(p, n) ((void)0)
#endif

namespace {

const size_t k_align = 16;
const size_t k_header = 16;    // each block's size, kept in front of it for realloc
const size_t k_redzone = 16;   // gap after each block, poisoned in sanitizer builds

struct region_t {
    char* base = nullptr;             // DEMANGLE_REGION_BYTES, allocated on first use
    size_t used = 0;                  // bytes handed out, headers and gaps included
    size_t limit = 0;                 // budget of the running call; 0 outside a call
    char* top = nullptr;              // block handed out last: realloc grows it in place
    std::jmp_buf* abort_to = nullptr; // where an exhausted budget returns to
    ~region_t() { std::free(base); }
};

thread_local region_t t_region;

size_t round_up(size_t n) { return (n + k_align - 1) & ~(k_align - 1); }

bool in_region(const region_t& r, const void* p)
{
    const char* c = static_cast<const char*>(p);
    return r.base && c >= r.base && c < r.base + DEMANGLE_REGION_BYTES;
}

size_t block_size(char* p)
{
    size_t n;
    BUDGET_UNPOISON(p - k_header, sizeof n);
    std::memcpy(&n, p - k_header, sizeof n);
    BUDGET_POISON(p - k_header, sizeof n);
    return n;
}

void set_block_size(char* p, size_t n)
{
    BUDGET_UNPOISON(p - k_header, sizeof n);
    std::memcpy(p - k_header, &n, sizeof n);
    BUDGET_POISON(p - k_header, sizeof n);
}

[[noreturn]] void exhausted(region_t& r) { std::longjmp(*r.abort_to, 1); }

void* region_alloc(region_t& r, size_t n)
{
    if (n > r.limit) exhausted(r);
    size_t need = k_header + round_up(n) + k_redzone;
    if (need > r.limit - r.used) exhausted(r);
    char* p = r.base + r.used + k_header;
    r.used += need;
    set_block_size(p, n);
    BUDGET_UNPOISON(p, n);
    r.top = p;
    return p;
}

void* region_realloc(region_t& r, char* p, size_t n)
{
    size_t old = block_size(p);
    if (n <= old) return p;
    if (p == r.top) {
        // The output buffers grow by doubling while nothing else is allocated: extend in place.
        if (n > r.limit) exhausted(r);
        size_t start = static_cast<size_t>(p - r.base);
        size_t end = start + round_up(n) + k_redzone;
        if (end > r.limit) exhausted(r);
        r.used = end;
        set_block_size(p, n);
        BUDGET_UNPOISON(p, n);
        return p;
    }
    void* q = region_alloc(r, n);
    std::memcpy(q, p, old);
    return q;
}

void region_free(region_t& r, char* p)
{
    BUDGET_POISON(p, block_size(p));
    if (p == r.top && r.limit) {
        // Scratch buffers are freed right after use; giving the space back keeps the budget for
        // what the name really needs.
        r.used = static_cast<size_t>(p - r.base) - k_header;
        r.top = nullptr;
    }
}

void region_reset(region_t& r)
{
    BUDGET_POISON(r.base, r.used);
    r.used = 0;
    r.top = nullptr;
}

} // namespace

// The rewritten demangler archive calls these instead of malloc, realloc, free, operator new,
// operator new[], operator delete and operator delete[].
extern "C" {

void* celdra_und_malloc(size_t n)
{
    region_t& r = t_region;
    return r.limit ? region_alloc(r, n) : std::malloc(n);
}

void* celdra_und_realloc(void* p, size_t n)
{
    region_t& r = t_region;
    if (!in_region(r, p)) {
        if (r.limit && !p) return region_alloc(r, n);
        return std::realloc(p, n);   // a buffer from outside; the demangler is never given one
    }
    if (r.limit) return region_realloc(r, static_cast<char*>(p), n);
    // A block of a finished call moves to the ordinary heap rather than into the region.
    size_t old = block_size(static_cast<char*>(p));
    void* q = std::malloc(n);
    if (q) std::memcpy(q, p, old < n ? old : n);
    return q;
}

void celdra_und_free(void* p)
{
    region_t& r = t_region;
    if (in_region(r, p))
        region_free(r, static_cast<char*>(p));
    else
        std::free(p);
}

void* celdra_und_new(size_t n)
{
    region_t& r = t_region;
    return r.limit ? region_alloc(r, n) : ::operator new(n);
}

void* celdra_und_new_array(size_t n)
{
    region_t& r = t_region;
    return r.limit ? region_alloc(r, n) : ::operator new[](n);
}

void celdra_und_delete(void* p)
{
    region_t& r = t_region;
    if (in_region(r, p))
        region_free(r, static_cast<char*>(p));
    else
        ::operator delete(p);
}

void celdra_und_delete_array(void* p)
{
    region_t& r = t_region;
    if (in_region(r, p))
        region_free(r, static_cast<char*>(p));
    else
        ::operator delete[](p);
}

} // extern "C"

bool run_with_budget(size_t budget, budget_work_t work, void* arg)
{
    region_t& r = t_region;
    if (!r.base) {
        r.base = static_cast<char*>(std::malloc(DEMANGLE_REGION_BYTES));
        if (!r.base) return false;
        BUDGET_POISON(r.base, DEMANGLE_REGION_BYTES);
    }
    region_reset(r);
    if (budget > DEMANGLE_REGION_BYTES) budget = DEMANGLE_REGION_BYTES;

    std::jmp_buf env;
    r.abort_to = &env;
    r.limit = budget;
    if (setjmp(env) != 0) {
        r.limit = 0;
        r.abort_to = nullptr;
        region_reset(r);
        return false;
    }
    work(arg);
    r.limit = 0;
    r.abort_to = nullptr;
    return true;
}
