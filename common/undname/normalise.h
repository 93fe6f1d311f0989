// Rewriting LLVM's text of an undecorated name into the Windows undecorator's spelling for flags
// 0xBFF. Knows only LLVM's output conventions; the demangling itself is undname.cpp's.
#pragma once
#include <cstddef>

// Writes the rewritten text of llvm[0, len) into out: at most out_size-1 bytes and a NUL
// (out_size must be at least 1). Returns the number of bytes written before the NUL.
size_t normalise_undecorated(const char* llvm, size_t len, char* out, size_t out_size);
