// The resource package (writer and reader), loose folders and loading by name.
#include "resource/resmanager.h"

#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/platform/paths.h"
#include "common/platform/scramble.h"
#include "resource/respackage.h"
#include "resource/xmlfile.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Appends v lowest byte first, whatever the byte order of the host: 0x0102 becomes 02 01 00 00.
void put_u32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back((char)(v >> (8 * i) & 255));
}

// A trailer for everything currently in bytes, whose entry list starts at list_start.
void seal(std::string& bytes, uint32_t list_start)
{
    // The integrity text is taken before the trailer is appended, so it covers the program image
    // and the entry list but not the trailer. Anything added to bytes after this call would no
    // longer sit in front of the trailer, so call it last.
    char text[kIntegritySize];
    package_integrity_of(bytes.data(), bytes.size(), text);
    put_u32(bytes, kPackageMagic);
    put_u32(bytes, list_start);
    bytes.append(text, kIntegritySize);
}

// One hand-made entry: header (scrambled) and its data as given.
void add_entry(std::string& bytes, uint32_t list_start, const std::string& name, uint32_t unpacked, const std::string& packed)
{
    std::string h;
    // Offset of the packed data from list_start: what the list already holds, the 4-byte header
    // length, three integers, two zero bytes, and the name with its terminator. For "good.txt" as
    // the first entry that is 0 + 4 + 12 + 2 + 8 + 1 = 27.
    uint32_t data_rel = (uint32_t)(bytes.size() - list_start) + 4 + 12 + 2 + (uint32_t)name.size() + 1;
    put_u32(h, data_rel);
    put_u32(h, unpacked);
    put_u32(h, (uint32_t)packed.size());
    h.push_back(0);
    h.push_back(0);
    h += name;
    h.push_back(0);
    scramble_bytes(&h[0], (int)h.size());
    // The length goes in unscrambled in front of the scrambled header, and the packed data follow
    // as they are.
    put_u32(bytes, (uint32_t)h.size());
    bytes += h;
    bytes += packed;
}

// The length is passed explicitly because packed bytes may include zeros, which would cut the
// string short.
std::string packed_of(const std::string& plain)
{
    string_t out;
    EXPECT_TRUE(lzo_pack(plain.data(), (uint32_t)plain.size(), out));
    return std::string(out.c_str(), out.length());
}

// Each test gets its own folder with a stand-alone program image and a data folder of five files.
// Nothing is packed until a test calls pack() or writes a hand-made package over exe.
struct package_fixture : testing::Test {
    // Must stay ahead of exe, because members are initialised in declaration order and exe is
    // built from dir.
    std::string dir = temp_dir();
    std::string exe = dir + "/prog";
    // The literal is split after \x7f because the E of ELF would otherwise be read as another hex
    // digit.
    std::string body = std::string("\x7f" "ELF fake program image ") + std::string(3000, 'x');

    void SetUp() override
    {
        write_file(exe, body);
        write_file(dir + "/data/skin/system.xml", "<system xmlfilename=\"common.xml\"/>");
        write_file(dir + "/data/skin/common.xml", "<Window id=\"Window\"><Button id=\"OK\"/></Window>");
        // The explicit length keeps the four leading zero bytes, so the file is 4 + 5000 = 5004
        // bytes long.
        write_file(dir + "/data/imdata/system.ime", std::string("\0\0\0\0", 4) + std::string(5000, 'i'));
        write_file(dir + "/data/skin/empty.bin", "");
        write_file(dir + "/data/README", "not a skin file");
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    bool pack()
    {
        array_t<string_t> paths, rel;
        // Fills both arrays in step: paths[i] and rel[i] describe the same file.
        list_data_folder((dir + "/data").c_str(), paths, rel);
        array_t<package_input_t> in;
        for (int i = 0; i < paths.count(); i++) {
            package_input_t p;
            p.path = paths[i];
            p.relative = rel[i];
            // Entries are named by file name alone, without the folder, which is why the tests
            // load "common.xml" and not "skin/common.xml".
            p.name = file_name_of(paths[i].c_str());
            in.push_back(p);
        }
        return package_append(exe.c_str(), in);
    }
};
}

