// byte_reader_t: the one reader every decoder uses. It never runs past the
// end of its buffer: a read beyond it returns 0 and marks the reader as
// overrun, so a decoder checks once after a group of reads.
#pragma once
#include <cstddef>
#include <cstdint>

struct byte_reader_t {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool overrun = false;

    byte_reader_t(const uint8_t* bytes, size_t count) : data(bytes), size(bytes ? count : 0) {}

    size_t remaining() const { return pos < size ? size - pos : 0; }
    bool ok() const { return !overrun; }

    uint8_t u8()
    {
        if (pos >= size) {
            overrun = true;
            return 0;
        }
        return data[pos++];
    }
    uint16_t u16le() { uint16_t a = u8(); return (uint16_t)(a | u8() << 8); }
    uint16_t u16be() { uint16_t a = u8(); return (uint16_t)(a << 8 | u8()); }
    uint32_t u32le() { uint32_t a = u16le(); return a | (uint32_t)u16le() << 16; }
    uint32_t u32be() { uint32_t a = u16be(); return a << 16 | u16be(); }

    // The next n bytes, or null (and overrun) when fewer are left.
    const uint8_t* take(size_t n)
    {
        if (n > remaining()) {
            overrun = true;
            pos = size;
            return nullptr;
        }
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    bool skip(size_t n) { return take(n) != nullptr || n == 0; }
    // Absolute position; a position past the end overruns.
    bool seek(size_t at)
    {
        if (at > size) {
            overrun = true;
            pos = size;
            return false;
        }
        pos = at;
        return true;
    }
};

// Little-endian fields at fixed offsets of a header already known to be long enough.
inline uint16_t get_u16le(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t get_u32le(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
