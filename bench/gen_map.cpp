// Writes a synthetic linker map: several code and data segments, libraries
// and objects, C names, C++ member functions, templates and operators,
// names of 20 to 400 bytes, runs of symbols at one address, and the
// linker-defined and absolute lines real maps carry.
// Usage: gen_map SYMBOLS OUT.map [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One generator feeds every random choice, so the same seed and count in one build give the same
// map. Adding, dropping or moving a pick() shifts all choices after it.
std::mt19937 rng;
// Gives 0 to n - 1; n must be positive, since the remainder by zero is undefined.
int pick(int n) { return (int)(rng() % (unsigned)n); }

// The pick() calls carry the lengths of these tables as literals (34, 24, 9). Change a table and
// its literal together, or the index runs past the end or misses new entries.
const char* const kWords[] = {"Render", "Update", "Create", "Destroy", "Load", "Save", "Parse", "Draw", "Find",
                              "Insert", "Remove", "Resize", "Begin", "End", "Flush", "Open", "Close", "Read",
                              "Write", "Init", "Shutdown", "Tick", "Process", "Handle", "Query", "Sort",
                              "Merge", "Split", "Encode", "Decode", "Compile", "Link", "Resolve", "Bind"};
const char* const kNouns[] = {"Texture", "Mesh", "Shader", "Buffer", "Window", "Socket", "File", "Stream",
                              "Entity", "Player", "Sound", "Font", "Glyph", "Table", "Index", "Cache",
                              "Packet", "Thread", "Job", "Scene", "Node", "Widget", "Parser", "Token"};
const char* const kNamespaces[] = {"engine", "render", "net", "audio", "ui", "core", "io", "detail", "game"};
// Argument codes of the decorated form: int, char const *, double, bool,
// unsigned int, float, void *, a string by const reference.
const char* const kArgs[] = {"H", "PBD", "N", "_N", "I", "M", "PAX", "_J",
                             "ABV?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@2@@std@@"};
const char* const kLibs[] = {"LIBCMT", "msvcprt", "kernel32", "engine", "render", "net", "zlib", "libpng", "uuid"};

std::string word() { return std::string(kWords[pick(34)]) + kNouns[pick(24)]; }

// With no arguments the code is a bare "X", which takes no terminator; otherwise the list ends in
// "@". Picks of H and N give "HN@", and the caller adds the closing "Z".
std::string args()
{
    int n = pick(5);
    if (n == 0)
        return "X";
    std::string a;
    for (int i = 0; i < n; i++)
        a += kArgs[pick(9)];
    return a + "@";
}