TEST_F(package_fixture, packed_entries_load_by_name_in_any_case)
{
    ASSERT_TRUE(pack());
    resmanager_t res;
    ASSERT_EQ(res.open_package(exe.c_str()), PACKAGE_OK);
    // Three files from skin, one from imdata and README; the empty file counts as an entry too.
    ASSERT_EQ(res.entries.count(), 5);
    // skin first, then imdata, then the rest: the order loose files use too.
    EXPECT_STREQ(res.entries[0]->name.c_str(), "common.xml");
    EXPECT_STREQ(res.entries[3]->name.c_str(), "system.ime");
    // README was packed in capitals, so the name in the list is in lower case.
    EXPECT_STREQ(res.entries[4]->name.c_str(), "readme");
    EXPECT_EQ(res.entries[0]->container_path, exe.c_str());
    EXPECT_TRUE(res.entries[0]->loose_path.empty());

    xmlfile_t doc;
    doc.lower_names = 1;
    ASSERT_TRUE(res.load("System.XML", doc));
    EXPECT_STREQ(doc.name.c_str(), "system.xml");
    ASSERT_EQ(doc.roots.count(), 1);
    EXPECT_STREQ(doc.roots[0]->attr_or_null("xmlfilename"), "common.xml");

    memfile_t ime;
    ASSERT_TRUE(res.load("system.ime", ime));
    EXPECT_EQ(ime.size, 5004);
    EXPECT_EQ(std::string(ime.data, ime.size), read_file(dir + "/data/imdata/system.ime"));
    // A zero byte follows the data and is not counted in size.
    EXPECT_EQ(ime.data[ime.size], 0);

    memfile_t empty;
    // An empty resource loads successfully with size 0, while an unknown name makes load return
    // false.
    ASSERT_TRUE(res.load("empty.bin", empty));
    EXPECT_EQ(empty.size, 0);

    memfile_t none;
    EXPECT_FALSE(res.load("nothing.xml", none));
    EXPECT_FALSE(res.load("", none));
}

TEST_F(package_fixture, packing_again_replaces_the_package)
{
    ASSERT_TRUE(pack());
    std::string once = read_file(exe);
    ASSERT_TRUE(pack());
    // Byte-for-byte equality shows that the second run drops the old package instead of stacking
    // another behind it, and that the same input packs to the same bytes.
    EXPECT_EQ(read_file(exe), once);
    EXPECT_EQ(read_file(exe).compare(0, body.size(), body), 0);
}

TEST_F(package_fixture, chained_trailer_leads_to_the_package)
{
    ASSERT_TRUE(pack());
    std::string bytes = read_file(exe);
    // The chained trailer stores the offset where the real trailer ends, which is the file size
    // before anything was appended.
    uint32_t end_of_trailer = (uint32_t)bytes.size();
    bytes += "signature block appended later";
    put_u32(bytes, kChainedMagic);
    put_u32(bytes, end_of_trailer);
    bytes.append(kIntegritySize, '\0');
    write_file(exe, bytes);
    resmanager_t res;
    ASSERT_EQ(res.open_package(exe.c_str()), PACKAGE_OK);
    memfile_t m;
    EXPECT_TRUE(res.load("common.xml", m));
    EXPECT_EQ(std::string(m.data, m.size), read_file(dir + "/data/skin/common.xml"));

    // A chained trailer that points nowhere sensible means no package.
    std::string bad = bytes.substr(0, bytes.size() - kTrailerSize);
    // The chained trailer is cut off and replaced by one whose offset lies far beyond the end of
    // the file. The intact package further up is not searched for.
    put_u32(bad, kChainedMagic);
    put_u32(bad, 0xFFFFFF00u);
    bad.append(kIntegritySize, '\0');
    write_file(exe, bad);
    resmanager_t res2;
    EXPECT_EQ(res2.open_package(exe.c_str()), PACKAGE_ABSENT);
}

TEST_F(package_fixture, a_changed_byte_fails_the_integrity_check)
{
    ASSERT_TRUE(pack());
    std::string bytes = read_file(exe);
    // body is 24 + 3000 = 3024 bytes, so the second offset, 3064, lies behind the image. Both
    // flips must be caught, since the integrity text covers image and list alike.
    for (size_t at : {(size_t)10, body.size() + 40}) {   // in the image, then in the entry list
        std::string changed = bytes;
        changed[at] ^= 1;
        write_file(exe, changed);
        // Clears the text left by the previous round, so that the check below sees only the
        // message of this open.
        forget_last_message_box();
        resmanager_t res;
        EXPECT_EQ(res.open_package(exe.c_str()), PACKAGE_MODIFIED);
        EXPECT_EQ(res.entries.count(), 0);
        EXPECT_STREQ(last_message_box_text(), "ExeFile has been modifyed!");
        EXPECT_STREQ(last_message_box_caption(), "");
    }
}

