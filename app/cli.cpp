// Argument parsing and dispatch of the headless switches.
#include "app/cli.h"

#include "common/core/workers.h"
#include "common/platform/codepage.h"
#include "common/platform/locale.h"
#include "common/script/query.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Turns the command line into one switch with its options, or into a file for the window. Switches
// register themselves: constructing a cli_command_t links it into this list, whose null start
// value is in place before any constructor runs. cli_main gathers the arguments in one pass, sorts
// the loose ones into values and file, checks that certain options fit the switch, and only then
// calls its handler. It returns the handler's status, 2 for wrong arguments, or -1 when no switch
// was given and *window_file holds the file or null.
cli_command_t* g_commands = nullptr;

// Matches the whole name only, so "--hel" finds nothing; null lets cli_main go on to treat the
// word as an unknown option or a value.
cli_command_t* find_command(const char* name)
{
    for (cli_command_t* c = g_commands; c; c = c->next)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

int show_help(const cli_args_t&)
{
    cli_usage(false);
    return 0;
}

int show_version(const cli_args_t&)
{
    std::printf("celdramap 1.1\n");
    return 0;
}

cli_command_t g_help("--help", CLI_NO_VALUE, show_help, "--help                           this text");
cli_command_t g_version("--version", CLI_NO_VALUE, show_version, "--version                        the program's version");
}   // namespace

// Links the object itself, not a copy, and keeps the name and usage pointers as given. The object
// and its strings must therefore last as long as the list is used, as globals and literals do.
cli_command_t::cli_command_t(const char* n, cli_value_t v, cli_handler_t h, const char* u)
    : name(n), value(v), handler(h), usage(u), next(nullptr)
{
    // Kept in name order so --help reads the same in every build.
    cli_command_t** at = &g_commands;
    // at is the address of the link to change, so inserting at the front, in the middle or at the
    // end is the same step. With --diff and --print listed, --help stops at the link to --print
    // and goes between them. Of two equal names the later one stands first and is the one found.
    while (*at && std::strcmp((*at)->name, n) < 0)
        at = &(*at)->next;
    next = *at;
    *at = this;
}

void cli_usage(bool to_stderr)
{
    // Help that was asked for is output; after a wrong argument it goes to stderr, so redirected
    // output does not receive it.
    FILE* out = to_stderr ? stderr : stdout;
    std::fprintf(out,
                 "usage: celdramap [-console|-verbose] [--threads N] [FILE.map]\n"
                 "       celdramap SWITCH ... FILE.map [--view MODE] [--lang en|zh] [-o PATH] [--open]\n"
                 "switches:\n");
    for (cli_command_t* c = g_commands; c; c = c->next)
        std::fprintf(out, "  %s\n", c->usage);
    // This text is a format string, so a percent sign has to be doubled: N%% prints as N%.
    std::fprintf(
        out,
        "options:\n"
        "  --view MODE                      [none], classname, dllname, objname, segment or sections\n"
        "  --lang en|zh                     column titles of an export (default: from the locale)\n"
        "  -o PATH                          where an export is written\n"
        "  --open                           open the export with the desktop's program\n"
        "  --base ACTUAL                    --find-crash: the module was loaded at ACTUAL, not its preferred address\n"
        "  --return-addresses               --find-crash: every address after the first is a return address\n"
        "  --threads N                      threads that load a map (default: one per core)\n"
        "  --format tsv|csv|json|text       how --print, --query, --diff and --find-crash write tables\n"
        "                                   (tsv by default; json and text are UTF-8)\n"
        "  --all                            --diff: keep the rows that did not change\n"
        "  --fail-if-grown N|N%%             --diff: exit 3 when the code grew by more than N bytes\n"
        "                                   or N percent of the old total\n"
        "  --fail-if-larger N               --print: exit 3 when the code is larger than N bytes\n"
        "  -console                         write the diagnostic log to stderr\n"
        "  -verbose                         the log, with a trace of every expression evaluated\n"
        "exit status: 0 done, 1 an input cannot be read or used, 2 wrong arguments,\n"
        "             3 a size budget (--fail-if-grown, --fail-if-larger) is exceeded\n");
}

