// The markup view: a forgiving HTML reader into a tree of records, and the
// tree written back as indented, coloured rich text. The editor shows it.
#pragma once

#include "common/core/textbuf.h"
#include "common/core/xmlnode.h"

// The first line of every markup view.
extern const char* const kMarkupDoctype;

// A new root (empty name) holding the top-level elements; unclosed elements
// keep their place, unmatched end tags are ignored. Free with markup_free.
xmlnode_t* markup_parse(const char* text);
xmlnode_t* markup_parse(const char* text, int len);
// Destroys a tree of any depth without deep recursion.
void markup_free(xmlnode_t* root);
// The record and everything under it, indented from depth.
void markup_dump(textbuf_t& out, const xmlnode_t* record, int depth);
