#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kvplay/SourceBuffer.h"

using kvplay::SourceBuffer;

namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> FreeList(SourceBuffer& b) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    b.ForEachFree([&](std::uint32_t at, std::uint32_t size) { list.emplace_back(at, size); });
    return list;
}

using List = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(SourceBuffer, FirstFitSplitsFromTheTail) {
    SourceBuffer b;
    ASSERT_TRUE(b.Create(800));  // 100 units
    EXPECT_EQ(b.FreeUnits(), 99u);
    std::uint8_t* a = b.Allocate(40);  // 5 + 1 units from the tail of the one block
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FreeList(b), (List{{0, 1}, {1, 93}}));
    EXPECT_EQ(b.OffsetOf(a), 95u * 8);
    EXPECT_EQ(b.FreeUnits(), 93u);
    std::uint8_t* c = b.Allocate(1);
    EXPECT_EQ(b.OffsetOf(c), 93u * 8);
    EXPECT_EQ(b.FreeUnits(), 91u);
}

TEST(SourceBuffer, WholeBlockGivenWhenTheRemainderWouldBeTooSmall) {
    SourceBuffer b;
    ASSERT_TRUE(b.Create(80));  // 10 units: 9 free
    // 7 units asked (48 bytes + header): 9 > 6 + 2, so split; then 2 left.
    ASSERT_NE(b.Allocate(48), nullptr);
    EXPECT_EQ(FreeList(b), (List{{0, 1}, {1, 2}}));
    // 8 bytes need 2 units; 2 > 1 + 2 is false: the whole block is given.
    ASSERT_NE(b.Allocate(8), nullptr);
    EXPECT_EQ(FreeList(b), (List{{0, 1}}));
    EXPECT_EQ(b.FreeUnits(), 0u);
}

TEST(SourceBuffer, NeighboursMergeInEitherOrder) {
    for (bool lowFirst : {true, false}) {
        SourceBuffer b;
        ASSERT_TRUE(b.Create(800));
        std::uint8_t* x = b.Allocate(80);  // tail
        std::uint8_t* y = b.Allocate(80);  // just below x
        std::uint8_t* z = b.Allocate(80);  // just below y
        ASSERT_TRUE(x && y && z);
        (void)z;
        if (lowFirst) {
            b.GiveBack(y);
            b.GiveBack(x);
        } else {
            b.GiveBack(x);
            b.GiveBack(y);
        }
        // x and y form one free block behind z; the front block stays apart.
        EXPECT_EQ(FreeList(b), (List{{0, 1}, {1, 66}, {78, 22}})) << lowFirst;
        b.GiveBack(z);
        EXPECT_EQ(FreeList(b), (List{{0, 1}, {1, 99}})) << lowFirst;
        EXPECT_EQ(b.FreeUnits(), 99u);
    }
}

TEST(SourceBuffer, GivingBackTwiceOrJunkChangesNothing) {
    SourceBuffer b;
    ASSERT_TRUE(b.Create(800));
    std::uint8_t* x = b.Allocate(80);
    b.GiveBack(x);
    auto before = FreeList(b);
    b.GiveBack(x);
    b.GiveBack(nullptr);
    b.GiveBack(reinterpret_cast<std::uint8_t*>(&before));  // outside the area
    EXPECT_EQ(FreeList(b), before);
    EXPECT_EQ(b.FreeUnits(), 99u);
}

TEST(SourceBuffer, FullThenResetLaysTheAreaOutAgain) {
    SourceBuffer b;
    ASSERT_TRUE(b.Create(66560));
    int n = 0;
    while (b.Allocate(1000)) ++n;
    EXPECT_EQ(n, 66);                 // 126 units each of 8319
    EXPECT_EQ(b.FreeUnits(), 1u);     // remaining space reads 0
    EXPECT_EQ(b.Allocate(0), nullptr);
    b.Reset();
    EXPECT_EQ(b.FreeUnits(), 8319u);
    EXPECT_NE(b.Allocate(60000), nullptr);
    b.Destroy();
    EXPECT_EQ(b.Allocate(8), nullptr);
}

}  // namespace
