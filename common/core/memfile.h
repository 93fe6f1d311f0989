// memfile_t: a whole file held in memory with a line reader. The data block
// has two NUL bytes after the data, so text readers can run to a terminator.
#pragma once
#include <cstdint>

#include "common/core/string.h"

// Opens a regular file for reading without blocking on FIFOs or devices;
// returns the descriptor and its size, or -1 with *error_text saying why.
int open_regular_file(const char* path, int64_t* size, const char** error_text);

struct memfile_t {
    int32_t pos = 0;         // read position
    string_t name;           // the path it was opened from, or the name given
    int32_t size = 0;        // data bytes
    char* data = nullptr;    // owned; size + 2 bytes, the last two NUL

    memfile_t() = default;
    memfile_t(const memfile_t&) = delete;
    memfile_t& operator=(const memfile_t&) = delete;
    virtual ~memfile_t();
    virtual bool open_memory(const char* block_name, char* block, int32_t block_size);
    virtual bool open_file(const char* path);

    void close();
    char* detach();   // hands the block to the caller; the file is then empty
    uint32_t read_u32();
    bool read_line(string_t& line);
    // The same line as read_line, as a view into the data (valid while the
    // file is open); saves the copy for readers that only look at the line.
    bool read_line_view(const char*& line, int& len);
    // Why the last open_file failed (errno text), for the callers that report it.
    const char* last_error() const { return error_text; }

    // A block of size + 2 bytes with the two trailing NULs set, as open_memory takes.
    static char* alloc_block(int32_t block_size);
    static void free_block(char* block);

private:
    const char* error_text = "";
};

// The line rule of read_line over data[pos, size), for readers that keep
// their own position and may see files beyond 2 GB: a line ends at CR or LF
// (CR LF counts once), breaks at its front are dropped, and so is a trailing
// run of them that starts on a character boundary; the file's last line
// comes back as it stands. Advances pos past the line; false at the end.
bool next_line_view(const char* data, int64_t size, int64_t& pos, const char*& line, int64_t& len);
