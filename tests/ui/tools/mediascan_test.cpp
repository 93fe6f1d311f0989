// The media folder scan over a small folder made for each case.
#include "ui/tools/mediascan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// Scans a temporary folder holding one match among decoys, showing that the ending matches in
// either case, subfolders are not entered, and rows are appended to the caller's array.
TEST(MediaScan, ListsTheMp3FilesOfTheFolderOnly)
{
    char tmpl[] = "/tmp/celdra-media-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The unnamed stream closes at the end of the statement, so all five bytes are in the file
    // before the scan reads its size.
    std::ofstream(dir + "/Song.MP3") << "12345";
    std::ofstream(dir + "/a.txt") << "x";
    mkdir((dir + "/sub").c_str(), 0755);
    std::ofstream(dir + "/sub/b.mp3") << "y";
    mkdir((dir + "/folder.mp3").c_str(), 0755);

    array_t<xmlnode_t*> rows;
    media_scan(dir.c_str(), rows);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(std::string(rows[0]->attr("filename").c_str()), dir + "/Song.MP3");
    EXPECT_EQ(rows[0]->attr("filesize"), "5");
    EXPECT_EQ(rows[0]->attrs.key(0), "filename");
    media_scan(dir.c_str(), rows);   // a second scan adds again
    EXPECT_EQ(rows.count(), 2);
    for (xmlnode_t* r : rows)
        delete r;

    // A folder that does not exist and an empty path both add no rows.
    array_t<xmlnode_t*> none;
    media_scan((dir + "/missing").c_str(), none);
    media_scan("", none);
    EXPECT_EQ(none.count(), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}
}   // namespace
