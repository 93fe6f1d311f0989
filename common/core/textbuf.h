// textbuf_t: a chunked output buffer. Writers of megabytes of markup append
// here; writes only ever copy into the last 16 KB chunk.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"

struct textbuf_t {
    static const int kChunk = 16384;

    array_t<char*> chunks;   // every chunk but the last is full
    int32_t used = 0;        // bytes used in the last chunk

    textbuf_t();
    textbuf_t(const textbuf_t&) = delete;
    textbuf_t& operator=(const textbuf_t&) = delete;
    virtual ~textbuf_t();

    void write(const char* bytes, int count);
    void write_text(const char* text);
    void printf(const char* fmt, ...);   // formatted into 1024 bytes first
    int64_t size() const { return (int64_t)(chunks.count() - 1) * kChunk + used; }
    void take_string(string_t& out);     // the whole content; the buffer is emptied
    bool save(const char* path);         // false when the file cannot be written; empties the buffer
    void clear();                        // keeps the first chunk
};