// "--threads N": a whole number from 1 to kWorkerMax.
bool parse_thread_count(const char* text, int& threads)
{
    if (!text || !*text)
        return false;
    int v = 0;
    for (const char* p = text; *p; p++) {
        // v is compared with the limit before it grows, so a long number cannot overflow. With a
        // limit of 256, "99999" becomes 9, 99 and 999, and the fourth digit is refused.
        if (*p < '0' || *p > '9' || v > kWorkerMax)
            return false;
        v = v * 10 + (*p - '0');
    }
    // Catches 0 and a last digit that went past the limit, such as the 7 of 257. threads is
    // written only on success.
    if (v < 1 || v > kWorkerMax)
        return false;
    threads = v;
    return true;
}

int cli_fail_open(const char* path, const char* reason)
{
    // A null must not reach %s, so a missing path prints as empty and a missing reason as "unknown
    // error".
    std::fprintf(stderr, "celdramap: cannot open '%s': %s\n", path ? path : "", reason && *reason ? reason : "unknown error");
    return 1;
}

int cli_usage_error(const char* what, const char* arg)
{
    if (arg)
        std::fprintf(stderr, "celdramap: %s '%s'\n", what, arg);
    else
        std::fprintf(stderr, "celdramap: %s\n", what);
    // The message comes first and the usage after it, both on stderr. The returned 2 lets a caller
    // end with one return statement.
    cli_usage(true);
    return 2;
}

bool cli_parse_bytes(const char* text, int64_t& bytes)
{
    // At most 18 digits, leading zeros included. The largest value is then 999999999999999999,
    // well below the 64-bit limit of about 9.2 x 10^18, so the loop needs no overflow test.
    if (!text || !*text || std::strlen(text) > 18)
        return false;
    int64_t v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    bytes = v;
    return true;
}

const map_view_t* cli_view_of(const char* view)
{
    // No view and a plain "none" both become "[none]"; other names are passed on as typed.
    if (!view || std::strcmp(view, "none") == 0)
        view = "[none]";
    return map_view_of(view);
}

int cli_fail_query(const query_error_t& error)
{
    bool english = system_default_language() != LANGUAGE_CHINESE;
    // If the chosen language has no text, the English one is shown instead of an empty message.
    const string_t& text = error.text(english).empty() ? error.english : error.text(english);
    // The engine's texts are code page 936; the terminal reads UTF-8.
    string_t shown;
    // Text that does not convert is replaced as a whole, so no code page 936 bytes reach the
    // terminal.
    if (!cp936_to_utf8(text.c_str(), shown))
        shown = "the query failed";
    std::fprintf(stderr, "celdramap: query: %s\n", shown.c_str());
    return 1;
}

