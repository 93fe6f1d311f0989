// "celdramap --export": run as a user would, on small maps.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const std::string kProgram = CELDRA_BINARY_DIR "/celdramap";
const std::string kMap = CELDRA_FIXTURES "/export/small.map";

struct run_t {
    int status;
    std::string out, err;
};

struct cli_fixture : testing::Test {
    std::string dir;
    void SetUp() override
    {
        struct stat st;
        if (stat(kProgram.c_str(), &st) != 0)
            GTEST_SKIP() << "the program is not built";
        char tmpl[] = "/tmp/celdra-cli-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    run_t run(const std::string& args, const std::string& before = "")
    {
        std::string cmd = before + "LANG=C LC_ALL= LC_MESSAGES= '" + kProgram + "' " + args + " > '" + dir + "/out' 2> '" + dir + "/err'";
        int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir + "/out"), read_file(dir + "/err")};
    }
};

int count_of(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        n++;
    return n;
}
}

TEST_F(cli_fixture, exports_the_function_table_and_its_views)
{
    struct {
        const char* args;
        const char* file;
        const char* title;   // a header the view must carry
    } cases[] = {
        {"excel", "book.xml", "<Data ss:Type=\"String\">Function</Data>"},
        {"html --view classname", "c.htm", "<td nowrap class=\"s1\">Count Funciton</td nowrap>"},
        {"excel --view dllname --lang en", "d.xml", "<Data ss:Type=\"String\">Sum CodeSize</Data>"},
        {"excel --view objname", "o.xml", "<Data ss:Type=\"String\">CppFilename</Data>"},
        {"html --view segment", "s.htm", "<td nowrap class=\"s1\">Segment</td nowrap>"},
        {"excel --lang zh", "zh.xml", "<Data ss:Type=\"String\">FUNCTION&#21517;&#31216;</Data>"},   // FUNCTION名称
    };
    for (auto& c : cases) {
        std::string path = dir + "/" + c.file;
        run_t r = run(std::string("--export ") + c.args + " '" + kMap + "' -o '" + path + "'");
        EXPECT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(r.out, path + "\n") << c.args;
        std::string bytes = read_file(path);
        EXPECT_NE(bytes.find(c.title), std::string::npos) << c.args;
        bool excel = std::string(c.file).find(".xml") != std::string::npos;
        if (excel) {
            EXPECT_EQ(bytes.find("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"), 0u);
            EXPECT_NE(bytes.find("<Worksheet ss:Name=\"small.map\">"), std::string::npos);
            EXPECT_GE(count_of(bytes, "<Row>"), 2) << c.args;
        } else {
            EXPECT_EQ(bytes.find("<html "), 0u);
            EXPECT_GE(count_of(bytes, "<tr>"), 2) << c.args;
        }
    }
}

TEST_F(cli_fixture, the_function_table_has_a_row_per_function)
{
    std::string path = dir + "/f.xml";
    ASSERT_EQ(run("--export excel '" + kMap + "' -o '" + path + "'").status, 0);
    // Four functions of the code segment, plus the header row.
    EXPECT_EQ(count_of(read_file(path), "<Row>"), 5);
}

TEST_F(cli_fixture, errors)
{
    std::string empty = CELDRA_FIXTURES "/export/nofunc.map";
    run_t r = run("--export excel '" + empty + "' -o '" + dir + "/e.xml'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Empty Dataset!\n");
    EXPECT_EQ(read_file(dir + "/e.xml"), "<missing>");

    struct {
        const char* args;
        int status;
    } cases[] = {
        {"--export pdf MAP", 2},
        {"--export excel MAP --view nosuch", 2},
        {"--export excel MAP --lang fr", 2},
        {"--export excel", 2},
        {"--export excel /no/such.map", 1},
        {"--export excel MAP -o /no/such/folder/x.xml", 1},
        {"--export excel MAP -o ''", 2},   // not the default place
        {"--export '' MAP", 2},
        {"--export excel MAP --view ''", 2},
    };
    for (auto& c : cases) {
        std::string args = c.args;
        size_t at = args.find("MAP");
        if (at != std::string::npos)
            args.replace(at, 3, "'" + kMap + "'");
        run_t e = run(args);
        EXPECT_EQ(e.status, c.status) << c.args << "\n" << e.err;
        EXPECT_FALSE(e.err.empty()) << c.args;
        EXPECT_EQ(e.out, "") << c.args;
    }
}

