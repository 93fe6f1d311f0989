// The headless command line, run as a separate process.
#include "tests/support/real_maps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/json_csv.h"
#include "tests/support/map_text.h"
#include "tests/support/real_maps.h"

namespace {

// The tests start the built program through the shell in headless mode and compare what it returns
// with literal text. run() launches it and gathers the exit status, stdout and stderr into a
// run_t; check_cases() does this for a table of cases. Maps, stacks and address lists that a test
// needs are written under names carrying the process id and removed afterwards, and build_pair_t
// holds the two small maps of the diff tests. JSON and CSV output is parsed back, so those tests
// look at values as well as bytes. Expected numbers come from samples/demo.map, from maps written
// here or, where present, from real maps.
struct run_t {
    int status;
    std::string out, err;
};

// env: assignments such as "LC_ALL=C " put before the program.
run_t run(const std::string& args, const std::string& env = "")
{
    // popen hands back only stdout, so stderr goes through a file. The process id keeps test
    // processes running at the same time apart; within one process the runs follow one another and
    // can share the name.
    std::string err_path = "/tmp/celdra_cli_err_" + std::to_string(getpid());
    // The shell reads the whole line, so args may hold quotes, redirections and pipes, and
    // anything the shell treats specially must be quoted by the caller. env is joined directly to
    // the program path, so it has to end in a blank. The stderr redirection comes last: with a
    // pipe in args it belongs to the last command of the pipeline, as does the exit status.
    std::string cmd = "CELDRAMAP_HEADLESS=1 " + env + CELDRA_BINARY_DIR "/celdramap " + args + " 2>" + err_path;
    run_t r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    size_t n;
    // Reads to the end of the stream before pclose. Closing earlier would cut off a program that
    // still has output to write. Appending by count keeps any NUL byte in the result.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // pclose waits for the shell to end, so the stderr file is complete when it is read below. It
    // returns a wait status, which has to be unpacked to get the exit code. Anything but a normal
    // exit becomes -1, a value that no test expects.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    FILE* e = fopen(err_path.c_str(), "rb");
    // A file that could not be opened leaves err empty instead of stopping the test.
    while (e && (n = fread(buf, 1, sizeof buf, e)) > 0)
        r.err.append(buf, n);
    if (e)
        fclose(e);
    remove(err_path.c_str());
    return r;
}

// Without a newline find returns npos, and substr then gives the whole string.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// One run of the program: its exit status, all of stdout, the start of stderr.
struct cli_case_t {
    // A string rather than a pointer, because many cases join their arguments at run time and the
    // temporary would be gone before the case is run.
    std::string args;
    int status;
    const char* out;
    // Compared as a prefix, so an empty string accepts whatever was written to stderr; such a case
    // checks only the status and stdout.
    const char* err;
};

// The checks are EXPECTs, so one failing case does not keep the later ones from running. The
// arguments are added to the messages because the failing line is the same for the whole table.
void check_cases(const std::vector<cli_case_t>& cases)
{
    for (const cli_case_t& c : cases) {
        run_t r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
        // Cuts stderr to the length of the expected text. Usage errors can therefore be listed by
        // their first words, without the usage text that follows.
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << c.args;
    }
}

}   // namespace

TEST(Cli, PrintFunctionTable)
{
    run_t r = run("--print " CELDRA_SOURCE_DIR "/samples/demo.map");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_line(r.out), "dllname\tfunname\tclassname\tobjname\tcodesize\taddress");
    // The row starts with a tab because dllname is empty for a function that comes from no
    // library. The qualifier nearest the name stays in funname (Vec::len) and the outer one is the
    // classname (geo).
    EXPECT_NE(r.out.find("\tVec::len(void)\tgeo\tgeo.obj\t32\t00401000\n"), std::string::npos);
    EXPECT_NE(r.out.find("LIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\n"), std::string::npos);
    // Tsv lines end in a bare newline; it is csv that ends its records with a carriage return and
    // a newline.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    size_t lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 28u);   // header and 27 functions
}

TEST(Cli, ThreadCountLeavesTheOutputAlone)
{
    // The leading blank separates the path from the option it is appended to.
    const std::string map = " " CELDRA_SOURCE_DIR "/samples/demo.map";
    run_t all = run("--print" + map);
    ASSERT_EQ(all.status, 0) << all.err;
    // 1 and 256 are the ends of the accepted range; 0 and 257 are refused in ErrorsAndExitCodes.
    // The run without the switch is the reference, so its own correctness is left to
    // PrintFunctionTable.
    for (const char* threads : {"1", "2", "256"}) {
        run_t r = run(std::string("--threads ") + threads + " --print" + map);
        EXPECT_EQ(r.status, 0) << threads << ": " << r.err;
        EXPECT_EQ(r.out, all.out) << threads;
    }
}

TEST(Cli, PrintSegmentView)
{
    run_t r = run("--view segment --print " CELDRA_SOURCE_DIR "/samples/demo.map");
    ASSERT_EQ(r.status, 0) << r.err;
    // Sizes are decimal while start addresses are hexadecimal. The 4 bytes of .data at 00403000
    // end where .bss starts, at 00403004.
    EXPECT_EQ(r.out,
              "partsize\tpartname\tpartsegment\tpartstart\n1779\t.text\tCODE\t00401000\n36\t.rdata\tDATA\t00402000\n"
              "4\t.data\tDATA\t00403000\n4104\t.bss\tDATA\t00403004\n");
}

