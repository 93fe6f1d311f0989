// Package format helpers: integrity hash, LZO1X, and the writer the packer
// uses. The reader lives in resmanager.cpp.
#include "resource/respackage.h"

#include "common/platform/scramble.h"

#include <lzo/lzo1x.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Four independent multiply-rotate lanes over 8-byte words, so the hash of a
// 20 MB executable costs a few milliseconds rather than a byte-serial chain.
struct hasher_t {
    // The starting values and multipliers are part of the package format: changing one changes
    // every integrity text, and existing packages would be refused as modified.
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    uint64_t total = 0;
    unsigned char tail[32];
    // Between calls this is 0 to 31; a full tail is hashed at once.
    int tail_len = 0;

    static uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
    // The word is put together byte by byte, lowest first, so the hash does not depend on the
    // machine's byte order.
    static uint64_t load64(const unsigned char* p)
    {
        uint64_t v = 0;
        for (int i = 7; i >= 0; i--)
            v = v << 8 | p[i];
        return v;
    }
    void block(const unsigned char* p)
    {
        for (int j = 0; j < 4; j++)
            lane[j] = rotl((lane[j] ^ load64(p + 8 * j)) * 0x9E3779B97F4A7C15ull, 31);
    }
    // The result does not depend on how the input is split, which lets package_integrity feed
    // pieces and package_integrity_of a whole block. For example, 40 bytes make one block and
    // leave 8 in the tail.
    void add(const unsigned char* p, size_t n)
    {
        total += n;
        if (tail_len) {
            while (n && tail_len < 32) {
                tail[tail_len++] = *p++;
                n--;
            }
            // Returning here keeps the partial tail, which the copy at the end would otherwise
            // overwrite.
            if (tail_len < 32)
                return;
            block(tail);
            tail_len = 0;
        }
        for (; n >= 32; p += 32, n -= 32)
            block(p);
        std::memcpy(tail, p, n);
        tail_len = (int)n;
    }
    // The lanes are folded in order, then the leftover bytes one at a time, and the last shifts
    // spread high bits into low ones. The members are only read.
    uint64_t finish()
    {
        uint64_t h = total * 0xC2B2AE3D27D4EB4Full;
        for (int j = 0; j < 4; j++)
            h = rotl(h ^ lane[j] * 0x165667B19E3779F9ull, 27) * 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < tail_len; i++)
            h = (h ^ tail[i]) * 0x100000001B3ull;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }
};

// The text takes 31 characters and a NUL. Clearing the array first makes the two remaining bytes
// zero, so the same input gives the same trailer bytes.
void integrity_text(hasher_t& h, uint64_t length, char out[kIntegritySize])
{
    std::memset(out, 0, kIntegritySize);
    std::snprintf(out, kIntegritySize, "CMPK1 %016llx %08x", (unsigned long long)h.finish(), (unsigned)length);
}

bool lzo_ready()
{
    // The static runs lzo_init once, and a failure is remembered for later calls.
    static int state = lzo_init() == LZO_E_OK ? 1 : -1;
    return state > 0;
}

// Lowest byte first, as get_u32 reads it: 0x20050310 is stored as 10 03 05 20.
void put_u32(string_t& out, uint32_t v)
{
    char b[4] = {(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24)};
    out.append(b, 4);
}

uint32_t get_u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

bool write_all(FILE* f, const char* bytes, size_t n) { return n == 0 || std::fwrite(bytes, 1, n, f) == n; }
}

bool package_integrity(FILE* f, uint64_t length, char out[kIntegritySize])
{
    if (!f || fseeko(f, 0, SEEK_SET) != 0)
        return false;
    hasher_t h;
    // The buffer is static because a megabyte is much for a stack, so two calls must not run at
    // the same time.
    static unsigned char buf[1 << 20];
    uint64_t left = length;
    while (left > 0) {
        // Reading stops exactly at length, because the bytes behind it, such as the trailer, do
        // not belong to the hash.
        size_t want = left < sizeof buf ? (size_t)left : sizeof buf;
        size_t got = std::fread(buf, 1, want, f);
        if (got != want)
            return false;
        h.add(buf, got);
        left -= got;
    }
    integrity_text(h, length, out);
    return true;
}

