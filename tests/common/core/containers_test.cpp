// array_t, strmap_t with its hash index, xmlnode_t.
#include "common/core/array.h"
#include "common/core/hashindex.h"
#include "common/core/strmap.h"
#include "common/core/xmlnode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

TEST(Array, CapacityDoublesFrom16)
{
    // An array that was never filled owns no block, so capacity starts at 0 and the first push
    // allocates 16 places.
    array_t<int32_t> a;
    EXPECT_EQ(a.capacity(), 0);
    a.push_back(1);
    EXPECT_EQ(a.capacity(), 16);
    for (int i = 0; i < 16; i++)
        a.push_back(i);
    // One push before the loop and sixteen in it make 17 elements, one more than the first block
    // holds, so 16 doubles to 32.
    EXPECT_EQ(a.capacity(), 32);
    EXPECT_EQ(a.count(), 17);
    a.resize(40);
    // resize takes exactly the 40 asked for; doubling would have given 64.
    EXPECT_EQ(a.capacity(), 40);
    // Element 0 is the 1 pushed first, so loop value i sits at index i + 1.
    EXPECT_EQ(a.find(15), 16);
    EXPECT_EQ(a.find(99), -1);
    // A capacity below the count cuts the array: 40 elements become 4.
    a.set_capacity(4);
    EXPECT_EQ(a.count(), 4);
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
}

TEST(Array, StringsSurviveReallocation)
{
    array_t<string_t> a;
    // Lengths 0 to 99 cover inline and heap strings, and the array outgrows its block several
    // times on the way, so both kinds must survive the move.
    for (int i = 0; i < 100; i++)
        a.push_back(string_t(std::string(i, 'x').c_str()));
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(a[i].length(), i);
    a.push_back(a[0]);   // an element of itself, at the moment of growth too
    a.remove_at(0);
    // The copy made 101 elements; removing the first shifts the rest down, so the one-character
    // string now leads and 100 remain.
    EXPECT_EQ(a[0].length(), 1);
    EXPECT_EQ(a.count(), 100);
}

TEST(HashIndex, Functions)
{
    // Every byte counts: keys that differ only far from their end.
    EXPECT_NE(str_hash("a_long_object_name.obj", 22), str_hash("b_long_object_name.obj", 22));
    // The length is passed in and a zero byte is hashed like other bytes, so the hash does not
    // stop at a terminator.
    EXPECT_NE(str_hash("x", 1), str_hash("x\0", 2));
    EXPECT_EQ(str_hash("same key", 8), str_hash("same key", 8));
    EXPECT_EQ(next_pow2(9), 16u);
    // The result is strictly greater than the argument: 16 gives 32, not 16.
    EXPECT_EQ(next_pow2(16), 32u);
    EXPECT_EQ(next_pow2(17), 32u);
}

TEST(StrMap, KeysThatShareTheirTailDoNotChainUp)
{
    // Names alike in their last bytes all shared one hash once, and each
    // lookup walked a chain as long as the map.
    const int n = 40000;
    const char* shapes[] = {"mod%d_impl.obj", "%d_impl_of_the_same_long_tail.obj", "?f%d@@YAXXZ"};
    for (const char* shape : shapes) {
        strmap_t<int> m;
        char key[64];
        for (int i = 0; i < n; i++) {
            std::snprintf(key, sizeof key, shape, i);
            m.get(key) = i;
        }
        // find adds its steps to this counter, so after the loop it holds the total over n
        // lookups.
        int64_t probes = 0;
        for (int i = 0; i < n; i++) {
            std::snprintf(key, sizeof key, shape, i);
            int at = m.find(key, (int)std::strlen(key), &probes);
            ASSERT_EQ(m.value(at), i);
        }
        // 40000 lookups may take fewer than 120000 steps, under three each on average. With one
        // shared hash a lookup would walk about 20000 entries, some 800 million in total.
        EXPECT_LT(probes, 3 * n) << shape;
    }
}

