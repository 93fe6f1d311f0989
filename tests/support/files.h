// File helpers shared by the tests: a fresh temporary folder, whole-file
// writes that create the folders on the way, whole-file reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A new folder under /tmp (named celdra-PREFIX-XXXXXX); /tmp itself if that fails.
inline std::string temp_dir(const char* prefix = "test")
{
    std::string tmpl = std::string("/tmp/celdra-") + prefix + "-XXXXXX";
    const char* d = mkdtemp(&tmpl[0]);
    return d ? std::string(d) : std::string("/tmp");
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}
