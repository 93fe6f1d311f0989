// Without the trim a file ending in CR LF would gain a blank line each
// time the editor opened and saved it.
#include "ui/tools/textlines.h"

#include "common/core/memfile.h"

bool next_text_line(const char* data, int64_t size, int64_t& pos, const char*& line, int64_t& len)
{
    while (next_line_view(data, size, pos, line, len)) {
        int64_t lead = 0;
        while (lead < len && (line[lead] == '\r' || line[lead] == '\n'))
            lead++;
        if (lead > 0 && lead == len)
            continue;   // only the breaks of the line before
        line += lead;
        len -= lead;
        return true;
    }
    return false;
}