TEST_F(package_fixture, files_without_a_package)
{
    // An earlier test in the same process may have left a message, which would fail the check
    // below that none of these files brings one up.
    forget_last_message_box();
    resmanager_t res;
    EXPECT_EQ(res.open_package(exe.c_str()), PACKAGE_ABSENT);   // no trailer at all
    // Four bytes are fewer than a trailer needs, so the reader must cope with a file too short to
    // hold one.
    write_file(exe, "tiny");
    EXPECT_EQ(res.open_package(exe.c_str()), PACKAGE_ABSENT);
    EXPECT_EQ(res.open_package((dir + "/missing").c_str()), PACKAGE_NO_FILE);
    EXPECT_STREQ(last_message_box_text(), "");
    EXPECT_EQ(res.entries.count(), 0);
}

TEST_F(package_fixture, damaged_entry_lists_are_refused_whole)
{
    // Each case puts a good entry first and then one fault. The good entry must not survive: the
    // list has to be empty after a failed open.
    struct {
        const char* what;
        uint32_t header_length;   // 0: a well-formed header
        uint32_t unpacked;
        bool end_mark;
    } cases[] = {
        {"header longer than the reader's buffer", 600, 10, true},
        {"header shorter than its integers", 8, 10, true},
        {"no end mark", 0, 10, false},
        {"resource larger than any of ours", 0, 0x7fffffff, true},
    };
    for (auto& c : cases) {
        std::string bytes = body;
        uint32_t start = (uint32_t)bytes.size();
        add_entry(bytes, start, "good.txt", 5, packed_of("hello"));
        // Writes a header of the stated length filled with plain letters. 8 is too short for the
        // three integers, which take 12 bytes.
        if (c.header_length) {
            put_u32(bytes, c.header_length);
            bytes.append(c.header_length, 'h');
        } else {
            add_entry(bytes, start, "odd.txt", c.unpacked, packed_of("hello"));
        }
        if (c.end_mark)
            put_u32(bytes, kEntryListEnd);
        // The seal matches the damaged bytes, so the integrity check passes and the result is
        // PACKAGE_BROKEN rather than PACKAGE_MODIFIED.
        seal(bytes, start);
        write_file(exe, bytes);
        resmanager_t res;
        EXPECT_EQ(res.open_package(exe.c_str()), PACKAGE_BROKEN) << c.what;
        EXPECT_EQ(res.entries.count(), 0) << c.what;
    }
}

// Opening a package does not unpack its entries, so bad data show up only on load. Load still
// returns true, with size 0, and the other entries stay usable.
TEST_F(package_fixture, bad_lzo_data_arrive_with_length_zero)
{
    std::string good = packed_of("hello world, hello world, hello world");
    std::string bytes = body;
    uint32_t start = (uint32_t)bytes.size();
    // The length 11 is given because the third byte is zero. 37 is the length of the text packed
    // in good.
    add_entry(bytes, start, "garbage.txt", 37, std::string("\xff\x13\x00\x99garbage", 11));
    add_entry(bytes, start, "short.txt", 10, good);                  // would write past 10 bytes
    add_entry(bytes, start, "trailing.txt", 37, good + "extra");     // does not use its bytes exactly
    add_entry(bytes, start, "good.txt", 37, good);
    put_u32(bytes, kEntryListEnd);
    seal(bytes, start);
    write_file(exe, bytes);
    resmanager_t res;
    ASSERT_EQ(res.open_package(exe.c_str()), PACKAGE_OK);
    for (const char* name : {"garbage.txt", "short.txt", "trailing.txt"}) {
        memfile_t m;
        EXPECT_TRUE(res.load(name, m)) << name;
        EXPECT_EQ(m.size, 0) << name;
        xmlfile_t doc;
        // The XML overload behaves the same way: it succeeds and gives a document without roots.
        EXPECT_TRUE(res.load(name, doc));
        EXPECT_EQ(doc.roots.count(), 0);
    }
    memfile_t m;
    ASSERT_TRUE(res.load("good.txt", m));
    EXPECT_EQ(std::string(m.data, m.size), "hello world, hello world, hello world");
}

