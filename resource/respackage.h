// The resource package format shared by the reader (resmanager_t) and the
// packer: trailer, scrambled entry headers, LZO1X data, and the integrity
// text that ties the trailer to the bytes in front of it.
//
// Integrity text: "CMPK1 " + 16 hexadecimal digits of a 64-bit hash of
// every byte in front of the trailer (the executable image and the entry
// list) + " " + 8 hexadecimal digits of that length. Covering the entry list
// as well as the image means a damaged package is refused when it is opened
// and start-up uses the loose files, instead of failing one load at a time.
#pragma once
#include <cstdint>
#include <cstdio>

#include "common/core/array.h"
#include "common/core/string.h"

const uint32_t kPackageMagic = 0x20050310;
const uint32_t kChainedMagic = 0x20051205;
const uint32_t kEntryListEnd = 0xFFFFFFFFu;
const int kTrailerSize = 42;
const int kIntegritySize = 34;
const int kHeaderMax = 512;            // the reader's header buffer
const int kHeaderFixed = 12;           // three integers before the texts
// A resource beyond this is not one of ours; the bound keeps a damaged
// header from asking for a huge buffer.
const uint32_t kUnpackedMax = 256u << 20;

#pragma pack(push, 1)
struct package_trailer_t {
    uint32_t magic;                       // kPackageMagic or kChainedMagic
    uint32_t offset;                      // where the entry list begins
    char integrity[kIntegritySize];       // NUL-terminated integrity text
};
struct entry_header_fixed_t {
    uint32_t data_offset;                 // relative to the start of the entry list
    uint32_t unpacked_size;
    uint32_t packed_size;
};
#pragma pack(pop)
static_assert(sizeof(package_trailer_t) == 42, "trailer layout");
static_assert(sizeof(entry_header_fixed_t) == 12, "entry header layout");

// The integrity text of the first length bytes of f (read from the start).
bool package_integrity(FILE* f, uint64_t length, char out[kIntegritySize]);
// The same over a block in memory (tests, the fuzz target).
void package_integrity_of(const char* bytes, uint64_t length, char out[kIntegritySize]);

// LZO1X decompression that never writes more than capacity bytes. Returns
// the bytes produced, or 0 for a bad stream, a stream that would overrun the
// capacity, or one that does not use the packed bytes exactly.
uint32_t lzo_unpack(const unsigned char* packed, uint32_t packed_size, unsigned char* out, uint32_t capacity);
// LZO1X-1 compression into a fresh string.
bool lzo_pack(const char* bytes, uint32_t size, string_t& out);

// One file to pack: its resource name (the file name) and where it is.
struct package_input_t {
    string_t name;      // stored as the entry's resource name
    string_t path;      // read from here
    string_t relative;  // stored as the first (informational) header text
};

// Appends the entry list and its trailer to exe, first cutting off a package
// that is already there; with no inputs the program is left without one.
// Reports each failure on stderr.
bool package_append(const char* exe, const array_t<package_input_t>& inputs);
