// The resource list: package reader, loose folders, loading by name.
#include "resource/resmanager.h"

#include "common/core/check.h"
#include "common/core/log.h"
#include "common/platform/paths.h"
#include "common/platform/scramble.h"
#include "resource/respackage.h"
#include "resource/xmlfile.h"

#include <cstdlib>
#include <cstring>

namespace {
// Resources are gathered once into a flat list of entries, either from a package at the end of the
// executable or from loose files, and are then served by lowered name. fill_at_startup chooses the
// source; open_package accepts a trailer and its integrity text before read_entry_list walks the
// entries. Loading goes through find, which takes the first match, so the order in which entries
// were added decides between equal names. The entry then leads either to a file opened directly or
// to packed bytes that are read from the container and unpacked.
uint32_t get_u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

bool read_at(FILE* f, uint64_t pos, void* buf, size_t n)
{
    return fseeko(f, (off_t)pos, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// The NUL-terminated text at *pos inside the header, or null when it runs
// past the header's end.
const char* header_text(const char* header, int length, int* pos, int* text_len)
{
    if (*pos >= length)
        return nullptr;
    const char* start = header + *pos;
    // The search stops at the header's end, so a text without its NUL is refused instead of being
    // read into the bytes behind it.
    const void* nul = std::memchr(start, 0, (size_t)(length - *pos));
    if (!nul)
        return nullptr;
    *text_len = (int)((const char*)nul - start);
    *pos += *text_len + 1;
    return start;
}

// The lookup name of a path: after the last "/" or "\" (double-byte aware), lowered.
string_t name_of_path(const char* path)
{
    int start = 0;
    for (int i = 0; path[i]; i++) {
        unsigned char c = (unsigned char)path[i];
        // The second byte of a double-byte character can have the value of "\", so the pair is
        // skipped whole. Testing path[i + 1] keeps a lone lead byte at the end from carrying the
        // loop past the NUL.
        if (is_lead_byte(c) && path[i + 1]) {
            i++;
            continue;
        }
        if (c == '/' || c == '\\')
            start = i + 1;
    }
    string_t name(path + start);
    lower_ascii(name.data(), name.length());
    return name;
}

// Entries follow one another until the end mark, or until the trailer is
// reached. Every size is checked against the bytes in front of the trailer.
bool read_entry_list(FILE* f, uint32_t list_start, uint64_t trailer_pos, const char* container, array_t<resentry_t*>& out)
{
    uint64_t pos = list_start;
    char header[kHeaderMax + 1];
    while (pos + 4 <= trailer_pos) {
        unsigned char lb[4];
        if (!read_at(f, pos, lb, 4))
            return false;
        uint32_t length = get_u32(lb);
        // The mark must be tested before the size check, which would reject 0xFFFFFFFF as a header
        // that is too long.
        if (length == kEntryListEnd)
            return true;
        pos += 4;
        // The smallest header is 15 bytes: 12 for the integers and one NUL for each of three
        // texts. The upper limit leaves one byte of the buffer for the terminator added below.
        if (length < (uint32_t)kHeaderFixed + 3 || length > (uint32_t)kHeaderMax || pos + length > trailer_pos) {
            log_printf("resmanager_t >> bad entry header at %d\r\n", (int)pos);
            return false;
        }
        if (!read_at(f, pos, header, length))
            return false;
        pos += length;
        // package_append runs the same function over the header before writing it, so the format
        // relies on a second pass restoring the bytes.
        scramble_bytes(header, (int)length);
        header[length] = 0;
        const unsigned char* h = (const unsigned char*)header;
        // The stored offset counts from the list's start: a list at 1000 and a stored 41 give
        // 1041. The sum is made in 64 bits so that a damaged offset cannot wrap round to a small
        // one.
        uint64_t data_pos = (uint64_t)list_start + get_u32(h);
        uint32_t unpacked = get_u32(h + 4), packed = get_u32(h + 8);
        int tp = kHeaderFixed, len1 = 0, len2 = 0, len3 = 0;
        const char* t1 = header_text(header, (int)length, &tp, &len1);
        const char* t2 = t1 ? header_text(header, (int)length, &tp, &len2) : nullptr;
        const char* t3 = t2 ? header_text(header, (int)length, &tp, &len3) : nullptr;
        // Both positions are checked because both are used: load reads from data_pos, while this
        // walk skips the packed bytes from pos. An entry without a lookup name, or with a size but
        // no packed data, is refused as well.
        if (!t3 || len3 == 0 || data_pos + packed > trailer_pos || pos + packed > trailer_pos || unpacked > kUnpackedMax ||
            (packed == 0 && unpacked > 0)) {
            log_printf("resmanager_t >> bad entry header at %d\r\n", (int)(pos - length));
            return false;
        }
        // Entries pushed before a later failure stay in out; the caller has to delete them.
        resentry_t* e = new resentry_t;
        e->data_offset = (uint32_t)data_pos;
        e->unpacked_size = unpacked;
        e->packed_size = packed;
        e->name.assign(t3, len3);
        lower_ascii(e->name.data(), e->name.length());
        e->container_path = container;
        out.push_back(e);
        pos += packed;
    }
    // The list must end with its mark in front of the trailer.
    return false;
}
}

resmanager_t::~resmanager_t() { clear(); }

// Pointers obtained from find are invalid after this.
void resmanager_t::clear()
{
    for (resentry_t* e : entries)
        delete e;
    entries.clear();
}

package_result_t resmanager_t::open_package(const char* exe_path)
{
    FILE* f = exe_path && *exe_path ? std::fopen(exe_path, "rb") : nullptr;
    if (!f)
        return PACKAGE_NO_FILE;
    package_result_t result = PACKAGE_BROKEN;
    unsigned char t[kTrailerSize];
    // If seeking fails, the size stays -1 and the next check reports the package as absent.
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = ftello(f);
    uint64_t trailer_pos = 0;
    if (size < kTrailerSize || size > 0xFFFFFFFFll || !read_at(f, (uint64_t)size - kTrailerSize, t, kTrailerSize)) {
        std::fclose(f);
        return PACKAGE_ABSENT;
    }
    trailer_pos = (uint64_t)size - kTrailerSize;
    // A chained trailer's second word is the end of the package in front of it. With 5000 there,
    // the trailer proper is read at 4958. Only one such step is taken; a second chained trailer
    // fails the magic check below.
    if (get_u32(t) == kChainedMagic) {
        uint32_t end = get_u32(t + 4);
        if (end < (uint32_t)kTrailerSize || end > trailer_pos || !read_at(f, end - kTrailerSize, t, kTrailerSize)) {
            std::fclose(f);
            return PACKAGE_ABSENT;
        }
        trailer_pos = end - kTrailerSize;
    }
    if (get_u32(t) != kPackageMagic) {
        std::fclose(f);
        return PACKAGE_ABSENT;
    }
    uint32_t list_start = get_u32(t + 4);
    // The extra byte ends the text even when the file's copy has no NUL, which keeps strcmp inside
    // the array.
    char expected[kIntegritySize + 1];
    std::memcpy(expected, t + 8, kIntegritySize);
    expected[kIntegritySize] = 0;
    char actual[kIntegritySize];
    if (list_start > trailer_pos) {
        log_printf("resmanager_t >> package trailer points past itself\r\n");
    } else if (!package_integrity(f, trailer_pos, actual) || std::strcmp(actual, expected) != 0) {
        message_box("ExeFile has been modifyed!", "", MSGBOX_OK | MSGBOX_ICONERROR);
        result = PACKAGE_MODIFIED;
    } else {
        // Entries are collected here first, so a list that breaks off halfway leaves the manager's
        // own list as it was.
        array_t<resentry_t*> found;
        if (read_entry_list(f, list_start, trailer_pos, exe_path, found) && found.count() > 0) {
            for (resentry_t* e : found)
                entries.push_back(e);
            result = PACKAGE_OK;
        } else {
            for (resentry_t* e : found)
                delete e;
        }
    }
    std::fclose(f);
    return result;
}

void resmanager_t::add_loose_folder(const char* folder)
{
    array_t<string_t> files;
    list_files(folder, files, LIST_RECURSIVE);
    for (const string_t& path : files) {
        resentry_t* e = new resentry_t;
        // Only the lookup name is lowered: the file system here is case-sensitive.
        e->loose_path = path;
        e->name = name_of_path(path.c_str());
        entries.push_back(e);
    }
}

void list_data_folder(const char* data_folder, array_t<string_t>& paths, array_t<string_t>& relative)
{
    string_t root(data_folder ? data_folder : "");
    // These two come first because find returns the first match: a file in "skin" wins over one of
    // the same name elsewhere.
    const char* firsts[] = {"skin", "imdata"};
    for (const char* sub : firsts)
        list_files(join_path(root.c_str(), sub).c_str(), paths, LIST_RECURSIVE);
    array_t<string_t> all;
    list_files(root.c_str(), all, LIST_RECURSIVE);
    // The closing slash keeps a neighbour such as "skins" from being taken for part of "skin" and
    // left out.
    string_t skin = join_path(root.c_str(), "skin/"), imdata = join_path(root.c_str(), "imdata/");
    for (const string_t& p : all)
        if (!p.starts_with(skin.c_str()) && !p.starts_with(imdata.c_str()))
            paths.push_back(p);
    string_t prefix = join_path(root.c_str(), "");
    // This covers whatever paths already held on entry, so both arrays must arrive empty for their
    // indexes to match.
    for (const string_t& p : paths)
        relative.push_back(p.starts_with(prefix.c_str()) ? string_t(p.c_str() + prefix.length()) : p);
}

void resmanager_t::add_data_folder(const char* data_folder)
{
    array_t<string_t> paths, relative;
    list_data_folder(data_folder, paths, relative);
    for (const string_t& path : paths) {
        resentry_t* e = new resentry_t;
        e->loose_path = path;
        e->name = name_of_path(path.c_str());
        entries.push_back(e);
    }
}

resource_source_t resmanager_t::fill_at_startup()
{
    string_t data;
    const char* env = std::getenv("CELDRAMAP_DATA");
    // A variable that is set but empty counts as unset. A set one skips the package altogether.
    if (!(env && *env)) {
        string_t exe = exe_path();
        package_result_t r = open_package(exe.c_str());
        if (r == PACKAGE_OK)
            return RESOURCES_PACKAGE;
        // A modified package has already shown its own message, and an absent one is normal, so
        // neither is reported here. All of these cases go on to the loose files.
        if (r == PACKAGE_NO_FILE)
            message_box(exe.c_str(), "no exe!", MSGBOX_OK | MSGBOX_ICONERROR);
        else if (r == PACKAGE_BROKEN)
            log_printf("resmanager_t >> the package of '%s' is damaged, using loose files\r\n", exe.c_str());
    }
    if (!find_data_folder(data))
        return RESOURCES_NONE;
    add_data_folder(data.c_str());
    log_printf("resmanager_t >> loose resources from '%s'\r\n", data.c_str());
    return RESOURCES_LOOSE;
}

// The comparison is exact, so the caller must lower the name first. The entry returned still
// belongs to the manager.
const resentry_t* resmanager_t::find(const char* lowered_name) const
{
    for (const resentry_t* e : entries)
        if (e->name.equals(lowered_name))
            return e;
    return nullptr;
}

bool resmanager_t::load(const char* name, memfile_t& out)
{
    if (!name || !*name)
        return false;
    string_t lowered(name);
    lower_ascii(lowered.data(), lowered.length());
    const char* l = lowered.c_str();
    // The test uses the lowered copy so that "C:" matches too, but the file is opened under the
    // original spelling because the file system is case-sensitive.
    if (l[0] == '/' || (lowered.length() > 2 && l[0] >= 'a' && l[0] <= 'z' && l[1] == ':'))
        return out.open_file(name);
    const resentry_t* e = find(l);
    if (!e)
        return false;
    if (!e->loose_path.empty())
        return out.open_file(e->loose_path.c_str());

    FILE* f = std::fopen(e->container_path.c_str(), "rb");
    if (!f)
        return false;
    // At least one byte is requested, since malloc(0) may return null and would look like a
    // failure.
    unsigned char* packed = (unsigned char*)std::malloc(e->packed_size ? e->packed_size : 1);
    bool read_ok = packed && (e->packed_size == 0 || read_at(f, e->data_offset, packed, e->packed_size));
    std::fclose(f);
    if (!read_ok) {
        std::free(packed);
        return false;
    }
    // The size fits an int32_t because read_entry_list refuses anything above kUnpackedMax, 256
    // MB.
    char* block = memfile_t::alloc_block((int32_t)e->unpacked_size);
    uint32_t produced = lzo_unpack(packed, e->packed_size, (unsigned char*)block, e->unpacked_size);
    std::free(packed);
    if (e->unpacked_size && !produced)
        log_printf("resmanager_t >> '%s' does not unpack\r\n", e->name.c_str());
    // Two zero bytes follow the data, so the block must have room for two more than unpacked_size.
    // After a failed unpack produced is 0 and they stand at the very start.
    block[produced] = 0;
    block[produced + 1] = 0;
    return out.open_memory(e->name.c_str(), block, (int32_t)produced);
}
