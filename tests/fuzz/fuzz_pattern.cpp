// Pattern compiling and searching on arbitrary bytes: the pattern up to the
// first NUL, the text after it, searched whole and line by line.
#include "common/core/pattern.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in((const char*)data, size);
    const size_t cut = in.find('\0');
    const std::string pattern = in.substr(0, cut);
    const std::string text = cut == std::string::npos ? "CApp::Run(void)\tapp.obj\t\xB2\xE2\t" : in.substr(cut + 1);
    for (pattern_case_t mode : {PATTERN_EXACT, PATTERN_FOLD}) {
        pattern_t p;
        if (!p.compile(pattern.data(), (int)pattern.size(), mode))
            continue;
        pattern_search_t search(p), pairs(p);
        size_t from = 0, before = 0, before_end = 0;
        bool before_found = false;
        for (int line = 0; from <= text.size(); line++) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            const bool found = search.find(text.data() + from, (int64_t)(end - from));
            // A match holds the literal that rows are skipped by (exact case: the text is not folded).
            if (found && mode == PATTERN_EXACT && text.substr(from, end - from).find(p.literal()) == std::string::npos)
                __builtin_trap();
            // Two lines side by side answer as each alone.
            if (line % 2) {
                bool a = false, b = false;
                pairs.find_pair(text.data() + before, (int64_t)(before_end - before), text.data() + from,
                                (int64_t)(end - from), &a, &b);
                if (a != before_found || b != found)
                    __builtin_trap();
            }
            before = from;
            before_end = end;
            before_found = found;
            from = end + 1;
        }
    }
    return 0;
}
