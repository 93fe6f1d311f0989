// Temporary file, flush, rename: the same steps the settings are saved with.
#include "common/platform/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder that holds path: "a/b" gives "a", a bare name gives ".", and "/b" gives "/" because
// cutting at the slash would leave an empty name.
string_t folder_part(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return string_t(".");
    if (slash == path)
        return string_t("/");
    return string_t(path, (int)(slash - path));
}

}   // namespace

bool atomic_file_t::open(const char* target, int mode)
{
    // Drops the temporary file of an unfinished earlier use before its descriptor and name are
    // overwritten.
    abandon();
    error_number = 0;
    if (!target || !*target) {
        error_number = ENOENT;
        return false;
    }
    target_path = target;
    // Beside the target, so the rename stays on one file system.
    static int serial = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%d-%d", (int)getpid(), serial++);
        temp = target;
        temp.append(suffix);
        // O_EXCL refuses a name that already exists, and serial gives the next attempt another
        // one. Any other error ends the loop, since a new name would not cure it.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    error_number = errno ? errno : EEXIST;
    temp.clear();
    return false;
}

bool atomic_file_t::write(const char* bytes, int64_t count)
{
    if (fd < 0 || error_number)
        return false;
    while (count > 0) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest; a signal
        // before the first byte is no failure.
        ssize_t put = ::write(fd, bytes, (size_t)count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A result of 0 sets no errno, so it is recorded as a full disk.
            error_number = put < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += put;
        count -= put;
    }
    return true;
}

bool atomic_file_t::commit()
{
    if (fd < 0) {
        if (!error_number)
            error_number = EBADF;
        return false;
    }
    // The flush comes before the rename; otherwise a crash could leave the target's name on data
    // that never reached the disk. After an earlier error the flush and rename are skipped, but
    // the descriptor is still closed.
    if (!error_number && fsync(fd) != 0)
        error_number = errno;
    if (::close(fd) != 0 && !error_number)
        error_number = errno;
    fd = -1;
    if (!error_number && rename(temp.c_str(), target_path.c_str()) != 0)
        error_number = errno;
    if (error_number) {
        unlink(temp.c_str());
        temp.clear();
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps abandon() from unlinking it
    // later.
    temp.clear();
    string_t folder = folder_part(target_path.c_str());
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // Makes the rename itself last through a crash. The new file is already in place, so a
        // failure here does not change the result.
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void atomic_file_t::abandon()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temp.empty()) {
        unlink(temp.c_str());
        temp.clear();
    }
}

const char* atomic_file_t::error() const { return error_number ? std::strerror(error_number) : ""; }
