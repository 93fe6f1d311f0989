// Skin regions and fonts by id, read from the scene's "Bitmap" and "Font".
#include "ui/controls/skin.h"

#include "common/core/log.h"
#include "gfx/font_gdi.h"
#include "scene/scene.h"

#include <climits>

namespace {

// Reading stops at the first character that is not a digit, so "12px" gives 12, and text without
// digits gives 0.
int32_t read_int(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        p++;
    int64_t v = 0;
    // Once past INT_MAX further digits are skipped rather than added, which keeps v within 64
    // bits; the return then limits it to the 32-bit range.
    for (; p < end && *p >= '0' && *p <= '9'; p++)
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int32_t)v;
}

}  // namespace

bool read_pair(const char* value, int32_t& a, int32_t& b)
{
    if (!value)
        return false;
    string_t s(value);
    int comma = s.find_char(',');
    if (comma < 0)
        return false;
    a = read_int(s.c_str(), s.c_str() + comma);
    // Blanks after the comma are skipped, and "5," gives 5 and 0.
    b = read_int(s.c_str() + comma + 1, s.c_str() + s.length());
    return true;
}

bool find_region(const char* name, rect_t& out)
{
    xmlnode_t* bitmap = g_scene ? g_scene->find("Bitmap") : nullptr;
    if (!bitmap)
        return false;
    xmlnode_t* region = name && *name ? bitmap->child_by_id(name) : nullptr;
    if (!region) {
        log_printf("bitmap_setrect failed! %s \n", name ? name : "");
        return false;
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    const char* layer = region->attr_or_null("layer");
    if (layer && *layer) {
        // The page stacks 256-pixel layers; the shift is written back once so
        // that the next lookup reads the final position.
        int32_t l = read_int(layer, layer + string_t(layer).length());
        // Clearing the layer keeps a later lookup from shifting again. Layer 2 with pos "10,20" is
        // stored as "10,532".
        region->attr("layer").clear();
        read_pair(region->attr_or_null("pos"), x, y);
        region->attr("pos").format("%d,%d", x, y + 256 * l);
    }
    // Reads the possibly rewritten position. A missing pos or size leaves zeros, and the lookup
    // still succeeds.
    x = y = 0;
    read_pair(region->attr_or_null("pos"), x, y);
    read_pair(region->attr_or_null("size"), w, h);
    out = make_rect(x, y, x + w, y + h);
    return true;
}

font_gdi_t* find_font(const char* id)
{
    xmlnode_t* fonts = g_scene ? g_scene->find("Font") : nullptr;
    if (!fonts || fonts->child_count() == 0)
        return nullptr;
    xmlnode_t* chosen = id && *id ? fonts->child_by_id(id) : nullptr;
    if (!chosen)
        chosen = fonts->child(0);
    // Null when the chosen node's object is not a font_gdi_t; the first font is not tried in that
    // case, so callers must expect null even where fonts exist.
    return dynamic_cast<font_gdi_t*>(chosen->object);
}
