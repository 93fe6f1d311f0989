// Reading and writing the stored configuration.
#include "common/platform/config.h"

#include "common/core/check.h"
#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "common/platform/paths.h"
#include "common/platform/scramble.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Loads and saves the settings map as one binary file: a pair count, then each key and value
// scrambled and ended by NUL. config_load() fills g_config and records in g_config_state what was
// read and how that went. config_save() passes both to config_save_file(), which needs this state
// to merge lists with those on disk and to decide which copy of the old file to keep, so loading
// comes before saving. A save goes through a temporary file and a rename, which leaves the old
// file in place when a step before the rename fails.
strmap_t<string_t> g_config;

namespace {
const char kHex[] = "0123456789abcdef";

// Appends one text to out, scrambled and ended by NUL. The hexadecimal form is used when
// scramble_would_collide() reports the bytes, and also when the text itself begins with the mark,
// since decode_text() would take it for hexadecimal. In that form "A", byte 0x41, is stored as the
// mark and "41".
void encode_text(const string_t& text, string_t& out)
{
    const char* p = text.c_str();
    int n = text.length();
    int start = out.length();
    if (scramble_would_collide(p, n) || (n > 0 && (unsigned char)p[0] == kConfigHexMark)) {
        out.append((char)kConfigHexMark);
        for (int i = 0; i < n; i++) {
            out.append(kHex[(unsigned char)p[i] >> 4]);
            out.append(kHex[(unsigned char)p[i] & 15]);
        }
    } else {
        out.append(p, n);
    }
    // Scrambles only what this call appended, from start on; the NUL is added afterwards so that
    // it stays readable as the end.
    scramble_bytes(out.data() + start, out.length() - start);
    out.append('\0');
}

// Takes the lower-case digits that encode_text() writes; upper case gives -1 like any other byte.
int hex_nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One scrambled text ending in NUL at data[*pos]; false when the block ends
// first or the hexadecimal form is broken.
bool decode_text(const char* data, int64_t size, int64_t* pos, string_t& out)
{
    const char* start = data + *pos;
    const void* nul = std::memchr(start, 0, (size_t)(size - *pos));
    if (!nul)
        return false;
    int64_t n = (const char*)nul - start;
    // The length has to fit the int that assign() takes.
    if (n > 0x7ffffff0)
        return false;
    out.assign(start, (int)n);
    // The same routine as in encoding, applied a second time, brings the plain bytes back.
    scramble_bytes(out.data(), out.length());
    *pos += n + 1;
    if (out.empty() || (unsigned char)out[0] != kConfigHexMark)
        return true;
    int digits = out.length() - 1;
    // Two digits make one byte. The even count also keeps out[i + 1] inside the text in the loop
    // below.
    if (digits % 2)
        return false;
    string_t plain;
    plain.reserve(digits / 2);
    for (int i = 1; i < out.length(); i += 2) {
        int hi = hex_nibble(out[i]), lo = hex_nibble(out[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        plain.append((char)(hi << 4 | lo));
    }
    out.swap(plain);
    return true;
}

// Reads a regular file of at most kConfigMaxBytes. False means nothing usable was read, with
// status telling a missing file from any other trouble; an empty file returns true with
// CONFIG_EMPTY, so callers have to look at the status too.
bool read_whole(const char* path, string_t& out, config_status_t& status)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT ? CONFIG_MISSING : CONFIG_BAD;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kConfigMaxBytes) {
        close(fd);
        status = CONFIG_BAD;
        return false;
    }
    out.clear();
    out.reserve((int)st.st_size);
    char buf[65536];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            status = CONFIG_BAD;
            return false;
        }
        if (got == 0)
            break;
        // The size is checked again while reading because the file may have grown since fstat.
        if (out.length() + got > kConfigMaxBytes) {
            close(fd);
            status = CONFIG_BAD;
            return false;
        }
        out.append(buf, (int)got);
    }
    close(fd);
    status = out.empty() ? CONFIG_EMPTY : CONFIG_LOADED;
    return true;
}

