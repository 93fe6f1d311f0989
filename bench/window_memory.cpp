// The window's memory with a large map: the program started under a private
// X server with the map on its command line, its peak and resident memory
// read from /proc once the log says the map is loaded and a frame or two
// later, then after the object file view and a filter typed into the list,
// a crash address looked up in the dialog and the list exported to Excel
// and HTML (with xdotool; each of those three also timed from its key to
// its log line). Prints figures; skips without Xvfb.
// Usage: bench_window_memory [MAP]  (default: the generated 1,000,000-symbol
// map of bench_parse_map; bench_parse_map --10m leaves none behind, so give
// a 10,000,000-symbol map made with gen_map). Targets (1,000,000 symbols):
// peak <= 400 MB, resident after the load <= 350 MB; any map: peak of the
// load <= 1.5 x the file.
#include "bench/xvfb.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// A "VmHWM:" or "VmRSS:" figure of /proc/PID/status, in MB; -1 when absent.
long status_mb(int pid, const char* key)
{
    std::string status = read_all("/proc/" + std::to_string(pid) + "/status");
    size_t p = status.find(key);
    return p == std::string::npos ? -1 : std::atol(status.c_str() + p + std::strlen(key)) / 1024;
}

}   // namespace

int main(int argc, char** argv)
{
    std::string map = argc > 1 ? argv[1] : "/tmp/celdra_bench_1m.map";
    if (argc <= 1 && access(map.c_str(), R_OK) != 0) {
        std::string exe = argv[0];
        std::string gen = exe.substr(0, exe.rfind('/') + 1) + "gen_map";
        if (std::system((gen + " 1000000 " + map).c_str()) != 0)
            return 1;
    }
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        std::printf("window_memory: skipped (no Xvfb)\n");
        return 0;
    }
    int display = 0;
    int xpid = start_xvfb(display);
    if (xpid < 0) {
        std::printf("window_memory: skipped (Xvfb did not start)\n");
        return 0;
    }
    const std::string dir = std::string(CELDRA_BINARY_DIR) + "/bench-window-memory";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    const std::string log_path = dir + "/program.log";
    auto started = std::chrono::steady_clock::now();
    int pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("CELDRAMAP_HEADLESS", "1", 1);
        int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        std::string exe = std::string(CELDRA_BINARY_DIR) + "/celdramap";
        execl(exe.c_str(), exe.c_str(), "-console", map.c_str(), (char*)nullptr);
        _exit(127);
    }
    // The load ends with this line; the list is drawn in the frames after it.
    bool loaded = false;
    double load_seconds = 0;
    for (int waited = 0; waited < 300000 && !loaded; waited += 50) {
        loaded = read_all(log_path).find("analyzer_t >> loaded map") != std::string::npos;
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    long peak = status_mb(pid, "VmHWM:"), resident = status_mb(pid, "VmRSS:");
    // Then as a user goes on: the object file view from the Action menu,
    // back to the function list, and a filter typed after Ctrl+F.
    long grouped = -1, filtered = -1, later_peak = -1;
    long looked_up = -1, exported_xml = -1, exported_html = -1;
    double lookup_seconds = -1, xml_seconds = -1, html_seconds = -1;
    if (loaded && std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        const std::string on = "DISPLAY=:" + std::to_string(display) + " xdotool ";
        auto xdo = [&](const std::string& args) { return std::system((on + args + " >/dev/null 2>&1").c_str()) == 0; };
        auto wait_log = [&](const std::string& line, int times) {
            for (int waited = 0; waited < 60000; waited += 50) {
                const std::string log = read_all(log_path);
                int seen = 0;
                for (size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1))
                    seen++;
                if (seen >= times)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        };
        // A click on the table gives the window the keyboard.
        if (xdo("search --sync --onlyvisible --name 'Celdra Map Analyzer' mousemove --window %1 300 200 click 1") &&
            xdo("key --delay 150 F10 Right Home Down Down Down Return") &&
            wait_log(">> celdramap.groupby objname", 1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            grouped = status_mb(pid, "VmRSS:");
            if (xdo("key --delay 150 F10 Right Home Return") && wait_log(">> celdramap.groupby [none]", 2) &&
                xdo("key --delay 150 ctrl+f") && xdo("type --delay 150 parse") && wait_log("filter [parse]", 1)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                filtered = status_mb(pid, "VmRSS:");
            }
        }
        // The seconds from the key that starts a step to its log line.
        auto timed = [&](const std::string& keys, const std::string& line) {
            auto from = std::chrono::steady_clock::now();
            if (!xdo("key --delay 150 " + keys) || !wait_log(line, 1))
                return -1.0;
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        };
        // The filter emptied, then the Action menu's Find Crash Address (the
        // menu's keys skip its separators) with an address typed, and its
        // two exports, each timed from the Enter that starts it.
        if (filtered >= 0 && xdo("key --delay 150 BackSpace BackSpace BackSpace BackSpace BackSpace") &&
            wait_log("filter []", 1) &&
            xdo("key --delay 150 F10 Right Home Down Down Down Down Down Down Down Return") &&
            wait_log(">> celdramap.findcrash", 1) && xdo("type --delay 50 10001053")) {
            lookup_seconds = timed("Return", "crash address 10001053");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            looked_up = status_mb(pid, "VmRSS:");
            if (xdo("key --delay 150 F10 Right Home Down Down Down Down Down")) {
                xml_seconds = timed("Return", "wrote '");
                exported_xml = status_mb(pid, "VmRSS:");
            }
            if (xdo("key --delay 150 F10 Right Home Down Down Down Down Down Down")) {
                html_seconds = timed("Return", "ie.htm'");
                exported_html = status_mb(pid, "VmRSS:");
            }
        }
        later_peak = status_mb(pid, "VmHWM:");
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The exports go beside the executable; hundreds of megabytes stay not.
    std::remove((std::string(CELDRA_BINARY_DIR) + "/excel2003.xml").c_str());
    std::remove((std::string(CELDRA_BINARY_DIR) + "/ie.htm").c_str());
    kill(xpid, SIGTERM);
    waitpid(xpid, nullptr, 0);
    if (!loaded) {
        std::printf("window_memory: the map did not load; log:\n%s\n", read_all(log_path).c_str());
        return 0;
    }
    std::printf("window_memory: %s\n", map.c_str());
    std::printf("  start to loaded map       %7.2f s\n", load_seconds);
    std::printf("  peak memory               %7ld MB   (target <= 400 MB, ratio %.2f)\n", peak, peak / 400.0);
    std::printf("  resident after the load   %7ld MB   (target <= 350 MB, ratio %.2f)\n", resident, resident / 350.0);
    struct stat st;
    if (stat(map.c_str(), &st) == 0 && st.st_size > 0) {
        const double file_mb = st.st_size / 1048576.0;
        std::printf("  peak against the file     %7ld MB   (1.5 x %.0f MB = %.0f MB, ratio %.2f)\n", peak, file_mb,
                    1.5 * file_mb, peak / (1.5 * file_mb));
    }
    if (grouped >= 0)
        std::printf("  resident, object view     %7ld MB   (ratio %.2f)\n", grouped, grouped / 350.0);
    if (filtered >= 0)
        std::printf("  resident, list filtered   %7ld MB   (ratio %.2f)\n", filtered, filtered / 350.0);
    if (looked_up >= 0)
        std::printf("  resident, crash looked up %7ld MB   (ratio %.2f; %.2f s from Enter)\n", looked_up,
                    looked_up / 350.0, lookup_seconds);
    if (exported_xml >= 0)
        std::printf("  resident, Excel export    %7ld MB   (ratio %.2f; %.2f s from Enter)\n", exported_xml,
                    exported_xml / 350.0, xml_seconds);
    if (exported_html >= 0)
        std::printf("  resident, HTML export     %7ld MB   (ratio %.2f; %.2f s from Enter)\n", exported_html,
                    exported_html / 350.0, html_seconds);
    if (later_peak >= 0)
        std::printf("  peak by then              %7ld MB   (ratio %.2f)\n", later_peak, later_peak / 400.0);
    return 0;
}
