// Read-only file mappings. The open rules are memfile_t's: no blocking open,
// regular files only.
#include "common/core/filemap.h"

#include "common/core/memfile.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool filemap_t::open(const char* path)
{
    close();
    int64_t file_size = 0;
    int fd = open_regular_file(path, &file_size, &error_text);
    if (fd < 0)
        return false;
    if (file_size == 0) {
        ::close(fd);
        data = "";
        return true;
    }
    void* m = ::mmap(nullptr, (size_t)file_size, PROT_READ, MAP_PRIVATE, fd, 0);
    int mmap_errno = errno;
    ::close(fd);
    if (m == MAP_FAILED) {
        error_text = std::strerror(mmap_errno);
        return false;
    }
    // Readers go through the file front to back, a few threads side by side.
    ::madvise(m, (size_t)file_size, MADV_SEQUENTIAL);
    mapping = m;
    mapped = file_size;
    data = (const char*)m;
    size = file_size;
    return true;
}

void filemap_t::release(int64_t offset, int64_t bytes) const
{
    if (!mapping || bytes <= 0 || offset < 0 || offset >= mapped)
        return;
    static const int64_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    int64_t end = bytes < mapped - offset ? offset + bytes : mapped;
    // The last page of the file counts as whole: nothing else lives in it.
    int64_t from = (offset + page - 1) / page * page;
    int64_t to = end == mapped ? (end + page - 1) / page * page : end / page * page;
    // The mapping is private and never written, so dropping its pages
    // loses nothing: they are read from the file again when touched.
    if (to > from)
        ::madvise((char*)mapping + from, (size_t)(to - from), MADV_DONTNEED);
}

void filemap_t::close()
{
    if (mapping)
        ::munmap(mapping, (size_t)mapped);
    mapping = nullptr;
    mapped = 0;
    data = nullptr;
    size = 0;
}

namespace {

thread_local sigjmp_buf* t_guard = nullptr;   // where a SIGBUS on this thread goes back to
struct sigaction g_previous;                  // what SIGBUS did before the guard's handler

void on_bus_error(int sig, siginfo_t* info, void* context)
{
    if (t_guard)
        siglongjmp(*t_guard, 1);
    // Not a guarded read: what would have happened without the guard.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

void install_handler()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_previous);
}

}   // namespace

bool filemap_guard(void (*work)(void* arg), void* arg)
{
    static std::once_flag installed;
    std::call_once(installed, install_handler);
    sigjmp_buf here;
    sigjmp_buf* outer = t_guard;
    if (sigsetjmp(here, 1) != 0) {
        t_guard = outer;
        return false;
    }
    t_guard = &here;
    work(arg);
    t_guard = outer;
    return true;
}
