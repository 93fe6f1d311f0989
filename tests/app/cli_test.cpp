// The headless command line, run as a separate process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct run_t {
    int status;
    std::string out, err;
};

run_t run(const std::string& args)
{
    std::string err_path = "/tmp/celdra_cli_err_" + std::to_string(getpid());
    std::string cmd = "CELDRAMAP_HEADLESS=1 " CELDRA_BINARY_DIR "/celdramap " + args + " 2>" + err_path;
    run_t r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    FILE* e = fopen(err_path.c_str(), "rb");
    while (e && (n = fread(buf, 1, sizeof buf, e)) > 0)
        r.err.append(buf, n);
    if (e)
        fclose(e);
    remove(err_path.c_str());
    return r;
}

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// One run of the program: its exit status, all of stdout, the start of stderr.
struct cli_case_t {
    const char* args;
    int status;
    const char* out;
    const char* err;
};

void check_cases(const std::vector<cli_case_t>& cases)
{
    for (const cli_case_t& c : cases) {
        run_t r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << c.args;
    }
}

}   // namespace

TEST(Cli, PrintFunctionTable)
{
    run_t r = run("--print " CELDRA_SOURCE_DIR "/samples/demo.map");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_line(r.out), "dllname\tfunname\tclassname\tobjname\tcodesize\taddress");
    EXPECT_NE(r.out.find("\tVec::len(void)\tgeo\tgeo.obj\t32\t00401000\n"), std::string::npos);
    EXPECT_NE(r.out.find("LIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\n"), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    size_t lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 28u);   // header and 27 functions
}

TEST(Cli, PrintSegmentView)
{
    run_t r = run("--view segment --print " CELDRA_SOURCE_DIR "/samples/demo.map");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "partsize\tpartname\tpartsegment\n1779\t.text\tCODE\n36\t.rdata\tDATA\n4\t.data\tDATA\n"
              "4104\t.bss\tDATA\n");
}

TEST(Cli, ErrorsAndExitCodes)
{
    struct {
        const char* args;
        int status;
        const char* err_start;
        const char* out;
    } cases[] = {
        {"--print /nonexistent/x.map", 1, "celdramap: cannot open '/nonexistent/x.map': No such file or directory\n", ""},
        {"--print /", 1, "celdramap: cannot open '/': Is a directory", ""},
        // Readable files without any public symbol: only the header.
        {"--print " CELDRA_FIXTURES "/mapfile/empty.map", 0, "", "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"},
        {"--print " CELDRA_FIXTURES "/mapfile/lld_demo.cpp", 0, "", "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"},
        {"--print " CELDRA_FIXTURES "/mapfile/empty.map --view segment", 0, "", "partsize\tpartname\tpartsegment\n"},
        {"--print /dev/null", 1, "celdramap: cannot open '/dev/null': not a regular file", ""},
        {"--print", 2, "celdramap: --print needs a MAP file", ""},
        {"--print a.map b.map", 2, "celdramap: unexpected argument 'b.map'", ""},
        {"--bogus x.map", 2, "celdramap: unknown option '--bogus'", ""},
        {"--print x.map --view", 2, "celdramap: missing value after '--view'", ""},
        {"--print x.map --view nonsense", 2, "celdramap: unknown view 'nonsense'", ""},
    };
    for (auto& c : cases) {
        run_t r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, std::string(c.err_start).size()), c.err_start) << c.args << ": " << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: celdramap"), std::string::npos) << c.args;
        }
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // A FIFO as the map: refused at once instead of waiting for a writer.
    std::string fifo = "/tmp/celdra_cli_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_t r = run("--print " + fifo);
    unlink(fifo.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err), "celdramap: cannot open '" + fifo + "': not a regular file");
}

TEST(Cli, HelpAndVersion)
{
    run_t h = run("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--print FILE.map"), std::string::npos);
    run_t v = run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "celdramap 1.1\n");
}

TEST(Cli, GroupedViewsAndQueries)
{
    check_cases({
        {"--print " CELDRA_SOURCE_DIR "/samples/demo.map --view classname", 0,
         "classname\t_count\tcodesize_sum\n\t13\t1008\nCApp\t6\t336\nCView\t3\t128\ngeo\t5\t240\n", ""},
        {"--print " CELDRA_SOURCE_DIR "/samples/demo.map --view dllname", 0,
         "dllname\t_count\tcodesize_sum\n\t19\t880\nLIBCMT\t8\t832\n", ""},
        {"--query \"select funname, codesize where codesize > 100 order by codesize desc limit 3\" " CELDRA_SOURCE_DIR
         "/samples/demo.map",
         0, "funname\tcodesize\n_mainCRTStartup\t480\nRun(void)\t224\n", ""},
        {"--query \"select funname where codesize > 100000\" " CELDRA_SOURCE_DIR "/samples/demo.map", 0, "", ""},
        // Engine messages reach the terminal as UTF-8.
        {"--query \"select funname(( where\" " CELDRA_SOURCE_DIR "/samples/demo.map", 1, "",
         "the select list does not compile: () unpair!  |  \xE6\x8B\xAC\xE5\x8F\xB7\xE4\xB8\x8D\xE5\x8C\xB9\xE9\x85\x8D!"},
        // A loop that never ends is stopped by the budget of typed statements.
        {"--query \"select funname where for (i = 0; 1; i += 1) x = 1\" " CELDRA_SOURCE_DIR "/samples/demo.map", 1, "",
         "query too expensive\n"},
        {"--query \"select funname\" /nonexistent.map", 1, "", "celdramap: cannot open '/nonexistent.map'"},
        {"--query", 2, "", "celdramap: missing value after '--query'"},
    });
}

TEST(Cli, FindCrash)
{
    check_cases({
        {"--find-crash 4010b1 " CELDRA_SOURCE_DIR "/samples/demo.map", 0,
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n\tCApp(void)\tCApp\tapp.obj\t32\t004010B0\n", ""},
        {"--find-crash 0x4010b0 " CELDRA_SOURCE_DIR "/samples/demo.map", 0,
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n\tVec::operator==(struct geo::Vec const &)\tgeo\tgeo.obj\t80\t00401060\n",
         ""},
        {"--find-crash 401000 " CELDRA_SOURCE_DIR "/samples/demo.map", 1, "", "celdramap: Not find crash address!\n"},
        {"--find-crash 401000 " CELDRA_FIXTURES "/mapfile/empty.map", 1, "", "celdramap: Not find crash address!\n"},
        {"--find-crash 401000 /nonexistent.map", 1, "", "celdramap: cannot open '/nonexistent.map'"},
        {"--find-crash 401000", 2, "", "celdramap: --find-crash needs a MAP file"},
    });
}
