// The picker's order: each colour's hue band and brightness give one
// single-precision key, and a stable sort keeps list order among equals.
#include "ui/tools/colorpicker.h"

#include <algorithm>
#include <cstring>

#include "common/core/string.h"
#include "gfx/richtext.h"

// Exactly one space separates the names, and each literal but the last ends in one, or two names
// would join. The position matters too: moving a name gives it another palette entry.
const char* const kColourNames =
    "lightpink pink crimson palevioletred lavenderblush hotpink deeppink mediumvioletred orchid thistle plum purple "
    "darkmagenta violet fuchsia magenta mediumorchid darkviolet darkorchid indigo blueviolet mediumpurple "
    "mediumslateblue darkslateblue slateblue navy ghostwhite darkblue midnightblue lavender mediumblue blue royalblue "
    "cornflowerblue lightsteelblue slategray lightslategray dodgerblue aliceblue steelblue lightskyblue skyblue "
    "deepskyblue lightblue powderblue cadetblue darkturquoise lightcyan azure paleturquoise cyan aqua darkcyan teal "
    "darkslategray mediumturquoise lightseagreen turquoise aquamarine mediumaquamarine mediumspringgreen mintcream "
    "springgreen mediumseagreen seagreen honeydew darkgreen green forestgreen limegreen darkseagreen lime palegreen "
    "lightgreen lawngreen chartreuse greenyellow darkolivegreen yellowgreen olivedrab beige lightgoldenrodyellow "
    "ivory lightyellow olive yellow darkkhaki palegoldenrod lemonchiffon khaki gold cornsilk goldenrod darkgoldenrod "
    "floralwhite oldlace wheat orange moccasin papayawhip blanchedalmond navajowhite antiquewhite tan burlywood "
    "darkorange bisque linen peru peachpuff sandybrown chocolate saddlebrown seashell sienna lightsalmon orangered "
    "coral darksalmon tomato salmon mistyrose darkgray gray dimgray silver lightgrey gainsboro whitesmoke black white "
    "snow rosybrown lightcoral indianred red brown firebrick darkred maroon";

void rgb_to_hsv(float r, float g, float b, float& h, float& s, float& v)
{
    float hi = std::max(r, std::max(g, b));
    float lo = std::min(r, std::min(g, b));
    float d = hi - lo;
    v = hi;
    s = hi == 0.0f ? 0.0f : d / hi;
    // Covers black and the greys, where d is 0 and the divisions below would fail; their hue is
    // set to 0.
    if (s == 0.0f) {
        h = 0.0f;
        return;
    }
    // The strongest channel picks the sector. For r 1, g 0, b 0.5 this gives -0.5, so -30 degrees,
    // which wraps to 330 and ends as about 0.917.
    if (r == hi)
        h = (g - b) / d;
    else if (g == hi)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    h /= 360.0f;
}

// The alpha byte is ignored. White, black and pure red all fall in the band 50000 with keys of
// about 50000, 50001 and 50002, so they come in that order.
float colour_sort_key(uint32_t argb)
{
    const float k = 0.003921569f;
    float h, s, v;
    rgb_to_hsv((float)((argb >> 16) & 0xFF) * k, (float)((argb >> 8) & 0xFF) * k, (float)(argb & 0xFF) * k, h, s, v);
    // Each band spans 60 degrees and the values fall as the hue rises, so the highest hues sort
    // first. Brightness and saturation add at most about 3, far less than the 10000 between bands.
    double band = h < 1.0f / 6   ? 50000
                  : h < 2.0f / 6 ? 40000
                  : h < 3.0f / 6 ? 30000
                  : h < 4.0f / 6 ? 20000
                  : h < 5.0f / 6 ? 10000
                                 : 0;
    // Summed wide and rounded once: keys closer than a float's step near
    // 50000 compare equal and keep list order.
    return (float)(band + (1.0 - (double)v) + 2.0 * (double)s);
}

void colour_order(int order[kPickerColours])
{
    float keys[kPickerColours];
    for (int i = 0; i < kPickerColours; i++) {
        // The palette is asked for i + 1 because name 0 belongs to entry 1.
        keys[i] = colour_sort_key(palette_color(i + 1));
        order[i] = i;
    }
    // Only the positions move; the keys stay in list order, so the comparison can look them up by
    // position.
    std::stable_sort(order, order + kPickerColours, [&keys](int a, int b) { return keys[a] < keys[b]; });
}

// Appends to out without clearing it. The nodes are created without a parent, so the caller has to
// take them over.
void colorpicker_buttons(array_t<xmlnode_t*>& out)
{
    const char* names[kPickerColours];
    int lens[kPickerColours];
    const char* p = kColourNames;
    for (int i = 0; i < kPickerColours; i++) {
        const char* end = std::strchr(p, ' ');
        // The names point into the one long string and are not terminated, so each is usable only
        // with its length.
        names[i] = p;
        lens[i] = end ? (int)(end - p) : (int)std::strlen(p);
        // The last name has no space after it, so p stops on the terminator and does not step past
        // it.
        p += lens[i] + (end ? 1 : 0);
    }
    int order[kPickerColours];
    colour_order(order);
    for (int k = 0; k < kPickerColours; k++) {
        string_t name(names[order[k]], lens[order[k]]);
        // Button 12 is in column 1 of row 1, so x is 40, y is 22 and the rectangle is
        // "42,22,78,38". The 140 colours fill 12 rows and 8 places of a thirteenth.
        int x = 40 * (k % 11), y = 2 + 20 * (k / 11);
        xmlnode_t* b = new xmlnode_t("button");
        b->attr("src") = name;
        b->attr("move").format("%d,%d,%d,%d", x + 2, y, x + 38, y + 16);
        b->attr("command").format("ui.settext " COLORPICKER_TEXT " '%s'", name.c_str());
        out.push_back(b);
    }
}
