// The factory table, the common attributes and the by-path operations.
#include "ui/controls/factory.h"

#include "common/core/log.h"
#include "gfx/color.h"
#include "scene/scene.h"
#include "ui/controls/button.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/menubar.h"
#include "ui/controls/panel.h"
#include "ui/controls/skin.h"
#include "ui/controls/treelist.h"
#include "ui/controls/treemap.h"

#include <cstring>

namespace {

struct flag_word_t {
    const char* word;
    uint32_t flag;
};

// The words are looked up as substrings of the attribute, so the separator does not matter:
// "nodraw|dragable" sets both flags. A new word that contains one of these would set that one's
// flag too.
const flag_word_t kFlagWords[] = {
    {"disactive", WIDGET_DISABLED}, {"readonly", WIDGET_READONLY}, {"warptext", WIDGET_WRAPTEXT},
    {"nodraw", WIDGET_NODRAW},      {"dragable", WIDGET_DRAGABLE}, {"world", WIDGET_WORLD},
};

// Both kinds are built as inputbox_t; create_widget tells the combo apart with WIDGET_COMBO.
bool is_input_kind(const string_t& kind) { return kind == "input" || kind == "combo"; }

// Only constructs the object that fits the kind; attaching it to the node and reading the
// attributes are left to create_widget.
control_t* make_control(xmlnode_t* node, widget_t* parent)
{
    const string_t& kind = node->name;
    if (kind == "button")
        return new button_t(node, parent, BUTTON_PUSH);
    if (kind == "check")
        return new button_t(node, parent, BUTTON_CHECK);
    if (kind == "menu")
        return new menubar_t(node, parent);
    if (kind == "panel")
        return new panel_t(node, parent);
    if (kind == "treelist")
        return new treelist_t(node, parent);
    if (kind == "treemap")
        return new treemap_t(node, parent);
    if (is_input_kind(kind))
        return new inputbox_t(node, parent);
    return nullptr;
}

}  // namespace

// Has a side effect besides its result: "hidden" is set on the node itself and is not in the
// returned set. The bit is only ever set here, so a node that is already hidden stays so.
uint32_t control_flags_of(xmlnode_t* node)
{
    const char* flag = node ? node->attr_or_null("flag") : nullptr;
    if (!flag)
        return 0;
    uint32_t flags = 0;
    for (const flag_word_t& w : kFlagWords)
        if (std::strstr(flag, w.word))
            flags |= w.flag;
    if (std::strstr(flag, "hidden"))
        node->flags |= NODE_HIDDEN;
    return flags;
}

widget_t* create_widget(xmlnode_t* node, widget_t* parent)
{
    if (!node)
        return nullptr;
    control_t* w = make_control(node, parent);
    if (!w)
        return nullptr;
    node->set_object(w);

    // The size starts as that of the picture named by "src".
    find_region(node->attr("src").c_str(), w->src);
    w->width = w->src.width();
    w->height = w->src.height();
    w->x = w->y = 0;

    // Added with "or", so that flags the constructor may have set are kept.
    w->flags |= control_flags_of(node);
    if (node->name == "combo")
        w->flags |= WIDGET_COMBO;
    if (const char* align = node->attr_or_null("textalign"))
        if (std::strstr(align, "left"))
            w->flags |= WIDGET_ALIGN_LEFT;

    w->font = find_font(node->attr("font").c_str());
    if (const char* text = node->attr_or_null("text"))
        w->text = text;
    if (const char* color = node->attr_or_null("textcolor"))
        w->text_color = parse_color(color);

    // Only push buttons and check boxes read "cursor" and "textshadow"; other kinds keep their
    // defaults. An unknown cursor word gives -1 and leaves the cursor the button's constructor
    // chose.
    if (dynamic_cast<button_t*>(w)) {
        if (const char* cursor = node->attr_or_null("cursor")) {
            int32_t kind = cursor_kind_of_word(cursor);
            if (kind >= 0)
                w->cursor = kind;
        }
        if (const char* shadow = node->attr_or_null("textshadow"))
            w->text_shadow = parse_color(shadow);
    }
    // Must come last: setup_from_node ends in set_text, which hands the font, flags and size set
    // above to the text model. It also replaces the widget's own text, which the model holds from
    // then on.
    if (inputbox_t* box = inputbox_of(w))
        box->setup_from_node();
    return w;
}

void set_image_by_path(const char* path, const char* region)
{
    xmlnode_t* n = g_scene ? g_scene->find(path) : nullptr;
    if (!n)
        return;
    // Only the source rectangle changes. Width and height stay, so a picture of another size is
    // drawn into the old rectangle.
    if (n->name == "button") {
        if (widget_t* w = widget_of(n))
            find_region(region, w->src);
    } else if (n->name == "tile") {
        if (tile_t* t = tile_of(n))
            find_region(region, t->src);
    }
}

string_t get_text_by_path(const char* path)
{
    xmlnode_t* n = g_scene ? g_scene->find(path) : nullptr;
    if (!n)
        return string_t();
    if (n->name == "tile") {
        if (tile_t* t = tile_of(n))
            return t->text;
    } else if (is_input_kind(n->name)) {
        // An input box keeps its widget text empty, so the text has to come from the box itself.
        if (inputbox_t* box = inputbox_of(widget_of(n)))
            return box->plain_text();
    } else if (n->name == "button" || n->name == "check") {
        if (widget_t* w = widget_of(n))
            return w->text;
    }
    return string_t();
}

void set_text_by_path(const char* path, const char* text)
{
    xmlnode_t* n = g_scene ? g_scene->find(path) : nullptr;
    if (!n)
        return;
    if (n->name == "tile") {
        if (tile_t* t = tile_of(n))
            t->text = text ? text : "";
    } else if (is_input_kind(n->name)) {
        // Through the box's own set_text, so that the model is refilled and the scroll position
        // reset; writing w->text would not reach the model.
        if (inputbox_t* box = inputbox_of(widget_of(n)))
            box->set_text(text);
    } else if (n->name == "button" || n->name == "check") {
        // A null text empties the label, as it does for a tile above.
        if (widget_t* w = widget_of(n))
            w->text = text ? text : "";
    }
}
