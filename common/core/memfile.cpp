// Memory files: whole-file reads and the line reader.
#include "common/core/memfile.h"

#include "common/core/alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char* memfile_t::alloc_block(int32_t block_size)
{
    char* block = (char*)mem_alloc((size_t)block_size + 2, ALLOC_ARRAY);
    block[block_size] = 0;
    block[block_size + 1] = 0;
    return block;
}

void memfile_t::free_block(char* block) { mem_free(block, ALLOC_ARRAY); }

memfile_t::~memfile_t() { close(); }

void memfile_t::close()
{
    free_block(data);
    data = nullptr;
    name.clear();
    size = 0;
    pos = 0;
}

char* memfile_t::detach()
{
    char* block = data;
    data = nullptr;
    name.clear();
    size = 0;
    pos = 0;
    return block;
}

bool memfile_t::open_memory(const char* block_name, char* block, int32_t block_size)
{
    if (!block_name || !block || block_size < 0)
        return false;
    close();
    name.assign(block_name);
    data = block;
    size = block_size;
    pos = 0;
    return true;
}

// Opened without blocking: a FIFO or a device named as the file would
// otherwise hang in open() before the regular-file check could refuse it.
int open_regular_file(const char* path, int64_t* size, const char** error_text)
{
    *error_text = "";
    if (!path || !*path) {
        *error_text = std::strerror(ENOENT);
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error_text = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error_text = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

bool memfile_t::open_file(const char* path)
{
    int64_t file_size = 0;
    int fd = open_regular_file(path, &file_size, &error_text);
    if (fd < 0)
        return false;
    // Sizes are 32-bit signed throughout; a file beyond 2 GB is refused.
    if (file_size > 0x7ffffff0LL) {
        error_text = std::strerror(EFBIG);
        ::close(fd);
        return false;
    }
    int32_t n = (int32_t)file_size;
    char* block = alloc_block(n);
    int32_t got = 0;
    bool failed = false;
    while (got < n) {
        ssize_t r = ::read(fd, block + got, (size_t)(n - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            failed = true;
            break;
        }
        if (r == 0)
            break;
        got += (int32_t)r;
    }
    ::close(fd);
    if (failed) {
        error_text = std::strerror(EIO);
        free_block(block);
        return false;
    }
    // A file that shrank while it was read keeps what was there.
    block[got] = 0;
    block[got + 1] = 0;
    close();
    name.assign(path);
    data = block;
    size = got;
    pos = 0;
    return true;
}

uint32_t memfile_t::read_u32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t b = pos + i < size ? (unsigned char)data[pos + i] : 0;
        v |= b << (8 * i);
    }
    pos += 4;
    return v;
}

// An empty line between LF line ends is absorbed into the next line; with
// CR LF line ends it comes back as an empty string. The trailing line of a
// file is returned untrimmed.
bool memfile_t::read_line(string_t& line)
{
    const char* p;
    int n;
    bool ok = read_line_view(p, n);
    line.assign(p, n);
    return ok;
}

bool memfile_t::read_line_view(const char*& line, int& len)
{
    if (!data) {
        line = "";
        len = 0;
        return false;
    }
    int64_t at = pos, n = 0;
    bool ok = next_line_view(data, size, at, line, n);
    pos = (int32_t)at;
    len = (int)n;
    return ok;
}

bool next_line_view(const char* data, int64_t size, int64_t& pos, const char*& line, int64_t& len)
{
    line = data + (pos < size ? pos : size);
    len = 0;
    if (pos >= size)
        return false;
    int64_t start = pos;
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t crs = ones * '\r', lfs = ones * '\n';
    for (int64_t i = pos; i < size; i++) {
        // Eight bytes at a time while none of them is a line break.
        while (i + 8 <= size) {
            uint64_t w;
            std::memcpy(&w, data + i, 8);
            uint64_t a = w ^ crs, b = w ^ lfs;
            if ((((a - ones) & ~a) | ((b - ones) & ~b)) & highs)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        int64_t n = i - start;
        if (n >= 1 && data[i - 1] == '\r')
            n--;
        if (n == 0)
            continue;
        pos = i + 1;
        const char* p = data + start;
        // The trim of read_line: line breaks off the front, and a trailing
        // run of them when it starts on a character boundary.
        while (n > 0 && (*p == '\r' || *p == '\n')) {
            p++;
            n--;
        }
        if (n > 0 && (p[n - 1] == '\r' || p[n - 1] == '\n')) {
            int64_t run = -1;
            for (int64_t k = 0; k < n;) {
                unsigned char b = (unsigned char)p[k];
                if (is_lead_byte(b) && k + 1 < n && !is_break_byte((unsigned char)p[k + 1])) {
                    run = -1;
                    k += 2;
                } else if (b == '\r' || b == '\n') {
                    if (run < 0)
                        run = k;
                    k++;
                } else {
                    run = -1;
                    k++;
                }
            }
            if (run >= 0)
                n = run;
        }
        line = p;
        len = n;
        return true;
    }
    pos = size;
    if (size == start)
        return false;
    line = data + start;
    len = size - start;
    return true;
}
