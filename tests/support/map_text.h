// Small MAP files written by the tests, in the linker's layout: code at RVA
// 0x1000-0x9000 (segment 1), data at 0x9000-0xA000 and uninitialised data
// at 0xA000-0xB000 (segment 2, both of class DATA as the linker writes
// them), and the public symbols given.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct map_symbol_t {
    const char* name;     // decorated
    const char* object;   // "lib:obj.obj" or "obj.obj"
    uint64_t rva;         // from the load address
};

// wide: a 64-bit image (load address above 4 GB, sixteen-digit addresses).
inline std::string map_text(const std::vector<map_symbol_t>& symbols, bool wide = false)
{
    const uint64_t base = wide ? 0x140000000ull : 0x400000ull;
    const int digits = wide ? 16 : 8;
    char line[512];
    std::string t = " test\r\n\r\n Timestamp is 6b29d1eb (Tue Dec 22 01:27:07 2026)\r\n\r\n";
    std::snprintf(line, sizeof line, " Preferred load address is %0*llx\r\n\r\n", digits, (unsigned long long)base);
    t += line;
    t += " Start         Length     Name                   Class\r\n"
         " 0001:00000000 00008000H .text                   CODE\r\n"
         " 0002:00000000 00001000H .data                   DATA\r\n"
         " 0002:00001000 00001000H .bss                    DATA\r\n\r\n"
         "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n";
    for (const map_symbol_t& s : symbols) {
        int segment = s.rva >= 0x9000 ? 2 : 1;
        uint64_t seg_start = segment == 1 ? 0x1000 : 0x9000;
        std::snprintf(line, sizeof line, " %04d:%08llx       %-26s %0*llx %s   %s\r\n", segment,
                      (unsigned long long)(s.rva - seg_start), s.name, digits, (unsigned long long)(base + s.rva),
                      segment == 1 ? "f" : " ", s.object);
        t += line;
    }
    t += "\r\n entry point at        0001:00000000\r\n";
    return t;
}

inline bool write_text_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
