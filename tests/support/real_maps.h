// The real linker maps kept beside the source tree (../shared/maps/real), for
// tests that check the parser and the lookup against what linkers wrote.
// CELDRA_REAL_MAPS names another folder; without the folder the tests skip.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

inline std::string real_maps_dir()
{
    const char* env = std::getenv("CELDRA_REAL_MAPS");
    return env && *env ? std::string(env) : std::string(CELDRA_SOURCE_DIR "/../shared/maps/real");
}

// Full paths of the .map/.MAP files there, sorted; empty when the folder is absent.
inline std::vector<std::string> real_map_paths()
{
    std::vector<std::string> out;
    std::string dir = real_maps_dir();
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".map") == 0 || name.compare(name.size() - 4, 4, ".MAP") == 0))
            out.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}
