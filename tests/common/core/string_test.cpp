// string_t storage and text operations.
#include "common/core/alloc.h"
#include "common/core/check.h"
#include "common/core/string.h"

#include <gtest/gtest.h>

TEST(String, InlineUpTo19BytesHeapFrom20)
{
    string_t a;
    EXPECT_TRUE(a.is_inline());
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_STREQ(a.c_str(), "");
    a.assign("1234567890123456789");
    EXPECT_TRUE(a.is_inline());
    // Assigning to a fresh string takes the exact length as capacity, with no rounding up.
    EXPECT_EQ(a.capacity(), 19);
    string_t b;
    b.assign("12345678901234567890");
    EXPECT_FALSE(b.is_inline());
    EXPECT_EQ(b.capacity(), 20);
    // Capacity counts characters only; the terminating zero lies one byte past it, so a block
    // needs capacity + 1 bytes.
    EXPECT_EQ(b.c_str()[20], 0);
}

TEST(String, ConstructionCapacities)
{
    // Construction from one text gives a short string 16 places, unlike assign and concatenation,
    // which take the exact length.
    EXPECT_EQ(string_t("abc").capacity(), 16);
    EXPECT_EQ(string_t("ab", "cd").capacity(), 4);   // concatenation: exactly the sum
    string_t long_cat("0123456789", "0123456789a");
    EXPECT_EQ(long_cat.capacity(), 21);
    EXPECT_FALSE(long_cat.is_inline());
    // The unsigned argument selects the constructor that writes eight hex digits with leading
    // zeros.
    EXPECT_STREQ(string_t(0x00401a30u).c_str(), "00401a30");
    string_t copy(long_cat);
    // A copy keeps the exact 21 of its source (10 + 11).
    EXPECT_EQ(copy.capacity(), 21);
    EXPECT_TRUE(copy == "01234567890123456789a");
}

TEST(String, AppendGrowth)
{
    string_t s;
    s.append("12345", 5);
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_TRUE(s.is_inline());
    s.append("1234567890", 10);
    EXPECT_EQ(s.capacity(), 16);
    s.append("1234567890", 10);
    // 15 + 10 = 25 characters no longer fit in 16, so the new capacity is twice the new length,
    // 50, and the text moves to the heap.
    EXPECT_EQ(s.capacity(), 50);
    EXPECT_FALSE(s.is_inline());
    EXPECT_EQ(s.length(), 25);
    s.append("", 0);
    EXPECT_EQ(s.length(), 25);
    // Appending a string's own bytes survives the storage change.
    string_t self("0123456789abcdef");
    // The result needs 32 characters and leaves the inline buffer that the source pointer refers
    // to, so the old bytes must stay readable until they are copied.
    self.append(self.c_str(), self.length());
    EXPECT_TRUE(self == "0123456789abcdef0123456789abcdef");
}

TEST(String, AssignReplacesStorageOnlyWhenLonger)
{
    string_t s;
    s.assign("a fairly long text of thirty-one");
    int cap = s.capacity();
    s.assign("short");
    // A shorter text reuses the block already held, so the capacity does not shrink.
    EXPECT_EQ(s.capacity(), cap);
    EXPECT_TRUE(s == "short");
    // Source and destination overlap here, so the bytes must be moved in an order that does not
    // overwrite those still to be read.
    s.assign(s.c_str() + 1, 3);   // from its own bytes
    EXPECT_TRUE(s == "hor");
}

TEST(String, FindIsDoubleByteAwareForOneByteTexts)
{
    // The literal is split because "a" and "b" are hex digits and would otherwise extend the
    // escape. The bytes are C4 61 62 61.
    string_t s("\xC4" "aba");
    // C4 61 is one double-byte character, so the "a" at 1 is its trail byte and the first real one
    // is at 3.
    EXPECT_EQ(s.find("a", 0), 3);
    EXPECT_EQ(s.find_char('a', 0), 3);
    EXPECT_EQ(s.find("ab", 0), 1);   // longer texts compare plain bytes
    EXPECT_EQ(s.find("", 0), -1);
    EXPECT_EQ(s.find("a", 4), -1);
}

TEST(String, StartsEndsWith)
{
    string_t s("hello");
    // An empty text is neither prefix nor suffix, contrary to the usual convention, so callers
    // cannot rely on it matching.
    EXPECT_FALSE(s.starts_with(""));
    EXPECT_FALSE(s.ends_with(""));
    EXPECT_TRUE(s.starts_with("he"));
    EXPECT_TRUE(s.ends_with("llo"));
    // The suffix is longer than the string; comparing without a length check would start before
    // its first byte.
    EXPECT_FALSE(s.ends_with("hhello"));
}

