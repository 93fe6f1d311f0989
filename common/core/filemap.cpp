// Read-only file mappings. The open rules are memfile_t's: no blocking open,
// regular files only.
#include "common/core/filemap.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool filemap_t::open(const char* path)
{
    close();
    error_text = "";
    if (!path || !*path) {
        error_text = std::strerror(ENOENT);
        return false;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_text = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_text = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }
    if (st.st_size == 0) {
        ::close(fd);
        data = "";
        return true;
    }
    void* m = ::mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    int mmap_errno = errno;
    ::close(fd);
    if (m == MAP_FAILED) {
        error_text = std::strerror(mmap_errno);
        return false;
    }
    // Readers go through the file front to back, a few threads side by side.
    ::madvise(m, (size_t)st.st_size, MADV_SEQUENTIAL);
    mapping = m;
    mapped = st.st_size;
    data = (const char*)m;
    size = st.st_size;
    return true;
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
