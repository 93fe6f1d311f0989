// Handles of live objects: issue, resolve, parse, and death of the object.
#include "command/handles.h"
#include "common/core/format.h"
#include "common/core/xmlnode.h"

#include <gtest/gtest.h>

#include <set>

TEST(Handles, NodeHandleDiesWithTheNode)
{
    xmlnode_t* parent = new xmlnode_t("window");
    xmlnode_t* child = new xmlnode_t("button", parent);
    uint32_t hp = handle_of_node(parent), hc = handle_of_node(child);
    EXPECT_NE(hp, 0u);
    EXPECT_NE(hp, hc);
    EXPECT_EQ(handle_of_node(child), hc);   // stable while alive
    EXPECT_EQ(handle_node(hc), child);
    EXPECT_EQ(handle_kind(hc), HANDLE_NODE);
    EXPECT_EQ(handle_resolve(hc, HANDLE_WIDGET), nullptr);   // the kind must match
    delete parent;   // children die with it, and so do their handles
    EXPECT_EQ(handle_node(hp), nullptr);
    EXPECT_EQ(handle_node(hc), nullptr);
    EXPECT_EQ(handle_kind(hc), HANDLE_NONE);
    EXPECT_EQ(handle_of_node(nullptr), 0u);
    EXPECT_EQ(handle_node(0), nullptr);
}

TEST(Handles, StaleHandlesNeverNameANewerObject)
{
    std::set<uint32_t> issued;
    for (int i = 0; i < 10000; i++) {
        xmlnode_t* n = new xmlnode_t("row");   // the allocator hands back the same address
        uint32_t h = handle_of_node(n);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(issued.insert(h).second) << "handle reissued after " << i;
        delete n;
    }
    for (uint32_t h : issued)
        ASSERT_EQ(handle_node(h), nullptr);
}

TEST(Handles, ForgottenWidgetResolvesToNone)
{
    int fake_widget = 0;   // any address stands for a widget here
    int live_before = handle_live_count();
    uint32_t h = handle_of(&fake_widget, HANDLE_WIDGET);
    EXPECT_EQ(handle_resolve(h, HANDLE_WIDGET), &fake_widget);
    EXPECT_EQ(handle_live_count(), live_before + 1);
    handle_forget(&fake_widget);
    handle_forget(&fake_widget);   // twice is harmless
    EXPECT_EQ(handle_resolve(h, HANDLE_WIDGET), nullptr);
    EXPECT_EQ(handle_live_count(), live_before);
}

TEST(Handles, WrittenWithPercentPAndParsedBack)
{
    xmlnode_t n("window");
    uint32_t h = handle_of_node(&n);
    char buf[32];
    format_text(buf, sizeof buf, "%p", h);
    EXPECT_EQ(handle_parse(buf), h);
    format_text(buf, sizeof buf, "%P", h);
    EXPECT_EQ(handle_parse(buf), h);

    struct case_t {
        const char* word;
        uint32_t value;
    } cases[] = {
        {"deadBEEF", 0xDEADBEEFu}, {"00000001", 1u}, {"1234567", 0u}, {"123456789", 0u},
        {"0000000g", 0u}, {"", 0u}, {nullptr, 0u}, {"[selfnode]", 0u}, {"-0000001", 0u},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(handle_parse(c.word), c.value) << (c.word ? c.word : "(null)");
    // A made-up handle names nothing.
    EXPECT_EQ(handle_node(0xDEADBEEFu), nullptr);
    EXPECT_EQ(handle_node(h ^ 0x00100000u), nullptr);   // right slot, wrong generation
}
