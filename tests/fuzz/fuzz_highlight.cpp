// The source colouring over arbitrary bytes, line by line with the states
// carried over: with the escapes taken out, each line is its input again.
#include "ui/tools/highlighter.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in((const char*)data, size);
    bool has_escape_byte = in.find('\v') != std::string::npos;
    highlighter_t h;
    size_t start = 0;
    while (start <= in.size()) {
        size_t end = in.find('\n', start);
        if (end == std::string::npos)
            end = in.size();
        textbuf_t out;
        h.highlight_line(in.data() + start, (int)(end - start), out);
        string_t s;
        out.take_string(s);
        std::string plain;
        for (int i = 0; i < s.length(); i++) {
            if (s[i] == '\v' && !has_escape_byte) {
                i += 3;
                continue;
            }
            plain += s[i];
        }
        if (!has_escape_byte && plain != in.substr(start, end - start))
            __builtin_trap();
        start = end + 1;
    }
    return 0;
}
