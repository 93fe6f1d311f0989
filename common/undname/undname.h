// Undecorating the names the Microsoft C++ compiler writes into MAP files, spelled the way the
// Windows undecorator spells them with flags 0xBFF (no keywords, return types, access or member
// types, no this qualifiers). Reading the files and splitting class from function is the parser's.
#pragma once

// Longest decorated name that is undecorated; the compiler itself hashes longer names, so a
// longer one is not a real name and stays as it is.
enum { UNDNAME_MAX_DECORATED = 4096 };

// Undecorates an MSVC-decorated name into out (out_size bytes, output always NUL-terminated and
// at most out_size-1 <= 4095 bytes). Returns false and copies the name unchanged when it does not
// undecorate (plain C names like "_printf" stay as they are).
bool undecorate_symbol(const char* decorated, char* out, int out_size);

// Whether the undecorator is usable (it is linked in; always true unless a self-test fails).
bool undecorator_available();
