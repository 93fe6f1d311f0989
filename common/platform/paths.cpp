// File locations and folder listing on POSIX systems.
#include "common/platform/paths.h"

#include "common/core/convert.h"
#include "common/core/sort.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Asks the kernel for the running program's path through /proc. readlink adds no NUL, so the text
// is built from the length it returns; a failure gives an empty text, which callers test for.
string_t exe_path()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return string_t();
    return string_t(buf, (int)n);
}

string_t folder_of(const char* path)
{
    if (!path || !*path)
        return string_t(".");
    int last = -1;
    for (int i = 0; path[i]; i++) {
        unsigned char c = (unsigned char)path[i];
        // The second byte of a double-byte character can equal '\\', so both bytes are stepped
        // over together and not taken for a separator.
        if (is_lead_byte(c) && path[i + 1]) {
            i++;
            continue;
        }
        if (c == '/' || c == '\\')
            last = i;
    }
    if (last < 0)
        return string_t(".");
    // The separator is the root itself: "/x" gives "/", where cutting at 0 would give an empty
    // text.
    if (last == 0)
        return string_t("/");
    return string_t(path, last);
}

// Works on the text alone, without looking at the disk, so links are not resolved and the path
// need not exist. "../c" from base "/a/b" becomes "/a/b/../c": the steps a and b, b taken back,
// then c, giving "/a/c".
string_t absolute_path(const char* path, const char* base)
{
    if (!path || !*path)
        return string_t(path ? path : "");
    std::string whole;
    if (*path != '/') {
        char here[4096];
        if (!base)
            base = getcwd(here, sizeof here);
        if (!base)
            return string_t(path);   // no current folder to start from: the path as it came
        whole = base;
        whole += '/';
    }
    whole += path;
    // The steps, "." left out and ".." taking the one before back (never above the root).
    std::vector<std::string> steps;
    size_t at = 0;
    // The last step ends at the size of the text, which sets at one past it and stops the loop.
    // Doubled and trailing slashes yield empty steps, which are dropped.
    while (at <= whole.size()) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string step = whole.substr(at, end - at);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        at = end + 1;
    }
    string_t out;
    for (const std::string& step : steps) {
        out.append('/');
        out.append(step.c_str());
    }
    if (out.empty())
        out.append('/');
    return out;
}

// A null part counts as empty. An empty a adds no slash, so b stays relative.
string_t join_path(const char* a, const char* b)
{
    string_t out(a ? a : "");
    if (!out.empty() && !out.ends_with("/"))
        out.append('/');
    out.append(b ? b : "");
    return out;
}

