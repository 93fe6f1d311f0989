// The stored configuration reader: any bytes are refused whole or read, and
// what is read writes back to a block that reads the same.
#include "common/platform/config.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    strmap_t<string_t> map;
    map.get("default") = "kept";
    if (!config_decode((const char*)data, (int64_t)size, map)) {
        if (map.count() != 1)
            std::abort();   // a refused block must change nothing
        return 0;
    }
    string_t again;
    config_encode(map, again);
    strmap_t<string_t> back;
    if (!config_decode(again.c_str(), again.length(), back) || back.count() != map.count())
        std::abort();
    for (int i = 0; i < map.count(); i++)
        if (!back.key(i).equals(map.key(i)) || !back.value(i).equals(map.value(i)))
            std::abort();
    return 0;
}
