// fontconfig lookup, FreeType faces and monochrome rendering. Lookups and
// faces are cached for the whole run; glyphs are cached by the caller.
#include "gfx/font_faces.h"

#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "common/core/array.h"
#include "common/core/log.h"
#include "common/core/string.h"

namespace {

struct face_entry_t {
    string_t file;
    int index = 0;
    FT_Face face = nullptr;
    int32_t windows_ascent = 0; // pixels at pixel_size: where GDI put the baseline
    int32_t em_ascent = 0;      // pixels at pixel_size: the baseline that makes the em fill the cell
    int32_t pixel_size = -1;    // size the face is set to
    // Per pixel size: a face of the same file and family with a hand-drawn
    // strike of that size (or null), looked up once.
    int32_t strike_sizes[8] = {};
    face_entry_t* strike_faces[8] = {};
    int strike_count = 0;
};

struct candidate_t {
    FcCharSet* charset;         // owned reference
    face_entry_t* face;
    bool synthetic_bold;
    bool named_face;            // the installed face is the one the skin names, not a substitute
};

// One fontconfig sorted list per face name, weight and language preference.
struct font_list_t {
    string_t name;
    font_weight_t weight;
    const char* lang;
    array_t<candidate_t> fonts;
};

FT_Library g_library = nullptr;
array_t<face_entry_t*> g_faces;
array_t<font_list_t*> g_lists;
iconv_t g_iconv[2] = {(iconv_t)-1, (iconv_t)-1};   // from code page 936, from 932

// The skin names faces the Windows way; these are the names fontconfig
// knows for the same look (families it lacks fall through to its defaults).
struct face_alias_t {
    const char* skin_name;
    const char* family;
};
const face_alias_t kAliases[] = {
    {"\xCB\xCE\xCC\xE5", "SimSun"},                           // the Chinese name of SimSun
    {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA", "Microsoft YaHei"},  // the Chinese name of YaHei
};

FT_Library library()
{
    if (!g_library) {
        if (FT_Init_FreeType(&g_library) != 0)
            g_library = nullptr;
        else
            atexit(face_cache_release);   // before the cache arrays themselves are destroyed
    }
    return g_library;
}

face_entry_t* face_for(const char* file, int index)
{
    for (face_entry_t* f : g_faces)
        if (f->index == index && f->file.equals(file))
            return f->face ? f : nullptr;
    face_entry_t* f = new face_entry_t;
    f->file = file;
    f->index = index;
    if (library() && FT_New_Face(g_library, file, index, &f->face) != 0)
        f->face = nullptr;
    g_faces.push_back(f);
    return f->face ? f : nullptr;
}

// The skin name as fontconfig should see it: an alias, or the name itself
// in UTF-8.
string_t family_of(const char* name)
{
    for (const face_alias_t& a : kAliases)
        if (strcmp(a.skin_name, name) == 0)
            return string_t(a.family);
    string_t out;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == (iconv_t)-1)
        return string_t(name);
    char buf[256];
    char* in = (char*)name;
    size_t in_left = strlen(name);
    char* o = buf;
    size_t out_left = sizeof buf - 1;
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1)
        o = buf;
    *o = 0;
    iconv_close(cd);
    return string_t(buf);
}

