// Reading the locale variables.
#include "common/platform/locale.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

// The first non-empty variable decides alone, so LC_ALL=C with LANG=zh_CN.UTF-8 gives
// LANGUAGE_ENGLISH.
system_language_t system_default_language()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return std::strncmp(v, "zh", 2) == 0 ? LANGUAGE_CHINESE : LANGUAGE_ENGLISH;
    }
    return LANGUAGE_ENGLISH;
}
