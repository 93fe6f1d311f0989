// The command line's modes on a large map: every view and format of
// --print, both exports and --find-crash, each run as its own process with
// its wall time and peak memory (the kernel's high-water mark of the child).
// Prints figures; the target is a peak of at most 400 MB for each mode.
// Usage: bench_cli_modes [MAP] [THREADS]  (default: the generated
// 1,000,000-symbol map of bench_parse_map, one thread per core).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct run_t {
    double seconds = -1;
    long peak_mb = -1;
    int status = -1;
};

// One run of the program with its output thrown away.
run_t run(const std::vector<std::string>& args)
{
    run_t r;
    // The child must not write what this process has buffered.
    std::fflush(stdout);
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.peak_mb = usage.ru_maxrss / 1024;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}   // namespace

int main(int argc, char** argv)
{
    std::string map = argc > 1 ? argv[1] : "/tmp/celdra_bench_1m.map";
    const std::string threads = argc > 2 ? argv[2] : "";
    if (argc <= 1 && access(map.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        if (std::system((gen + " 1000000 " + map).c_str()) != 0)
            return 1;
    }
    const std::string exe = std::string(CELDRA_BINARY_DIR) + "/celdramap";
    const std::string out = "/tmp/celdra_bench_cli_modes." + std::to_string(getpid());
    struct mode_t {
        std::string label;
        std::vector<std::string> args;
    };
    std::vector<mode_t> modes;
    for (const char* view : {"[none]", "objname", "dllname", "classname", "segment", "sections"})
        for (const char* format : {"tsv", "csv", "json", "text"})
            modes.push_back(
                {std::string("--print ") + view + " " + format, {"--print", map, "--view", view, "--format", format}});
    for (const char* format : {"excel", "html"})
        modes.push_back({std::string("--export ") + format, {"--export", format, map, "--lang", "en", "-o", out}});
    // Addresses spread over the generated map's functions, and one below them.
    modes.push_back({"--find-crash 6 addresses",
                     {"--find-crash", "10001000", "10400000", "10800000", "11000000", "12000000", "1000", map}});
    std::printf("cli_modes: %s, %s\n", map.c_str(),
                threads.empty() ? "one thread per core" : (threads + " threads").c_str());
    std::printf("  %-32s %8s %8s  %s\n", "mode", "seconds", "peak MB", "ratio to 400 MB");
    for (mode_t& m : modes) {
        std::vector<std::string> args = {exe};
        if (!threads.empty()) {
            args.push_back("--threads");
            args.push_back(threads);
        }
        args.insert(args.end(), m.args.begin(), m.args.end());
        const run_t r = run(args);
        std::printf("  %-32s %8.2f %8ld  %.2f%s\n", m.label.c_str(), r.seconds, r.peak_mb, r.peak_mb / 400.0,
                    r.status == 0 ? "" : "  (exit status not 0)");
    }
    std::remove(out.c_str());
    return 0;
}
