// resource_loader_t: how the graphics code and the input method ask for a
// resource by name without depending on the resource manager's library.
// The manager (or a test) is adapted with resource_loader_of().
#pragma once

#include "common/core/memfile.h"

struct resource_loader_t {
    bool (*load)(void* context, const char* name, memfile_t& out) = nullptr;
    void* context = nullptr;

    bool operator()(const char* name, memfile_t& out) const { return load && name && load(context, name, out); }
};

// Any object with `bool load(const char* name, memfile_t& out)`, such as resmanager_t.
template <typename manager_t>
resource_loader_t resource_loader_of(manager_t& manager)
{
    resource_loader_t r;
    r.load = [](void* c, const char* name, memfile_t& out) { return ((manager_t*)c)->load(name, out); };
    r.context = &manager;
    return r;
}
