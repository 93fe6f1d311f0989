// The configuration store, file locations, folder listing and starting viewers.
#include "common/core/log.h"
#include "common/platform/config.h"
#include "common/platform/launch.h"
#include "common/platform/paths.h"
#include "common/platform/scramble.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// The encoded form has NUL bytes between its texts, so the copy goes by length; building it from
// c_str alone would stop after the first key.
std::string encoded(const strmap_t<string_t>& m)
{
    string_t out;
    config_encode(m, out);
    return std::string(out.c_str(), out.length());
}

// The test library builds a new fixture for each test, so each one gets its own folder from
// temp_dir. TearDown also runs after a failed ASSERT, which returns early from the test body
// alone, and removes the folder with all that is in it.
struct temp_folder : testing::Test {
    std::string dir = temp_dir();
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
};
}

TEST(config, stored_form)
{
    strmap_t<string_t> m;
    m.get("ui.language") = "en";
    std::string bytes = encoded(m);
    // count, then each text scrambled and NUL-terminated
    std::string expect = std::string(1, '\x01');
    // Key and value are scrambled in two separate calls, in place, so the position within the key
    // starts over for each text. Scrambling them as one run would give other bytes for the value.
    std::string k = "ui.language", v = "en";
    scramble_bytes(&k[0], (int)k.size());
    scramble_bytes(&v[0], (int)v.size());
    expect += k + std::string(1, '\0') + v + std::string(1, '\0');
    EXPECT_EQ(bytes, expect);

    // A count above 127 takes more than one byte: seven bits in each, highest group first, with
    // the top bit set while more follow. 200 is 1 * 128 + 72, hence 0x81 0x48.
    strmap_t<string_t> many;
    for (int i = 0; i < 200; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "k%d", i);
        many.get(key) = "";
    }
    bytes = encoded(many);
    EXPECT_EQ((unsigned char)bytes[0], 0x81);
    EXPECT_EQ((unsigned char)bytes[1], 0x48);
    strmap_t<string_t> back;
    ASSERT_TRUE(config_decode(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.count(), 200);
    // Pairs come back in the order they were added, so the last index holds the last key.
    EXPECT_STREQ(back.key(199).c_str(), "k199");
}

TEST(config, no_text_is_lost_to_the_key)
{
    // Texts that hit every key byte at its position, double-byte text, the
    // hex mark itself, empty texts and every byte value.
    std::string collide(g_scramble_key, kScrambleKeyLength);
    // The loop starts at 1 because the zero byte has its own row below, inside a text of ten
    // bytes.
    std::string all;
    for (int b = 1; b < 256; b++)
        all.push_back((char)b);
    const std::string texts[] = {
        collide, collide.substr(3, 1), std::string(1, g_scramble_key[0]) + "abc", "\x7f" "starts with the mark",
        "\x7f", "", "\xD6\xD0\xCE\xC4 \xC3\xFB\xB3\xC6", all, std::string("nul\0inside", 10), "plain ascii"};
    strmap_t<string_t> m;
    int i = 0;
    for (const std::string& t : texts) {
        char key[16];
        std::snprintf(key, sizeof key, "key%d", i++);
        m.get(key).assign(t.data(), (int)t.size());
        // Each text is stored once as a value and once as a key, since both go through the same
        // encoding. The explicit lengths keep the text with a NUL inside from being cut at "nul".
        m.get(string_t(t.data(), (int)t.size())) = "as a key";
    }
    std::string bytes = encoded(m);
    strmap_t<string_t> back;
    ASSERT_TRUE(config_decode(bytes.data(), bytes.size(), back));
    // The expected number is taken from the map and not from the list of texts, because equal
    // texts would share one key.
    ASSERT_EQ(back.count(), m.count());
    for (int j = 0; j < m.count(); j++) {
        // Both sides are compared by length as well as content; c_str alone would hide anything
        // after an inner NUL.
        EXPECT_EQ(std::string(back.key(j).c_str(), back.key(j).length()), std::string(m.key(j).c_str(), m.key(j).length()));
        EXPECT_EQ(std::string(back.value(j).c_str(), back.value(j).length()),
                  std::string(m.value(j).c_str(), m.value(j).length()))
            << j;
    }
    // ASCII never needs the fallback form.
    strmap_t<string_t> ascii;
    ascii.get("ui.sysdialog.openfile.celdramap.load") = "/home/user/maps/app.map";
    // One byte for the count, then each text at its own length plus one NUL. Any escaping would
    // make the result longer than this sum.
    EXPECT_EQ(encoded(ascii).size(), 1 + ascii.key(0).length() + 1 + ascii.value(0).length() + 1);
}

