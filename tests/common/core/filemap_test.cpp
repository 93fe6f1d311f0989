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
