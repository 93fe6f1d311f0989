// Starting a viewer for an exported file: fork twice so that no child is left
// for us to reap, exec without a shell, and learn of a failed exec through a
// close-on-exec pipe.
#include "common/platform/launch.h"

#include "common/core/log.h"
#include "common/platform/config.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The pipe carries the outcome: a successful exec closes its last write end, so the read finds end
// of file, while a failure sends the errno value. The log line and the result follow from that.
bool open_with_program(const char* path, const char* program)
{
    if (!path || !*path)
        return false;
    const char* prog = program && *program ? program : "xdg-open";
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        log_printf("launch >> cannot start %s: %s\r\n", prog, std::strerror(errno));
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        // Saved before the close calls can change errno.
        int err = errno;
        close(pipefd[0]);
        close(pipefd[1]);
        log_printf("launch >> cannot start %s: %s\r\n", prog, std::strerror(err));
        return false;
    }
    if (child == 0) {
        close(pipefd[0]);
        // A session of its own detaches the viewer from our terminal.
        setsid();
        pid_t viewer = fork();
        if (viewer == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                // If 0, 1 or 2 was closed, devnull may be one of them and must stay open.
                if (devnull > 2)
                    close(devnull);
            }
            char* argv[] = {const_cast<char*>(prog), const_cast<char*>(path), nullptr};
            execvp(prog, argv);
            int err = errno;
            ssize_t ignored = write(pipefd[1], &err, sizeof err);
            (void)ignored;
            // _exit skips exit handlers and the flushing of buffers copied from the parent.
            _exit(127);
        }
        if (viewer < 0) {
            int err = errno;
            ssize_t ignored = write(pipefd[1], &err, sizeof err);
            (void)ignored;
        }
        _exit(0);
    }
    // While our own write end stayed open, the read below would never see end of file.
    close(pipefd[1]);
    int status = 0;
    // Reaps the first child, which exits right after its fork; the viewer runs on without a wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        got = read(pipefd[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(pipefd[0]);
    if (got == (ssize_t)sizeof err) {
        log_printf("launch >> cannot start %s: %s\r\n", prog, std::strerror(err));
        return false;
    }
    log_printf("launch >> %s '%s'\r\n", prog, path);
    return true;
}

bool open_with_setting(const char* path, const char* setting_key)
{
    // A negative index means the key is not there.
    int i = setting_key ? g_config.find(setting_key) : -1;
    return open_with_program(path, i >= 0 ? g_config.value(i).c_str() : nullptr);
}
