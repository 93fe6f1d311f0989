// celdrapack: appends the data folder to the program as its resource
// package (LZO1X-1 entries, scrambled headers, integrity trailer), or lists
// the package a program carries.
#include "common/core/convert.h"
#include "common/platform/paths.h"
#include "resource/resmanager.h"
#include "resource/respackage.h"

#include <cstdio>
#include <cstring>

namespace {
int usage()
{
    std::fprintf(stderr,
                 "usage: celdrapack PROGRAM DATA_FOLDER   append DATA_FOLDER as the package of PROGRAM\n"
                 "       celdrapack --list PROGRAM        list the package PROGRAM carries\n");
    return 2;
}

int list(const char* program)
{
    resmanager_t res;
    package_result_t r = res.open_package(program);
    if (r != PACKAGE_OK) {
        const char* why = r == PACKAGE_NO_FILE ? "cannot be opened" : r == PACKAGE_ABSENT ? "carries no package"
                        : r == PACKAGE_MODIFIED ? "fails its integrity check" : "has a damaged package";
        std::fprintf(stderr, "celdrapack: '%s' %s\n", program, why);
        return 1;
    }
    for (const resentry_t* e : res.entries)
        std::printf("%10u %10u  %s\n", e->unpacked_size, e->packed_size, e->name.c_str());
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return list(argv[2]);
    if (argc != 3 || argv[1][0] == '-')
        return usage();
    const char* program = argv[1];
    const char* data = argv[2];
    if (!is_file(program)) {
        std::fprintf(stderr, "celdrapack: cannot open '%s'\n", program);
        return 1;
    }
    if (!is_folder(data)) {
        std::fprintf(stderr, "celdrapack: '%s' is not a folder\n", data);
        return 1;
    }
    array_t<string_t> paths, relative;
    list_data_folder(data, paths, relative);
    array_t<package_input_t> inputs;
    for (int i = 0; i < paths.count(); i++) {
        package_input_t in;
        in.path = paths[i];
        in.relative = relative[i];
        in.name = file_name_of(paths[i].c_str());
        for (const package_input_t& other : inputs)
            if (other.name.equals(in.name))
                std::fprintf(stderr, "celdrapack: warning: '%s' is hidden by '%s'\n", in.relative.c_str(), other.relative.c_str());
        inputs.push_back(in);
    }
    // An empty folder gives no package at all, so the program looks for
    // loose files instead of finding an empty list.
    if (!package_append(program, inputs))
        return 1;
    std::printf("celdrapack: %d resources appended to %s\n", inputs.count(), program);
    return 0;
}
