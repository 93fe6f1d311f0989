// The parser spread over threads gives the one-thread result: on inputs
// whose piece borders fall where a careless cut would change the lines, on
// a generated map, and on real maps; plus cancelling and progress.
#include "mapfile/mapparser.h"

#include "common/core/filemap.h"

#include "../support/real_maps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every cell of every row, rows on lines, cells TAB-separated, keys included.
std::string dump(const xmlnode_t& table)
{
    // The keys are written along with the values, so a changed attribute order makes two dumps
    // differ even when the cells agree.
    std::string out;
    for (int i = 0; i < table.child_count(); i++) {
        const xmlnode_t* r = table.child(i);
        for (int c = 0; c < r->attrs.count(); c++) {
            out += r->attrs.key(c).c_str();
            out += '=';
            out += r->attrs.value(c).c_str();
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

// The same text of a column table.
std::string dump(const table_t& table)
{
    // Must produce the same bytes as the overload for records, because tests compare the two dumps
    // directly. A changed separator has to change in both.
    std::string out;
    for (int i = 0; i < table.rows; i++) {
        for (int c = 0; c < table.column_count(); c++) {
            out += table.names[c].c_str();
            out += '=';
            byteview_t v = table.cell(i, c);
            // A cell is a pointer with a length, so it is appended by length and no terminating
            // NUL is relied on.
            out.append(v.p, (size_t)v.len);
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

// Parses into a fresh table and returns its dump, so two runs can be compared as strings. The
// thread count and the piece size are the two settings that must not influence the result.
std::string parse_with(const std::string& text, int threads, int64_t chunk_bytes, map_info_t* info = nullptr)
{
    xmlnode_t table;
    map_parse_options_t opt;
    opt.threads = threads;
    opt.chunk_bytes = chunk_bytes;
    EXPECT_TRUE(parse_map_text(text.data(), (int64_t)text.size(), &table, info, &opt));
    return dump(table);
}

// The serial reading: one thread, the whole text as one piece.
std::string serial(const std::string& text, map_info_t* info = nullptr)
{
    // A piece one byte longer than the text cannot be cut, which makes this the reference for the
    // parallel runs.
    return parse_with(text, 1, (int64_t)text.size() + 1, info);
}

// Segment 1 is CODE and segment 2 is DATA, so lines at 0001:... give rows. The 64-bit case below
// replaces the first line and keeps the rest.
const char* const kHead =
    " Preferred load address is 00400000\r\n"
    "\r\n"
    " Start         Length     Name                   Class\r\n"
    " 0001:00000000 00045fa5H .text                   CODE\r\n"
    " 0002:00000000 00001000H .data                   DATA\r\n"
    "\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n"
    "\r\n";

// Builds one public line. The line end is the caller's, because several cases are about exactly
// that: a lone CR, an extra empty line, or nothing at the end of the text. An rva that is not
// hexadecimal, such as "zzzzzzzz", makes the parser derive the address.
std::string pub(const char* seg_off, const std::string& name, const char* rva, const char* obj, const char* eol)
{
    return std::string(" ") + seg_off + "       " + name + "    " + rva + " f   " + obj + eol;
}

}   // namespace

TEST(ParallelParse, HostilePieceBordersKeepTheSerialResult)
{
    // The names count down from _same39 to _same0 at one address, so text order differs from name
    // order and the merge has to sort rows that come from different pieces.
    std::string same_address;
    for (int i = 0; i < 40; i++)
        same_address += pub("0001:00000100", "_same" + std::to_string(39 - i), "00401100", "LIB:a.obj", "\r\n");
    struct {
        const char* what;
        std::string text;
        // Says whether the reference should have rows at all. Without it a case that parses to
        // nothing would compare two empty strings and pass unnoticed.
        bool expect_rows;
    } cases[] = {
        {"CR LF pairs everywhere (every border falls inside some pair)",
         std::string(kHead) + pub("0001:00000010", "?Run@CApp@@QAEXXZ", "00401010", "app.obj", "\r\n") +
             pub("0001:00000020", "_main", "00401020", "LIBC:main.obj", "\r\n"),
         true},
        {"a line longer than a piece",
         std::string(kHead) + pub("0001:00000010", std::string(3000, 'n'), "00401010", "a.obj", "\n") +
             pub("0001:00000020", "_after", "00401020", "a.obj", "\n"),
         true},
        {"symbols at one address across borders", std::string(kHead) + same_address, true},
        {"mixed line ends, lone CRs and runs of empty lines",
         std::string(kHead) + pub("0001:00000010", "_a", "00401010", "a.obj", "\r") + "\n\n\r\r\n\n" +
             pub("0001:00000020", "_b", "00401020", "a.obj", "\n\r\n") +
             pub("0001:00000030", "_c", "00401030", "a.obj", "\r\r\n"),
         true},
        // The last line after CR LF keeps its LF and so matches nothing;
        // after an empty line it starts clean and counts.
        {"last line after CR LF, no final line end",
         std::string(kHead) + pub("0001:00000010", "_a", "00401010", "a.obj", "\r\n") +
             pub("0001:00000020", "_dropped", "00401020", "a.obj", ""),
         true},
        {"last line after an empty line, no final line end",
         std::string(kHead) + pub("0001:00000010", "_a", "00401010", "a.obj", "\r\n\n") +
             pub("0001:00000020", "_kept", "00401020", "a.obj", ""),
         true},
        // State that a piece cannot see: publics before the segment table
        // are dropped, the first load address counts, derived addresses use
        // the load address known at their line.
        {"publics before their segment line, a second load address",
         pub("0001:00000010", "_early", "zzzzzzzz", "a.obj", "\n") +
             " 0001:00000000 00045fa5H .text                   CODE\n" +
             pub("0001:00000020", "_before_load", "zzzzzzzz", "a.obj", "\n") + " Preferred load address is 10000000\n" +
             pub("0001:00000030", "_derived", "zzzzzzzz", "a.obj", "\n") + " Preferred load address is 20000000\n" +
             pub("0001:00000040", "_still_first", "zzzzzzzz", "a.obj", "\n"),
         true},
        {"a lead byte before the line end",
         std::string(kHead) + pub("0001:00000010", "_a\xB0", "00401010", "a.obj\xB0", "\r\n") +
             pub("0001:00000020", "_b", "00401020", "a.obj", "\n"),
         true},
        {"a 64-bit map",
         " Preferred load address is 0000000140000000\n" + std::string(std::strchr(kHead, '\n') + 1) +
             pub("0001:00000010", "_x", "0000000140001010", "a.obj", "\n") +
             pub("0001:00000020", "_y", "0000000140001020", "a.obj", "\n"),
         true},
        {"nothing but line breaks", std::string(5000, '\n') + std::string(300, '\r'), false},
    };
    for (auto& c : cases) {
        map_info_t serial_info;
        std::string expected = serial(c.text, &serial_info);
        EXPECT_EQ(!expected.empty(), c.expect_rows) << c.what;
        // Sizes from 1 to 96 bytes move the borders through the lines: small ones cut a line into
        // many pieces, and the largest exceed an ordinary public line here, which is about 60
        // bytes. Two and three threads are tried at each size.
        for (int64_t chunk = 1; chunk <= 96; chunk++) {
            for (int threads : {2, 3}) {
                map_info_t info;
                ASSERT_EQ(parse_with(c.text, threads, chunk, &info), expected)
                    << c.what << ", pieces of " << chunk << " bytes, " << threads << " threads";
                // The width and the load address come from single lines somewhere in the text, so
                // they too have to be carried over from whichever piece held them.
                ASSERT_EQ(info.wide, serial_info.wide) << c.what;
                ASSERT_EQ(info.load_address, serial_info.load_address) << c.what;
            }
        }
    }
}

TEST(ParallelParse, StateFromEarlierLinesReachesLaterPieces)
{
    // What the serial rules give for the state case above, so that a merge
    // that got both sides wrong the same way is caught too.
    std::string text =
        pub("0001:00000010", "_early", "zzzzzzzz", "a.obj", "\n") +
        " 0001:00000000 00045fa5H .text                   CODE\n" +
        pub("0001:00000020", "_before_load", "zzzzzzzz", "a.obj", "\n") + " Preferred load address is 10000000\n" +
        pub("0001:00000030", "_derived", "zzzzzzzz", "a.obj", "\n") + " Preferred load address is 20000000\n" +
        pub("0001:00000040", "_still_first", "zzzzzzzz", "a.obj", "\n");
    xmlnode_t table;
    map_parse_options_t opt;
    opt.threads = 3;
    // Seven bytes is shorter than any line here, so a segment line or a load address is spread
    // over several pieces and its effect must reach the ones after it.
    opt.chunk_bytes = 7;
    ASSERT_TRUE(parse_map_text(text.data(), (int64_t)text.size(), &table, nullptr, &opt));
    // _early stands before the segment line and is dropped, which leaves three of the four
    // symbols.
    ASSERT_EQ(table.child_count(), 3);
    EXPECT_STREQ(table.child(0)->attr("funname").c_str(), "_before_load");
    // No load address is known yet at this line, so the address is 0 + 0x1000 + 0x20.
    EXPECT_STREQ(table.child(0)->attr("address").c_str(), "00001020");
    EXPECT_STREQ(table.child(1)->attr("funname").c_str(), "_derived");
    // 0x10000000 + 0x1000 + 0x30. The next row still uses this base, not the 20000000 given just
    // before its line.
    EXPECT_STREQ(table.child(1)->attr("address").c_str(), "10001030");
    EXPECT_STREQ(table.child(2)->attr("address").c_str(), "10001040");
}

namespace {
// A map in the shape linkers write: code and data segments, C and C++
// names, runs at one address, linker-defined lines, CR LF line ends.
std::string generated_map(int symbols, unsigned seed)
{
    // The generator is seeded with a fixed number by the callers, so one build gets the same map
    // in every run and a failure can be repeated.
    std::mt19937 rng(seed);
    const char* const objs[] = {"LIBCMT:crt0.obj", "app.obj", "engine:render.obj", "net.lib:socket.obj"};
    // Each shape takes exactly one %d, matching the single number passed to snprintf below.
    const char* const shapes[] = {"?Run@C%d@@QAEXXZ", "_func%d", "?Get@C%d@ns@@SAHHPBD@Z", "_stdcall%d@8",
                                  "??1C%d@@UAE@XZ"};
    std::string out = kHead;
    unsigned address = 0x1000;
    char line[512];
    for (int i = 0; i < symbols; i++) {
        // About one symbol in four keeps the address of the one before it, which produces runs at
        // one address. The others move on by 1 to 300 bytes, so the text is already in address
        // order.
        if (rng() % 4)
            address += 1 + rng() % 300;
        char name[64];
        std::snprintf(name, sizeof name, shapes[rng() % 5], (int)(rng() % 5000));
        // About one symbol in five lands in the DATA segment and must not become a row.
        int seg = rng() % 5 == 0 ? 2 : 1;
        std::snprintf(line, sizeof line, " %04X:%08X       %-26s %08X f   %s\r\n", seg, address, name,
                      0x400000 + address, objs[rng() % 4]);
        out += line;
        if (rng() % 50 == 0)
            out += " 0001:00000000       ___ImageBase               00400000     <linker-defined>\r\n";
    }
    return out;
}
}   // namespace

TEST(ParallelParse, GeneratedMapKeepsTheSerialResult)
{
    std::string text = generated_map(30000, 7);
    std::string expected = serial(text);
    // Guards the comparisons below, which two empty results would satisfy.
    ASSERT_FALSE(expected.empty());
    struct {
        int threads;
        int64_t chunk_bytes;
    } runs[] = {{2, 4096}, {3, 1000}, {8, 65536}, {3, 0}, {16, 777}};
    for (auto& r : runs)
        EXPECT_EQ(parse_with(text, r.threads, r.chunk_bytes), expected) << r.threads << " threads, " << r.chunk_bytes;
}

TEST(ParallelParse, RealMapsKeepTheSerialResult)
{
    std::vector<std::string> paths = real_map_paths();
    if (paths.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    for (const std::string& path : paths) {
        xmlnode_t one, many;
        map_parse_options_t serial_opt, parallel_opt;
        serial_opt.threads = 1;
        // Far larger than any map, so the file is read as one piece. Half the maximum also leaves
        // room to add an offset without overflowing.
        serial_opt.chunk_bytes = INT64_MAX / 2;
        parallel_opt.threads = 3;
        // An odd size slightly below 4096, so the piece borders drift against the page borders
        // instead of falling on them.
        parallel_opt.chunk_bytes = 4093;
        ASSERT_TRUE(parse_map(path.c_str(), &one, nullptr, &serial_opt)) << path;
        ASSERT_TRUE(parse_map(path.c_str(), &many, nullptr, &parallel_opt)) << path;
        ASSERT_EQ(dump(many), dump(one)) << path;
    }
}

TEST(ParallelParse, ColumnTableHoldsTheRecordsCells)
{
    // A generated map, a 64-bit one and the real maps: the table path of
    // every thread count gives the cells of the one-thread records.
    std::string wide = std::string(" Preferred load address is 140000000\r\n\r\n") +
                       " 0001:00000000 00001000H .text                   CODE\r\n\r\n" +
                       pub("0001:00000010", "?f@C@@QEAAXXZ", "0000000140001010", "lib:c.obj", "\r\n") +
                       pub("0001:00000040", "g", "0000000140001040", "d.obj", "\r\n");
    // The real maps are copied into strings as well, so that one loop serves them all and no file
    // has to stay mapped after its turn.
    std::vector<std::string> texts = {generated_map(20000, 11), wide};
    for (const std::string& path : real_map_paths()) {
        filemap_t file;
        ASSERT_TRUE(file.open(path.c_str())) << path;
        texts.emplace_back(file.data, (size_t)file.size);
    }
    for (const std::string& text : texts) {
        std::string expected = serial(text);
        ASSERT_FALSE(expected.empty());
        for (int threads : {1, 3, 8}) {
            table_t table;
            map_parse_options_t opt;
            opt.threads = threads;
            // The column table is also filled by a single thread, with the piece size left at 0.
            // The parallel runs use 5000 bytes, which cuts the generated map into many pieces.
            opt.chunk_bytes = threads == 1 ? 0 : 5000;
            ASSERT_TRUE(parse_map_text(text.data(), (int64_t)text.size(), &table, nullptr, &opt));
            // The texts carry no file names, so a failure shows the first 60 characters to
            // identify the map.
            ASSERT_EQ(dump(table), expected) << threads << " threads, " << text.substr(0, 60);
        }
    }
}

TEST(ParallelParse, CancelledLoadAddsNothing)
{
    std::string text = generated_map(5000, 3);
    for (int threads : {1, 3}) {
        xmlnode_t table;
        // The node is created with the table as its parent, which already makes it a row. A failed
        // load has to leave it in place and remove no more than its own rows.
        xmlnode_t* kept = new xmlnode_t("", &table);   // a row that was there before
        map_progress_t progress;
        // Set before the parse starts, so the outcome does not depend on how far the threads get.
        progress.cancel = true;
        map_parse_options_t opt;
        opt.threads = threads;
        opt.chunk_bytes = 1024;
        opt.progress = &progress;
        EXPECT_FALSE(parse_map_text(text.data(), (int64_t)text.size(), &table, nullptr, &opt)) << threads;
        ASSERT_EQ(table.child_count(), 1) << threads;
        // Compares the pointer: the earlier row must be the very same node, not an equal copy.
        EXPECT_EQ(table.child(0), kept);
        EXPECT_STREQ(map_open_error(), "cancelled");

        // The same promise for the column table. It starts with one column and one row, and
        // afterwards both the row count and the text of the cell must be as before.
        table_t columns;
        columns.add_column("dllname");
        columns.add_rows(1);
        columns.set_cell(0, 0, "kept", 4);
        EXPECT_FALSE(parse_map_text(text.data(), (int64_t)text.size(), &columns, nullptr, &opt)) << threads;
        ASSERT_EQ(columns.rows, 1) << threads;
        EXPECT_STREQ(columns.text(0, 0), "kept");
    }
}

TEST(ParallelParse, ProgressCountsTheWholeMap)
{
    std::string text = generated_map(20000, 5);
    map_progress_t progress;
    map_parse_options_t opt;
    opt.threads = 3;
    opt.chunk_bytes = 10000;
    opt.progress = &progress;
    xmlnode_t table;
    ASSERT_TRUE(parse_map_text(text.data(), (int64_t)text.size(), &table, nullptr, &opt));
    EXPECT_EQ(progress.bytes_total.load(), (int64_t)text.size());
    // The pieces add to one counter, so it matches the total only if no piece is left out and none
    // is counted twice.
    EXPECT_EQ(progress.bytes_read.load(), (int64_t)text.size());
    // Every line the public pattern takes: the data symbols and the data
    // segment's table line too, not the linker-defined lines.
    EXPECT_EQ(progress.symbols.load(), 20001);
    // Counts the rows that reach the table, a smaller number than the symbols, since data symbols
    // are matched but give no row.
    EXPECT_EQ(progress.rows_built.load(), table.child_count());
}

TEST(ParallelParse, AMapCutShortWhileItIsReadFailsAndAddsNothing)
{
    // Mapped, then cut short by "another program": the pages past the new
    // end are gone, and reading them must not end this one.
    std::string path = "/tmp/celdra_cut_" + std::to_string(getpid()) + ".map";
    // Large enough that nearly all of the text lies beyond the 4096 bytes left after the cut.
    std::string text = generated_map(20000, 9);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    filemap_t file;
    ASSERT_TRUE(file.open(path.c_str()));
    // The order matters: the file is mapped at its full size first and cut afterwards. The mapping
    // keeps its old length, and touching a page past the new end raises SIGBUS, which the parser
    // has to turn into an ordinary failure.
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    // Both runs read the same damaged mapping, so the first failure must leave the parser able to
    // meet the fault again, on a single thread or on several.
    for (int threads : {1, 3}) {
        xmlnode_t table;
        map_parse_options_t opt;
        opt.threads = threads;
        opt.chunk_bytes = 65536;
        EXPECT_FALSE(parse_map_text(file.data, file.size, &table, nullptr, &opt)) << threads;
        EXPECT_EQ(table.child_count(), 0);
        // This failure has a message of its own, distinct from the one for a cancelled load.
        EXPECT_STREQ(map_open_error(), "the file changed while it was read");
    }
    unlink(path.c_str());
}

TEST(ParallelParse, InterleavedCodeSegmentsReadFromTheFileKeepTheSerialResult)
{
    // Two code segments whose lines alternate, so that every piece holds
    // rows of both address ranges; read from a file, whose pages the scan
    // gives back behind it, in pieces large enough to do so mid-piece.
    std::string text =
        " Preferred load address is 10000000\r\n\r\n"
        " 0001:00000000 00100000H .text                   CODE\r\n"
        " 0002:00000000 00100000H .text$x                 CODE\r\n\r\n";
    char line[256];
    for (int i = 0; i < 12000; i++) {
        const int seg = i % 3 == 0 ? 2 : 1;
        // The offset reaches at most 11999 * 16 = 191984, inside the 0x100000 bytes of either
        // segment. The two address ranges therefore do not overlap, and the sorted result holds
        // the 8000 rows of segment 1 before the 4000 of segment 2.
        const unsigned off = (unsigned)i * 16;
        std::snprintf(line, sizeof line, " %04X:%08X       ?f%d@C%d@@QAEXXZ   %08X f   lib%d:o%d.obj\r\n", seg, off, i,
                      i % 97, (seg == 1 ? 0x10001000u : 0x10801000u) + off, i % 3, i % 41);
        text += line;
    }
    // The reference is parsed from memory, while the runs below read the file, so a page given
    // back too early would show as a difference.
    const std::string expected = serial(text);
    ASSERT_FALSE(expected.empty());
    std::string path = "/tmp/celdra_interleaved_" + std::to_string(getpid()) + ".map";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The text is roughly 800 KB. The runs go from one thread with the size left at 0, over pieces
    // of about a page, to about five pieces of 200000 bytes that each span many pages.
    struct {
        int threads;
        int64_t chunk_bytes;
    } runs[] = {{1, 0}, {3, 4093}, {4, 200000}, {8, 65536}};
    for (auto& r : runs) {
        map_parse_options_t opt;
        opt.threads = r.threads;
        opt.chunk_bytes = r.chunk_bytes;
        xmlnode_t records;
        table_t table;
        // The same options fill a record tree and a column table, and both are held against one
        // reference.
        ASSERT_TRUE(parse_map(path.c_str(), &records, nullptr, &opt));
        ASSERT_TRUE(parse_map(path.c_str(), &table, nullptr, &opt));
        EXPECT_EQ(dump(records), expected) << r.threads << " threads, " << r.chunk_bytes;
        EXPECT_EQ(dump(table), expected) << r.threads << " threads, " << r.chunk_bytes;
    }
    unlink(path.c_str());
}