TEST_F(cli_fixture, a_64_bit_export_keeps_its_addresses_as_text_in_libreoffice)
{
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    // Sixteen digits read as a number would lose their leading zeros and,
    // past fifteen significant digits, their last ones: so would a code size
    // across a gap of more than 2^53 bytes.
    std::string map = dir + "/wide.map";
    write_file(map,
               " Preferred load address is 0000000180000000\r\n"
               " Start         Length     Name                   Class\r\n"
               " 0001:00000000 00002000H .text$mn                CODE\r\n"
               "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
               " 0001:00000000       DllMain                    0000000180001000 f   dll.obj\r\n"
               " 0001:00000010       big                        0000800180001010 f   dll.obj\r\n"
               " 0001:00000020       huge                       ffff800180001010 f   dll.obj\r\n");
    std::string xml = dir + "/wide.xml";
    ASSERT_EQ(run("--export excel --lang en '" + map + "' -o '" + xml + "'").status, 0);
    std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' timeout 300 soffice -env:UserInstallation=file://" + dir +
                      "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false' --outdir '" +
                      dir + "' '" + xml + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir + "/wide.csv"),
              "\"Dll\",\"Function\",\"Class\",\"CppFilename\",\"CodeSize\",\"Address\"\n"
              ",\"DllMain\",,\"dll.obj\",140737488355344,\"0000000180001000\"\n"
              ",\"big\",,\"dll.obj\",\"18446462598732840960\",\"0000800180001010\"\n"
              ",\"huge\",,\"dll.obj\",0,\"FFFF800180001010\"\n");
}

// The export under an address-space limit: whatever the function table
// itself needs (measured as the least limit that prints it from its column
// table) plus a few megabytes is enough to export it, and running out of
// memory ends the program with the documented message and status 1, not an
// abort. One thread loads the map in both: the stacks of a thread per core
// would make the limit measure how many of them ran at once.
TEST_F(cli_fixture, export_needs_little_more_memory_than_the_table)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
    std::string map = dir + "/big.map";
    std::string text =
        " Preferred load address is 00400000\r\n"
        " 0001:00000000 00800000H .text                   CODE\r\n"
        "  Address         Publics by Value              Rva+Base     Lib:Object\r\n";
    char line[256];
    for (int i = 0; i < 60000; i++) {
        std::snprintf(line, sizeof line, " 0001:%08x       ?Method%d@CClass%d@@QAEXH@Z %08x f   lib%d:object%d.obj\r\n",
                      i * 16, i, i / 7, 0x401000 + i * 16, i % 13, i / 3);
        text += line;
    }
    write_file(map, text);
    // MALLOC_ARENA_MAX: each extra malloc arena of a thread reserves 64 MB of
    // address space that is never used, which would make the limit measure threads.
    auto under = [&](int mb, const std::string& args) {
        return run(args, "ulimit -v " + std::to_string(mb << 10) + "; MALLOC_ARENA_MAX=1 ");
    };
    int table_mb = 0;
    for (int mb = 24; mb <= 2048 && !table_mb; mb += 4)
        if (under(mb, "--threads 1 --print '" + map + "'").status == 0)
            table_mb = mb;
    ASSERT_GT(table_mb, 0);
    RecordProperty("table_mb", table_mb);
    run_t ok = under(table_mb + 16, "--threads 1 --export excel '" + map + "' -o '" + dir + "/big.xml'");
    EXPECT_EQ(ok.status, 0) << "table " << table_mb << " MB: " << ok.err;
    EXPECT_EQ(count_of(read_file(dir + "/big.xml"), "<Row>"), 60001);
    run_t html = under(table_mb + 16, "--threads 1 --export html '" + map + "' -o '" + dir + "/big.htm'");
    EXPECT_EQ(html.status, 0) << html.err;
    // Below what the table needs, but enough to start the program and read the file.
    if (table_mb >= 40) {
        run_t short_of = under(table_mb - 8, "--threads 1 --export excel '" + map + "' -o '" + dir + "/short.xml'");
        EXPECT_EQ(short_of.status, 1);
        EXPECT_EQ(short_of.err.compare(0, 24, "celdramap: out of memory"), 0) << short_of.err;
        EXPECT_TRUE(read_file(dir + "/short.xml") == "<missing>");
    }
}
