// Tree record operations: lookup by id, name and path; ownership moves.
#include "common/core/xmlnode.h"

#include <cstring>

// Builds, searches and takes down a tree of nodes. Each node owns its children and one attached
// object, so deleting a node deletes everything below it. A node has no link to its parent:
// deleting a child directly leaves a dead pointer in the parent's list. Lookups return the first
// match in child order, and the tree still owns what they return.
void (*g_node_destroy_hook)(xmlnode_t* node) = nullptr;

xmlnode_t::xmlnode_t(const char* node_name, xmlnode_t* parent) : name(node_name ? node_name : "")
{
    if (parent)
        parent->append_child(this);
}

xmlnode_t::~xmlnode_t()
{
    if (g_node_destroy_hook)
        g_node_destroy_hook(this);
    delete object;
    object = nullptr;
    destroy_children();
}

void xmlnode_t::destroy_children()
{
    for (xmlnode_t* c : children)
        delete c;
    children.clear();
}

void xmlnode_t::set_object(nodeobject_t* obj)
{
    // Attaching the object already held must not delete it.
    if (object != obj)
        delete object;
    object = obj;
}

xmlnode_t* xmlnode_t::child_by_id(const char* child_id) const
{
    if (!child_id || !*child_id)
        return nullptr;
    for (xmlnode_t* c : children)
        if (c->id.equals(child_id))
            return c;
    return nullptr;
}

xmlnode_t* xmlnode_t::child_by_name(const char* child_name) const
{
    // A null name searches for children with an empty name, unlike child_by_id(), where null or
    // empty finds nothing.
    for (xmlnode_t* c : children)
        if (c->name.equals(child_name ? child_name : ""))
            return c;
    return nullptr;
}

xmlnode_t* xmlnode_t::find_path(const char* path) const
{
    if (!path)
        return nullptr;
    const xmlnode_t* node = this;
    bool stepped = false;
    const char* p = path;
    while (*p) {
        while (*p == '/')
            p++;
        if (!*p)
            break;
        const char* end = std::strchr(p, '/');
        int len = end ? (int)(end - p) : (int)std::strlen(p);
        const xmlnode_t* next = nullptr;
        for (xmlnode_t* c : node->children) {
            // Comparing the length first makes a step match a whole id, not a prefix: in "ab/c"
            // the first step is 2 bytes, so the id "abc" is passed over.
            if (c->id._Len == len && std::memcmp(c->id._Ptr, p, len) == 0) {
                next = c;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
        stepped = true;
        p += len;
    }
    // An empty path, or one made of slashes alone, takes no step and gives null rather than this
    // node.
    return stepped ? const_cast<xmlnode_t*>(node) : nullptr;
}

const char* xmlnode_t::attr_or_null(const char* key) const
{
    int i = attrs.find(key);
    return i < 0 ? nullptr : attrs.value(i).c_str();
}

void xmlnode_t::move_children(xmlnode_t* from)
{
    if (!from || from == this)
        return;
    if (children.capacity() < children.count() + from->children.count())
        children.set_capacity(children.count() + from->children.count());
    for (xmlnode_t* c : from->children)
        children.push_back(c);
    // Empties the list without deleting: the nodes belong to this node now, and a second owner
    // would delete them again.
    from->children.clear();
}
