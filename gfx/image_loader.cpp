// The image loader: resource lookup, decode, row order, stacking, page.
#include "gfx/image_loader.h"

#include "gfx/image_decoders.h"

// Fetches files through the resource callback, decodes them into bottom-up bitmaps, flips these
// and registers the result as one page. load_image_page ignores the result of decode_top_down,
// because a failed decode leaves an empty bitmap that still becomes a page. Only a failed look-up
// of the main name stops the load.
bool decode_top_down(bitmap_t& out, const char* name, const memfile_t& file)
{
    bitmap_t img;
    if (!image_decode(img, name, (const uint8_t*)file.data, file.data ? (size_t)file.size : 0)) {
        bitmap_t none;
        out.swap(none);
        return false;
    }
    bitmap_flip_vertical(img);
    out.swap(img);
    return true;
}

texpage_t* load_image_page(drawlist_t& list, const resource_loader_t& resources, const char* name,
                           const char* app_name)
{
    memfile_t file;
    if (!resources(name, file))
        return nullptr;
    bitmap_t image;
    decode_top_down(image, name, file);
    file.close();
    if (app_name && *app_name) {
        memfile_t app_file;
        if (resources(app_name, app_file)) {
            bitmap_t app;
            decode_top_down(app, app_name, app_file);
            bitmap_t stacked;
            bitmap_stack_vertically(stacked, image, app);
            // The swap makes the stacked bitmap the one that gets registered.
            image.swap(stacked);
        }
    }
    return list.register_image_page(image);
}
