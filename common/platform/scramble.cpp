// The scrambling key and routine shared by the package and the configuration.
#include "common/platform/scramble.h"

// "CeldraMap-Config&Pack1" with the high bit of every byte set.
const char g_scramble_key[23] = {
    '\xC3', '\xE5', '\xEC', '\xE4', '\xF2', '\xE1', '\xCD', '\xE1', '\xF0', '\xAD', '\xC3',
    '\xEF', '\xEE', '\xE6', '\xE9', '\xE7', '\xA6', '\xD0', '\xE1', '\xE3', '\xEB', '\xB1', 0};

void scramble_bytes(char* bytes, int count)
{
    int k = 0;
    for (int i = 0; i < count; i++) {
        bytes[i] ^= g_scramble_key[k++];
        if (!g_scramble_key[k])
            k = 0;
    }
}

bool scramble_would_collide(const char* bytes, int count)
{
    int k = 0;
    for (int i = 0; i < count; i++) {
        if (bytes[i] == g_scramble_key[k++])
            return true;
        if (!g_scramble_key[k])
            k = 0;
    }
    return false;
}
