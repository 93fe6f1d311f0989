// Arbitrary bytes as a decorated name: the undecorator must come back, stay within the buffer
// and terminate it, for any buffer size.

#include "common/undname/undname.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks a small buffer now and then; the rest is the name.
    int out_size = data[0] < 16 ? data[0] + 1 : 4096;
    std::vector<char> name(data + 1, data + size);
    name.push_back('\0');
    std::vector<char> out(size_t(out_size) + 1, '\x7f');
    bool ok = undecorate_symbol(name.data(), out.data(), out_size);
    size_t n = strnlen(out.data(), size_t(out_size));
    if (n >= size_t(out_size) || out[size_t(out_size)] != '\x7f') std::abort();
    // A name that does not undecorate comes back unchanged.
    if (!ok && std::strncmp(out.data(), name.data(), n) != 0) std::abort();
    return 0;
}