void package_integrity_of(const char* bytes, uint64_t length, char out[kIntegritySize])
{
    hasher_t h;
    h.add((const unsigned char*)bytes, (size_t)length);
    integrity_text(h, length, out);
}

uint32_t lzo_unpack(const unsigned char* packed, uint32_t packed_size, unsigned char* out, uint32_t capacity)
{
    if (!lzo_ready() || !packed || !out || packed_size == 0)
        return 0;
    // On entry this holds the room in out; the library replaces it with the number of bytes
    // written.
    lzo_uint produced = capacity;
    int r = lzo1x_decompress_safe(packed, packed_size, out, &produced, nullptr);
    // LZO reports packed bytes left over after the end of the stream as an error too, so a wrong
    // packed_size is caught here.
    if (r != LZO_E_OK || produced > capacity)
        return 0;
    return (uint32_t)produced;
}

bool lzo_pack(const char* bytes, uint32_t size, string_t& out)
{
    if (!lzo_ready())
        return false;
    // Worst case of LZO1X-1 for incompressible input.
    uint64_t room = (uint64_t)size + size / 16 + 64 + 3;
    // The limit keeps the packed length within the int that string_t takes. A size of 1600 asks
    // for 1600 + 100 + 67 = 1767 bytes.
    if (room > 0x7ffffff0u)
        return false;
    unsigned char* dst = (unsigned char*)std::malloc((size_t)room);
    if (!dst)
        return false;
    // The work memory is shared between calls, so compression must not run in two threads at once.
    static lzo_align_t work[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
    lzo_uint made = (lzo_uint)room;
    bool ok = lzo1x_1_compress((const unsigned char*)bytes, size, dst, &made, work) == LZO_E_OK && made <= room;
    if (ok)
        out.assign((const char*)dst, (int)made);
    std::free(dst);
    return ok;
}

bool package_append(const char* exe, const array_t<package_input_t>& inputs)
{
    FILE* f = std::fopen(exe, "r+b");
    if (!f) {
        std::fprintf(stderr, "celdrapack: cannot open '%s': %s\n", exe, std::strerror(errno));
        return false;
    }
    // A package from an earlier run is cut off first, so packing twice
    // leaves one package.
    fseeko(f, 0, SEEK_END);
    off_t end = ftello(f);
    // From here on body is where the new entry list starts: the file's end, or the start of the
    // old list once that is cut off.
    off_t body = end;
    unsigned char t[kTrailerSize];
    // Only a plain package trailer is cut; a file ending in a chained one keeps it as part of the
    // body.
    if (end >= kTrailerSize && fseeko(f, end - kTrailerSize, SEEK_SET) == 0 && std::fread(t, 1, kTrailerSize, f) == kTrailerSize &&
        get_u32(t) == kPackageMagic && get_u32(t + 4) <= (uint64_t)end - kTrailerSize) {
        body = get_u32(t + 4);
        if (ftruncate(fileno(f), body) != 0) {
            std::fprintf(stderr, "celdrapack: cannot cut the old package of '%s': %s\n", exe, std::strerror(errno));
            std::fclose(f);
            return false;
        }
    }
    if (body > 0xFFFFFFF0) {
        std::fprintf(stderr, "celdrapack: '%s' is too large for a package\n", exe);
        std::fclose(f);
        return false;
    }
    if (inputs.count() == 0)
        return std::fclose(f) == 0;
    fseeko(f, body, SEEK_SET);
    uint64_t list_pos = 0;   // relative to the start of the entry list
    bool ok = true;
    for (int i = 0; i < inputs.count() && ok; i++) {
        const package_input_t& in = inputs[i];
        FILE* src = std::fopen(in.path.c_str(), "rb");
        if (!src) {
            std::fprintf(stderr, "celdrapack: cannot open '%s': %s\n", in.path.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        string_t bytes;
        char buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, src)) > 0 && bytes.length() < (int)kUnpackedMax)
            bytes.append(buf, (int)got);
        // A file that reaches the limit is refused, so a read that stopped early is not packed as
        // if it were complete.
        bool read_ok = !std::ferror(src) && bytes.length() < (int)kUnpackedMax;
        std::fclose(src);
        string_t packed;
        if (!read_ok || !lzo_pack(bytes.c_str(), (uint32_t)bytes.length(), packed)) {
            std::fprintf(stderr, "celdrapack: cannot pack '%s'\n", in.path.c_str());
            ok = false;
            break;
        }
        string_t header;
        // The 3 counts the NULs and the 7 the letters of "lzo1x-1".
        int texts = in.relative.length() + in.name.length() + 3 + 7;
        if (kHeaderFixed + texts > kHeaderMax) {
            std::fprintf(stderr, "celdrapack: the name of '%s' is too long for a package header\n", in.path.c_str());
            ok = false;
            break;
        }
        // The header stores where its own data begin, so its length must be known before it is
        // built. A first entry with "skin/a.bmp" and "a.bmp" has 25 bytes of texts, and its data
        // start at 4 + 12 + 25 = 41.
        uint64_t data_rel = list_pos + 4 + kHeaderFixed + texts;
        put_u32(header, (uint32_t)data_rel);
        put_u32(header, (uint32_t)bytes.length());
        put_u32(header, (uint32_t)packed.length());
        header.append(in.relative.c_str(), in.relative.length());
        header.append('\0');
        header.append("lzo1x-1", 7);
        header.append('\0');
        header.append(in.name.c_str(), in.name.length());
        header.append('\0');
        // The length word written in front stays unscrambled, since the reader needs it to know
        // how much to read.
        scramble_bytes(header.data(), header.length());
        string_t len;
        put_u32(len, (uint32_t)header.length());
        ok = write_all(f, len.c_str(), 4) && write_all(f, header.c_str(), header.length()) &&
             write_all(f, packed.c_str(), packed.length());
        list_pos = data_rel + packed.length();
        // Stopping a little short of 4 GB leaves room for the end mark and the trailer, 46 bytes
        // in all.
        if (body + list_pos > 0xFFFFFF00u) {
            std::fprintf(stderr, "celdrapack: the package grows beyond 4 GB\n");
            ok = false;
        }
    }
    if (ok) {
        string_t end_mark;
        put_u32(end_mark, kEntryListEnd);
        ok = write_all(f, end_mark.c_str(), 4);
    }
    package_trailer_t trailer;
    if (ok) {
        // The hash is read back through the same stream, so the written bytes must be flushed
        // first.
        std::fflush(f);
        // The covered part is the program, the entries and the 4-byte end mark: a body of 5000 and
        // a list of 200 give 5204, which is also where the trailer goes.
        uint64_t covered = (uint64_t)body + list_pos + 4;
        trailer.magic = kPackageMagic;
        trailer.offset = (uint32_t)body;
        // The seek is needed even though reading ended there, because a stream must be
        // repositioned between reading and writing.
        ok = package_integrity(f, covered, trailer.integrity) && fseeko(f, (off_t)covered, SEEK_SET) == 0;
        string_t t_bytes;
        put_u32(t_bytes, trailer.magic);
        put_u32(t_bytes, trailer.offset);
        t_bytes.append(trailer.integrity, kIntegritySize);
        ok = ok && write_all(f, t_bytes.c_str(), kTrailerSize);
    }
    // Closing flushes the last bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "celdrapack: writing '%s' failed; the package is cut off again\n", exe);
        // The cut goes back to body, which leaves the program without a package; one from an
        // earlier run is not restored.
        if (truncate(exe, body) != 0)
            std::fprintf(stderr, "celdrapack: cannot cut '%s': %s\n", exe, std::strerror(errno));
    }
    return ok;
}
