// The places and folder entries of folders.h over POSIX: the mount table,
// readdir with the entry kinds it reports, stat and realpath where links
// need them, and the code page conversion of every name.
#include "common/platform/folders.h"

#include "common/platform/codepage.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the form byte by byte: n is the number of continuation bytes the lead byte announces, or
// -1 for a byte that cannot start a character. A text cut short inside a character fails at its
// NUL, which is no continuation byte, so p does not run past the end.
bool is_utf8(const char* s)
{
    const unsigned char* p = (const unsigned char*)s;
    while (*p) {
        int n = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
        // 0xC0 and 0xC1 would spell an ASCII character in two bytes, which UTF-8 forbids.
        if (n < 0 || (n == 1 && *p < 0xC2))
            return false;
        p++;
        for (int i = 0; i < n; i++, p++)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

bool all_ascii(const char* s)
{
    for (const unsigned char* p = (const unsigned char*)s; *p; p++)
        if (*p >= 0x80)
            return false;
    return true;
}

// A name from the system in the program's code page; false when it is no
// UTF-8 (the shown form then has "?" for the bytes that are not).
bool name_to_program(const char* os_name, string_t& out)
{
    // ASCII bytes mean the same in UTF-8 and code page 936, so such names skip the conversion.
    if (all_ascii(os_name)) {
        out.assign(os_name);
        return true;
    }
    // Valid UTF-8 that utf8_to_cp936 refuses also falls through to the lossy form and returns
    // false.
    if (is_utf8(os_name) && utf8_to_cp936(os_name, out))
        return true;
    out.clear();
    utf8_to_cp936_lossy(os_name, out);
    return false;
}

// The reverse of name_to_program, but with no lossy form: a null, empty or unconvertible path
// fails and leaves out as it was. Refusing the empty path matters to kind_of, which takes
// folder.back().
bool path_to_os(const char* path, std::string& out)
{
    string_t utf8;
    if (!path || !*path)
        return false;
    if (all_ascii(path)) {
        out = path;
        return true;
    }
    if (!cp936_to_utf8(path, utf8))
        return false;
    out = utf8.c_str();
    return true;
}

folder_status_t status_of(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return FOLDER_MISSING;
    case EACCES:
    case EPERM: return FOLDER_DENIED;
    default: return FOLDER_FAILED;
    }
}

// Empty when realpath fails; link_loops then reports a loop, so the link is left out.
std::string real_path(const std::string& path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// A link that leads to the folder holding it, or to one of that folder's
// parents, would nest the folder in itself without end.
bool link_loops(const std::string& folder_real, const std::string& link_path)
{
    const std::string target = real_path(link_path);
    if (target.empty())
        return true;
    // The root holds every folder. It needs its own test because the prefix built below would be
    // "//", which a resolved path does not begin with.
    if (target == "/")
        return true;
    // The added slash keeps siblings apart: target "/home/a" is compared as "/home/a/", which
    // matches the folder "/home/a/b" but not "/home/ab".
    return folder_real == target || folder_real.compare(0, target.size() + 1, target + "/") == 0;
}

enum entry_kind_t { KIND_SKIP, KIND_FILE, KIND_FOLDER };

// What an entry is once links are followed.
entry_kind_t kind_of(const std::string& folder, const std::string& folder_real, const dirent* e)
{
    // The kind readdir reports settles plain folders and files without a stat. Links, and entries
    // a file system reports as DT_UNKNOWN, go on to stat below.
    if (e->d_type == DT_DIR)
        return KIND_FOLDER;
    if (e->d_type == DT_REG)
        return KIND_FILE;
    const std::string full = folder + (folder.back() == '/' ? "" : "/") + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0)
        return KIND_SKIP;   // a dangling link, or a chain of links that loops
    // Devices, sockets and pipes count as files here.
    if (!S_ISDIR(st.st_mode))
        return KIND_FILE;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat lst;
        // DT_UNKNOWN may be a plain folder, which needs no loop test, so lstat first confirms a
        // link. The caller must have resolved folder_real by now.
        if (lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && link_loops(folder_real, full))
            return KIND_SKIP;
    }
    return KIND_FOLDER;
}

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