TEST(String, Trim)
{
    struct {
        const char* in;
        const char* set;
        const char* out;
    } cases[] = {
        {"  ab  ", " ", "ab"},
        {"     ", " ", ""},
        {"\xB0\xA1  ab  ", " ", "\xB0\xA1  ab"},   // lead byte stops the leading trim
        {"ab\xB0 ", " ", "ab\xB0 "},               // trail byte 0x20 is not a blank
        {"\r\nline\r\n", "\r\n", "line"},
        {"keep", "", "keep"},
    };
    for (auto& c : cases) {
        string_t s(c.in);
        // Trimming works in place. A text made only of bytes from the set ends empty, and an empty
        // set removes nothing.
        s.trim(c.set);
        EXPECT_STREQ(s.c_str(), c.out) << "input '" << c.in << "'";
    }
}

TEST(String, Replace)
{
    struct {
        const char* in;
        const char* find;
        const char* with;
        const char* out;
    } cases[] = {
        {"abcab", "ab", "x", "xcx"},
        {"hello", "a", "b", "hello"},
        {"aaa", "a", "bb", "bbbbbb"},
        {"a.b.c", ".", ",", "a,b,c"},
        {"xyz", "", "q", "xyz"},
    };
    for (auto& c : cases) {
        string_t s(c.in);
        // The result may be longer than the original: "aaa" grows from 3 to 6 characters. An empty
        // search text changes nothing.
        s.replace(c.find, c.with);
        EXPECT_STREQ(s.c_str(), c.out);
    }
    string_t shrink("0123456789-0123456789");
    shrink.replace("0123456789", "");
    EXPECT_STREQ(shrink.c_str(), "-");
    EXPECT_EQ(shrink.capacity(), 1);   // the replace block stays exact, on the heap
    // Five characters exceed the capacity of 1, so append picks new storage by its own rule, and
    // the short result goes back inline.
    shrink.append("more");
    EXPECT_STREQ(shrink.c_str(), "-more");
    EXPECT_TRUE(shrink.is_inline());
}

TEST(String, SubstrEraseInsertSwap)
{
    string_t s("hello world");
    // The second argument is an end position, not a length, and is cut to the string's end: 100
    // becomes 11.
    EXPECT_STREQ(s.substr(6, 100).c_str(), "world");
    EXPECT_STREQ(s.substr(0, 5).c_str(), "hello");
    s.erase(5, 11);
    EXPECT_STREQ(s.c_str(), "hello");
    s.insert(0, ">> ");
    EXPECT_STREQ(s.c_str(), ">> hello");
    string_t heap("a string that is surely on the heap");
    // One side is inline and the other on the heap, so the swap must carry the inline bytes across
    // and not just exchange pointers.
    s.swap(heap);
    EXPECT_STREQ(s.c_str(), "a string that is surely on the heap");
    EXPECT_STREQ(heap.c_str(), ">> hello");
    EXPECT_TRUE(heap.is_inline());
    EXPECT_FALSE(s.is_inline());
}

TEST(String, HexValueAndFormat)
{
    EXPECT_EQ(string_t("00401000").hex_value(), 0x401000u);
    // Six digits are too few: the value is read from eight characters, and a shorter text gives 0.
    EXPECT_EQ(string_t("401000").hex_value(), 0u);
    // A character that is no hex digit counts as 0 in its place, so the final G leaves 0x401000.
    EXPECT_EQ(string_t("0040100G").hex_value(), 0x401000u);
    string_t s;
    s.format("%s=%d", "x", 42);
    EXPECT_STREQ(s.c_str(), "x=42");
    // %m groups digits by thousands. The output follows the existing "x=42" directly, hence
    // "421,234,567".
    s.append_format("%m", 1234567);
    EXPECT_STREQ(s.c_str(), "x=421,234,567");
}

TEST(String, ClearReleasesHeapBlock)
{
    // The counter covers the whole process, so the checks compare with its value at the start.
    int before = alloc_count[ALLOC_STRING];
    {
        string_t s("a text long enough to need a heap block");
        EXPECT_EQ(alloc_count[ALLOC_STRING], before + 1);
        s.clear();
        EXPECT_EQ(alloc_count[ALLOC_STRING], before);
        EXPECT_EQ(s.capacity(), 0);
        EXPECT_TRUE(s.is_inline());
    }
    // The destructor after clear finds no block to release, so the count does not fall below where
    // it began.
    EXPECT_EQ(alloc_count[ALLOC_STRING], before);
}

TEST(StringDeath, SubstrOutOfRangeAsserts)
{
    string_t s("abc");
    // Start 2 and end 1 give a length of -1. The call runs in a child process, whose error output
    // must contain the text of the failed check.
    EXPECT_DEATH(s.substr(2, 1), "length < 0");
}
