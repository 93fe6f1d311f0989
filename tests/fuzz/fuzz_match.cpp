// match_extract on arbitrary text, pattern and format (split at the first two NULs).
#include "common/core/match.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in((const char*)data, size);
    size_t a = in.find('\0');
    size_t b = a == std::string::npos ? std::string::npos : in.find('\0', a + 1);
    std::string text = in.substr(0, a);
    std::string pattern = a == std::string::npos ? " 0[%]:[%]       [%] [%]" : in.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string format = b == std::string::npos ? "[%]\n[%]\n[%]\n[%]" : in.substr(b + 1);
    string_t t(text.data(), (int)text.size());
    string_t out = match_extract(t, pattern.c_str(), format.c_str());
    // Every output byte comes from the text or the format.
    if ((size_t)out.length() > text.size() + format.size())
        __builtin_trap();
    return 0;
}
