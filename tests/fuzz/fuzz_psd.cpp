// The PSD decoder over arbitrary bytes, then the loader's and the compositor's use of its result.
#include "gfx/image_decoders.h"
#include "tests/fuzz/gfx_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bitmap_t b;
    if (decode_psd(b, data, size))
        fuzz_use_bitmap(b);
    return 0;
}