TEST(Cli, ErrorsAndExitCodes)
{
    // Status 1 means the command line was understood but the input could not be used; status 2
    // means the command line itself was wrong. In the status 2 cases x.map does not exist, yet the
    // complaint is about the option, so the arguments are judged before the map is opened.
    struct {
        const char* args;
        int status;
        const char* err_start;
        const char* out;
    } cases[] = {
        {"--print /nonexistent/x.map", 1, "celdramap: cannot open '/nonexistent/x.map': No such file or directory\n",
         ""},
        {"--print /", 1, "celdramap: cannot open '/': Is a directory", ""},
        // Readable files without any public symbol: only the header.
        {"--print " CELDRA_FIXTURES "/mapfile/empty.map", 0, "",
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"},
        {"--print " CELDRA_FIXTURES "/mapfile/lld_demo.cpp", 0, "",
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"},
        {"--print " CELDRA_FIXTURES "/mapfile/empty.map --view segment", 0, "",
         "partsize\tpartname\tpartsegment\tpartstart\n"},
        {"--print /dev/null", 1, "celdramap: cannot open '/dev/null': not a regular file", ""},
        {"--print", 2, "celdramap: --print needs a MAP file", ""},
        {"--print a.map b.map", 2, "celdramap: unexpected argument 'b.map'", ""},
        {"--bogus x.map", 2, "celdramap: unknown option '--bogus'", ""},
        {"--print x.map --view", 2, "celdramap: missing value after '--view'", ""},
        {"--print x.map --view ''", 2, "celdramap: empty value after '--view'", ""},
        {"--print x.map --view nonsense", 2, "celdramap: unknown view 'nonsense'", ""},
        {"--print x.map --threads", 2, "celdramap: missing value after '--threads'", ""},
        {"--threads 0 --print x.map", 2, "celdramap: --threads needs a whole number from 1 to 256, not '0'", ""},
        {"--threads 257 --print x.map", 2, "celdramap: --threads needs a whole number from 1 to 256, not '257'", ""},
        {"--threads 2x --print x.map", 2, "celdramap: --threads needs a whole number from 1 to 256, not '2x'", ""},
        {"--threads -3 --print x.map", 2, "celdramap: --threads needs a whole number from 1 to 256, not '-3'", ""},
    };
    for (auto& c : cases) {
        run_t r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, std::string(c.err_start).size()), c.err_start) << c.args << ": " << r.err;
        // A wrong command line also gets the usage text, somewhere after the message that was
        // compared above.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: celdramap"), std::string::npos) << c.args;
        }
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // A FIFO as the map: refused at once instead of waiting for a writer.
    std::string fifo = "/tmp/celdra_cli_fifo_" + std::to_string(getpid());
    // An assertion, because without the FIFO the program would report a missing file and the
    // message check below would fail for the wrong reason.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_t r = run("--print " + fifo);
    // Removed before the results are checked, so the name is gone whatever they show.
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
    // The whole output is compared, so a change of the version number has to be made here too.
    EXPECT_EQ(v.out, "celdramap 1.1\n");
}

TEST(Cli, GroupedViewsAndQueries)
{
    // The two groupings cover the same functions, which gives a cross-check when the sample
    // changes: the counts 13+6+3+5 and 19+8 are both 27, and the sizes 1008+336+128+240 and
    // 880+832 are both 1712. The group with the empty name comes first. The query with limit 3
    // gives two rows because only 480 and 224 exceed 100.
    check_cases({
        {"--print " CELDRA_SOURCE_DIR "/samples/demo.map --view classname", 0,
         "classname\t_count\tcodesize_sum\n\t13\t1008\nCApp\t6\t336\nCView\t3\t128\ngeo\t5\t240\n", ""},
        {"--print " CELDRA_SOURCE_DIR "/samples/demo.map --view dllname", 0,
         "dllname\t_count\tcodesize_sum\n\t19\t880\nLIBCMT\t8\t832\n", ""},
        {"--query \"select funname, codesize where codesize > 100 order by codesize desc limit 3\" " CELDRA_SOURCE_DIR
         "/samples/demo.map",
         0, "funname\tcodesize\n_mainCRTStartup\t480\nRun(void)\t224\n", ""},
        // No row passes: the header still names the column.
        {"--query \"select funname where codesize > 100000\" " CELDRA_SOURCE_DIR "/samples/demo.map", 0, "funname\n",
         ""},
        // A loop that never ends is stopped by the budget of typed statements.
        {"--query \"select funname where for (i = 0; 1; i += 1) x = 1\" " CELDRA_SOURCE_DIR "/samples/demo.map", 1, "",
         "celdramap: query: query too expensive\n"},
        {"--query \"select funname\" /nonexistent.map", 1, "", "celdramap: cannot open '/nonexistent.map'"},
        {"--query", 2, "", "celdramap: missing value after '--query'"},
    });
}