bool is_folder(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool make_folders(const char* path)
{
    if (!path || !*path)
        return false;
    if (is_folder(path))
        return true;
    string_t parent = folder_of(path);
    // Parents are made first, down from the nearest one that exists. Their result is not needed:
    // if one is missing, the mkdir below fails.
    if (!parent.equals(path) && !parent.equals(".") && !parent.equals("/"))
        make_folders(parent.c_str());
    // EEXIST may mean that another process has just made the folder or that a file has the name;
    // is_folder tells which.
    return mkdir(path, 0755) == 0 || errno == EEXIST ? is_folder(path) : false;
}

// Climbs from start_folder towards the root and takes the first "data" that holds "skin" or
// "imdata". out is set on success alone.
bool find_data_folder_from(const char* start_folder, string_t& out)
{
    string_t dir(start_folder ? start_folder : "");
    for (int guard = 0; guard < 64 && !dir.empty(); guard++) {
        string_t data = join_path(dir.c_str(), "data");
        if (is_folder(join_path(data.c_str(), "skin").c_str()) ||
            is_folder(join_path(data.c_str(), "imdata").c_str())) {
            out = data;
            return true;
        }
        string_t up = folder_of(dir.c_str());
        // folder_of returns "/" for "/" and "." for a name without a separator, so either one ends
        // the climb.
        if (up.equals(dir) || up.equals("."))
            break;
        dir = up;
    }
    return false;
}

bool find_data_folder(string_t& out)
{
    const char* env = std::getenv("CELDRAMAP_DATA");
    // A set variable settles the matter: out receives it even when it names no folder, and the
    // search from the program's folder is not tried.
    if (env && *env) {
        out = env;
        return is_folder(env);
    }
    string_t exe = exe_path();
    if (exe.empty())
        return false;
    return find_data_folder_from(folder_of(exe.c_str()).c_str(), out);
}

namespace {
// $NAME when it is an absolute path, otherwise $HOME + fallback.
string_t xdg_folder(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    // A relative value is ignored, as the XDG base directory rules ask.
    if (v && v[0] == '/')
        return string_t(v);
    const char* home = std::getenv("HOME");
    return join_path(home && *home ? home : "/tmp", fallback);
}
}

string_t export_file_path(const char* file_name)
{
    string_t exe = exe_path();
    return export_file_path_from(exe.empty() ? nullptr : folder_of(exe.c_str()).c_str(), file_name);
}

string_t export_file_path_from(const char* program_folder, const char* file_name)
{
    // An installed program lives in a "bin" folder on PATH (~/.local/bin, or
    // /usr/bin for root), where files other than programs do not belong.
    if (program_folder && *program_folder && std::strcmp(file_name_of(program_folder), "bin") != 0 &&
        access(program_folder, W_OK) == 0)
        return join_path(program_folder, file_name);
    // Reached when the program's folder is unknown, is a "bin" folder or cannot be written to, as
    // with a program installed by root and run by a user.
    string_t dir = join_path(xdg_folder("XDG_DATA_HOME", ".local/share").c_str(), "celdramap");
    make_folders(dir.c_str());
    return join_path(dir.c_str(), file_name);
}

string_t config_file_path()
{
    string_t folder = join_path(xdg_folder("XDG_CONFIG_HOME", ".config").c_str(), "celdramap");
    return join_path(folder.c_str(), "config");
}

// Each part of the key becomes a folder: "A\B" gives A/B/config under the configuration folder.
// Leaving out "." and ".." keeps the result below that folder, and a null key gives "config"
// directly in it.
string_t config_old_file_path(const char* key_path)
{
    string_t out = xdg_folder("XDG_CONFIG_HOME", ".config");
    const char* p = key_path ? key_path : "";
    while (*p) {
        const char* start = p;
        while (*p && *p != '\\' && *p != '/') {
            // As in folder_of, a second byte that looks like a separator must not split the part.
            if (is_lead_byte((unsigned char)*p) && p[1])
                p++;
            p++;
        }
        string_t part(start, (int)(p - start));
        if (!part.empty() && !part.equals(".") && !part.equals(".."))
            out = join_path(out.c_str(), part.c_str());
        if (*p)
            p++;
    }
    return join_path(out.c_str(), "config");
}

namespace {
// Gives bare names, unsorted. stat follows links, so a link counts as what it leads to and a
// dangling one is dropped. A folder that cannot be opened adds nothing.
void read_folder(const char* folder, array_t<string_t>& files, array_t<string_t>& subs)
{
    DIR* d = opendir(folder);
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        string_t full = join_path(folder, e->d_name);
        struct stat st;
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Hidden folders are left out, and so are not descended into; hidden files are kept.
            if (e->d_name[0] != '.')
                subs.push_back(e->d_name);
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(e->d_name);
        }
    }
    closedir(d);
}

void list_into(const char* folder, array_t<string_t>& out, list_mode_t mode, int level)
{
    array_t<string_t> files, subs;
    read_folder(folder, files, subs);
    if (files.count() > 1)
        sort_strings(files);
    // A folder's own files come before those of its subfolders, each group sorted by itself, so
    // the order does not depend on readdir.
    for (const string_t& f : files)
        out.push_back(join_path(folder, f.c_str()));
    // A link loop cannot recurse for ever.
    if (mode != LIST_RECURSIVE || level >= 32)
        return;
    if (subs.count() > 1)
        sort_strings(subs);
    for (const string_t& s : subs)
        list_into(join_path(folder, s.c_str()).c_str(), out, mode, level + 1);
}
}

void list_files(const char* folder, array_t<string_t>& out, list_mode_t mode)
{
    if (folder && *folder)
        list_into(folder, out, mode, 0);
}

// Hidden folders do not count, since read_folder drops them; folder_has_subfolders does count
// them.
bool has_subfolders(const char* folder)
{
    array_t<string_t> files, subs;
    if (folder && *folder)
        read_folder(folder, files, subs);
    return subs.count() > 0;
}
