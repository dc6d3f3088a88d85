// Records other code reaches through a second type: lists, registries, the
// renderer.
#include <cstddef>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

// This is defined in headers_c.c, which is built as C, so the name needs C linkage to be found.
extern "C" size_t V1dbHeadersCActorSize(void);

namespace {

TEST(V1dbLayout, ActorIsASimpleListNodeWithItsChildrenAsAListHead)
{
    EXPECT_EQ(offsetof(vx_actor, next), offsetof(vx_simple_node, next));
    EXPECT_EQ(offsetof(vx_actor, prev), offsetof(vx_simple_node, prev));
    EXPECT_EQ(offsetof(vx_actor, children), sizeof(vx_simple_node));
    // Both compilers have to agree on the record's size, or C drivers would read actors wrongly.
    EXPECT_EQ(sizeof(vx_actor), V1dbHeadersCActorSize());
}

TEST(V1dbLayout, RegisteredRecordsCarryTheirIdentifierAsSecondWord)
{
    // An offset of one pointer lets registry code find the name in any of these records without
    // knowing which type it holds.
    EXPECT_EQ(offsetof(vx_model, identifier), sizeof(void *));
    EXPECT_EQ(offsetof(vx_material, identifier), sizeof(void *));
    EXPECT_EQ(offsetof(vx_pixelmap, identifier), sizeof(void *));
}

TEST(V1dbLayout, PrimitiveHeapWordsAreContiguous)
{
    // The three words sit at 0, 1 and 2 pointer sizes from heap, with no padding between them.
    EXPECT_EQ(offsetof(vx_v1db, heap_size), offsetof(vx_v1db, heap) + sizeof(void *));
    EXPECT_EQ(offsetof(vx_v1db, heap_current), offsetof(vx_v1db, heap) + 2 * sizeof(void *));
}

} // namespace
