// A private X server for the benchmarks that need a display: Xvfb on a
// free display with the screen asked for, ended by its pid, and whole-file
// reads of the program's log and /proc.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline bool xvfb_installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

inline std::string read_all(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The server's process id, with its display number in `display`; -1 when
// it did not start within ten seconds. CELDRA_XVFB_DISPLAY (":150") names
// the display where the machine's displays are shared out; else the first
// free one is taken.
inline int start_xvfb(int& display, const char* screen = "1280x800x24")
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    int pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        std::string fd = std::to_string(fds[1]);
        const char* named = std::getenv("CELDRA_XVFB_DISPLAY");
        if (named && *named)
            execlp("Xvfb", "Xvfb", named, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   (char*)nullptr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[16] = {0};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    timeval tv = {10, 0};
    ssize_t n = select(fds[0] + 1, &set, nullptr, nullptr, &tv) > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;
    close(fds[0]);
    if (n <= 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = std::atoi(buf);
    return pid;
}

inline void stop_xvfb(int pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