font_list_t* list_for(const char* name, font_weight_t weight, const char* lang)
{
    for (font_list_t* l : g_lists)
        if (l->weight == weight && l->lang == lang && l->name.equals(name))
            return l;
    font_list_t* l = new font_list_t;
    l->name = name;
    l->weight = weight;
    l->lang = lang;
    g_lists.push_back(l);

    FcPattern* pat = FcPatternCreate();
    if (*name) {
        string_t family = family_of(name);
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
    }
    if (lang)
        FcPatternAddString(pat, FC_LANG, (const FcChar8*)lang);
    FcPatternAddInteger(pat, FC_WEIGHT, weight == WEIGHT_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont; i++) {
            FcPattern* font = set->fonts[i];
            FcChar8* file = nullptr;
            int index = 0, got_weight = FC_WEIGHT_REGULAR;
            FcCharSet* cs = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            FcPatternGetInteger(font, FC_WEIGHT, 0, &got_weight);
            face_entry_t* face = face_for((const char*)file, index);
            if (!face)
                continue;
            candidate_t c;
            c.charset = FcCharSetCopy(cs);
            c.face = face;
            c.synthetic_bold = weight == WEIGHT_BOLD && got_weight < FC_WEIGHT_DEMIBOLD;
            c.named_face = false;
            FcChar8* got_family = nullptr;
            for (int k = 0; *name && FcPatternGetString(font, FC_FAMILY, k, &got_family) == FcResultMatch; k++)
                if (FcStrCmpIgnoreCase(got_family, (const FcChar8*)family_of(name).c_str()) == 0)
                    c.named_face = true;
            l->fonts.push_back(c);
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pat);
    if (l->fonts.empty())
        log_printf("font_gdi_t>> no installed font for face [%s]\r\n", name);
    return l;
}

// Where the baseline sits below the top of the character cell. GDI put it
// at the face's Windows ascent, which for the skin's own faces (SimSun)
// makes the em fill the cell exactly. The installed substitutes have taller
// Windows ascents that would cut the bottom rows off every hanzi, so for
// them a typographic box that is exactly the em gives the ascent instead.
// Bitmap-only faces use the strike's own ascent.
void ascents_of(FT_Face face, int32_t pixel_size, int32_t* windows_ascent, int32_t* em_ascent)
{
    TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    int64_t em = face->units_per_EM;
    int32_t strike = (int32_t)((face->size->metrics.ascender + 32) >> 6);
    *windows_ascent = *em_ascent = strike;
    if (!FT_IS_SCALABLE(face) || !os2 || !em)
        return;
    if (os2->usWinAscent)
        *windows_ascent = (int32_t)(((int64_t)os2->usWinAscent * pixel_size + em / 2) / em);
    // A face whose typographic box is not the em (the Latin substitutes) has
    // its Windows box squeezed into the em, so that the descenders of g, j
    // and p stay inside the cell as the tall letters do.
    int64_t units = os2->sTypoAscender;
    if (os2->sTypoAscender - os2->sTypoDescender != em) {
        const int64_t box = (int64_t)os2->usWinAscent + os2->usWinDescent;
        units = box > 0 ? (int64_t)os2->usWinAscent * em / box : os2->usWinAscent;
    }
    if (units > 0)
        *em_ascent = (int32_t)((units * pixel_size + em / 2) / em);
}

// Font collections ship a bitmap variant beside the outlines (WenQuanYi's
// "Sharp" face); fontconfig drops it from sorted lists because it adds no
// characters, but its strikes are what monochrome small sizes should use.
face_entry_t* strike_variant(face_entry_t* f, int32_t pixel_size)
{
    for (int i = 0; i < f->strike_count; i++)
        if (f->strike_sizes[i] == pixel_size)
            return f->strike_faces[i] ? f->strike_faces[i] : f;
    face_entry_t* found = nullptr;
    for (int k = 0; k < f->face->num_fixed_sizes && !found; k++)
        if (f->face->available_sizes[k].height == pixel_size)
            found = f;
    for (long i = 0; !found && i < f->face->num_faces; i++) {
        if (i == f->index)
            continue;
        face_entry_t* other = face_for(f->file.c_str(), (int)i);
        if (!other || !other->face->family_name || !f->face->family_name ||
            strncmp(other->face->family_name, f->face->family_name, strlen(f->face->family_name)) != 0)
            continue;
        for (int k = 0; k < other->face->num_fixed_sizes; k++)
            if (other->face->available_sizes[k].height == pixel_size)
                found = other;
    }
    if (f->strike_count < 8) {
        f->strike_sizes[f->strike_count] = pixel_size;
        f->strike_faces[f->strike_count++] = found;
    }
    return found ? found : f;
}

bool set_size(face_entry_t* f, int32_t pixel_size)
{
    if (f->pixel_size == pixel_size)
        return true;
    if (FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)pixel_size) != 0) {
        f->pixel_size = -1;
        return false;
    }
    f->pixel_size = pixel_size;
    ascents_of(f->face, pixel_size, &f->windows_ascent, &f->em_ascent);
    return true;
}

