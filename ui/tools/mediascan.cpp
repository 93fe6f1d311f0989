// The path is kept in its own letter case: on Linux a lowered path would
// name another file, or none.
#include "ui/tools/mediascan.h"

#include <cstdio>

#include "common/platform/codepage.h"
#include "common/platform/folders.h"
#include "common/platform/paths.h"

namespace {
// The fold steps over both bytes of a double-byte character: in code page 936 the second byte can
// fall in 'A' to 'Z' (0x41, say), and lowering it would make another character.
bool ends_with_mp3(const string_t& name)
{
    string_t lower(name);
    char* p = lower.data();
    for (int i = 0; i < lower.length(); i++) {
        unsigned char b = (unsigned char)p[i];
        if (is_lead_byte(b))
            i++;
        else if (b >= 'A' && b <= 'Z')
            p[i] = (char)(b - 'A' + 'a');
    }
    return lower.ends_with(".mp3");
}
}   // namespace

void media_scan(const char* folder, array_t<xmlnode_t*>& out)
{
    array_t<folder_entry_t> entries;
    if (!folder || read_folder_entries(folder, entries) != FOLDER_OK)
        return;
    for (const folder_entry_t& e : entries) {
        if (e.folder || !e.named || !ends_with_mp3(e.name))
            continue;
        string_t path = join_path(folder, e.name.c_str());
        string_t os;
        // The file is opened under its UTF-8 name, while the record keeps the code page 936 path.
        if (!cp936_to_utf8(path.c_str(), os))
            continue;
        FILE* f = std::fopen(os.c_str(), "rb");
        if (!f)
            continue;
        long long size = std::fseek(f, 0, SEEK_END) == 0 ? (long long)ftello(f) : -1;
        // Closed before the size is judged, so a file skipped for a failed seek leaves no open
        // handle.
        std::fclose(f);
        if (size < 0)
            continue;
        xmlnode_t* row = new xmlnode_t();
        row->attr("filename") = path;
        row->attr("filesize").format("%lld", size);
        out.push_back(row);
    }
}