// Too small a capacity must return 0 and leave what lies behind it untouched; 999 is one byte
// short of the plain text and 1000 is just enough.
TEST(lzo, unpacking_never_writes_past_the_capacity)
{
    std::string plain(1000, 'a');
    for (int i = 0; i < 1000; i += 7)
        plain[i] = (char)('a' + i % 26);
    std::string packed = packed_of(plain);
    for (uint32_t cap : {0u, 1u, 50u, 999u}) {
        // The 64 bytes behind the capacity hold a known pattern, so a write past the end changes
        // them.
        std::string out(cap + 64, '\x5a');
        EXPECT_EQ(lzo_unpack((const unsigned char*)packed.data(), (uint32_t)packed.size(), (unsigned char*)&out[0], cap), 0u);
        EXPECT_EQ(out.substr(cap), std::string(64, '\x5a')) << cap;
    }
    std::string out(1000, 0);
    EXPECT_EQ(lzo_unpack((const unsigned char*)packed.data(), (uint32_t)packed.size(), (unsigned char*)&out[0], 1000), 1000u);
    EXPECT_EQ(out, plain);
}

TEST_F(package_fixture, loose_folders_and_paths)
{
    write_file(dir + "/loose/a/Dup.TXT", "first");
    write_file(dir + "/loose/b/dup.txt", "second");
    write_file(dir + "/loose/.hidden/dup.txt", "hidden");
    write_file(dir + "/loose/CamelCase.xml", "<a/>");
    resmanager_t res;
    res.add_loose_folder((dir + "/loose").c_str());
    // Four files were written but the one under .hidden is skipped. Both files named dup.txt are
    // listed, and a lookup takes the first, from folder a.
    ASSERT_EQ(res.entries.count(), 3);
    memfile_t m;
    ASSERT_TRUE(res.load("DUP.txt", m));
    EXPECT_EQ(std::string(m.data, m.size), "first");
    // The file system is case-sensitive: the loose path keeps its case.
    xmlfile_t doc;
    ASSERT_TRUE(res.load("camelcase.xml", doc));
    EXPECT_EQ(doc.roots.count(), 1);

    // Paths bypass the list.
    memfile_t abs;
    EXPECT_TRUE(res.load((dir + "/data/README").c_str(), abs));
    EXPECT_EQ(std::string(abs.data, abs.size), "not a skin file");
    memfile_t drive;
    EXPECT_FALSE(res.load("C:\\no\\such.xml", drive));   // opened as a file, not looked up
    // Gives an entry the very name asked for. The load must still fail, which proves that a path
    // never falls back to the list.
    res.entries[0]->name = "c:\\no\\such.xml";
    EXPECT_FALSE(res.load("C:\\no\\such.xml", drive));
}

TEST_F(package_fixture, startup_prefers_the_data_override)
{
    setenv("CELDRAMAP_DATA", (dir + "/data").c_str(), 1);
    resmanager_t res;
    EXPECT_EQ(res.fill_at_startup(), RESOURCES_LOOSE);
    // Done before the first ASSERT, which would leave the test early and let the variable reach
    // later tests.
    unsetenv("CELDRAMAP_DATA");
    ASSERT_EQ(res.entries.count(), 5);
    EXPECT_STREQ(res.entries[0]->name.c_str(), "common.xml");
    memfile_t m;
    EXPECT_TRUE(res.load("system.xml", m));
}

TEST_F(package_fixture, packer_program_appends_and_the_program_still_runs)
{
    std::string packer = CELDRA_BINARY_DIR "/celdrapack";
    // The packer is a separate build target, so its absence skips the test instead of failing it.
    if (!is_file(packer.c_str()))
        GTEST_SKIP() << "celdrapack is not built";
    std::string copy = dir + "/packed-packer";
    write_file(copy, read_file(packer));
    // The copy is run further down, so it needs execute permission.
    chmod(copy.c_str(), 0755);
    std::string cmd = "'" + packer + "' '" + copy + "' '" + dir + "/data' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    resmanager_t res;
    ASSERT_EQ(res.open_package(copy.c_str()), PACKAGE_OK);
    EXPECT_EQ(res.entries.count(), 5);
    // The package rides behind the image: the program runs as before.
    cmd = "'" + copy + "' --list '" + copy + "' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    // An empty data folder leaves no package behind.
    make_folders((dir + "/empty").c_str());
    cmd = "'" + packer + "' '" + copy + "' '" + dir + "/empty' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    resmanager_t none;
    EXPECT_EQ(none.open_package(copy.c_str()), PACKAGE_ABSENT);
    // Packing an empty folder removes the earlier package too, leaving the copy identical to the
    // original program.
    EXPECT_EQ(read_file(copy), read_file(packer));
}