TEST(StrMap, BucketsRebuildAtTheBucketCount)
{
    strmap_t<int> m;
    EXPECT_EQ(m.bucket_count(), 16);
    EXPECT_EQ(m.find("a"), -1);
    for (int i = 0; i < 15; i++)
        m.get(("key" + std::to_string(i)).c_str()) = i;
    EXPECT_EQ(m.bucket_count(), 16);
    // The sixteenth key makes the count equal to the 16 buckets, and that doubles them; fifteen
    // keys still fit.
    m.get("key15") = 15;
    EXPECT_EQ(m.bucket_count(), 32);
    for (int i = 0; i < 16; i++) {
        int p = m.find(("key" + std::to_string(i)).c_str());
        // find returns the insertion position, and a rebuild of the buckets must leave those
        // positions as they were.
        ASSERT_EQ(p, i);
        EXPECT_EQ(m.value(p), i);
    }
    for (int i = 16; i < 1000; i++)
        m.get(("key" + std::to_string(i)).c_str()) = i;
    // Doubling at 32, 64 and so on up to 512 keys ends at 1024 buckets, which 1000 keys do not
    // fill.
    EXPECT_EQ(m.bucket_count(), 1024);
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ(m.find(("key" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(m.find("key1000"), -1);
}

TEST(StrMap, GetInsertsMissingKeysInOrder)
{
    strmap_t<string_t> m;
    // get creates the key with an empty value even when the result is only read, hence the count
    // of 1 below. Use find or contains to look without inserting.
    EXPECT_TRUE(m.get("missing").empty());
    EXPECT_EQ(m.count(), 1);
    m.get("b") = "2";
    m.get("a") = "1";
    // Writing to a present key replaces the value in place: it stays at position 0 and the count
    // stays 3.
    m.get("missing") = "0";
    ASSERT_EQ(m.count(), 3);
    EXPECT_STREQ(m.key(0).c_str(), "missing");
    EXPECT_STREQ(m.key(1).c_str(), "b");
    EXPECT_STREQ(m.key(2).c_str(), "a");
    EXPECT_STREQ(m.value(0).c_str(), "0");
    EXPECT_TRUE(m.contains("a"));
    EXPECT_FALSE(m.contains("c"));
    // Keys that share a hash chain: same length, different bytes.
    strmap_t<int> c;
    // The empty string is a key like others and gets an entry of its own.
    c.get("") = 7;
    EXPECT_EQ(c.find(""), 0);
}

TEST(StrMap, RehashAndClear)
{
    strmap_t<string_t> m;
    for (int i = 0; i < 20; i++)
        m.get(std::to_string(i).c_str()) = "v";
    m.clear();
    EXPECT_EQ(m.count(), 0);
    // The bucket count becomes a power of two above the request: 8 gives 16 and 100 gives 128.
    m.rehash(8);
    EXPECT_EQ(m.bucket_count(), 16);
    m.rehash(100);
    EXPECT_EQ(m.bucket_count(), 128);
    m.get("x") = "y";
    EXPECT_EQ(m.find("x"), 0);
    strmap_t<string_t> copy(m);
    // get would insert an empty value on a miss, so reading "y" shows that the copy finds the
    // entry through its own index.
    EXPECT_STREQ(copy.get("x").c_str(), "y");
}

TEST(StrMap, SharedKeysAreReleased)
{
    int before = strkey_pool_size();
    {
        // The inner scope destroys both maps before the pool is measured again.
        strmap_t<int> a, b;
        a.get("a unique key for this test") = 1;
        b.get("a unique key for this test") = 2;
        // Two maps with the same key text share one pool entry, while their values stay separate.
        // The entry goes when the last map using it does.
        EXPECT_EQ(strkey_pool_size(), before + 1);
        EXPECT_EQ(a.get("a unique key for this test"), 1);
        EXPECT_EQ(b.get("a unique key for this test"), 2);
    }
    EXPECT_EQ(strkey_pool_size(), before);
}

TEST(XmlNode, PathsAndChildren)
{
    xmlnode_t root("root");
    // Nodes made with a parent belong to it and are deleted with it, so the test frees none of
    // them itself.
    xmlnode_t* ui = new xmlnode_t("window", &root);
    ui->id.assign("UserInterface");
    xmlnode_t* open = new xmlnode_t("window", ui);
    open->id.assign("openfile");
    xmlnode_t* tl = new xmlnode_t("treelist", open);
    tl->id.assign("treelist");
    // A path matches ids, not names, and starts at the children of the node it is called on, so
    // "root" is not part of it.
    EXPECT_EQ(root.find_path("UserInterface/openfile/treelist"), tl);
    // Empty parts from leading, doubled or trailing slashes are skipped.
    EXPECT_EQ(root.find_path("/UserInterface//openfile/"), open);
    EXPECT_EQ(root.find_path("UserInterface/OpenFile"), nullptr);   // ids are case-sensitive
    EXPECT_EQ(root.find_path(""), nullptr);
    EXPECT_EQ(root.find_path("UserInterface/nothing/treelist"), nullptr);
    EXPECT_EQ(open->child_by_name("treelist"), tl);
    EXPECT_EQ(open->child_by_id(""), nullptr);

    xmlnode_t other("other");
    new xmlnode_t("", &other);
    new xmlnode_t("", &other);
    // The two nodes join the one root already has, making 3. They now belong to root, which
    // matters because other is destroyed first.
    root.move_children(&other);
    EXPECT_EQ(other.child_count(), 0);
    EXPECT_EQ(root.child_count(), 3);
}

TEST(XmlNode, DestroysObjectThenChildren)
{
    // Static, because a member function of a local class cannot use an automatic variable of the
    // enclosing function.
    static std::string order;
    struct probe_t : nodeobject_t {
        std::string tag;
        explicit probe_t(const char* t) : tag(t) {}
        ~probe_t() override { order += tag; }
    };
    order.clear();
    {
        xmlnode_t root("r");
        root.set_object(new probe_t("R"));
        xmlnode_t* a = new xmlnode_t("a", &root);
        a->set_object(new probe_t("A"));
        xmlnode_t* b = new xmlnode_t("b", &root);
        b->set_object(new probe_t("B"));
        new xmlnode_t("c", a);
        a->children[0]->set_object(new probe_t("C"));
    }
    // A node's object goes before its children, and each child's subtree is finished before the
    // next sibling: R, then A with its child C, then B.
    EXPECT_EQ(order, "RACB");
}

TEST(XmlNode, AttributesKeepOrder)
{
    xmlnode_t n;
    n.attr("w") = "10";
    n.attr("h") = "20";
    // The second write to "w" changes its value but not its place before "h".
    n.attr("w") = "30";
    ASSERT_EQ(n.attrs.count(), 2);
    EXPECT_STREQ(n.attrs.key(0).c_str(), "w");
    EXPECT_STREQ(n.attrs.value(0).c_str(), "30");
    EXPECT_EQ(n.attr_find("h"), 1);
    EXPECT_EQ(n.attr_find("x"), -1);
    EXPECT_EQ(n.attr_or_null("x"), nullptr);
    // Neither attr_find nor attr_or_null added the missing "x", as attr would have done.
    EXPECT_EQ(n.attrs.count(), 2);
}
