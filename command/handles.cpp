// The handle table: slots with a generation count, and the reverse map from
// object to handle. A slot whose generations are used up is retired rather
// than wrapped, so a handle never comes back for a different object.
#include "command/handles.h"

#include "common/core/xmlnode.h"

#include <unordered_map>
#include <vector>

namespace {

const uint32_t kIndexBits = 20;
const uint32_t kIndexMask = (1u << kIndexBits) - 1;   // slot number + 1; 0 is never issued
const uint32_t kMaxGeneration = 0xFFF;                // 12 bits above the index
const uint32_t kNoSlot = 0xFFFFFFFFu;

struct slot_t {
    const void* object = nullptr;
    uint16_t generation = 1;
    handle_kind_t kind = HANDLE_NONE;
    uint32_t next_free = kNoSlot;
};

struct table_t {
    std::vector<slot_t> slots;
    std::unordered_map<const void*, uint32_t> by_object;
    // First-in first-out reuse spreads the generations over all free slots.
    uint32_t free_head = kNoSlot, free_tail = kNoSlot;
};

// Never destroyed: nodes and widgets owned by globals die during static
// destruction and still come here to forget their handles.
table_t& table()
{
    static table_t* t = new table_t;
    return *t;
}

void on_node_destroyed(xmlnode_t* node)
{
    if (!table().by_object.empty())
        handle_forget(node);
}

uint32_t make_handle(uint32_t index, uint32_t generation) { return (generation << kIndexBits) | (index + 1); }

}  // namespace

uint32_t handle_of(const void* object, handle_kind_t kind)
{
    if (!object || kind == HANDLE_NONE)
        return 0;
    table_t& t = table();
    auto it = t.by_object.find(object);
    if (it != t.by_object.end()) {
        slot_t& s = t.slots[(it->second & kIndexMask) - 1];
        if (s.kind == kind)
            return it->second;
        // The address now holds an object of another kind: the old one died
        // without telling us. Its handle must not live on.
        handle_forget(object);
    }
    if (kind == HANDLE_NODE)
        g_node_destroy_hook = on_node_destroyed;
    uint32_t index;
    if (t.free_head != kNoSlot) {
        index = t.free_head;
        t.free_head = t.slots[index].next_free;
        if (t.free_head == kNoSlot)
            t.free_tail = kNoSlot;
    } else {
        if (t.slots.size() >= kIndexMask)
            return 0;   // a million live objects: no reference can be written
        index = (uint32_t)t.slots.size();
        t.slots.push_back(slot_t());
    }
    slot_t& s = t.slots[index];
    s.object = object;
    s.kind = kind;
    s.next_free = kNoSlot;
    uint32_t h = make_handle(index, s.generation);
    t.by_object[object] = h;
    return h;
}

void handle_forget(const void* object)
{
    if (!object)
        return;
    table_t& t = table();
    auto it = t.by_object.find(object);
    if (it == t.by_object.end())
        return;
    uint32_t index = (it->second & kIndexMask) - 1;
    t.by_object.erase(it);
    slot_t& s = t.slots[index];
    s.object = nullptr;
    s.kind = HANDLE_NONE;
    if (s.generation >= kMaxGeneration)
        return;   // retired
    s.generation++;
    s.next_free = kNoSlot;
    if (t.free_tail == kNoSlot)
        t.free_head = index;
    else
        t.slots[t.free_tail].next_free = index;
    t.free_tail = index;
}

handle_kind_t handle_kind(uint32_t handle)
{
    uint32_t n = handle & kIndexMask;
    const table_t& t = table();
    if (n == 0 || n > t.slots.size())
        return HANDLE_NONE;
    const slot_t& s = t.slots[n - 1];
    if (!s.object || s.generation != (handle >> kIndexBits))
        return HANDLE_NONE;
    return s.kind;
}

void* handle_resolve(uint32_t handle, handle_kind_t kind)
{
    if (kind == HANDLE_NONE || handle_kind(handle) != kind)
        return nullptr;
    return const_cast<void*>(table().slots[(handle & kIndexMask) - 1].object);
}

uint32_t handle_parse(const char* word)
{
    if (!word)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 8; i++) {
        char c = word[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        v = (v << 4) | (uint32_t)d;
    }
    return word[8] == 0 ? v : 0;
}

int handle_live_count() { return (int)table().by_object.size(); }
