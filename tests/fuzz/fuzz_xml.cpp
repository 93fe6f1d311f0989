// The XML dialect's parser on any bytes, with and without name lowering, and
// the element writer on whatever trees come out.
#include "common/core/textbuf.h"
#include "resource/xmlfile.h"
#include "export/sheet.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    for (int lower = 0; lower < 2; lower++) {
        xmlfile_t doc;
        doc.lower_names = (uint8_t)lower;
        char* block = memfile_t::alloc_block((int32_t)size);
        std::memcpy(block, data, size);
        doc.open_memory("fuzz.xml", block, (int32_t)size);
        if (lower) {
            textbuf_t out;
            for (xmlnode_t* r : doc.roots)
                node_write_xml(out, r, 0);
        }
    }
    return 0;
}