TEST(config, damaged_blocks_are_refused_whole)
{
    strmap_t<string_t> m;
    m.get("a") = "1";
    m.get("b") = "two";
    // The block is 11 bytes: the count, then "a", "1", "b" and "two", each with its NUL. Cutting
    // one byte removes the last NUL; cutting four removes the whole value "two" and leaves the key
    // "b" without a partner.
    std::string good = encoded(m);
    std::string bad_hex = std::string(1, '\x01');
    // The mark is followed by "zz", which is not hexadecimal. The value is scrambled like a real
    // one, so that the decoder sees the mark once it has undone the scrambling.
    std::string k = "k", v = "\x7f" "zz";
    scramble_bytes(&k[0], 1);
    scramble_bytes(&v[0], 3);
    bad_hex += k + std::string(1, '\0') + v + std::string(1, '\0');
    const std::string cases[] = {
        "",                                   // empty
        good.substr(0, good.size() - 1),      // truncated inside the last text
        good.substr(0, good.size() - 4),      // truncated before the last value
        good + "x",                           // bytes after the last pair
        "\x05" + good.substr(1),              // count larger than the pairs
        "\xff\xff\xff\xff\xff\x01",           // endless count
        bad_hex,                              // fallback form that is not hexadecimal
    };
    for (const std::string& c : cases) {
        strmap_t<string_t> out;
        // The pair already in the map shows that a refused block leaves its target untouched. The
        // first pair of a truncated block is readable, and yet it must not turn up here.
        out.get("default") = "kept";
        EXPECT_FALSE(config_decode(c.data(), c.size(), out)) << testing::PrintToString(c);
        EXPECT_EQ(out.count(), 1);
    }
}

TEST_F(temp_folder, config_file_round_trip_and_backups)
{
    // None of the folders below the temporary one exists yet, so the first save has to make them.
    std::string path = dir + "/cfg/Software/Celdra/config";
    strmap_t<string_t> m;
    m.get("ui.language") = "en";
    m.get("ui.celdra.recentmap") = "/a.map\n/b.map\n";
    // The state from a load is handed to the save that follows, so the save knows what was found
    // on disk. A missing file is a normal start: the pairs already in the map stay, and the save
    // has no old file to back up.
    config_file_t state = config_load_file(path.c_str(), m);
    EXPECT_EQ(state.status, CONFIG_MISSING);
    ASSERT_TRUE(config_save_file(path.c_str(), m, state));
    EXPECT_EQ(read_file(path + ".bak"), "<missing>");

    strmap_t<string_t> loaded;
    loaded.get("ui.showfps") = "false";   // a default the file does not hold
    state = config_load_file(path.c_str(), loaded);
    EXPECT_EQ(state.status, CONFIG_LOADED);
    // Loading adds to what is in the map: two pairs from the file and the default that the file
    // does not mention make three.
    EXPECT_EQ(loaded.count(), 3);
    EXPECT_STREQ(loaded.get("ui.celdra.recentmap").c_str(), "/a.map\n/b.map\n");
    EXPECT_STREQ(loaded.get("ui.showfps").c_str(), "false");

    // Saving fewer bytes keeps the old file as config.bak.
    std::string before = read_file(path);
    strmap_t<string_t> smaller;
    smaller.get("ui.language") = "";
    ASSERT_TRUE(config_save_file(path.c_str(), smaller, state));
    EXPECT_EQ(read_file(path + ".bak"), before);
    EXPECT_EQ(read_file(path), encoded(smaller));

    // No temporary file is left behind.
    array_t<string_t> files;
    list_files(folder_of(path.c_str()).c_str(), files, LIST_FLAT);
    // The two files are config and config.bak, so a leftover temporary file would raise the count.
    EXPECT_EQ(files.count(), 2);
}

