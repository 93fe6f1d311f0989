// Undecoration speed on a map's worth of names: about 1,000,000 generated public symbols in the
// mix of real maps (member functions, templates of the standard library, special members, plain
// C names), undecorated once each, against LLVM's demangler called bare on the same names.

#include "common/undname/undname.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <llvm/Demangle/Demangle.h>
#pragma GCC diagnostic pop

namespace {

// Shapes seen in the public lists of real maps; %s is a class name, %d a number.
const char* const k_shapes[] = {
    "?Update%d@%s@@QAEXXZ",
    "?Get%d@%s@@QBEHHPBD@Z",
    "??1%s@@UAE@XZ",
    "??0%s@@QAE@ABV0@@Z",
    "??_G%s@@UAEPAXI@Z",
    "?Think%d@%s@@UAEXM@Z",
    "?Spawn%d@%s@@QAE_NPAVidEntity@@ABVidVec3@@@Z",
    "?push_back@?$vector@PAV%s@@V?$allocator@PAV%s@@@std@@@std@@QAEXABQAV%s@@@Z",
    "?find%d@%s@@QEBAPEAXAEBV?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@2@@std@@@Z",
    "??$_Construct%d@PAD@?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@2@@std@@QAEXPAD0@Z",
    "??8%s@@QBE_NABV0@@Z",
    "?Callback%d@%s@@SGJPAUHWND__@@IIJ@Z",
    "_G_Func%d",
    "_memcpy",
    "_sub_%d@12",
};

const char* const k_classes[] = {"CApp", "idPlayer", "CBaseEntity", "idWeapon", "CGameRules",
                                 "idPhysics_Player", "CHudMenu", "idAI", "Str"};

// The fixed seed makes each run produce the same list, so timings of different runs compare like
// with like.
std::vector<std::string> make_names(size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    char buf[512];
    unsigned seed = 12345;
    for (size_t i = 0; i < count; i++) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. Its lowest bits
        // repeat with very short periods, so the shape is picked from bit 8 upwards and the class
        // from bit 20 upwards.
        seed = seed * 1103515245u + 12345u;
        const char* shape = k_shapes[(seed >> 8) % (sizeof k_shapes / sizeof *k_shapes)];
        const char* cls = k_classes[(seed >> 20) % (sizeof k_classes / sizeof *k_classes)];
        std::string s;
        // Substitute every %s with the class and every %d with a number.
        for (const char* p = shape; *p; p++) {
            // A shape with several %s gets the same class in each place. For example,
            // ?Get%d@%s@@QBEHHPBD@Z with CApp at i = 1000 becomes ?Get3@CApp@@QBEHHPBD@Z, since
            // 1000 % 997 is 3. A shape without placeholders is copied unchanged.
            if (p[0] == '%' && p[1] == 's') {
                s += cls;
                p++;
            } else if (p[0] == '%' && p[1] == 'd') {
                std::snprintf(buf, sizeof buf, "%u", unsigned(i % 997));
                s += buf;
                p++;
            } else {
                s += *p;
            }
        }
        names.push_back(s);
    }
    return names;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main()
{
    const size_t count = 1000000;
    // The names are built before the clock starts, so generating them costs neither measurement
    // anything.
    std::vector<std::string> names = make_names(count);

    char out[4096];
    size_t undecorated = 0, bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& n : names) {
        // The length is added whatever the call returns, so this loop relies on out holding a
        // terminated string after a refused name too. One buffer serves the whole list, which
        // keeps allocation by the caller out of the time.
        if (undecorate_symbol(n.c_str(), out, sizeof out)) undecorated++;
        bytes += std::strlen(out);
    }
    double ours = seconds_since(t0);

    const auto flags = llvm::MSDemangleFlags(llvm::MSDF_NoAccessSpecifier | llvm::MSDF_NoCallingConvention |
                                             llvm::MSDF_NoReturnType | llvm::MSDF_NoMemberType |
                                             llvm::MSDF_NoVariableType);
    size_t bare_bytes = 0;
    t0 = std::chrono::steady_clock::now();
    for (const std::string& n : names) {
        // Three of the fifteen shapes are C names starting with an underscore, about a fifth of
        // the list, and they never reach this demangler. They still count in the per-name figure
        // below, which divides by the full count.
        if (n[0] != '?') continue;
        int status = 0;
        // With no buffer passed in, the demangler allocates its result with malloc, so it must be
        // released with free, not delete. It returns null for a name it can't parse. Both the
        // allocation and the release are part of the measured time.
        char* r = llvm::microsoftDemangle(n.c_str(), nullptr, nullptr, nullptr, &status, flags);
        if (r) {
            bare_bytes += std::strlen(r);
            std::free(r);
        }
    }
    double bare = seconds_since(t0);

    std::printf("undecorate_symbol: %zu names (%zu undecorated, %zu bytes out) in %.3f s: %.1f ns/name\n",
                count, undecorated, bytes, ours, ours * 1e9 / double(count));
    std::printf("bare llvm::microsoftDemangle (malloc, no normalising): %.3f s: %.1f ns/name\n", bare,
                bare * 1e9 / double(count));
    // The load share sets the total time against 2.5 s: 0.5 s for the million names would print
    // 20%, and 500 ns/name above.
    std::printf("ratio undecorate_symbol / bare LLVM: %.2f; share of a 2.5 s load budget: %.0f%%\n",
                ours / bare, ours / 2.5 * 100.0);
    return 0;
}
