// Handles: the 32-bit names under which live widgets and nodes appear in
// command strings ("%p"). A handle of an object that has died resolves to
// none, so no typed or stored command can reach freed memory.
// Widgets drop their handle in their destructor (scene/widget.cpp); nodes
// through the destroy hook of xmlnode_t, which this table installs.
#pragma once
#include <cstdint>

struct xmlnode_t;

enum handle_kind_t : uint8_t {
    HANDLE_NONE = 0,
    HANDLE_WIDGET = 1,   // a widget_t (scene/widget.h)
    HANDLE_NODE = 2      // an xmlnode_t
};

// The handle of a live object, assigned on first use and kept until the
// object dies; 0 for a null object. Handles are never 0 and a slot's
// handles never repeat, so a stale handle cannot name a newer object.
uint32_t handle_of(const void* object, handle_kind_t kind);
inline uint32_t handle_of_node(const xmlnode_t* node) { return handle_of(node, HANDLE_NODE); }

// Forgets the object's handle (called as the object dies); unknown objects are ignored.
void handle_forget(const void* object);

// The object named by a handle when it is alive and of that kind, else null.
void* handle_resolve(uint32_t handle, handle_kind_t kind);
handle_kind_t handle_kind(uint32_t handle);   // HANDLE_NONE when stale or never issued
inline xmlnode_t* handle_node(uint32_t handle) { return (xmlnode_t*)handle_resolve(handle, HANDLE_NODE); }

// A node-reference word: exactly eight hexadecimal digits (either case), as
// "%p" writes them. Anything else (missing, shorter, longer, other bytes) is 0.
uint32_t handle_parse(const char* word);

int handle_live_count();   // objects that hold a handle now
