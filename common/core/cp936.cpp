// Code page 936 character lengths: lead and trail byte ranges only.
#include "common/core/cp936.h"

int cp936_char_length(const unsigned char* p)
{
    unsigned char a = p[0];
    if (a < 0x80)
        return 1;
    if (a == 0x80)
        return 1;
    if (a == 0xFF)
        return 0;
    unsigned char b = p[1];
    if (b >= 0x40 && b <= 0xFE && b != 0x7F)
        return 2;
    if (b >= 0x30 && b <= 0x39 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39)
        return 4;
    return 0;
}