void draw_bitmap(const FT_Bitmap& bm, bitmap_t& cell, int32_t left, int32_t top)
{
    for (unsigned r = 0; r < bm.rows; r++) {
        int32_t y = top + (int32_t)r;
        if (y < 0 || y >= cell.height)
            continue;
        const uint8_t* src = bm.buffer + (int64_t)r * bm.pitch;
        uint8_t* dst = cell.row(y);
        for (unsigned c = 0; c < bm.width; c++) {
            int32_t x = left + (int32_t)c;
            if (x < 0 || x >= cell.width)
                continue;
            bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c >> 3] >> (7 - (c & 7)) & 1) != 0
                                                           : src[c] >= 128;
            if (ink)
                dst[x] = 255;
        }
    }
}

}  // namespace

uint32_t charset_to_unicode(uint16_t code, font_charset_t charset)
{
    if (code < 0x80)
        return code;
    if (code < 0x100)
        return 0;
    int which = charset == CHARSET_SHIFTJIS ? 1 : 0;
    if (g_iconv[which] == (iconv_t)-1)
        g_iconv[which] = iconv_open("UTF-32LE", which ? "CP932" : "GB18030");
    if (g_iconv[which] == (iconv_t)-1)
        return 0;
    char bytes[2] = {(char)(code >> 8), (char)(code & 0xFF)};
    uint8_t out[8];
    char* in = bytes;
    size_t in_left = 2;
    char* o = (char*)out;
    size_t out_left = sizeof out;
    iconv(g_iconv[which], nullptr, nullptr, nullptr, nullptr);
    if (iconv(g_iconv[which], &in, &in_left, &o, &out_left) == (size_t)-1 || out_left != 4)
        return 0;
    return (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 | (uint32_t)out[3] << 24;
}

bool face_render_glyph(const glyph_request_t& rq, bitmap_t& cell, int32_t x, int32_t y)
{
    if (!cell.pixels || cell.bpp != 8 || rq.pixel_size <= 0)
        return false;
    uint32_t ch = charset_to_unicode(rq.code, rq.charset);
    if (!ch)
        return false;
    const char* lang = rq.code >= 0x100 ? (rq.charset == CHARSET_SHIFTJIS ? "ja" : "zh-cn") : nullptr;
    font_list_t* list = list_for(rq.face_name ? rq.face_name : "", rq.weight, lang);
    for (const candidate_t& c : list->fonts) {
        if (!FcCharSetHasChar(c.charset, ch))
            continue;
        face_entry_t* f = strike_variant(c.face, rq.pixel_size);
        FT_UInt glyph = FT_Get_Char_Index(f->face, ch);
        if (!glyph && f != c.face) {
            f = c.face;
            glyph = FT_Get_Char_Index(f->face, ch);
        }
        if (!glyph || !set_size(f, rq.pixel_size))
            continue;
        if (FT_Load_Glyph(f->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            continue;
        FT_GlyphSlot slot = f->face->glyph;
        if (c.synthetic_bold)
            FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            continue;
        // The skin's face gets GDI's placement, lift included; a substitute is
        // placed by its em, which already sits where the lift was aiming.
        int32_t baseline = c.named_face ? y + rq.lift + f->windows_ascent : y + f->em_ascent;
        draw_bitmap(slot->bitmap, cell, x + slot->bitmap_left, baseline - slot->bitmap_top);
        return true;
    }
    return false;
}

void face_cache_release()
{
    for (font_list_t* l : g_lists) {
        for (candidate_t& c : l->fonts)
            FcCharSetDestroy(c.charset);
        delete l;
    }
    g_lists.clear();
    for (face_entry_t* f : g_faces) {
        if (f->face)
            FT_Done_Face(f->face);
        delete f;
    }
    g_faces.clear();
    for (iconv_t& cd : g_iconv)
        if (cd != (iconv_t)-1) {
            iconv_close(cd);
            cd = (iconv_t)-1;
        }
    if (g_library) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
        FcFini();
    }
}
