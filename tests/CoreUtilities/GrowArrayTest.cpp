#include "CoreUtilities/GrowArray.h"
#include "CoreUtilities/SpareArray.h"

#include "support/BudgetRefusal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pair8 {
    int32_t a, b;
};
struct Pair16 {
    double x, y;
};

// Element number i of each element size, distinct in every byte.
template <typename T>
T Element(int32_t i);
template <>
uint32_t Element<uint32_t>(int32_t i)
{
    return 0x01000000u * static_cast<uint32_t>(i + 1) + static_cast<uint32_t>(i);
}
template <>
Pair8 Element<Pair8>(int32_t i)
{
    return {i, -i};
}
template <>
Pair16 Element<Pair16>(int32_t i)
{
    return {i * 0.5, -i * 0.25};
}

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
class GrowArrayTest : public testing::Test {
protected:
    GrowArray<T> array;
    void TearDown() override { array.Clear(); }
};

// One element type for each of the three sizes.
static_assert(std::is_same_v<GrowArray4<uint32_t>, GrowArray<uint32_t>>);
static_assert(std::is_same_v<GrowArray8<Pair8>, GrowArray<Pair8>>);
static_assert(std::is_same_v<GrowArray16<Pair16>, GrowArray<Pair16>>);
using ElementTypes = testing::Types<uint32_t, Pair8, Pair16>;

template <typename T>
class EverySize : public GrowArrayTest<T> {};
TYPED_TEST_SUITE(EverySize, ElementTypes);

TYPED_TEST(EverySize, CapacityDoublesFromSixteenAndKeepsContents)
{
    using T = TypeParam;
    auto& array = this->array;
    const double before = MemoryBudgetCount();
    struct Step {
        int32_t pushes, capacity;
    };
    // After the given number of pushes, the capacity.
    const Step steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {100, 128}};
    int32_t pushed = 0;
    for (const Step& step : steps) {
        for (; pushed < step.pushes; ++pushed)
            ASSERT_EQ(array.Push(Element<T>(pushed)), 0);
        EXPECT_EQ(array.count, step.pushes);
        EXPECT_EQ(array.capacity, step.capacity) << "after " << step.pushes << " pushes";
        EXPECT_EQ(MemoryBudgetCount() - before, static_cast<double>(step.capacity) * sizeof(T));
        for (int32_t i = 0; i < pushed; ++i)
            ASSERT_TRUE(SameBytes(array[i], Element<T>(i))) << "element " << i;
    }
    EXPECT_EQ(array.Clear(), 0);
    EXPECT_EQ(array.storage, nullptr);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(MemoryBudgetCount(), before);
}

TYPED_TEST(EverySize, RefusedPushLeavesArrayAsItWas)
{
    using T = TypeParam;
    auto& array = this->array;
    // Empty, and full at 16: both pushes need a new block.
    for (int32_t filled : {0, 16}) {
        for (int32_t i = array.count; i < filled; ++i)
            ASSERT_EQ(array.Push(Element<T>(i)), 0);
        T* storage = array.storage;
        const int32_t capacity = array.capacity;
        {
            BudgetRefusal refusal;
            EXPECT_FALSE(array.Grow());
            EXPECT_EQ(array.Push(Element<T>(filled)), 1);
        }
        EXPECT_EQ(array.storage, storage);
        EXPECT_EQ(array.count, filled);
        EXPECT_EQ(array.capacity, capacity);
        for (int32_t i = 0; i < filled; ++i)
            ASSERT_TRUE(SameBytes(array[i], Element<T>(i)));
        // Memory is back: the same push goes through.
        EXPECT_EQ(array.Push(Element<T>(filled)), 0);
        EXPECT_EQ(array.count, filled + 1);
        array.RemoveAt(filled);
    }
}

using GrowArray4Test = GrowArrayTest<uint32_t>;

