// The program at rest under a private X server: time to the first frame
// (from its own package), frames and CPU time while idle, and how many
// screen copies an idle second makes. Prints figures; skips without Xvfb.
#include "bench/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// utime + stime of a process, in clock ticks.
long cpu_ticks(int pid)
{
    std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the last one in the line is the only reliable end. An unreadable file gives an empty
    // string and so -1.
    size_t p = stat.rfind(')');
    if (p == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Two characters past the parenthesis starts field 3, the process state. Counting from 3 keeps
    // i equal to the field numbers of /proc, where 14 is utime and 15 is stime.
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Reads the number after the first occurrence of the key: "first frame after 120" gives 120. A
// missing key gives -1, but a key without digits behind it gives 0.
int number_after(const std::string& log, const std::string& key)
{
    size_t p = log.find(key);
    return p == std::string::npos ? -1 : std::atoi(log.c_str() + p + key.size());
}

}  // namespace

int main()
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        std::printf("window_idle: skipped (no Xvfb)\n");
        return 0;
    }
    int display = 0;
    int xpid = start_xvfb(display);
    if (xpid < 0) {
        std::printf("window_idle: skipped (Xvfb did not start)\n");
        return 0;
    }
    const std::string dir = std::string(CELDRA_BINARY_DIR) + "/bench-window-idle";
    // Emptying the directory keeps settings and logs of an earlier run out of this one, as it is
    // also the program's configuration home.
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    const std::string log_path = dir + "/program.log";
    const double idle_seconds = 5.0;

    auto started = std::chrono::steady_clock::now();
    int pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("CELDRAMAP_HEADLESS", "1", 1);
        unsetenv("CELDRAMAP_DATA");   // the program's own package
        int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program's standard error becomes the log that the parent reads for its figures.
        dup2(fd, 2);
        std::string exe = std::string(CELDRA_BINARY_DIR) + "/celdramap";
        execl(exe.c_str(), exe.c_str(), "-console", (char*)nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, which could otherwise print twice.
        _exit(127);
    }
    // Let the start-up settle, then measure a quiet stretch.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long ticks0 = cpu_ticks(pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds((int)(idle_seconds * 1000)));
    long ticks1 = cpu_ticks(pid);
    // The elapsed time is measured because a sleep may overrun its nominal 5 s, which would
    // distort the CPU percentage.
    double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // This copy is taken before the program is told to quit, so it shows whether the first frame
    // came during the measured run and not during shutdown.
    std::string before = read_all(log_path);
    kill(pid, SIGTERM);   // SDL turns it into a quit: the normal shutdown runs
    int status = 0;
    waitpid(pid, &status, 0);
    // The display server is stopped only after the program has been reaped, so the program can
    // shut down with its display still there.
    kill(xpid, SIGTERM);
    waitpid(xpid, nullptr, 0);
    (void)started;

    // Read again after the exit, so lines written during shutdown are included.
    std::string log = read_all(log_path);
    int first_frame = number_after(log, "first frame after ");
    int frames = number_after(log, "application_t >> ");
    size_t stats = log.find(" frames, ");
    if (stats != std::string::npos) {
        // The number sits between the last > before " frames, " and that text. In "application_t
        // >> 65 frames, " the step of two passes the bracket and the blank and gives 65. This
        // replaces the earlier value, which may come from another line with the same prefix.
        size_t line = log.rfind('>', stats);
        frames = std::atoi(log.c_str() + line + 2);
    }
    int presents = number_after(log, "idle waits, ");
    // Ticks become seconds through the system's tick rate: 5 ticks at 100 per second are 0.05 s,
    // or 1% of a 5 s stretch. A failed reading at either end gives -1.
    double cpu = ticks1 >= 0 && ticks0 >= 0 ? (double)(ticks1 - ticks0) / sysconf(_SC_CLK_TCK) : -1;
    std::printf("window_idle: from %s\n", log.find("loose resources") != std::string::npos ? "loose files" : "the package");
    std::printf("  start to first frame      %6d ms   (target < 300 ms)\n", first_frame);
    std::printf("  CPU while idle            %6.2f %% of one core over %.1f s   (target < 2 %%)\n",
                cpu < 0 ? -1.0 : 100.0 * cpu / measured, measured);
    // The rate divides by the measured stretch plus the 1.5 s of settling: 65 frames over 6.5 s
    // print as 10.0.
    std::printf("  frames in the whole run   %6d   (%.1f per second at most at rest: one per 100 ms)\n", frames,
                frames / (measured + 1.5));
    std::printf("  screen copies in the run  %6d   (an idle frame copies nothing)\n", presents);
    if (before.find("first frame") == std::string::npos)
        std::printf("  the program did not reach its first frame; log:\n%s\n", log.c_str());
    return 0;
}
