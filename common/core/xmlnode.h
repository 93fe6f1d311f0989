// xmlnode_t: the one tree record: parsed XML element, scene node, dataset
// row or root. A node owns its attached object and its children.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/strmap.h"
#include "common/core/string.h"

// Base of anything attached to a node (widgets, the analyzer); destroyed
// with the node through the virtual destructor.
struct nodeobject_t {
    virtual ~nodeobject_t() {}
};

enum node_flag_t : uint32_t {
    NODE_HIDDEN = 1u   // other bits belong to the tree list
};

struct xmlnode_t;
// Called as any node is destroyed (before its children); the handle table
// (command/handles) sets it so that a node's handle dies with the node.
extern void (*g_node_destroy_hook)(xmlnode_t* node);

struct xmlnode_t {
    string_t name;                    // tag name (lowered), widget kind, or empty for rows
    string_t id;                      // what child lookups and paths address
    strmap_t<string_t> attrs;         // every other attribute, in first-appearance order
    uint32_t flags = 0;               // bit 0 hidden
    string_t text;                    // character data, or any text the owner keeps
    nodeobject_t* object = nullptr;   // owned attached object
    array_t<xmlnode_t*> children;     // owned, in order

    explicit xmlnode_t(const char* node_name = "", xmlnode_t* parent = nullptr);
    xmlnode_t(const xmlnode_t&) = delete;
    xmlnode_t& operator=(const xmlnode_t&) = delete;
    ~xmlnode_t();

    int child_count() const { return children.count(); }
    xmlnode_t* child(int i) const { return children[i]; }
    xmlnode_t* child_by_id(const char* child_id) const;
    xmlnode_t* child_by_name(const char* child_name) const;
    xmlnode_t* find_path(const char* path) const;

    string_t& attr(const char* key) { return attrs.get(key); }
    string_t& attr(const strkey_t& key) { return attrs.get(key); }
    int attr_find(const char* key) const { return attrs.find(key); }
    // The value of an attribute, or null when the node has none (adds nothing).
    const char* attr_or_null(const char* key) const;

    void append_child(xmlnode_t* node) { children.push_back(node); }
    void move_children(xmlnode_t* from);
    // Destroys the attached object (if any) and attaches another.
    void set_object(nodeobject_t* obj);
    // Destroys every child.
    void destroy_children();
};