int cli_main(int argc, char** argv, const char** window_file)
{
    cli_args_t args;
    cli_command_t* command = nullptr;
    std::vector<const char*> positional;
    bool format_given = false;
    *window_file = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Accepted with or without a switch and skipped here, so they do not count as options that
        // need one.
        if (std::strcmp(a, "-console") == 0 || std::strcmp(a, "-verbose") == 0)
            continue;
        auto take_value = [&](const char*& slot) {
            if (i + 1 >= argc)
                return false;
            // Moves i onto the value, so the loop does not meet it again as an argument of its
            // own.
            slot = argv[++i];
            return true;
        };
        // An empty option value ("-o ''") is as wrong as none: it would
        // silently stand for the default. A switch's own value is judged by
        // the switch ("--find-crash ''" is an unusable address).
        auto take_option = [&](const char*& slot) { return i + 1 < argc && *argv[i + 1] && take_value(slot); };
        // Called after take_option has failed, which leaves i unmoved. If another argument
        // follows, it must have been the empty one; otherwise there was none.
        auto value_error = [&](const char* option) {
            return cli_usage_error(i + 1 < argc ? "empty value after" : "missing value after", option);
        };
        // A repeated option overwrites the earlier value, so the last one counts.
        if (std::strcmp(a, "--view") == 0) {
            if (!take_option(args.view))
                return value_error(a);
        } else if (std::strcmp(a, "--lang") == 0) {
            if (!take_option(args.lang))
                return value_error(a);
        } else if (std::strcmp(a, "-o") == 0) {
            if (!take_option(args.out))
                return value_error(a);
        } else if (std::strcmp(a, "--threads") == 0) {
            const char* count = nullptr;
            int threads = 0;
            if (!take_option(count))
                return value_error(a);
            if (!parse_thread_count(count, threads))
                return cli_usage_error("--threads needs a whole number from 1 to 256, not", count);
            // Takes effect at once and is not kept in args, so it also works for the window and is
            // missing from the checks below.
            map_set_default_threads(threads);
        } else if (std::strcmp(a, "--open") == 0) {
            args.open = true;
        } else if (std::strcmp(a, "--base") == 0) {
            if (!take_option(args.base))
                return value_error(a);
        } else if (std::strcmp(a, "--return-addresses") == 0) {
            args.return_addresses = true;
        } else if (std::strcmp(a, "--format") == 0) {
            const char* name = nullptr;
            if (!take_option(name))
                return value_error(a);
            if (!cli_format_of(name, args.format))
                return cli_usage_error("--format takes tsv, csv, json or text, not", name);
            // The format alone does not show whether it was asked for: "--format tsv" names the
            // default. The checks below need to know.
            format_given = true;
        } else if (std::strcmp(a, "--all") == 0) {
            args.all = true;
        } else if (std::strcmp(a, "--fail-if-grown") == 0) {
            if (!take_option(args.fail_if_grown))
                return value_error(a);
        } else if (std::strcmp(a, "--fail-if-larger") == 0) {
            if (!take_option(args.fail_if_larger))
                return value_error(a);
        } else if (cli_command_t* c = a[0] == '-' && a[1] ? find_command(a) : nullptr) {
            if (command)
                return cli_usage_error("only one switch at a time:", a);
            // Set at once because it affects how later arguments are read: "-5" after a switch of
            // several values is one of them, but before the switch it is an unknown option.
            command = c;
            args.command = c->name;
            // The values of a several-value switch are its positional
            // arguments, so options may come between them.
            if (c->value == CLI_TAKES_VALUE && !take_value(args.value))
                return cli_usage_error("missing value after", a);
        } else if (a[0] == '-' && a[1] && !(command && command->value == CLI_TAKES_VALUES && a[1] != '-')) {
            // A value of a several-value switch may start with "-" ("-" for
            // standard input); options start with "--".
            return cli_usage_error("unknown option", a);
        } else {
            // A lone "-" ends up here as well, with or without a switch.
            positional.push_back(a);
        }
    }
    std::vector<const char*> values;
    if (command && command->value == CLI_TAKES_VALUES) {
        // The last of two or more is the file; a lone one is a value whose file is missing.
        if (positional.empty())
            return cli_usage_error("missing value after", command->name);
        // Three arguments A B F give a count of 2 and the file F. A single argument gives 1 and
        // leaves the file null for the handler to judge.
        size_t count = positional.size() == 1 ? 1 : positional.size() - 1;
        values.assign(positional.begin(), positional.begin() + (long)count);
        // Points into a local vector, so a handler must not keep it after returning.
        args.values = values.data();
        args.value_count = (int)values.size();
        args.value = values[0];
        if (positional.size() > 1)
            args.file = positional.back();
    } else {
        // Other switches, and the window, take one file at most; the second argument is the one
        // named in the message.
        if (positional.size() > 1)
            return cli_usage_error("unexpected argument", positional[1]);
        if (!positional.empty())
            args.file = positional[0];
    }
    if (!command) {
        // Without a switch these options would have no effect, so they are refused instead of
        // silently dropped.
        if (args.view || args.lang || args.out || args.open || args.base || args.return_addresses || format_given ||
            args.all || args.fail_if_grown || args.fail_if_larger)
            return cli_usage_error("options need a switch such as --print", nullptr);
        *window_file = args.file;
        // Differs from the exit statuses, so the caller can tell that the window is to be opened.
        return -1;
    }
    auto is = [&](const char* name) { return std::strcmp(command->name, name) == 0; };
    // From here on, an option given to a switch that does not use it is an error, so the user is
    // not left thinking it worked.
    if ((args.base || args.return_addresses) && !is("--find-crash"))
        return cli_usage_error("--base and --return-addresses go with --find-crash", nullptr);
    if (format_given && !is("--print") && !is("--query") && !is("--diff") && !is("--find-crash"))
        return cli_usage_error("--format goes with --print, --query, --diff or --find-crash", nullptr);
    if ((args.all || args.fail_if_grown) && !is("--diff"))
        return cli_usage_error("--all and --fail-if-grown go with --diff", nullptr);
    if (args.fail_if_larger && !is("--print"))
        return cli_usage_error("--fail-if-larger goes with --print", nullptr);
    return command->handler(args);
}