TEST_F(GrowArray4Test, RemoveAtClosesTheGapAndKeepsStorage)
{
    for (uint32_t v : {10u, 11u, 12u, 13u})
        ASSERT_EQ(array.Push(v), 0);
    uint32_t* storage = array.storage;
    array.RemoveAt(1);
    array.RemoveAt(2);  // the last element
    ASSERT_EQ(array.count, 2);
    EXPECT_EQ(array[0], 10u);
    EXPECT_EQ(array[1], 12u);
    EXPECT_EQ(array.storage, storage);
    EXPECT_EQ(array.capacity, 16);
}

TEST_F(GrowArray4Test, ShrinkToCountKeepsTheElementsInABlockOfTheirSize)
{
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(array.Push(i + 100), 0);
    ASSERT_EQ(array.capacity, 32);
    array.ShrinkToCount();
    ASSERT_EQ(array.count, 20);
    EXPECT_EQ(array.capacity, 20);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(array[static_cast<int32_t>(i)], i + 100);
    array.count = 0;
    array.ShrinkToCount();
    EXPECT_EQ(array.storage, nullptr);
    EXPECT_EQ(array.capacity, 0);
}

TEST_F(GrowArray4Test, PushOfOwnElementSurvivesTheMove)
{
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(array.Push(i + 100), 0);
    // The pushed reference points into the block that growing replaces.
    ASSERT_EQ(array.Push(array[3]), 0);
    EXPECT_EQ(array[16], 103u);
}

struct Counted {
    static int destroyed;
    ~Counted() { ++destroyed; }
};
int Counted::destroyed = 0;

TEST(GrowArray4Pointers, DeleteCompiledFormulasDeletesEveryElementAndClears)
{
    GrowArray4<Counted*> list;
    Counted::destroyed = 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(list.Push(i == 5 ? nullptr : new Counted), 0);
    list.DeleteCompiledFormulas();
    EXPECT_EQ(Counted::destroyed, 19);
    EXPECT_EQ(list.storage, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
}

}  // namespace

// A thread's spare arrays, on a thread of their own so that its end is seen:
// an array ended and another made takes the same storage, kept out of the
// budget's count between; arrays made inside others take storages of their
// own, as many as are kept and then new ones; a storage past the size kept,
// or past the number kept, goes back; the thread's end frees what it kept,
// the count where it began.
TEST(SpareArrayTest, AThreadKeepsAFewSmallStoragesForItsNextCallsAndFreesThemAsItEnds)
{
    std::vector<std::string> faults;
    const double start = MemoryBudgetCount();
    std::thread([&] {
        const auto fault = [&](bool ok, const char* what) {
            if (!ok)
                faults.push_back(what);
        };
        const auto fill = [](GrowArray<uint32_t>& array, int32_t n) {
            for (int32_t i = 0; i < n; ++i) {
                if (array.Push(static_cast<uint32_t>(i)) != 0)
                    return false;
            }
            return true;
        };
        const uint32_t* first = nullptr;
        {
            SpareArray<uint32_t> array;
            fault(fill(array, 100), "first fill");
            first = array.storage;
        }
        fault(MemoryBudgetCount() == start, "a kept storage counted");
        {
            SpareArray<uint32_t> again;
            fault(again.storage == first && again.count == 0, "the kept storage not taken again, empty");
            fault(MemoryBudgetCount() > start, "a storage taken again not counted");
            fault(fill(again, 100), "second fill");
        }
        // Six inside one another: each its own storage; four are kept.
        {
            std::vector<std::unique_ptr<SpareArray<uint32_t>>> nested;
            std::set<const uint32_t*> storages;
            for (int i = 0; i < 6; ++i) {
                nested.push_back(std::make_unique<SpareArray<uint32_t>>());
                fault(fill(*nested.back(), 10), "nested fill");
                storages.insert(nested.back()->storage);
            }
            fault(storages.size() == 6, "nested arrays sharing a storage");
            while (!nested.empty())
                nested.pop_back();
        }
        fault(MemoryBudgetCount() == start, "nested storages counted after their end");
        {
            SpareArray<uint32_t> large;
            fault(fill(large, static_cast<int32_t>(kSpareArrayBytes / sizeof(uint32_t)) + 1), "large fill");
        }
        fault(MemoryBudgetCount() == start, "a large storage counted after its end");
    }).join();
    EXPECT_EQ(MemoryBudgetCount(), start);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}
