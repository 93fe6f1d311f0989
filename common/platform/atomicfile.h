// atomic_file_t: a file that replaces its target only once it is whole. The
// bytes go to a temporary file beside the target, which is flushed to disk
// and renamed over the target on commit; until then, and after any failure,
// the old target stays as it was.
#pragma once
#include <cstdint>

#include "common/core/string.h"

struct atomic_file_t {
    atomic_file_t() {}
    atomic_file_t(const atomic_file_t&) = delete;
    atomic_file_t& operator=(const atomic_file_t&) = delete;
    ~atomic_file_t() { abandon(); }

    // Creates the temporary file; false (with error()) when it cannot be made.
    bool open(const char* target, int mode = 0666);   // mode before the umask
    // False from the first failed write on; later writes do nothing.
    bool write(const char* bytes, int64_t count);
    // Flushes, closes and renames; false when any step (or an earlier write) failed.
    bool commit();
    // Removes the temporary file; the target is left alone.
    void abandon();

    bool failed() const { return error_number != 0; }
    const char* error() const;      // the reason of the first failure, "" when none
    const char* temp_path() const { return temp.c_str(); }

private:
    string_t target_path, temp;
    int fd = -1;
    int error_number = 0;
};
