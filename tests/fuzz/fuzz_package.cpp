// The package reader on any file: trailer, chained trailer, entry headers and
// LZO data. The integrity field is recomputed for the input, so the fuzzer
// reaches the entry list instead of stopping at the check.
#include "resource/resmanager.h"
#include "resource/respackage.h"
#include "resource/xmlfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
uint32_t get_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

const std::string& scratch_path()
{
    static std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/celdra-fuzz-package-" +
                              std::to_string(getpid());
    return path;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::string bytes((const char*)data, size);
    if (size >= (size_t)kTrailerSize) {
        size_t trailer = size - kTrailerSize;
        if (get_u32(data + trailer) == kChainedMagic) {
            uint32_t end = get_u32(data + trailer + 4);
            trailer = end >= (uint32_t)kTrailerSize && end <= trailer ? end - kTrailerSize : size;
        }
        if (trailer < size && get_u32(data + trailer) == kPackageMagic) {
            char text[kIntegritySize];
            package_integrity_of(bytes.data(), trailer, text);
            std::memcpy(&bytes[trailer + 8], text, kIntegritySize);
        }
    }
    const std::string& path = scratch_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    resmanager_t res;
    if (res.open_package(path.c_str()) == PACKAGE_OK) {
        for (int i = 0; i < res.entries.count() && i < 8; i++) {
            memfile_t m;
            res.load(res.entries[i]->name.c_str(), m);
            xmlfile_t doc;
            res.load(res.entries[i]->name.c_str(), doc);
        }
    }

    // The decompressor straight on the input, with a capacity from its first bytes.
    if (size >= 2) {
        uint32_t cap = (data[0] | data[1] << 8) & 0x3FFF;
        std::string out(cap + 16, '\x5a');
        uint32_t made = lzo_unpack(data + 2, (uint32_t)(size - 2), (unsigned char*)&out[0], cap);
        if (made > cap || out.compare(cap, 16, std::string(16, '\x5a')) != 0)
            __builtin_trap();
    }
    return 0;
}
