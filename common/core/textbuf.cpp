// Chunked text buffer.
#include "common/core/textbuf.h"

#include "common/core/alloc.h"
#include "common/core/check.h"
#include "common/core/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Collects output in 16 KB chunks, so growing adds a chunk and moves no earlier bytes. The
// constructor and clear() leave at least one chunk in the list; write() and size() count on that,
// and on the last chunk alone being partly used. take_string() and save() walk the chunks in
// order, then empty the buffer for new text.
textbuf_t::textbuf_t() { chunks.push_back((char*)mem_alloc(kChunk, ALLOC_ARRAY)); }

textbuf_t::~textbuf_t()
{
    for (char* c : chunks)
        mem_free(c, ALLOC_ARRAY);
}

void textbuf_t::write(const char* bytes, int count)
{
    while (count > 0) {
        int room = kChunk - used;
        // A chunk filled exactly stays the last one until more bytes come. With used at 16000,
        // 1000 bytes go in as 384 here and 616 in a new chunk.
        if (room == 0) {
            chunks.push_back((char*)mem_alloc(kChunk, ALLOC_ARRAY));
            used = 0;
            room = kChunk;
        }
        int n = count < room ? count : room;
        std::memcpy(chunks.back() + used, bytes, n);
        used += n;
        bytes += n;
        count -= n;
    }
}

void textbuf_t::write_text(const char* text)
{
    if (text)
        write(text, (int)std::strlen(text));
}

void textbuf_t::printf(const char* fmt, ...)
{
    char scratch[1024];
    va_list args;
    va_start(args, fmt);
    format_text_v(scratch, sizeof scratch, fmt, args);
    va_end(args);
    write(scratch, (int)std::strlen(scratch));
}

void textbuf_t::take_string(string_t& out)
{
    int64_t total = size();
    ASSERT(total < 0x7fffffff);
    string_t result;
    result.reserve((int)total);
    for (int i = 0; i < chunks.count(); i++)
        result.append(chunks[i], i + 1 < chunks.count() ? kChunk : used);
    out.swap(result);
    clear();
}

bool textbuf_t::save(const char* path)
{
    // A null path or a failed open returns before clear(), so the content is still there; after
    // that the buffer is emptied even when a write fails.
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f)
        return false;
    bool ok = true;
    for (int i = 0; i < chunks.count() && ok; i++) {
        size_t n = (size_t)(i + 1 < chunks.count() ? kChunk : used);
        ok = std::fwrite(chunks[i], 1, n, f) == n;
    }
    // fclose stands first in the test so that it also runs after a failed write; it reports
    // buffered bytes that could not be flushed.
    ok = std::fclose(f) == 0 && ok;
    clear();
    return ok;
}

void textbuf_t::clear()
{
    for (int i = 1; i < chunks.count(); i++)
        mem_free(chunks[i], ALLOC_ARRAY);
    chunks.resize(1);
    used = 0;
}
