// Both list forms and name patterns.
#include <vector>

#include "support/engine_fixture.h"

namespace {

// The tests cover a doubly linked list with sentinel ends, a simpler list whose back links hold
// the address of a pointer, and the matcher for name patterns. Nodes are embedded in the caller's
// own objects, and the tests keep those on the stack. The node must stay the first member here,
// because Walk casts a node pointer straight back to its item.
struct Item {
    vx_node node;
    int id;
};

std::vector<int> Walk(vx_list *list)
{
    std::vector<int> ids;
    // The end is a node whose next is null, not a null pointer: it is the list's own tail field
    // seen as a node. In an empty list the head already points there, so the loop does not run.
    for (vx_node *n = list->head; n->next; n = n->next)
        ids.push_back(reinterpret_cast<Item *>(n)->id);
    return ids;
}

TEST(List, AddRemoveAndInsertKeepTheSentinelShape)
{
    vx_list list;
    VxNewList(&list);
    EXPECT_EQ(list.tail, nullptr);
    // Removing from an empty list must give null and never hand out a sentinel as if it were an
    // item.
    EXPECT_EQ(VxRemHead(&list), nullptr);
    EXPECT_EQ(VxRemTail(&list), nullptr);
    EXPECT_TRUE(Walk(&list).empty()) << "removing from an empty list leaves it empty";

    Item a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4};
    VxAddTail(&list, &b.node);
    VxAddHead(&list, &a.node);
    VxAddTail(&list, &d.node);
    VxInsert(&list, &b.node, &c.node);
    EXPECT_EQ(Walk(&list), (std::vector<int>{1, 2, 3, 4}));
    // The list header serves as the node before the first, and the address of its tail field as
    // the node after the last.
    EXPECT_EQ(a.node.prev, reinterpret_cast<vx_node *>(&list));
    EXPECT_EQ(d.node.next, reinterpret_cast<vx_node *>(&list.tail));

    EXPECT_EQ(VxRemove(&c.node), &c.node);
    EXPECT_EQ(b.node.next, &d.node);
    EXPECT_EQ(d.node.prev, &b.node);
    EXPECT_EQ(VxRemTail(&list), &d.node);
    EXPECT_EQ(VxRemHead(&list), &a.node);
    EXPECT_EQ(VxRemHead(&list), &b.node);
    EXPECT_EQ(VxRemHead(&list), nullptr);
    // An emptied list must point at itself again, just as a new one does.
    EXPECT_EQ(list.head, reinterpret_cast<vx_node *>(&list.tail));
    EXPECT_EQ(list.tailpred, reinterpret_cast<vx_node *>(&list));
}

TEST(SimpleList, LinksPointAtTheLinkThatPointsAtTheNode)
{
    vx_simple_list list;
    VxSimpleNewList(&list);
    EXPECT_EQ(VxSimpleRemHead(&list), nullptr);

    vx_simple_node a{}, b{}, c{};
    VxSimpleAddHead(&list, &b);
    VxSimpleAddHead(&list, &a);
    VxSimpleInsert(&list, &b, &c);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    // Since prev is the address of the link that leads to the node, removal can write through it
    // without asking whether the node is first.
    EXPECT_EQ(a.prev, &list.head);
    EXPECT_EQ(b.prev, &a.next);
    EXPECT_EQ(c.prev, &b.next);

    EXPECT_EQ(VxSimpleRemove(&b), &b);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a.next);
    // A removed node has both links cleared.
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.prev, nullptr);
    EXPECT_EQ(VxSimpleRemHead(&list), &a);
    EXPECT_EQ(list.head, &c);
    EXPECT_EQ(c.prev, &list.head);
}

TEST(NamePattern, Table)
{
    // A '/' separates alternatives, and one match is enough. "*A*A*A*A" fails because BANANA has
    // only three As. Case is ignored for ASCII letters alone, so the bytes \xe9 and \xc9 differ.
    static constexpr struct {
        const char *pattern;
        const char *name;
        bool match;
    } kCases[] = {
        {"mat*", "MATERIAL", true},
        {"m?t", "MAT", true},
        {"m?t", "MA", false},
        {"a/b", "A", true},
        {"a/b", "AB", false},
        {"*", "", true},
        {"", "", true},
        {"", "A", false},
        {"?", "", false},
        {"*RIAL", "MATERIAL", true},
        {"*A*A*", "BANANA", true},
        {"*A*A*A*A", "BANANA", false},
        {"M*T*L", "MATERIAL", true},
        {"M*T*R", "MATERIAL", false},
        {"abc", "ABCD", false},
        {"ABCD", "abc", false},
        {"*.PIX", "screen.pix", true},
        {"*/ignored", "anything", true},
        {"\xe9t\xe9", "\xe9T\xe9", true},
        {"\xe9t\xe9", "\xc9T\xc9", false},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(VxNamePatternMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;

    // A null pattern accepts even a null name, while a null name fails against a real pattern, "*"
    // included.
    EXPECT_TRUE(VxNamePatternMatch(nullptr, "ANY"));
    EXPECT_TRUE(VxNamePatternMatch(nullptr, nullptr));
    EXPECT_FALSE(VxNamePatternMatch("*", nullptr));
}

} // namespace
