// The line reader, split and the tokenizer over arbitrary bytes.
#include "common/core/memfile.h"
#include "common/core/tokenizer.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* block = memfile_t::alloc_block((int32_t)size);
    if (size)
        std::memcpy(block, data, size);
    memfile_t f;
    f.open_memory("fuzz", block, (int32_t)size);
    string_t line;
    array_t<string_t> tokens;
    long total = 0;
    while (f.read_line(line)) {
        split(line, " \t", tokens);
        for (const string_t& t : tokens)
            total += t.length();
        if (total > (long)size)
            __builtin_trap();
    }
    // The view reader must see exactly the lines read_line copies.
    memfile_t g;
    char* copy = memfile_t::alloc_block((int32_t)size);
    if (size)
        std::memcpy(copy, data, size);
    g.open_memory("fuzz", copy, (int32_t)size);
    string_t a;
    const char* v;
    int vlen;
    memfile_t h;
    char* copy2 = memfile_t::alloc_block((int32_t)size);
    if (size)
        std::memcpy(copy2, data, size);
    h.open_memory("fuzz", copy2, (int32_t)size);
    while (true) {
        bool ra = g.read_line(a);
        bool rv = h.read_line_view(v, vlen);
        if (ra != rv)
            __builtin_trap();
        if (!ra)
            break;
        if (a.length() != vlen || std::memcmp(a.c_str(), v, (size_t)vlen) != 0)
            __builtin_trap();
    }
    tokenizer_t tk;
    tk.init(f.data, f.size, " ;\n");
    tk.comment = '#';
    while (tk.next_token()) {
    }
    tk.init(f.data, f.size, " ");
    while (tk.next_quoted()) {
    }
    return 0;
}