TEST_F(temp_folder, damaged_file_keeps_the_defaults_and_is_kept)
{
    std::string path = dir + "/config";
    strmap_t<string_t> stored;
    stored.get("ui.language") = "en";
    stored.get("ui.celdramap.groupby") = "classname";
    std::string good = encoded(stored);

    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"not in the form", std::string(300, 'Z')},
    };
    for (auto& c : cases) {
        write_file(path, c.bytes);
        // The backup from the round before is removed, so a backup found after the save must come
        // from this one.
        unlink((path + ".bak").c_str());
        strmap_t<string_t> m;
        m.get("ui.language") = "default";
        config_file_t state = config_load_file(path.c_str(), m);
        EXPECT_EQ(m.count(), 1) << c.what;
        EXPECT_STREQ(m.get("ui.language").c_str(), "default") << c.what;
        ASSERT_TRUE(config_save_file(path.c_str(), m, state)) << c.what;
        // An empty file has no bytes worth keeping, so no backup is asked for in that row.
        if (!c.bytes.empty()) {
            EXPECT_EQ(read_file(path + ".bak"), c.bytes) << c.what;
        }
    }

    // A damaged file with a good backup: the backup's pairs come back, the
    // backup stays, the damaged bytes are kept aside.
    write_file(path + ".bak", good);
    write_file(path, "garbage");
    strmap_t<string_t> m;
    config_file_t state = config_load_file(path.c_str(), m);
    EXPECT_TRUE(state.from_backup);
    EXPECT_STREQ(m.get("ui.celdramap.groupby").c_str(), "classname");
    // Because the state says the pairs came from the backup, this save must not push the damaged
    // file over it. The good backup stays and "garbage" goes to the .bad file.
    ASSERT_TRUE(config_save_file(path.c_str(), m, state));
    EXPECT_EQ(read_file(path + ".bak"), good);
    EXPECT_EQ(read_file(path + ".bad"), "garbage");
    strmap_t<string_t> again;
    EXPECT_EQ(config_load_file(path.c_str(), again).status, CONFIG_LOADED);
    EXPECT_EQ(again.count(), 2);
}

TEST_F(temp_folder, store_uses_the_xdg_config_folder)
{
    setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    EXPECT_EQ(std::string(config_file_path().c_str()), dir + "/xdg/celdramap/config");
    // Each part of a backslash path becomes a folder. In the next line the ".." parts and the
    // empty part between the two backslashes are dropped, so the result cannot climb out of the
    // configuration folder.
    EXPECT_EQ(std::string(config_old_file_path("SOFTWARE\\Celdra\\Map").c_str()), dir + "/xdg/SOFTWARE/Celdra/Map/config");
    EXPECT_EQ(std::string(config_old_file_path("..\\..\\etc\\\\x").c_str()), dir + "/xdg/etc/x/config");
    // g_config is shared by the whole process. Clearing it before the save, before the load and at
    // the end makes sure the value checked came from the file and does not reach later tests.
    g_config.clear();
    g_config.get("ui.language") = "en";
    ASSERT_TRUE(config_save());
    g_config.clear();
    config_load("SOFTWARE\\Celdra\\Map");
    EXPECT_STREQ(g_config.get("ui.language").c_str(), "en");
    g_config.clear();
    unsetenv("XDG_CONFIG_HOME");
}

// Settings kept where earlier builds kept them are read while the new file
// is missing; once saved to the new place, the old file is no longer read
// and stays as it was.
TEST_F(temp_folder, settings_move_once_from_the_old_place)
{
    setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    const char* key = "SOFTWARE\\Celdra\\Map";
    std::string old_path = config_old_file_path(key).c_str();
    strmap_t<string_t> old_pairs;
    old_pairs.get("ui.celdramap.groupby") = "classname";
    // A state that no load has filled in is enough to write a first file.
    config_file_t none;
    make_folders(folder_of(old_path.c_str()).c_str());
    ASSERT_TRUE(config_save_file(old_path.c_str(), old_pairs, none));
    std::string old_bytes = read_file(old_path);

    struct step_t {
        const char* key_path;
        const char* expect;   // groupby after the load
    } steps[] = {
        {"", ""},           // no old place named: nothing to read
        {key, "classname"}, // the new file is missing: the old one is read
        {key, "classname"}, // still missing (nothing was saved): read again
    };
    for (const step_t& s : steps) {
        // Without this the value from the step before would still be there, and the check would
        // pass even if the load read nothing.
        g_config.clear();
        config_load(s.key_path);
        EXPECT_STREQ(g_config.get("ui.celdramap.groupby").c_str(), s.expect) << s.key_path;
    }
    // This save creates the new file. From here on the load is still given the old key but has to
    // return "objname", and the old file must keep the bytes read before the steps.
    g_config.get("ui.celdramap.groupby") = "objname";
    ASSERT_TRUE(config_save());
    g_config.clear();
    config_load(key);
    EXPECT_STREQ(g_config.get("ui.celdramap.groupby").c_str(), "objname");
    EXPECT_EQ(read_file(old_path), old_bytes);
    g_config.clear();
    unsetenv("XDG_CONFIG_HOME");
}

