// "--find-crash ADDRESS... FILE.map": the functions of a map that contain
// crash addresses, one output row per address. "-" reads addresses, or the
// lines of a pasted call stack, from standard input.
#include "app/cli.h"
#include "app/cli_output.h"
#include "mapfile/crashlookup.h"
#include "mapfile/mapparser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects crash addresses from the arguments and standard input into one ordered list, looks each
// up in an index over the parsed map, and writes a row per address, found or not. Order matters:
// with --return-addresses the first entry is taken as the crash point and the later ones as return
// addresses. The input is checked before the map is loaded, and the exit status is 0 as soon as
// one address is found.
const char* const kFunctionColumns[] = {"dllname", "funname", "classname", "objname", "codesize", "address"};
const char kNotFound[] = "not found";
const char kOtherModule[] = "other module";

// Appends one frame for each line in which an address is found and skips the other lines silently,
// unlike a bad argument, which ends the run.
bool read_stdin_frames(std::vector<crash_address_t>& frames)
{
    std::string line;
    int c;
    bool any = false;
    for (;;) {
        c = std::fgetc(stdin);
        if (c != EOF && c != '\n') {
            line.push_back((char)c);
            continue;
        }
        // Handles a last line without a newline, while an empty remainder at end of input is not
        // taken for a line.
        if (!line.empty() || c != EOF) {
            crash_address_t f;
            if (find_address_in_line(line.data(), (int)line.size(), f)) {
                frames.push_back(f);
                any = true;
            }
        }
        line.clear();
        if (c == EOF)
            break;
    }
    return any;
}

int find_crash(const cli_args_t& args)
{
    if (!args.file) {
        return cli_usage_error("--find-crash needs a MAP file", nullptr);
    }
    // Options that other switches use are refused rather than silently ignored.
    if (args.view || args.lang || args.out || args.open) {
        return cli_usage_error("--find-crash takes only addresses, --base, --return-addresses and a MAP file", nullptr);
    }
    crash_options_t options;
    if (args.base) {
        crash_address_t base;
        // A base must be a plain address; the module+offset form is turned down through its
        // nonzero offset.
        if (!parse_crash_address(args.base, -1, base) || base.offset) {
            std::fprintf(stderr, "celdramap: --base needs the address the module was loaded at, not '%s'\n", args.base);
            return 1;
        }
        options.rebase = true;
        options.actual_base = base.value;
    }
    std::vector<crash_address_t> frames;
    for (int i = 0; i < args.value_count; i++) {
        const char* v = args.values[i];
        if (std::strcmp(v, "-") == 0) {
            // Frames from standard input take the place of the "-" among the arguments, keeping
            // the overall order.
            read_stdin_frames(frames);
            continue;
        }
        crash_address_t f;
        if (!parse_crash_address(v, -1, f)) {
            std::fprintf(stderr,
                         "celdramap: not a crash address: '%s' (1 to 16 hexadecimal digits, 0x and ` allowed, or "
                         "module+0xOFFSET)\n",
                         v);
            return 1;
        }
        frames.push_back(f);
    }
    if (frames.empty()) {
        std::fprintf(stderr, "celdramap: no crash address in the input\n");
        return 1;
    }

    // The functions stay in their columns: a record per row would cost
    // several times the map's own size for the few rows that are answers.
    table_t table;
    map_info_t info;
    if (!parse_map(args.file, &table, &info))
        return cli_fail_open(args.file, map_open_error());
    options.load_address = info.load_address;
    options.wide = info.wide;
    // Borrows the text held by info, which must therefore outlive the lookups below.
    options.module = info.module.c_str();
    crash_index_t index(table);
    if (index.bad_row) {
        std::fprintf(stderr, "celdramap: error\n");
        return 1;
    }

    // One row per address, whatever the format writes them as.
    xmlnode_t results;
    int found = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        crash_options_t frame_options = options;
        // A return address points after its call, possibly past the end of the calling function,
        // so it needs its own treatment. Of three frames, number 0 is looked up as it stands and
        // numbers 1 and 2 as return addresses.
        frame_options.return_address = args.return_addresses && i > 0;
        crash_answer_t answer = crash_lookup(index, frames[i], frame_options);
        const int row = answer.status == CRASH_FOUND ? answer.row : -1;
        // Constructed under results, whose children are the rows write_table prints.
        xmlnode_t* out = new xmlnode_t("", &results);
        out->attr("input") = frames[i].text;
        for (const char* key : kFunctionColumns) {
            const int col = table.column(key);
            // Each key is set even without a match or a column, because the writers take their
            // column names from the first row's cells.
            out->attr(key) = row >= 0 && col >= 0 ? table.text(row, col) : "";
        }
        string_t& location = out->attr("location");
        if (row >= 0) {
            crash_location_text(table, row, answer.offset, location);
            found++;
        } else {
            location = answer.status == CRASH_OTHER_MODULE ? kOtherModule : kNotFound;
        }
    }
    // The cells were added in the order of this list, so the header reads the same either way.
    write_table(stdout, args.format, &results, "input,dllname,funname,classname,objname,codesize,address,location");
    if (std::fflush(stdout) != 0)
        return 1;
    // Tested after the table is out, so a run without any match still shows why for each address.
    // One hit among several misses returns 0.
    if (found == 0) {
        std::fprintf(stderr, "celdramap: Not find crash address!\n");
        return 1;
    }
    return 0;
}

// With several values allowed, the last argument is the map and those before it are addresses.
cli_command_t g_find_crash(
    "--find-crash", CLI_TAKES_VALUES, find_crash,
    "--find-crash ADDRESS... FILE.map the functions of crash addresses (- reads a pasted stack)");

}   // namespace
