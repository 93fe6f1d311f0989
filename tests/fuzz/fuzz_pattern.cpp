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
        pattern_search_t search(p);
        size_t from = 0;
        while (from <= text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            // A match holds the literal that rows are skipped by (exact case: the text is not folded).
            if (search.find(text.data() + from, (int64_t)(end - from)) && mode == PATTERN_EXACT &&
                text.substr(from, end - from).find(p.literal()) == std::string::npos)
                __builtin_trap();
            from = end + 1;
        }
    }
    return 0;
}