TEST(paths, folder_and_join)
{
    // Both "/" and "\" part a path here. A bare name lies in ".", and a file directly below the
    // root keeps "/" as its folder instead of an empty text.
    struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/usr/bin/x", "/usr/bin"}, {"x", "."}, {"/x", "/"}, {"a\\b\\c", "a\\b"}, {"d\xB5\\e", "."},   // the 0x5C after 0xB5 is a trail byte
    };
    for (auto& c : cases)
        EXPECT_STREQ(folder_of(c.path).c_str(), c.folder) << c.path;
    // The joined path has one separator, whether or not the folder already ends in one.
    EXPECT_STREQ(join_path("/a/", "b").c_str(), "/a/b");
    EXPECT_STREQ(join_path("/a", "b").c_str(), "/a/b");
    // "." and ".." are worked out on the text, and none of these folders needs to exist.
    // "/work/build" with "../samples/demo.map" drops "build" and gives "/work/samples/demo.map". A
    // path that is already absolute ignores the base, and an empty path stays empty instead of
    // turning into the base.
    struct {
        const char* path;
        const char* base;
        const char* whole;
    } absolute[] = {
        {"x.map", "/home/u", "/home/u/x.map"},
        {"../samples/demo.map", "/work/build", "/work/samples/demo.map"},
        {"./a/./b.map", "/w/", "/w/a/b.map"},
        {"/already/there.map", "/elsewhere", "/already/there.map"},
        {"../../../x.map", "/a", "/x.map"},          // never above the root
        {"d\xB5\\e.map", "/w", "/w/d\xB5\\e.map"},   // only "/" parts a path here
        {"", "/w", ""},
    };
    for (auto& c : absolute)
        EXPECT_STREQ(absolute_path(c.path, c.base).c_str(), c.whole) << c.path;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Without a base the current folder is used.
    EXPECT_EQ(std::string(absolute_path("x.map").c_str()), std::string(here) + "/x.map");
    EXPECT_FALSE(exe_path().empty());
    EXPECT_TRUE(is_file(exe_path().c_str()));
}

TEST_F(temp_folder, data_folder_and_export_location)
{
    make_folders((dir + "/src/data/skin").c_str());
    make_folders((dir + "/src/build/tests").c_str());
    string_t found;
    // The search climbs from the given folder: src/build/tests and src/build have no data folder,
    // and src does. From /proc/self nothing turns up on the way to the root, so the answer is
    // false.
    ASSERT_TRUE(find_data_folder_from((dir + "/src/build/tests").c_str(), found));
    EXPECT_EQ(std::string(found.c_str()), dir + "/src/data");
    EXPECT_FALSE(find_data_folder_from("/proc/self", found));

    setenv("CELDRAMAP_DATA", (dir + "/elsewhere").c_str(), 1);
    // When the variable names a folder that does not exist, the search fails; it does not go on to
    // look elsewhere. Once the folder is there, the same call succeeds.
    EXPECT_FALSE(find_data_folder(found));
    make_folders((dir + "/elsewhere").c_str());
    EXPECT_TRUE(find_data_folder(found));
    EXPECT_EQ(std::string(found.c_str()), dir + "/elsewhere");
    unsetenv("CELDRAMAP_DATA");

    // The test program's folder is writable, so exports go beside it.
    EXPECT_EQ(std::string(export_file_path("ie.htm").c_str()),
              std::string(folder_of(exe_path().c_str()).c_str()) + "/ie.htm");
}