// A failed query is one line on stderr in the locale's language, as UTF-8,
// and nothing on stdout (a WHERE that fails part way leaves no half table).
TEST(Cli, QueryErrorsAreOneUtf8Line)
{
    struct case_t {
        // Set in front of the program for this run only. LC_ALL overrides the other locale
        // variables, so the result does not depend on the language of the machine running the
        // test.
        const char* env;
        const char* statement;
        const char* err;
    } cases[] = {
        {"LC_ALL=C ", "select funname order by nosuch",
         "celdramap: query: ORDER BY column not found: add it to the SELECT list first\n"},
        {"LC_ALL=zh_CN.UTF-8 ", "select funname order by nosuch",
         "celdramap: query: ORDER BY\xE5\xAD\x97\xE6\xAE\xB5\xE6\x9C\xAA\xE6\x89\xBE\xE5\x88\xB0, "
         "\xE8\xAF\xB7\xE5\x85\x88\xE5\x9C\xA8SELECT\xE9\x87\x8C\xE5\x8A\xA0\xE5\x85\xA5\xE8\xAF\xA5"
         "\xE5\xAD\x97\xE6\xAE\xB5\n"},
        {"LC_ALL=C ", "select funname(( where", "celdramap: query: the select list does not compile: () unpair!\n"},
        {"LC_ALL=zh_CN.UTF-8 ", "select funname(( where",
         "celdramap: query: SELECT\xE5\x88\x97\xE8\xA1\xA8\xE6\x97\xA0\xE6\xB3\x95\xE7\xBC\x96\xE8\xAF\x91: "
         "\xE6\x8B\xAC\xE5\x8F\xB7\xE4\xB8\x8D\xE5\x8C\xB9\xE9\x85\x8D!\n"},
        {"LC_ALL=C ", "select sum(nosuch)", "celdramap: query: [nosuch] no such column!\n"},
        {"LC_ALL=C ", "select funname where address > 0", "celdramap: query: where >> syntax error\n"},
    };
    for (const case_t& c : cases) {
        // The statement stands in double quotes because the shell would otherwise take its
        // parentheses as syntax and its > as a redirection.
        run_t r = run(std::string("--query \"") + c.statement + "\" " CELDRA_SOURCE_DIR "/samples/demo.map", c.env);
        EXPECT_EQ(r.status, 1) << c.env << c.statement;
        // Not even the header may appear, unlike a query that succeeds without matching a row.
        EXPECT_EQ(r.out, "") << c.env << c.statement;
        // Compared in full rather than as a prefix, so a second line or a stray log line on stderr
        // fails the case.
        EXPECT_EQ(r.err, c.err) << c.env << c.statement;
    }
}

// The log leaves the output alone; the evaluation trace comes only with -verbose.
TEST(Cli, TheTraceNeedsTheVerboseSwitch)
{
    struct case_t {
        const char* log_switch;
        bool traced;
    } cases[] = {{"", false}, {"-console ", false}, {"-verbose ", true}};
    for (const case_t& c : cases) {
        run_t r = run(std::string(c.log_switch) + "--query \"select funname where codesize > 200\" " CELDRA_SOURCE_DIR
                      "/samples/demo.map");
        EXPECT_EQ(r.status, 0) << c.log_switch << r.err;
        EXPECT_EQ(r.out, "funname\nRun(void)\n_mainCRTStartup\n") << c.log_switch;
        // Compares presence with the expected flag, so the check works both ways: the marker must
        // appear with -verbose and must be absent otherwise.
        EXPECT_EQ(r.err.find("var|number|>|") != std::string::npos, c.traced) << c.log_switch;
    }
}

// A macro rather than a constant, because adjacent literals are joined at compile time and the
// rows below can simply follow it. DEMO_MAP relies on the same joining.
#define CRASH_HEADER "input\tdllname\tfunname\tclassname\tobjname\tcodesize\taddress\tlocation\n"
#define DEMO_MAP CELDRA_SOURCE_DIR "/samples/demo.map"