bool name_before(const string_t& a, const string_t& b)
{
    const unsigned char* p = (const unsigned char*)a.c_str();
    const unsigned char* q = (const unsigned char*)b.c_str();
    for (; *p && fold(*p) == fold(*q); p++, q++) {
    }
    if (fold(*p) != fold(*q))
        return fold(*p) < fold(*q);
    // Names equal but for case still get a fixed order, whatever order readdir gave: "README"
    // comes before "Readme".
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

void add_place(array_t<place_t>& out, const char* os_path, place_kind_t kind)
{
    place_t place;
    if (!name_to_program(os_path, place.path))
        return;   // a mount point the program cannot name cannot be browsed either
    // The first entry for a path keeps its kind, so a home folder that is also a mount point under
    // /mnt stays the PLACE_FIXED one list_places_from added.
    for (const place_t& p : out)
        if (p.path.equals(place.path.c_str()))
            return;
    place.kind = kind;
    out.push_back(place);
}

// The file system type is tested before the path: nfs under /mnt/ is PLACE_NETWORK, ext4 there is
// PLACE_FIXED, and vfat under /media/ is PLACE_REMOVABLE.
place_kind_t kind_of_mount(const char* fstype, const char* dir)
{
    static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smbfs", "smb3", "fuse.sshfs", "9p", "afs"};
    static const char* const kDisc[] = {"iso9660", "udf"};
    for (const char* t : kNetwork)
        if (std::strcmp(fstype, t) == 0)
            return PLACE_NETWORK;
    for (const char* t : kDisc)
        if (std::strcmp(fstype, t) == 0)
            return PLACE_CDROM;
    if (std::strncmp(dir, "/mnt/", 5) == 0)
        return PLACE_FIXED;
    return PLACE_REMOVABLE;
}

// The mount table escapes blanks, tabs, line feeds and backslashes as "\ooo".
std::string unescape_mount(const char* field, int len)
{
    std::string out;
    for (int i = 0; i < len; i++) {
        // A first digit of at most 3 keeps the value within a byte: "\040" gives 0 * 64 + 4 * 8 +
        // 0 = 32, a blank. A backslash with fewer than three characters after it is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < len && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += (char)((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}   // namespace

void list_places_from(const char* home, const char* mounts, array_t<place_t>& out)
{
    add_place(out, "/", PLACE_FIXED);
    if (home && *home && std::strcmp(home, "/") != 0)
        add_place(out, home, PLACE_FIXED);
    const char* line = mounts ? mounts : "";
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const int len = end ? (int)(end - line) : (int)std::strlen(line);
        std::string text(line, (size_t)len);
        line += len + (end ? 1 : 0);
        // The blanks around the second and third fields. In "/dev/sdb1 /media/usb vfat rw 0 0"
        // they are at 9, 20 and 25, so dir takes 10 characters from 10 and fstype 4 from 21. A
        // missing blank carries npos through to c, and the line is skipped.
        const size_t a = text.find(' ');
        const size_t b = a == std::string::npos ? a : text.find(' ', a + 1);
        const size_t c = b == std::string::npos ? b : text.find(' ', b + 1);
        if (c == std::string::npos)
            continue;
        const std::string dir = unescape_mount(text.c_str() + a + 1, (int)(b - a - 1));
        const std::string fstype = text.substr(b + 1, c - b - 1);
        // The closing slashes leave out a mount on "/media" or "/mnt" itself.
        if (dir.compare(0, 7, "/media/") == 0 || dir.compare(0, 5, "/mnt/") == 0 ||
            dir.compare(0, 11, "/run/media/") == 0)
            add_place(out, dir.c_str(), kind_of_mount(fstype.c_str(), dir.c_str()));
    }
}

string_t home_folder()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    string_t out;
    // The result is ignored on purpose of display: a home folder that does not convert comes back
    // in its lossy form, and no home at all gives an empty text.
    if (home)
        name_to_program(home, out);
    return out;
}

void list_places(array_t<place_t>& out)
{
    std::string mounts;
    if (FILE* f = std::fopen("/proc/self/mounts", "rb")) {
        char buf[4096];
        size_t n;
        // Files under /proc report no useful size, so the table is read until nothing more comes.
        // If it cannot be opened, the root and the home folder are still listed.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            mounts.append(buf, n);
        std::fclose(f);
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "";
    }
    list_places_from(home, mounts.c_str(), out);
}

folder_status_t read_folder_entries(const char* path, array_t<folder_entry_t>& out)
{
    std::string os;
    if (!path_to_os(path, os))
        return FOLDER_UNNAMED;
    DIR* dir = opendir(os.c_str());
    if (!dir)
        return status_of(errno);
    const std::string folder_real = real_path(os);
    // Entries are gathered here first, so an error halfway through the folder leaves out
    // untouched.
    std::vector<folder_entry_t> found;
    // readdir reports its error only through errno; stat and realpath in between set it too.
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e)
            break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const entry_kind_t kind = kind_of(os, folder_real, e);
        if (kind == KIND_SKIP)
            continue;
        folder_entry_t entry;
        entry.named = name_to_program(e->d_name, entry.name);
        entry.folder = kind == KIND_FOLDER;
        entry.hidden = e->d_name[0] == '.';
        found.push_back(entry);
    }
    // Zero when the loop ended at the end of the folder. Kept now because closedir may change
    // errno.
    const int err = errno;
    closedir(dir);
    if (err != 0)
        return status_of(err);
    // Sorting indices spares moving whole entries about. The sorted entries are added after
    // whatever out already holds.
    std::vector<int> order(found.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return name_before(found[a].name, found[b].name); });
    for (int i : order)
        out.push_back(found[i]);
    return FOLDER_OK;
}

bool folder_has_subfolders(const char* path)
{
    std::string os;
    if (!path_to_os(path, os))
        return false;
    DIR* dir = opendir(os.c_str());
    if (!dir)
        return false;
    std::string folder_real;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || e->d_type == DT_REG)
            continue;
        // Resolved once, at the first entry that may be a link; kind_of settles a DT_DIR entry
        // without it.
        if (e->d_type != DT_DIR && folder_real.empty())
            folder_real = real_path(os);
        if (kind_of(os, folder_real, e) == KIND_FOLDER) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool path_is_folder(const char* path)
{
    std::string os;
    struct stat st;
    return path_to_os(path, os) && stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whatever exists and is no folder passes, devices included, in line with what kind_of calls a
// file.
bool path_is_file(const char* path)
{
    std::string os;
    struct stat st;
    return path_to_os(path, os) && stat(os.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
