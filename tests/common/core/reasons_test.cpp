// Reason texts in the window's language: the reasons a failed open really
// gives come back in Chinese, English stays as it came, and an unknown
// reason is never lost.
#include "common/core/reasons.h"

#include "common/core/cp936.h"
#include "common/core/filemap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string temp_path(const char* name) { return "/tmp/celdra_reasons_" + std::to_string(getpid()) + "_" + name; }

// Whole characters of code page 936, at least one of them double-byte.
bool is_chinese_text(const char* text)
{
    bool wide = false;
    for (const unsigned char* p = (const unsigned char*)text; *p;) {
        const int n = cp936_char_length(p);
        if (n <= 0)
            return false;
        wide = wide || n > 1;
        p += n;
    }
    return wide;
}

}   // namespace

// The reasons come from real failures, so that a table keyed by the wrong
// errno or a text the library spells otherwise shows up here.
TEST(Reasons, TheFailuresOfAnOpenReadInChinese)
{
    const std::string missing = temp_path("missing"), folder = temp_path("folder"), fifo = temp_path("fifo");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct case_t {
        std::string path;
        const char* chinese;
    } cases[] = {
        {missing, "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC"},
        {folder, "\xCA\xC7\xD2\xBB\xB8\xF6\xC4\xBF\xC2\xBC"},
        {fifo, "\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE"},
        {folder + "/x/y", "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC"},
        {fifo + "/x", "\xB2\xBB\xCA\xC7\xC4\xBF\xC2\xBC"},
    };
    for (const case_t& c : cases) {
        filemap_t file;
        ASSERT_FALSE(file.open(c.path.c_str())) << c.path;
        const std::string english = file.error();
        ASSERT_FALSE(english.empty()) << c.path;
        EXPECT_EQ(reason_text(file.error(), true), english) << c.path;
        EXPECT_STREQ(reason_text(file.error(), false), c.chinese) << english;
    }
    rmdir(folder.c_str());
    unlink(fifo.c_str());
}

TEST(Reasons, EveryKnownReasonHasWholeChineseTextAndOthersStayAsTheyAre)
{
    const int numbers[] = {ENOENT,  EACCES, EPERM,        EISDIR, ENOTDIR, ENOSPC, EDQUOT,    EROFS,
                           EFBIG,   EIO,    ENAMETOOLONG, ELOOP,  EMFILE,  ENFILE, ENOMEM,    EEXIST,
                           ETXTBSY, EBUSY,  ENXIO,        ENODEV, EAGAIN,  EINVAL, EOVERFLOW, ESTALE};
    for (int n : numbers) {
        const std::string english = std::strerror(n);
        const char* chinese = reason_text(english.c_str(), false);
        EXPECT_NE(english, chinese) << english;
        EXPECT_TRUE(is_chinese_text(chinese)) << english;
        EXPECT_EQ(reason_text(english.c_str(), true), english);
    }
    for (const char* own :
         {"the file changed while it was read", "cancelled", "the name cannot be written in the system's code page"})
        EXPECT_TRUE(is_chinese_text(reason_text(own, false))) << own;
    // Not in the table: shown as it came, in either language.
    for (const char* other : {"Exec format error", "No such file or directory.", "", "no such file or directory"})
        EXPECT_STREQ(reason_text(other, false), other);
    EXPECT_STREQ(reason_text(nullptr, false), "");
    EXPECT_STREQ(reason_text(nullptr, true), "");
}