// One decorated name; the mix leans on C++ members as real programs do.
std::string symbol_name()
{
    // The limits below are cumulative: 20 to 59 is the plain member function, 40 names in 100.
    int kind = pick(100);
    std::string cls = "C" + word();
    std::string ns = kNamespaces[pick(9)];
    if (kind < 15)
        return "_" + word() + (pick(3) == 0 ? "Ex" : "");
    // The number after "@" is the size of the arguments in bytes, hence a multiple of 4: here 4 to
    // 24.
    if (kind < 18)
        return "_" + word() + "@" + std::to_string(4 * (1 + pick(6)));
    if (kind < 20)
        return "@" + word() + "@" + std::to_string(4 * (1 + pick(4)));
    if (kind < 60)
        return "?" + word() + "@" + cls + "@" + ns + "@@QAEX" + args() + "Z";
    if (kind < 70)
        return "?" + word() + "@" + cls + "@@SAH" + args() + "Z";
    if (kind < 75)
        return "??0" + cls + "@" + ns + "@@QAE@" + args() + "Z";
    if (kind < 78)
        return "??1" + cls + "@" + ns + "@@UAE@XZ";
    if (kind < 80)
        return "??_G" + cls + "@@UAEPAXI@Z";
    if (kind < 84)
        return "??4" + cls + "@@QAEAAV0@ABV0@@Z";
    if (kind < 92) {
        // Templates nest: long names for long template arguments.
        std::string inner = "V" + cls + "@" + ns + "@@";
        int depth = 1 + pick(4);
        // Each turn wraps the previous type as the argument of another template, so the name grows
        // at both ends.
        for (int i = 0; i < depth; i++)
            inner = "V?$" + std::string(pick(2) ? "vector" : "shared_ptr") + "@" + inner + "@std@@";
        return "?" + word() + "@?$" + (pick(2) ? "Pool" : "Registry") + "@" + inner + "@" + ns + "@@QAEX" +
               args() + "Z";
    }
    if (kind < 96)
        return "??$" + word() + "@H@" + ns + "@@YAHHH@Z";
    // Very long C++ names near the top of the range.
    std::string chain;
    // Drawn once, before the loop: 6 to 19 enclosing scopes.
    int parts = 6 + pick(14);
    for (int i = 0; i < parts; i++)
        chain += word() + "@";
    return "?" + word() + "@" + chain + "@QAEXH@Z";
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_map SYMBOLS OUT.map [SEED]\n");
        return 2;
    }
    long count = std::atol(argv[1]);
    rng.seed(argc > 3 ? (unsigned)std::atol(argv[3]) : 12345u);
    // Binary mode keeps the written \r\n as it is; a text mode that translates line ends would
    // double the \r.
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    const unsigned base = 0x10000000;
    // Code in segments 1 and 3, data in 2 and 4; the code is sized to fit.
    unsigned seg_len[5] = {0, (unsigned)(count * 48), 0x200000, (unsigned)(count * 8 + 0x1000), 0x100000};
    unsigned seg_rva[5] = {0, 0x1000, 0, 0, 0};
    // Each segment starts at the next 0x1000 boundary after the one before, so these run in order.
    // For 1000 symbols segment 1 is 0xbb80 long, ends at 0xcb80, and segment 2 starts at 0xd000.
    seg_rva[2] = (seg_rva[1] + seg_len[1] + 0xfff) & ~0xfffu;
    seg_rva[3] = (seg_rva[2] + seg_len[2] + 0xfff) & ~0xfffu;
    seg_rva[4] = (seg_rva[3] + seg_len[3] + 0xfff) & ~0xfffu;
    std::fprintf(f, " generated\r\n\r\n Timestamp is 5b877deb (Thu Aug 30 01:17:31 2018)\r\n\r\n");
    std::fprintf(f, " Preferred load address is %08x\r\n\r\n", base);
    std::fprintf(f, " Start         Length     Name                   Class\r\n");
    std::fprintf(f, " 0001:00000000 %08xH .text                   CODE\r\n", seg_len[1]);
    std::fprintf(f, " 0002:00000000 %08xH .rdata                  DATA\r\n", seg_len[2]);
    std::fprintf(f, " 0003:00000000 %08xH .text$x                 CODE\r\n", seg_len[3]);
    std::fprintf(f, " 0004:00000000 %08xH .data                   DATA\r\n\r\n", seg_len[4]);
    std::fprintf(f, "  Address         Publics by Value              Rva+Base     Lib:Object\r\n\r\n");
    std::fprintf(f, " 0000:00000000       ___safe_se_handler_count   00000000     <absolute>\r\n");
    std::fprintf(f, " 0000:00000000       ___ImageBase               %08x     <linker-defined>\r\n", base);

    std::vector<std::string> objects;
    // The index keeps object names distinct though nouns repeat; about a third get a library
    // prefix, as in "zlib:Mesh17.obj".
    for (int i = 0; i < 4000; i++) {
        std::string o = std::string(kNouns[pick(24)]) + std::to_string(i) + ".obj";
        objects.push_back(pick(3) ? o : std::string(kLibs[pick(9)]) + ":" + o);
    }
    unsigned offset[5] = {0, 0, 0, 0, 0};
    long written = 0;
    while (written < count) {
        // Each test draws afresh: about 85% of runs go to segment 1, 7.5% to segment 3 and 3.75%
        // each to 2 and 4.
        int seg = pick(100) < 85 ? 1 : (pick(100) < 50 ? 3 : (pick(2) ? 2 : 4));
        std::string name = symbol_name();
        const std::string& obj = objects[pick((int)objects.size())];
        // A few symbols share an address (folded functions).
        int same = pick(200) == 0 ? 2 + pick(3) : 1;
        // Testing the count here too cuts a shared-address run short, so exactly the requested
        // number of symbols is written.
        for (int k = 0; k < same && written < count; k++, written++) {
            std::string n = k ? name + std::to_string(k) : name;
            unsigned off = offset[seg];
            const char* flags = seg == 1 || seg == 3 ? (pick(5) ? "f  " : "f i") : "   ";
            // The width only pads: longer names are written whole and push the later columns
            // right.
            std::fprintf(f, " %04x:%08x       %-26s %08x %s %s\r\n", seg, off, n.c_str(), base + seg_rva[seg] + off,
                         flags, obj.c_str());
            // Extra line at the same address, not counted in `written`, so the file can hold more
            // entries than asked for.
            if (seg == 2 && pick(50) == 0)
                std::fprintf(f, " %04x:%08x       __guard_%ld              %08x     <linker-defined>\r\n", seg, off,
                             written, base + seg_rva[seg] + off);
        }
        // Moves on only after the whole run, by 16 to 80 bytes, 48 on average, which is the figure
        // behind segment 1's length. Addresses rise within a segment, while lines of different
        // segments interleave.
        offset[seg] += 16 * (1 + pick(5));
    }
    std::fprintf(f, "\r\n entry point at        0001:00000000\r\n\r\n Static symbols\r\n\r\n");
    std::fclose(f);
    return 0;
}
