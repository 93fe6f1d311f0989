// Mapped files: what they hold, the refusals of memfile_t, and a file cut
// short after it was mapped, which guarded readers survive.
#include "common/core/filemap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string temp_path(const char* name) { return "/tmp/celdra_filemap_" + std::to_string(getpid()) + "_" + name; }

bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}
}   // namespace

TEST(FileMap, HoldsTheFileAndRefusesWhatIsNoRegularFile)
{
    std::string path = temp_path("plain"), empty = temp_path("empty"), fifo = temp_path("fifo");
    ASSERT_TRUE(write_file(path, "abc\r\ndef"));
    ASSERT_TRUE(write_file(empty, ""));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    filemap_t m;
    ASSERT_TRUE(m.open(path.c_str()));
    EXPECT_EQ(std::string(m.data, (size_t)m.size), "abc\r\ndef");
    ASSERT_TRUE(m.open(empty.c_str()));
    EXPECT_EQ(m.size, 0);
    EXPECT_NE(m.data, nullptr);
    EXPECT_FALSE(m.open(fifo.c_str()));   // at once, without waiting for a writer
    EXPECT_STREQ(m.error(), "not a regular file");
    EXPECT_FALSE(m.open("/"));
    EXPECT_FALSE(m.open("/nonexistent/x"));
    EXPECT_FALSE(m.open(""));
    unlink(path.c_str());
    unlink(empty.c_str());
    unlink(fifo.c_str());
}

TEST(FileMap, AGuardedReadOfAFileCutShortFailsInsteadOfEndingTheProgram)
{
    std::string path = temp_path("cut");
    ASSERT_TRUE(write_file(path, std::string(3 * 4096, 'x')));
    filemap_t m;
    ASSERT_TRUE(m.open(path.c_str()));
    struct probe_t {
        const char* data;
        int64_t at;
        char seen;
    } probe{m.data, 2 * 4096 + 5, 0};
    auto read_one = [](void* a) {
        probe_t* p = (probe_t*)a;
        p->seen = ((volatile const char*)p->data)[p->at];
    };
    EXPECT_TRUE(filemap_guard(read_one, &probe));
    EXPECT_EQ(probe.seen, 'x');
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    probe.seen = 0;
    EXPECT_FALSE(filemap_guard(read_one, &probe));
    EXPECT_EQ(probe.seen, 0);
    // The guard is left as it was: the next guarded read works again.
    probe.at = 10;
    EXPECT_TRUE(filemap_guard(read_one, &probe));
    EXPECT_EQ(probe.seen, 'x');
    unlink(path.c_str());
}

namespace {
// Kilobytes of mapped file pages this process holds.
long resident_file_kb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssFile: %ld", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return kb;
}
}   // namespace

TEST(FileMap, ReleasedPagesAreGivenBackAndReadAgainUnchanged)
{
    std::string path = temp_path("release"), bytes;
    for (int i = 0; bytes.size() < (8u << 20) + 123; i++)
        bytes += std::to_string(i) + (i % 7 ? " " : "\n");
    ASSERT_TRUE(write_file(path, bytes));
    filemap_t m;
    ASSERT_TRUE(m.open(path.c_str()));
    ASSERT_EQ(m.size, (int64_t)bytes.size());
    for (int64_t i = 0; i < m.size; i += 512)
        (void)((volatile const char*)m.data)[i];
    const long before = resident_file_kb();
    ASSERT_GE(before, 8 * 1024);
    // Whole, partial, unaligned, empty and out-of-range ranges.
    struct {
        int64_t offset, bytes;
    } ranges[] = {{0, 3 << 20},   {(3 << 20) + 100, 4097}, {5 << 20, 0},    {-5, 100},
                  {m.size, 4096}, {(4 << 20) + 1, m.size}, {m.size - 1, 1}, {INT64_MAX / 2, INT64_MAX / 2},
                  {1, INT64_MAX}};
    for (auto& r : ranges)
        m.release(r.offset, r.bytes);
    const long after = resident_file_kb();
    EXPECT_EQ(std::string(m.data, (size_t)m.size), bytes);
    // Reading every byte again above brought back what the ranges gave;
    // what counts is that the ranges gave it: release all and look.
    m.release(0, m.size);
    EXPECT_LT(resident_file_kb(), before - 7 * 1024);
    EXPECT_LT(after, before - 6 * 1024) << "before " << before << " kB, after " << after << " kB";
    unlink(path.c_str());
}