TEST(Cli, FindCrash)
{
    // An address belongs to the function with the nearest start at or below it: 4010b1 falls to
    // 004010B0 with offset 0x1. With --base 0x10000000, 10001300 becomes 10001300 - 10000000 +
    // 00400000 = 00401300. The status is 1 when no address is found, though the rows are still
    // printed; one hit makes it 0. A malformed address stops the run before any output, even after
    // a good one. Addresses with a backquote stand in single quotes, or the shell would start a
    // command substitution.
    check_cases({
        {"--find-crash 4010b1 " DEMO_MAP, 0,
         CRASH_HEADER "4010b1\t\tCApp(void)\tCApp\tapp.obj\t32\t004010B0\tCApp::CApp(void)+0x1\n", ""},
        // A function's first instruction is its own, also the first function's.
        {"--find-crash 0x4010b0 " DEMO_MAP, 0,
         CRASH_HEADER "0x4010b0\t\tCApp(void)\tCApp\tapp.obj\t32\t004010B0\tCApp::CApp(void)\n", ""},
        {"--find-crash 401000 " DEMO_MAP, 0,
         CRASH_HEADER "401000\t\tVec::len(void)\tgeo\tgeo.obj\t32\t00401000\tgeo::Vec::len(void)\n", ""},
        {"--find-crash 400fff " DEMO_MAP, 1, CRASH_HEADER "400fff\t\t\t\t\t\t\tnot found\n",
         "celdramap: Not find crash address!\n"},
        // Several addresses: one row each; an unknown one does not fail the others.
        {"--find-crash 400fff '00000000`004016b0' +0x1300 demo.exe+0x1301 " DEMO_MAP, 0,
         CRASH_HEADER "400fff\t\t\t\t\t\t\tnot found\n"
                      "00000000`004016b0\t\t`scalar deleting destructor'(unsigned int)\tCApp\tapp.obj\t0\t004016B0\t"
                      "CApp::`scalar deleting destructor'(unsigned int)\n"
                      "+0x1300\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy\n"
                      "demo.exe+0x1301\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy+0x1\n",
         ""},
        // After the first frame, a return address at a function's start belongs to the caller before it.
        {"--return-addresses --find-crash 4010e0 4010e0 4010b1 " DEMO_MAP, 0,
         CRASH_HEADER "4010e0\t\tRun(void)\tCApp\tapp.obj\t224\t004010E0\tCApp::Run(void)\n"
                      "4010e0\t\t~CApp(void)\tCApp\tapp.obj\t16\t004010D0\tCApp::~CApp(void)+0x10\n"
                      "4010b1\t\tCApp(void)\tCApp\tapp.obj\t32\t004010B0\tCApp::CApp(void)+0x1\n",
         ""},
        // Rebasing: the module was loaded at 10000000 instead of 00400000; offsets need none.
        {"--find-crash 10001300 +0x1300 0fffffff --base 0x10000000 " DEMO_MAP, 0,
         CRASH_HEADER "10001300\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy\n"
                      "+0x1300\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy\n"
                      "0fffffff\t\t\t\t\t\t\tnot found\n",
         ""},
        {"--find-crash 401000 " CELDRA_FIXTURES "/mapfile/empty.map", 1, CRASH_HEADER "401000\t\t\t\t\t\t\tnot found\n",
         "celdramap: Not find crash address!\n"},
        {"--find-crash 401000 40zz " DEMO_MAP, 1, "", "celdramap: not a crash address: '40zz'"},
        {"--find-crash '' " DEMO_MAP, 1, "", "celdramap: not a crash address: ''"},
        {"--find-crash 401000 --base +0x10 " DEMO_MAP, 1, "", "celdramap: --base needs the address"},
        {"--find-crash - " DEMO_MAP " </dev/null", 1, "", "celdramap: no crash address in the input\n"},
        {"--print --base 1000 " DEMO_MAP, 2, "", "celdramap: --base and --return-addresses go with --find-crash"},
        {"--find-crash 401000 --view classname " DEMO_MAP, 2, "", "celdramap: --find-crash takes only"},
        {"--find-crash 401000 /nonexistent.map", 1, "", "celdramap: cannot open '/nonexistent.map'"},
        {"--find-crash 401000", 2, "", "celdramap: --find-crash needs a MAP file"},
        {"--find-crash", 2, "", "celdramap: missing value after '--find-crash'"},
        // Options may stand between the addresses.
        {"--find-crash --base 10000000 10001300 --return-addresses 10001301 " DEMO_MAP, 0,
         CRASH_HEADER "10001300\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy\n"
                      "10001301\tLIBCMT\t_memcpy\t\tmemcpy.obj\t96\t00401300\t_memcpy+0x1\n",
         ""},
    });
}