bool write_all(int fd, const char* bytes, int64_t count)
{
    while (count > 0) {
        ssize_t put = write(fd, bytes, (size_t)count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        count -= put;
    }
    return true;
}

// Keeps the current file under another name: a hard link when the file
// system allows one, a copy otherwise.
bool keep_copy(const char* path, const char* copy_path)
{
    // link() fails when the new name exists, so an older copy is removed first.
    unlink(copy_path);
    // With a hard link both names refer to the same file; the later rename replaces only path, and
    // the old content lives on under copy_path.
    if (link(path, copy_path) == 0)
        return true;
    string_t bytes;
    config_status_t st;
    if (!read_whole(path, bytes, st))
        return false;
    int fd = open(copy_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, bytes.c_str(), bytes.length()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

config_file_t g_config_state;
}

// Writes the count in groups of 7 bits, highest first, with the top bit set on all but the last:
// 300 is 2 * 128 + 44 and becomes 82 2C. A 32-bit count needs at most five groups. Zero still
// writes one byte, thanks to the do loop, so an empty map does not make an empty file.
void config_encode(const strmap_t<string_t>& map, string_t& out)
{
    out.clear();
    uint32_t n = (uint32_t)map.count();
    char groups[5];
    int g = 0;
    do {
        groups[g++] = (char)(n & 0x7F);
        n >>= 7;
    } while (n);
    for (int i = g - 1; i >= 0; i--)
        out.append((char)(groups[i] | (i ? 0x80 : 0)));
    for (int i = 0; i < map.count(); i++) {
        encode_text(map.key(i), out);
        encode_text(map.value(i), out);
    }
}

// Reads the pairs into a map of its own and moves them to out only when the whole block was sound,
// so a failure leaves out untouched. Keys in out that the file lacks keep their values, which is
// how defaults survive a load.
bool config_decode(const char* data, int64_t size, strmap_t<string_t>& out)
{
    if (!data || size <= 0)
        return false;
    int64_t pos = 0;
    uint64_t count = 0;
    for (int i = 0;; i++) {
        // Five groups give at most 35 bits, so the shift below cannot overflow the 64-bit count.
        if (pos >= size || i >= 5)
            return false;
        unsigned char b = (unsigned char)data[pos++];
        count = count << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    // Every pair takes at least its two NUL bytes.
    if (count > (uint64_t)(size - pos) / 2)
        return false;
    strmap_t<string_t> pairs;
    string_t key, value;
    for (uint64_t i = 0; i < count; i++) {
        if (!decode_text(data, size, &pos, key) || !decode_text(data, size, &pos, value))
            return false;
        // When a key comes twice, the later value wins.
        pairs.get(key).swap(value);
    }
    // Bytes left over after the last pair mean that the block is not what it claims to be.
    if (pos != size)
        return false;
    if (out.count() == 0)
        out.rehash(pairs.count());
    for (int i = 0; i < pairs.count(); i++)
        out.get(pairs.key(i)).swap(pairs.value(i));
    return true;
}

// Loads path into map and falls back on its .bak file when path is empty or damaged. The status
// keeps describing path itself even if the backup was good; from_backup tells that case apart, and
// config_save_file() relies on the difference.
config_file_t config_load_file(const char* path, strmap_t<string_t>& map)
{
    config_file_t state;
    string_t bytes;
    config_status_t status;
    if (read_whole(path, bytes, status)) {
        state.size = bytes.length();
        if (status == CONFIG_LOADED && !config_decode(bytes.c_str(), bytes.length(), map))
            status = CONFIG_BAD;
    }
    state.status = status;
    if (status == CONFIG_LOADED || status == CONFIG_MISSING) {
        // A missing file is a normal first start, so no backup is tried. The copy in loaded is
        // what later saves compare their lists with.
        state.loaded = map;
        return state;
    }
    if (status == CONFIG_BAD)
        log_printf("config_t >> '%s' is not a configuration file, keeping the defaults\r\n", path);
    string_t backup(path, ".bak");
    config_status_t bstatus;
    if (read_whole(backup.c_str(), bytes, bstatus) && bstatus == CONFIG_LOADED &&
        config_decode(bytes.c_str(), bytes.length(), map)) {
        state.from_backup = true;
        log_printf("config_t >> settings restored from '%s'\r\n", backup.c_str());
    }
    state.loaded = map;
    return state;
}

namespace {
string_t g_save_error;   // why the last save failed, with the path

// Keeps and logs the reason of a failed step while errno still holds it.
void save_failed(const char* what, const char* path)
{
    g_save_error.format("%s '%s': %s", what, path, std::strerror(errno));
    log_printf("config_t >> %s\r\n", g_save_error.c_str());
}
}   // namespace

const char* config_save_error() { return g_save_error.c_str(); }

namespace {

struct merged_key_t {
    string_t key;
    int max_entries;
};
// Built on the first call, so keys can be registered whatever the order in which static objects
// are set up.
array_t<merged_key_t>& merged_keys()
{
    static array_t<merged_key_t> keys;
    return keys;
}

// Splits at line feeds and drops empty lines, so a missing or doubled line feed makes no
// difference.
void split_lines(const string_t& value, array_t<string_t>& out)
{
    out.clear();
    const char* p = value.c_str();
    while (*p) {
        const char* end = std::strchr(p, '\n');
        int len = end ? (int)(end - p) : (int)std::strlen(p);
        if (len > 0)
            out.push_back(string_t(p, len));
        p += len;
        if (*p == '\n')
            p++;
    }
}

bool has_line(const array_t<string_t>& lines, const string_t& line)
{
    for (const string_t& l : lines)
        if (l.equals(line))
            return true;
    return false;
}

// Ours first, then what another instance added to the file since we read it;
// what was there when we read it and is gone from ours, we removed.
void merge_lines(const string_t& ours, const string_t& base, const string_t& disk, int max_entries, string_t& out)
{
    array_t<string_t> mine, known, theirs;
    split_lines(ours, mine);
    split_lines(base, known);
    split_lines(disk, theirs);
    // With base a, b, ours b, c and disk a, b, d: a was known and is gone from ours, so it stays
    // out; d is new, so the result is b, c, d.
    for (const string_t& t : theirs)
        if (!has_line(mine, t) && !has_line(known, t))
            mine.push_back(t);
    out.clear();
    // The limit cuts from the end, so lines from the disk are dropped before ours.
    for (int i = 0; i < mine.count() && i < max_entries; i++) {
        out.append(mine[i]);
        out.append('\n');
    }
}

// An advisory lock on the settings folder (no lock file to leave behind),
// held from reading what is on disk to the rename, so two instances saving
// at once take turns instead of losing one's lists.
struct save_lock_t {
    int fd = -1;
    explicit save_lock_t(const char* folder)
    {
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When the folder cannot be opened the save goes on without a lock.
        if (fd < 0)
            return;
        // Waits until the other holder is done; a signal only restarts the wait.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~save_lock_t()
    {
        if (fd >= 0)
            close(fd);   // releases the lock
    }
};

}   // namespace

// Marks a key whose value is a list of lines to be merged on each save. Registering a key again
// replaces its limit instead of adding a second entry.
void config_merge_lines(const char* key, int max_entries)
{
    for (merged_key_t& k : merged_keys())
        if (k.key.equals(key ? key : "")) {
            k.max_entries = max_entries;
            return;
        }
    merged_keys().push_back(merged_key_t{string_t(key ? key : ""), max_entries});
}

void config_forget_merges() { merged_keys().clear(); }

// The order of steps matters: lock, merge with the disk, write and flush the temporary file, keep
// a copy of the old file where needed, rename. Each failure before the rename removes the
// temporary file if one was made, and leaves both path and state unchanged.
bool config_save_file(const char* path, const strmap_t<string_t>& map_in, config_file_t& state)
{
    g_save_error.clear();
    string_t folder = folder_of(path);
    if (!make_folders(folder.c_str())) {
        save_failed("cannot create", folder.c_str());
        return false;
    }
    // Stays locked until the function returns, so the rename is covered as well.
    save_lock_t lock(folder.c_str());
    strmap_t<string_t> map(map_in);
    if (merged_keys().count() > 0) {
        string_t on_disk;
        config_status_t disk_status;
        strmap_t<string_t> disk;
        // When the file on disk is missing or does not decode there is nothing to merge, and our
        // lists are saved as they are.
        if (read_whole(path, on_disk, disk_status) && disk_status == CONFIG_LOADED &&
            config_decode(on_disk.c_str(), on_disk.length(), disk)) {
            for (const merged_key_t& k : merged_keys()) {
                int d = disk.find(k.key);
                // A list the file does not hold has nothing to add to ours.
                if (d < 0)
                    continue;
                int b = state.loaded.find(k.key);
                string_t merged;
                merge_lines(map.get(k.key), b >= 0 ? state.loaded.value(b) : string_t(), disk.value(d), k.max_entries,
                            merged);
                map.get(k.key).swap(merged);
            }
        }
    }
    string_t bytes;
    config_encode(map, bytes);
    if (bytes.length() > kConfigMaxBytes) {
        // It could not be read back; the old file stays as it is.
        g_save_error.format("%d bytes of settings are too many to store in '%s'", bytes.length(), path);
        log_printf("config_t >> %s\r\n", g_save_error.c_str());
        return false;
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%d", (int)getpid());
    string_t temp(path, suffix);
    // Mode 0600 lets only the owner read a newly created file. The temporary file lies beside the
    // target because rename cannot cross file systems.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        save_failed("cannot write", temp.c_str());
        return false;
    }
    // Flushed before the rename, so that after a crash the name does not lead to unwritten data.
    bool ok = write_all(fd, bytes.c_str(), bytes.length()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        save_failed("cannot write", temp.c_str());
        unlink(temp.c_str());
        return false;
    }
    struct stat st;
    // An absent or empty file holds nothing worth a copy.
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bool damaged = state.status == CONFIG_BAD;
        bool kept = true;
        // Here .bak is the good file the settings came from, so the damaged one goes to .bad and
        // must not overwrite it.
        if (damaged && state.from_backup)
            kept = keep_copy(path, string_t(path, ".bad").c_str());
        else if (damaged || st.st_size > bytes.length())
            kept = keep_copy(path, string_t(path, ".bak").c_str());
        if (!kept) {
            // Without its copy the old file must not be replaced.
            save_failed("cannot keep a copy of", path);
            unlink(temp.c_str());
            return false;
        }
    }
    if (rename(temp.c_str(), path) != 0) {
        // The reason is recorded before unlink, which may change errno.
        save_failed("cannot replace", path);
        unlink(temp.c_str());
        return false;
    }
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // Flushes the folder entry so that the rename lasts. The result is not checked, as the new
        // file is already in place.
        fsync(dfd);
        close(dfd);
    }
    state.loaded = map;
    // The file is sound now, so the next save no longer treats it as damaged.
    state.status = CONFIG_LOADED;
    state.size = bytes.length();
    state.from_backup = false;
    return true;
}

void config_load(const char* old_key_path)
{
    string_t path = config_file_path();
    g_config_state = config_load_file(path.c_str(), g_config);
    // Only a missing file leads to the old location. A damaged or empty one stops here, with
    // whatever its backup gave, so old settings do not take its place.
    if (g_config_state.status != CONFIG_MISSING || !old_key_path || !*old_key_path)
        return;
    // The state stays the new file's: it does not exist, so the save simply writes it.
    string_t old = config_old_file_path(old_key_path);
    config_file_t found = config_load_file(old.c_str(), g_config);
    if (found.status == CONFIG_LOADED || found.from_backup)
        log_printf("config_t >> settings read from '%s', saved to '%s' from now on\r\n", old.c_str(), path.c_str());
}

// Saves g_config and reports a failure in the way mode asks for: one line on stderr, or a message
// box that waits for the user.
bool config_save(config_save_mode_t mode)
{
    string_t path = config_file_path();
    if (config_save_file(path.c_str(), g_config, g_config_state))
        return true;
    if (mode == CONFIG_SAVE_QUIET) {
        // Ending on a signal: nobody may be there to close a box.
        std::fprintf(stderr, "celdramap: settings not saved: %s\n", config_save_error());
        return false;
    }
    // The reason and the path, in the program's own code page for the box.
    string_t reason, text("REGCHECK Failed! in common/platform/config\r\n");
    utf8_to_cp936_lossy(config_save_error(), reason);
    text.append(reason);
    message_box(text.c_str(), "", MSGBOX_OK);
    return false;
}