TEST_F(temp_folder, installed_program_exports_to_the_data_folder)
{
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    // What counts is the last part of the program's folder: ".../bin" sends the export to the data
    // folder, while ".../bin/tools" keeps it beside the program. A folder that cannot be written
    // to, or an empty one, also leads to the data folder.
    struct {
        std::string program_folder;
        std::string expected;
    } cases[] = {
        {dir + "/build", dir + "/build/ie.htm"},                     // a build tree: beside the program
        {dir + "/home/.local/bin", dir + "/xdg/celdramap/ie.htm"},   // installed on PATH
        {dir + "/bin", dir + "/xdg/celdramap/ie.htm"},
        {dir + "/bin/tools", dir + "/bin/tools/ie.htm"},
        {dir + "/missing", dir + "/xdg/celdramap/ie.htm"},   // not writable: it does not exist
        {"", dir + "/xdg/celdramap/ie.htm"},                 // /proc/self/exe unreadable
    };
    for (const auto& c : cases) {
        // The "missing" row depends on its folder staying absent, and the empty row has nothing to
        // create.
        if (c.program_folder != dir + "/missing" && !c.program_folder.empty())
            make_folders(c.program_folder.c_str());
        EXPECT_EQ(std::string(export_file_path_from(c.program_folder.c_str(), "ie.htm").c_str()), c.expected)
            << c.program_folder;
    }
    // No line of the test makes this folder, so working out the export path must have created it.
    EXPECT_TRUE(is_folder((dir + "/xdg/celdramap").c_str()));
    unsetenv("XDG_DATA_HOME");
}

TEST_F(temp_folder, listing_is_sorted_and_skips_dot_folders)
{
    for (const char* f : {"b.txt", "a.txt", "sub/c.txt", ".git/x", "sub/deeper/d.txt", "A.txt"})
        write_file(dir + "/" + f, "x");
    array_t<string_t> out;
    list_files(dir.c_str(), out, LIST_RECURSIVE);
    std::string joined;
    // The temporary folder and the slash after it are cut off, so the expected text does not
    // depend on the folder's name.
    for (const string_t& s : out)
        joined += std::string(s.c_str() + dir.size() + 1) + ";";
    // Capitals sort before small letters because bytes are compared. The file in .git is left out,
    // while sub and the folder below it are searched.
    EXPECT_EQ(joined, "A.txt;a.txt;b.txt;sub/c.txt;sub/deeper/d.txt;");
    array_t<string_t> flat;
    list_files(dir.c_str(), flat, LIST_FLAT);
    EXPECT_EQ(flat.count(), 3);
    EXPECT_TRUE(has_subfolders(dir.c_str()));
    EXPECT_FALSE(has_subfolders((dir + "/sub/deeper").c_str()));
    // A folder that does not exist answers like one without subfolders, with no error.
    EXPECT_FALSE(has_subfolders((dir + "/none").c_str()));
}

TEST_F(temp_folder, viewer_gets_the_path_as_one_argument)
{
    std::string script = dir + "/viewer.sh";
    std::string record = dir + "/args.txt";
    // The script records the number of arguments and then each one, every item followed by "|".
    // One path passed whole gives "1|path|"; a path split at its spaces would give a higher number
    // and more items.
    write_file(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record + "'\n");
    chmod(script.c_str(), 0755);
    // The name holds a space, a semicolon and "$(y)", which a shell would split or run. They must
    // reach the viewer as plain characters.
    std::string target = dir + "/my file; rm -rf x $(y).htm";
    EXPECT_TRUE(open_with_program(target.c_str(), script.c_str()));
    std::string got;
    // Starting a viewer does not wait for it to finish, so the record is polled, 200 times at 10
    // ms or about two seconds at most. The loop ends as soon as the file has content.
    for (int i = 0; i < 200 && got.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = read_file(record) == "<missing>" ? "" : read_file(record);
    }
    EXPECT_EQ(got, "1|" + target + "|");

    g_config.get("ui.export.htmlprogram") = script.c_str();
    // The record of the first run has to go, or the loop below would find it at once and compare
    // the wrong text.
    unlink(record.c_str());
    EXPECT_TRUE(open_with_setting("second", "ui.export.htmlprogram"));
    got.clear();
    for (int i = 0; i < 200 && got.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = read_file(record) == "<missing>" ? "" : read_file(record);
    }
    EXPECT_EQ(got, "1|second|");
    g_config.clear();

    // A program that cannot start is logged, not shown.
    log_capture_t capture;
    EXPECT_FALSE(open_with_program(target.c_str(), "/nonexistent/viewer"));
    std::string log = capture.take();
    EXPECT_NE(log.find("cannot start /nonexistent/viewer"), std::string::npos) << log;
}

