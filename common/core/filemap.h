// filemap_t: a whole file seen in place, for readers of large inputs (a MAP
// file of several gigabytes): the pages come from the file on demand and are
// given back when it closes, so nothing is copied and sizes are 64-bit.
#pragma once
#include <cstdint>

struct filemap_t {
    const char* data = nullptr;   // size bytes, read-only; not NUL-terminated
    int64_t size = 0;

    filemap_t() = default;
    filemap_t(const filemap_t&) = delete;
    filemap_t& operator=(const filemap_t&) = delete;
    ~filemap_t() { close(); }

    // Opens a regular file without blocking on FIFOs or devices; false with
    // the reason in error() otherwise.
    bool open(const char* path);
    void close();
    const char* error() const { return error_text; }
    // Lets go of the pages wholly inside [offset, offset + bytes) that a
    // reader is done with, so that a file larger than the memory it may
    // take is read through without all of it staying resident. The data
    // stays valid: a later read of those bytes fetches them again.
    void release(int64_t offset, int64_t bytes) const;

private:
    void* mapping = nullptr;   // what munmap gets back; null for an empty file
    int64_t mapped = 0;
    const char* error_text = "";
};

// Runs work(arg) on the calling thread so that reading a page of a mapped
// file that the file no longer has (another program cut the file short
// meanwhile) ends the work and returns false, instead of ending the
// program with SIGBUS. Any thread may run guarded work at once.
bool filemap_guard(void (*work)(void* arg), void* arg);
