// The program's scrambling key and the XOR routine that hides package
// headers and the stored configuration. Obfuscation only: it keeps casual
// editors away from the bytes, it protects nothing.
#pragma once

// 22 key bytes and a terminating NUL. Every key byte is 0x80 or above, so a
// byte below 0x80 (all of ASCII) never scrambles to NUL.
extern const char g_scramble_key[23];
const int kScrambleKeyLength = 22;

// XOR each byte with the key, the key position starting at 0 for this run and
// wrapping after the last key byte. Applying it twice restores the bytes.
void scramble_bytes(char* bytes, int count);

// True when scrambling the run would turn one of its bytes into NUL.
bool scramble_would_collide(const char* bytes, int count);
