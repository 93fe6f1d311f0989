// Undecorates MSVC names with LLVM's Microsoft demangler, under a memory budget that bounds the
// time any name can take, then rewrites LLVM's text into the Windows undecorator's spelling.

#include "common/undname/undname.h"

#include "common/undname/demangle_budget.h"
#include "common/undname/normalise.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
#include <llvm/Demangle/Demangle.h>
#pragma GCC diagnostic pop

namespace {

// What the flags 0xBFF drop and LLVM can leave out by itself; the rest is normalise.cpp's.
const llvm::MSDemangleFlags k_flags = llvm::MSDemangleFlags(
    llvm::MSDF_NoAccessSpecifier | llvm::MSDF_NoCallingConvention | llvm::MSDF_NoReturnType |
    llvm::MSDF_NoMemberType | llvm::MSDF_NoVariableType);

// Every one of 94,000 names from real maps undecorates within 24 KB; the budget grows with the
// name so that long names are not cut short, while a name built to expand exponentially costs
// at most about a millisecond.
size_t budget_for(size_t len) { return 64 * 1024 + 256 * len; }

struct demangle_call_t {
    const char* name;
    size_t len;
    char* text = nullptr;   // LLVM's result, in the budget region
    size_t text_len = 0;
};

void call_llvm(void* arg)
{
    demangle_call_t* c = static_cast<demangle_call_t*>(arg);
    size_t n_read = 0;
    int status = -1;
    char* r = llvm::microsoftDemangle(c->name, &n_read, nullptr, nullptr, &status, k_flags);
    // A name LLVM reads only in part is not one it understands: keep it decorated. The one
    // exception is the closing '@' of a "{for `B'}" table, which LLVM does not take.
    size_t rest = n_read;
    while (rest < c->len && c->name[rest] == '@') rest++;
    if (r && status == llvm::demangle_success && n_read > 0 && rest == c->len) {
        c->text = r;
        c->text_len = std::strlen(r);
    }
    // r lives in the budget region and goes with the next call; freeing it is not needed.
}

void copy_unchanged(const char* name, size_t len, char* out, int out_size)
{
    size_t n = len < size_t(out_size - 1) ? len : size_t(out_size - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

} // namespace

bool undecorate_symbol(const char* decorated, char* out, int out_size)
{
    if (!out || out_size <= 0) return false;
    if (!decorated) {
        out[0] = '\0';
        return false;
    }
    size_t len = strnlen(decorated, UNDNAME_MAX_DECORATED + 1);
    if (len == 0 || decorated[0] != '?' || len > UNDNAME_MAX_DECORATED) {
        copy_unchanged(decorated, len, out, out_size);
        return false;
    }
    demangle_call_t call{decorated, len};
    if (!run_with_budget(budget_for(len), call_llvm, &call) || call.text_len == 0) {
        copy_unchanged(decorated, len, out, out_size);
        return false;
    }
    // String literals: LLVM prints their bytes, the Windows undecorator only names them.
    if (std::strncmp(decorated, "??_C@_", 6) == 0) {
        static const char k_string[] = "`string'";
        copy_unchanged(k_string, sizeof k_string - 1, out, out_size);
        return true;
    }
    normalise_undecorated(call.text, call.text_len, out, size_t(out_size));
    return true;
}

bool undecorator_available()
{
    // Checked once: a demangler that does not read a plain member function is of no use.
    static const bool ok = [] {
        char buf[64];
        return undecorate_symbol("?Run@CApp@@QAEXXZ", buf, sizeof buf) &&
               std::strcmp(buf, "CApp::Run(void)") == 0;
    }();
    return ok;
}
