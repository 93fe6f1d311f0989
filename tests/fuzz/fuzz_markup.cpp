// The markup reader and the tree view over arbitrary bytes: no crash, no
// deep recursion, and a view that stays within a fixed factor of the input.
#include "ui/tools/markup.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in((const char*)data, size);
    xmlnode_t* root = markup_parse(in.c_str(), (int)in.size());
    textbuf_t out;
    markup_dump(out, root, 0);
    // Each element costs at most its bytes plus a bounded indent and its escapes.
    if (out.size() > (int64_t)size * 40 + 64)
        __builtin_trap();
    markup_free(root);
    return 0;
}