// Two instances each load the settings, add to their lists and save: the
// second save keeps what the first added, except what it removed itself;
// a plain key is the last save's.
TEST_F(temp_folder, saves_merge_the_lists_that_other_instances_added_to)
{
    // Registers the key as a list of lines with room for three. The registration outlives the
    // test's own maps, so it is undone at the end with config_forget_merges.
    config_merge_lines("ui.celdra.recentmap", 3);
    std::string path = dir + "/config";
    strmap_t<string_t> seed;
    seed.get("ui.celdra.recentmap") = "/old.map\n/gone.map\n";
    seed.get("ui.language") = "";
    config_file_t none;
    ASSERT_TRUE(config_save_file(path.c_str(), seed, none));
    strmap_t<string_t> one, two;
    // Both states are taken before either save, which makes the second one outdated by the time it
    // is used. Each is the record of what its instance started from, and the merge needs that to
    // tell a line removed here from a line added elsewhere.
    config_file_t s1 = config_load_file(path.c_str(), one);
    config_file_t s2 = config_load_file(path.c_str(), two);
    one.get("ui.celdra.recentmap") = "/one.map\n/old.map\n/gone.map\n";
    one.get("ui.language") = "en";
    ASSERT_TRUE(config_save_file(path.c_str(), one, s1));
    two.get("ui.celdra.recentmap") = "/two.map\n/old.map\n";   // this one removed /gone.map
    two.get("ui.language") = "";
    // /gone.map was in the list this instance loaded and is missing now, so it was removed and
    // stays out. /one.map was not in that list, so another instance added it and it is kept, after
    // this instance's own lines.
    ASSERT_TRUE(config_save_file(path.c_str(), two, s2));
    strmap_t<string_t> stored;
    config_load_file(path.c_str(), stored);
    EXPECT_STREQ(stored.get("ui.celdra.recentmap").c_str(), "/two.map\n/old.map\n/one.map\n");
    EXPECT_STREQ(stored.get("ui.language").c_str(), "");
    // The cap holds after the merge.
    one.get("ui.celdra.recentmap") = "/a.map\n/b.map\n/c.map\n";
    // The three lines being saved already fill the list, so those in the file, /two.map among
    // them, find no room.
    ASSERT_TRUE(config_save_file(path.c_str(), one, s1));
    stored.clear();
    config_load_file(path.c_str(), stored);
    EXPECT_STREQ(stored.get("ui.celdra.recentmap").c_str(), "/a.map\n/b.map\n/c.map\n");
    config_forget_merges();
}

TEST_F(temp_folder, processes_saving_at_once_lose_no_list_entry)
{
    // The limit of 32 is well above the eight entries, so a missing entry cannot be blamed on it.
    config_merge_lines("ui.celdramap.findaddress", 32);
    std::string path = dir + "/config";
    const int kProcesses = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            strmap_t<string_t> m;
            // The children are not held back for one another, so several may load before the first
            // has saved. Each then holds a list without the others' entries, and the save has to
            // bring them together.
            config_file_t st = config_load_file(path.c_str(), m);
            string_t& list = m.get("ui.celdramap.findaddress");   // added in front, as the lists do
            list = string_t(("0040100" + std::to_string(i) + "\n").c_str(), list.c_str());
            // _exit leaves without running destructors or the rest of the test program, so a child
            // neither removes the shared folder nor goes on with other tests. The exit code
            // carries the result of the save to the parent.
            _exit(config_save_file(path.c_str(), m, st) ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t c : children) {
        int status = 0;
        // Waiting for all the children collects their results and also makes sure the last save is
        // done before the file is read.
        waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    strmap_t<string_t> stored;
    config_load_file(path.c_str(), stored);
    std::string all = stored.get("ui.celdramap.findaddress").c_str();
    // The order of the entries depends on which child saved when, so each is looked for on its
    // own. The newline belongs to the search text, so a line that merely begins the same way does
    // not count.
    for (int i = 0; i < kProcesses; i++)
        EXPECT_NE(all.find("0040100" + std::to_string(i) + "\n"), std::string::npos) << all;
    config_forget_merges();
}
