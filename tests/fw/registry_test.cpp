// Registries: order, patterns, counts, enumeration and the find hook.
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using quon::test::FwTest;

// The tests fill a registry with items owned by the fixture, then find, count, enumerate and
// remove them by pattern or by pointer. The registry takes items as void pointers yet matches on
// their names, so the layout here, one int and then the name, must stay. Walks go from the newest
// entry to the oldest, which decides which of several matches is found.
struct Named {
    int tag;
    const char *identifier;
};

class RegistryTest : public FwTest {
protected:
    void SetUp() override { VxRegistryNew(&reg); }
    void TearDown() override { VxRegistryClear(&reg); }

    // Zeroed first because VxRegistryNew keeps the find hook, which would otherwise hold whatever
    // was in memory.
    vx_registry reg{};
    Named mat1{1, "MAT_ONE"}, mat2{2, "MAT_TWO"}, tex{3, "TEXTURE"};
};

TEST_F(RegistryTest, FindsMostRecentFirst)
{
    void *items[] = {&mat1, &mat2, &tex};
    EXPECT_EQ(VxRegistryAddMany(&reg, items, 3), 3);
    EXPECT_EQ(VxRegistryFind(&reg, "mat*"), &mat2);
    EXPECT_EQ(VxRegistryFind(&reg, "texture"), &tex);
    EXPECT_EQ(VxRegistryFind(&reg, "none"), nullptr);

    // One slot more than the max passed below, so a write too many would show.
    void *found[3] = {};
    EXPECT_EQ(VxRegistryFindMany(&reg, nullptr, found, 2), 2);
    EXPECT_EQ(found[0], &tex);
    EXPECT_EQ(found[1], &mat2);
    EXPECT_EQ(found[2], nullptr) << "never more than max";

    EXPECT_EQ(VxRegistryCount(&reg, nullptr), 3);
    EXPECT_EQ(VxRegistryCount(&reg, "MAT_*"), 2);
}

TEST_F(RegistryTest, RemoveAndClearFreeTheirEntries)
{
    VxRegistryAdd(&reg, &mat1);
    VxRegistryAdd(&reg, &mat2);
    size_t with_two = VxResSizeTotal(fw.res);
    EXPECT_EQ(VxRegistryRemove(&reg, &mat1), &mat1);
    EXPECT_EQ(VxRegistryRemove(&reg, &mat1), nullptr);
    // What is freed is the registry's own entry; the item belongs to the fixture.
    EXPECT_LT(VxResSizeTotal(fw.res), with_two);
    EXPECT_EQ(reg.count, 1);

    void *items[] = {&mat1, &mat2, &tex};
    // Only mat2 is still registered, as mat1 was removed above and the texture never added; the
    // result counts real removals.
    EXPECT_EQ(VxRegistryRemoveMany(&reg, items, 3), 1);
    EXPECT_EQ(reg.count, 0);

    VxRegistryAdd(&reg, &tex);
    VxRegistryClear(&reg);
    EXPECT_EQ(reg.count, 0);
    // A null pattern matches anything, so finding nothing means the registry is empty.
    EXPECT_EQ(VxRegistryFind(&reg, nullptr), nullptr);
}

TEST_F(RegistryTest, EnumStopsAtTheFirstNonZeroResult)
{
    void *items[] = {&mat1, &mat2, &tex};
    VxRegistryAddMany(&reg, items, 3);
    std::vector<std::string> seen;
    auto visit = [](void *item, void *arg) -> vx_uint32 {
        auto *named = static_cast<Named *>(item);
        static_cast<std::vector<std::string> *>(arg)->push_back(named->identifier);
        // Any value but zero ends the walk and becomes its result: the texture gives 0, MAT_TWO
        // gives 77, and MAT_ONE is not visited.
        return named->tag == 2 ? 77 : 0;
    };
    EXPECT_EQ(VxRegistryEnum(&reg, nullptr, visit, &seen), 77u);
    EXPECT_EQ(seen, (std::vector<std::string>{"TEXTURE", "MAT_TWO"}));

    seen.clear();
    EXPECT_EQ(VxRegistryEnum(&reg, "*ONE", visit, &seen), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"MAT_ONE"}));
}

TEST_F(RegistryTest, HookAnswersWhenNothingMatches)
{
    // Static, so that the lambda can name it without a capture and still convert to a plain
    // function pointer.
    static Named made{9, "MADE"};
    reg.find_failed_hook = [](const char *pattern) -> void * {
        return std::string(pattern) == "WANTED" ? &made : nullptr;
    };
    VxRegistryNew(&reg);
    EXPECT_NE(reg.find_failed_hook, nullptr) << "a new registry keeps its hook";
    // The hook's answer is returned although the item was never added.
    EXPECT_EQ(VxRegistryFind(&reg, "WANTED"), &made);
    EXPECT_EQ(VxRegistryFind(&reg, "OTHER"), nullptr);
}

TEST_F(RegistryTest, StaticFormsDoNothing)
{
    EXPECT_EQ(VxRegistryNewStatic(&reg), nullptr);
    EXPECT_EQ(VxRegistryAddStatic(&reg, &mat1), nullptr);
    EXPECT_EQ(VxRegistryRemoveStatic(&reg, &mat1), nullptr);
    EXPECT_EQ(reg.count, 0);
}

} // namespace
