// A per-thread memory budget for LLVM's demangler. The demangler's archive is rewritten at build
// time so that its malloc, realloc, free, new and delete come here; this file is the only user.
#pragma once
#include <cstddef>

typedef void (*budget_work_t)(void* arg);

// Runs work(arg) with every allocation of the demangler served from this thread's region and
// limited to budget bytes in all. Returns false when the budget ran out: the work was abandoned
// part-way and everything it allocated is gone. Memory the work obtained stays valid until the
// next call on this thread.
bool run_with_budget(size_t budget, budget_work_t work, void* arg);

// Largest budget a call may ask for (the size of each thread's region).
enum { DEMANGLE_REGION_BYTES = 4 << 20 };
