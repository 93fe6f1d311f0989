// The line reader, split and the tokenizer over arbitrary bytes.
#include "common/core/memfile.h"
#include "common/core/tokenizer.h"

#include <cstdint>
#include <cstring>

namespace {
// The line rule written out plainly, to hold the fast reader to it: a line
// ends at CR or LF unless it would be empty (then it runs on), a CR before
// the break is not part of it, line breaks are trimmed off both ends, and a
// last line without a break is returned as it is.
bool reference_line(const char* data, int size, int& pos, string_t& line)
{
    line.truncate(0);
    if (pos >= size)
        return false;
    int start = pos;
    for (int i = pos; i < size; i++) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        int n = i - start;
        if (n >= 1 && data[i - 1] == '\r')
            n--;
        if (n == 0)
            continue;
        line.assign(data + start, n);
        line.trim("\r\n");
        pos = i + 1;
        return true;
    }
    pos = size;
    if (size == start)
        return false;
    line.assign(data + start, size - start);
    return true;
}
}   // namespace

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
    // The fast reader must find exactly the lines of the plain rule.
    f.pos = 0;
    int ref_pos = 0;
    string_t want;
    const char* v;
    int vlen;
    while (true) {
        bool rr = reference_line(f.data, f.size, ref_pos, want);
        bool rv = f.read_line_view(v, vlen);
        if (rr != rv)
            __builtin_trap();
        if (!rr)
            break;
        if (want.length() != vlen || std::memcmp(want.c_str(), v, (size_t)vlen) != 0 || ref_pos != f.pos)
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