TEST(Cli, FindCrashInAPastedStack)
{
    std::string dir = "/tmp/celdra_cli_stack_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string stack = dir + "/stack.txt";
    FILE* f = fopen(stack.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A report as a user might paste it, with prose, frame numbers and Windows line ends around
    // the addresses. The prose and the #1 to #4 must not produce rows, so five are expected.
    fputs(
        "Crash report: demo.exe caused an access violation\r\n"
        "Exception address: 0x004010E5\r\n"
        "\r\n"
        "Call stack:\r\n"
        "  #1 0x004012d7\r\n"
        "  #2 demo.exe+0x1467\r\n"
        "  #3 ntdll.dll+0x2a1b4\r\n"
        "  #4 0x00000010\r\n"
        "end of report\r\n",
        f);
    fclose(f);
    // The exception address comes first and is looked up as it stands; the later ones count as
    // return addresses. demo.exe is the module of this map, so demo.exe+0x1467 is 00401467, 0x7
    // into _mainCRTStartup. The ntdll.dll frame is reported as another module instead of being
    // matched to a function here, and 0x00000010 lies below the first function.
    check_cases({
        {"--find-crash - --return-addresses " DEMO_MAP " <" + stack, 0,
         CRASH_HEADER "0x004010E5\t\tRun(void)\tCApp\tapp.obj\t224\t004010E0\tCApp::Run(void)+0x5\n"
                      "0x004012d7\t\t_parse_args\t\tmain.obj\t48\t004012D0\t_parse_args+0x7\n"
                      "demo.exe+0x1467\tLIBCMT\t_mainCRTStartup\t\tcrt0.obj\t480\t00401460\t_mainCRTStartup+0x7\n"
                      "ntdll.dll+0x2a1b4\t\t\t\t\t\t\tother module\n"
                      "0x00000010\t\t\t\t\t\t\tnot found\n",
         ""},
    });
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(stack.c_str());
    rmdir(dir.c_str());
}

// Every function start of every real map, fed back through standard input,
// names a function at that very address.
TEST(Cli, FindCrashOfEveryFunctionStartOfTheRealMaps)
{
    std::vector<std::string> maps = real_map_paths();
    if (maps.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    std::string starts = "/tmp/celdra_cli_starts_" + std::to_string(getpid());
    for (const std::string& map : maps) {
        // cut takes the sixth column, the address, and tail drops the header line. The quotes
        // around the path protect blanks in the file name.
        run_t listing = run("--print '" + map + "' | cut -f6 | tail -n +2 > " + starts);
        ASSERT_EQ(listing.status, 0) << map;
        run_t r = run("--find-crash - '" + map + "' < " + starts);
        ASSERT_EQ(r.status, 0) << map << "\n" << r.err;
        // Starts behind the header line. With empty output find gives npos, the addition wraps to
        // 0, the loop does not run and the line count below reports it.
        size_t lines = 0, at = r.out.find('\n') + 1;
        while (at < r.out.size()) {
            size_t end = r.out.find('\n', at);
            std::string line = r.out.substr(at, end - at);
            // input, dllname, funname, classname, objname, codesize, address, location
            std::vector<std::string> cells;
            // Splits at tabs and keeps empty cells, which are common here. The condition is <= so
            // that a tab at the end of the line still yields a last, empty cell. After the final
            // cell q is the line's length, so p moves past it and the loop ends.
            for (size_t p = 0, q; p <= line.size(); p = q + 1) {
                q = line.find('\t', p);
                if (q == std::string::npos)
                    q = line.size();
                cells.push_back(line.substr(p, q - p));
            }
            ASSERT_EQ(cells.size(), 8u) << map << ": " << line;
            // Only the address is compared, not the name, so functions sharing one address pass
            // whichever of them is reported.
            ASSERT_EQ(cells[6], cells[0]) << map << ": " << line;
            // An offset would mean that the address was placed inside an earlier function instead
            // of at a start.
            ASSERT_EQ(cells[7].find("+0x"), std::string::npos) << map << ": " << line;
            lines++;
            at = end + 1;
        }
        // Guards against a run without rows, in which the checks in the loop would never have been
        // made.
        EXPECT_GT(lines, 0u) << map;
    }
    std::remove(starts.c_str());
}

TEST(Cli, SixtyFourBitMap)
{
    std::string dir = "/tmp/celdra_cli_wide_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string map = dir + "/wide.map";
    FILE* f = fopen(map.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The load address does not fit in 32 bits, so addresses must be kept and printed with 16
    // digits. main is 64 bytes long because Bar starts 0x40 after it. Bar is the last symbol and
    // gets size 0.
    fputs(" Preferred load address is 0000000140000000\r\n"
          " Start         Length     Name                   Class\r\n"
          " 0001:00000000 00002000H .text$mn                CODE\r\n"
          "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
          " 0001:00000000       main                       0000000140001000 f   main.obj\r\n"
          " 0001:00000040       ?Bar@Foo@@QEAAXH@Z         0000000140001040 f   foo.obj\r\n",
          f);
    fclose(f);
    // Bar is found for addresses past its start although its size is listed as 0: 14000105c -
    // 140001040 is 0x1C. In the rebased case 7ff612341041 lies 0x1041 above the given base, which
    // is 140001041 in the map, so Bar+0x1.
    check_cases({
        {"--print " + map, 0,
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"
         "\tmain\t\tmain.obj\t64\t0000000140001000\n"
         "\tBar(int)\tFoo\tfoo.obj\t0\t0000000140001040\n",
         ""},
        {"--find-crash '00000001`4000105c' 140001000 main.exe+0x1041 " + map, 0,
         CRASH_HEADER "00000001`4000105c\t\tBar(int)\tFoo\tfoo.obj\t0\t0000000140001040\tFoo::Bar(int)+0x1C\n"
                      "140001000\t\tmain\t\tmain.obj\t64\t0000000140001000\tmain\n"
                      "main.exe+0x1041\t\tBar(int)\tFoo\tfoo.obj\t0\t0000000140001040\tFoo::Bar(int)+0x1\n",
         ""},
        {"--find-crash 7ff612341041 --base '00007ff6`12340000' " + map, 0,
         CRASH_HEADER "7ff612341041\t\tBar(int)\tFoo\tfoo.obj\t0\t0000000140001040\tFoo::Bar(int)+0x1\n", ""},
    });
    std::remove(map.c_str());
    rmdir(dir.c_str());
}

namespace {

// A pair of builds in this process's own folder, 1000 bytes of code grown
// to 1020: _a grows by 12, _b (16) is added, _c (8) removed, and _d moves
// to another object unchanged.
struct build_pair_t {
    std::string dir, old_map, new_map;
    build_pair_t()
    {
        dir = std::string(CELDRA_BINARY_DIR) + "/cli-diff-" + std::to_string(getpid());
        mkdir(dir.c_str(), 0755);
        old_map = dir + "/old.map";
        new_map = dir + "/new.map";
        // A size is the distance to the next symbol: _a has 0x13D0 - 0x1000 = 976 bytes, _c 8 and
        // _d 16. _end marks where the counted code stops, at 0x3E8 = 1000 bytes. Moving one
        // address changes the sizes on both sides of it and with them the numbers in the tests
        // below.
        write_text_file(old_map, map_text({{"_a", "a.obj", 0x1000},
                                           {"_c", "a.obj", 0x13D0},
                                           {"_d", "a.obj", 0x13D8},
                                           {"_end", "z.obj", 0x13E8}}));
        // Here _a has 0x13DC - 0x1000 = 988 bytes, _b and _d 16 each, and _end lies at 0x3FC =
        // 1020. The LIB: prefix puts _d into a library, which shows up as its dllname.
        write_text_file(new_map, map_text({{"_a", "a.obj", 0x1000},
                                           {"_b", "a.obj", 0x13DC},
                                           {"_d", "LIB:d.obj", 0x13EC},
                                           {"_end", "z.obj", 0x13FC}}));
    }
    // Runs also when a failed assertion leaves the test early, so the folder does not stay behind.
    ~build_pair_t()
    {
        std::remove(old_map.c_str());
        std::remove(new_map.c_str());
        rmdir(dir.c_str());
    }
    std::string args(const char* options) const { return "--diff " + old_map + " " + new_map + " " + options; }
};

}   // namespace

TEST(Cli, DiffOfTwoBuilds)
{
    build_pair_t p;
    // Rows are ordered by the size of the change regardless of its sign, so -20 stands before 16
    // in the sections view. _d kept its size and is left out of the function list, but by object
    // it counts as 16 bytes added to d.obj, while a.obj goes from 1000 to 988 + 16 = 1004. In the
    // sections view _end's object takes the remainder of the section: 31768 + 1000 = 32768 before,
    // and 31748 + 1020 after.
    check_cases({
        {p.args("").c_str(), 0,
         "dllname\tfunname\tclassname\tobjname\toldsize\tnewsize\tdelta\tstatus\n"
         "\t_b\t\ta.obj\t0\t16\t16\tadded\n"
         "\t_a\t\ta.obj\t976\t988\t12\tgrown\n"
         "\t_c\t\ta.obj\t8\t0\t-8\tremoved\n",
         ""},
        {p.args("--all --view objname").c_str(), 0,
         "objname\toldsize\tnewsize\tdelta\toldcount\tnewcount\tcountdelta\tstatus\n"
         "d.obj\t0\t16\t16\t0\t1\t1\tadded\n"
         "a.obj\t1000\t1004\t4\t3\t2\t-1\tgrown\n"
         "z.obj\t0\t0\t0\t1\t1\t0\tsame\n",
         ""},
        // Code, data and uninitialised data per object: _end owns the rest of the code.
        {("--print " + p.old_map + " --view sections").c_str(), 0,
         "dllname\tobjname\tcode\tdata\tbss\ttotal\n\ta.obj\t1000\t0\t0\t1000\n\tz.obj\t31768\t0\t0\t31768\n", ""},
        {p.args("--view sections").c_str(), 0,
         "dllname\tobjname\toldtotal\tnewtotal\ttotaldelta\toldcode\tnewcode\tcodedelta\tolddata\tnewdata\tdatadelta\t"
         "oldbss\tnewbss\tbssdelta\tstatus\n"
         "\tz.obj\t31768\t31748\t-20\t31768\t31748\t-20\t0\t0\t0\t0\t0\t0\tshrunk\n"
         "LIB\td.obj\t0\t16\t16\t0\t16\t16\t0\t0\t0\t0\t0\t0\tadded\n"
         "\ta.obj\t1000\t1004\t4\t1000\t1004\t4\t0\t0\t0\t0\t0\t0\tgrown\n",
         ""},
        {p.args("--view nosuch").c_str(), 2, "", "celdramap: unknown view 'nosuch'"},
        {("--diff " + p.old_map).c_str(), 2, "", "celdramap: --diff needs two MAP files"},
        {p.args("--format xml").c_str(), 2, "", "celdramap: --format takes tsv, csv, json or text, not 'xml'"},
        {("--diff /nonexistent.map " + p.new_map).c_str(), 1, "", "celdramap: cannot open '/nonexistent.map'"},
    });
}

// The budget of a build job: at the limit it passes, one past it fails with
// status 3 and says by how much; the report is written either way.
TEST(Cli, SizeBudgets)
{
    build_pair_t p;
    // The growth is 20 bytes on 1000, exactly 2%, so 20 and 2% pass while 19 and 1.99% fail. The
    // view does not matter: the budget is measured on the whole code even when the report is
    // grouped by class or library.
    struct case_t {
        std::string args;
        int status;
        const char* err;
    } cases[] = {
        {p.args("--fail-if-grown 20"), 0, ""},
        {p.args("--fail-if-grown 19"), 3,
         "celdramap: the code grew by 20 bytes (2.00%), more than the budget of 19 bytes\n"},
        {p.args("--fail-if-grown 2%"), 0, ""},
        {p.args("--fail-if-grown 1.99%"), 3,
         "celdramap: the code grew by 20 bytes (2.00%), more than the budget of 1.99%\n"},
        {p.args("--fail-if-grown 0 --view classname"), 3,
         "celdramap: the code grew by 20 bytes (2.00%), more than the budget of 0 bytes\n"},
        {"--print " + p.old_map + " --fail-if-larger 1000", 0, ""},
        {"--print " + p.old_map + " --fail-if-larger 999 --view dllname", 3,
         "celdramap: the code is 1,000 bytes, more than the budget of 999 bytes\n"},
        {p.args("--fail-if-grown 2x"), 2,
         "celdramap: --fail-if-grown takes bytes (N) or a share of the old code (N%), not '2x'\n"},
        {p.args("--fail-if-grown -1"), 2,
         "celdramap: --fail-if-grown takes bytes (N) or a share of the old code (N%), not '-1'\n"},
        {"--print " + p.old_map + " --fail-if-grown 1", 2, "celdramap: --all and --fail-if-grown go with --diff\n"},
        {p.args("--fail-if-larger 1"), 2, "celdramap: --fail-if-larger goes with --print\n"},
    };
    // For a case without a message the comparison takes zero characters of stderr, so there only
    // the status and the report count.
    for (const case_t& c : cases) {
        run_t r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // One line; a usage error goes on with the usage.
        EXPECT_EQ(r.err.substr(0, std::strlen(c.err) ? r.err.find('\n') + 1 : 0), c.err) << c.args;
        if (c.status != 2) {
            EXPECT_FALSE(r.out.empty()) << c.args;
        }
    }
}

TEST(Cli, DiffAsJsonAndCsv)
{
    build_pair_t p;
    // The growth is exactly at the limit, so the budget must leave both the status and the JSON
    // undisturbed.
    run_t r = run(p.args("--format json --fail-if-grown 2%"));
    ASSERT_EQ(r.status, 0) << r.err;
    json_value_t doc;
    ASSERT_TRUE(json_parse(r.out, doc)) << r.out;
    const json_value_t* rows = doc.get("rows");
    const json_value_t* totals = doc.get("totals");
    // Both pointers are checked here because a missing member would otherwise be dereferenced
    // below.
    ASSERT_TRUE(rows && totals) << r.out;
    ASSERT_EQ(rows->items.size(), 3u);
    EXPECT_EQ(rows->items[0].get("funname")->text, "_b");
    EXPECT_EQ(rows->items[0].get("delta")->number, 16.0);
    EXPECT_EQ(rows->items[0].get("status")->text, "added");
    // The totals also cover the unchanged functions that are not listed. The three rows add up to
    // an old size of 0 + 976 + 8 = 984; the missing 16 bytes are those of _d.
    EXPECT_EQ(totals->get("oldsize")->number, 1000.0);
    EXPECT_EQ(totals->get("newsize")->number, 1020.0);
    EXPECT_EQ(totals->get("delta")->number, 20.0);
    EXPECT_EQ(totals->get("same_count")->number, 2.0);   // _d moved unchanged, and _end
    r = run(p.args("--format csv --all"));
    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(csv_parse(r.out, records)) << r.out;
    // The header and five functions: with --all the unchanged _d and _end are listed as well.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0][7], "status");
    EXPECT_EQ(records.back()[1], "_end");
}

// Two builds of one program among the real maps: the report reads back and
// its totals are the difference of the two tables' totals.
TEST(Cli, DiffOfARealPair)
{
    std::string dir = real_maps_dir();
    std::string old_map = dir + "/stealthflamez_Quake-Mods_q4_SPGamex86.map";
    std::string new_map = dir + "/kr255_IT266GameMod_q4_gamex86_vs2015plus.map";
    // Both maps are needed, so the test is skipped when either cannot be read.
    if (access(old_map.c_str(), R_OK) != 0 || access(new_map.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no real maps in " << dir;
    run_t r = run("--diff " + old_map + " " + new_map + " --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    json_value_t doc;
    ASSERT_TRUE(json_parse(r.out, doc));
    // The codesize column of --print, summed here.
    auto total = [&](const std::string& map) {
        std::vector<std::vector<std::string>> records;
        // An EXPECT, since a fatal assertion returns without a value and would not compile in a
        // lambda that returns a number.
        EXPECT_TRUE(csv_parse(run("--print " + map + " --format csv").out, records));
        // Whole numbers of this size are exact in a double, so the sums can be compared for
        // equality further down.
        double sum = 0;
        // Starts at 1 to pass over the header; column 4 is codesize.
        for (size_t i = 1; i < records.size(); i++)
            sum += std::stod(records[i][4]);
        return sum;
    };
    EXPECT_EQ(doc.get("totals")->get("oldsize")->number, total(old_map));
    EXPECT_EQ(doc.get("totals")->get("newsize")->number, total(new_map));
    double shown = 0;
    for (const json_value_t& row : doc.get("rows")->items)
        shown += row.get("delta")->number;
    EXPECT_EQ(shown, doc.get("totals")->get("delta")->number);   // unchanged rows add nothing
}

// Every switch that writes a table writes it in every format, readable back.
TEST(Cli, EveryTableInEveryFormat)
{
    struct case_t {
        const char* args;
        // Data rows only; the csv check adds one for the header. Zero is a valid count and stands
        // for an empty JSON array.
        size_t rows;
        const char* column;   // of the first row
        const char* cell;
    } cases[] = {
        {"--print " CELDRA_SOURCE_DIR "/samples/demo.map --view dllname", 2, "dllname", ""},
        {"--query \"select funname, codesize order by codesize desc limit 2\" " CELDRA_SOURCE_DIR "/samples/demo.map",
         2, "funname", "_memcpy"},   // sizes sort as text: 96 before 480
        {"--query \"select funname where codesize > 100000\" " CELDRA_SOURCE_DIR "/samples/demo.map", 0, "funname", ""},
        // A plain select whose rows stay by column until they are written.
        {"--query \"select funname, codesize, codesize where codesize > 90\" " CELDRA_SOURCE_DIR "/samples/demo.map", 3,
         "funname", "Run(void)"},
        {"--find-crash 4010b1 12 " CELDRA_SOURCE_DIR "/samples/demo.map", 2, "location", "CApp::CApp(void)+0x1"},
    };
    for (const case_t& c : cases) {
        // The tsv run names no format and serves as the reference for the other three, both for
        // the exit status and for the header.
        run_t tsv = run(std::string(c.args));
        run_t csv = run(std::string(c.args) + " --format csv");
        run_t json = run(std::string(c.args) + " --format json");
        run_t text = run(std::string(c.args) + " --format text");
        EXPECT_EQ(csv.status, tsv.status) << c.args;
        EXPECT_EQ(json.status, tsv.status) << c.args;
        EXPECT_EQ(text.status, tsv.status) << c.args;
        std::vector<std::vector<std::string>> records;
        ASSERT_TRUE(csv_parse(csv.out, records)) << c.args << "\n" << csv.out;
        ASSERT_EQ(records.size(), c.rows + 1) << c.args;
        json_value_t doc;
        ASSERT_TRUE(json_parse(json.out, doc)) << c.args << "\n" << json.out;
        ASSERT_EQ(doc.items.size(), c.rows) << c.args;
        // The header is tsv's, and so is every cell.
        std::string tsv_header = tsv.out.substr(0, tsv.out.find('\n'));
        std::string csv_header;
        // Joins the csv names with tabs to rebuild the tsv header. An empty result so far marks
        // the first column, which works because the column names are not empty.
        for (const std::string& f : records[0])
            csv_header += (csv_header.empty() ? "" : "\t") + f;
        EXPECT_EQ(csv_header, tsv_header) << c.args;
        // Without rows there is no first item to look into.
        if (c.rows > 0) {
            const json_value_t* v = doc.items[0].get(c.column);
            ASSERT_NE(v, nullptr) << c.args;
            EXPECT_EQ(v->text, c.cell) << c.args;
        }
        // The text format ends in a total line even when the table has no rows.
        EXPECT_NE(text.out.find("total"), std::string::npos) << c.args;
    }
}

// Rows of a plain select are kept by column until they are written: every
// format writes them as it writes records (the column named twice once).
TEST(Cli, QueryRowsKeptByColumnInEveryFormat)
{
    // codesize is selected twice and must appear once. The rows keep the order of the map, as the
    // query has no ORDER BY. In the text form the name column is as wide as _mainCRTStartup, 15,
    // and the size column as its title, 8; with two blanks between them the rule is 25 dashes
    // long. The total is 224 + 96 + 480 = 800.
    const struct {
        const char* format;
        const char* out;
    } cases[] = {
        {"tsv", "funname\tcodesize\nRun(void)\t224\n_memcpy\t96\n_mainCRTStartup\t480\n"},
        {"csv", "funname,codesize\r\nRun(void),224\r\n_memcpy,96\r\n_mainCRTStartup,480\r\n"},
        {"json",
         "[\n"
         "  {\"funname\": \"Run(void)\", \"codesize\": 224},\n"
         "  {\"funname\": \"_memcpy\", \"codesize\": 96},\n"
         "  {\"funname\": \"_mainCRTStartup\", \"codesize\": 480}\n"
         "]\n"},
        {"text",
         "funname          codesize\n"
         "Run(void)             224\n"
         "_memcpy                96\n"
         "_mainCRTStartup       480\n"
         "-------------------------\n"
         "total                 800\n"},
    };
    for (const auto& c : cases) {
        // --format stands before --query here and at the end of the line in the test above, so
        // both positions are covered.
        run_t r = run(std::string("--format ") + c.format +
                      " --query \"select funname, codesize, codesize where codesize > 90\" " CELDRA_SOURCE_DIR
                      "/samples/demo.map");
        EXPECT_EQ(r.status, 0) << c.format << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.format;
    }
}
