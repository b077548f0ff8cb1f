#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/PoolPages.h"
#include "support/BudgetRefusal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Runs the work on a thread of its own, as the analysis thread takes pages.
template <class Work>
void OnAnotherThread(Work work)
{
    std::thread(work).join();
}

// Pages of three slabs' worth taken on one thread and given back on the
// first, as the interface thread frees the trees the analysis thread copied:
// each page whole and apart from every other, the budget charged exactly
// what was asked and given all of it back, and the slabs unmapped.
TEST(PoolPagesTest, PagesTakenOnOneThreadAndGivenOnAnotherBalanceTheBudget)
{
    const double budget = MemoryBudgetCount();
    const uint64_t out = PoolPageBytesOut();
    const int32_t slabs = PoolPageSlabs();
    const uint32_t sizes[] = {kPoolPageBytes, 4080, 1000};
    constexpr int kPages = 1500;
    std::vector<unsigned char*> pages;
    double charged = 0;
    OnAnotherThread([&] {
        for (int k = 0; k < kPages; ++k) {
            const uint32_t bytes = sizes[k % 3];
            auto* page = static_cast<unsigned char*>(TakePoolPage(bytes));
            ASSERT_NE(page, nullptr) << k;
            if (kPoolPagesFromSlabs) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % kPoolPageBytes, 0u) << k;
            }
            std::memset(page, k & 0xff, bytes);
            pages.push_back(page);
            charged += bytes;
        }
    });
    ASSERT_EQ(pages.size(), size_t{kPages});
    EXPECT_EQ(std::set<unsigned char*>(pages.begin(), pages.end()).size(), pages.size());
    for (int k = 0; k < kPages; ++k) {
        const unsigned char want = k & 0xff;
        EXPECT_TRUE(pages[k][0] == want && pages[k][sizes[k % 3] - 1] == want) << "page " << k << " overwritten";
    }
    EXPECT_EQ(MemoryBudgetCount(), budget + charged);
    if (kPoolPagesFromSlabs) {
        EXPECT_EQ(PoolPageBytesOut(), out + uint64_t{kPages} * kPoolPageBytes);
        EXPECT_GE(PoolPageSlabs(), slabs + 2);
    }
    for (int k = 0; k < kPages; ++k)
        GivePoolPage(pages[k], sizes[k % 3]);
    EXPECT_EQ(MemoryBudgetCount(), budget);
    EXPECT_EQ(PoolPageBytesOut(), out);
    EXPECT_EQ(PoolPageSlabs(), slabs);
}

// Beside a page that keeps its slab mapped; a slab wholly free goes back.
TEST(PoolPagesTest, APageGivenBackIsTakenNextAndAFreeSlabIsUnmapped)
{
    OnAnotherThread([] {
        const int32_t slabs = PoolPageSlabs();
        void* keep = TakePoolPage(kPoolPageBytes);
        void* first = TakePoolPage(kPoolPageBytes);
        ASSERT_TRUE(keep && first);
        GivePoolPage(first, kPoolPageBytes);
        void* again = TakePoolPage(kPoolPageBytes);
        if (kPoolPagesFromSlabs) {
            EXPECT_EQ(again, first);
        }
        GivePoolPage(again, kPoolPageBytes);
        GivePoolPage(keep, kPoolPageBytes);
        EXPECT_EQ(PoolPageSlabs(), slabs);
    });
}

// The first thread's pages are its heap's blocks, not counted as pool pages:
// given back by another thread all the same.
TEST(PoolPagesTest, TheFirstThreadsPagesAreHeapBlocks)
{
    const double budget = MemoryBudgetCount();
    const uint64_t out = PoolPageBytesOut();
    void* page = TakePoolPage(2000);
    ASSERT_NE(page, nullptr);
    std::memset(page, 1, 2000);
    EXPECT_EQ(PoolPageBytesOut(), out);
    EXPECT_EQ(MemoryBudgetCount(), budget + 2000);
    OnAnotherThread([page] { GivePoolPage(page, 2000); });
    EXPECT_EQ(MemoryBudgetCount(), budget);
}

// A refused page, planned or for want of budget, is null, counted as a
// refusal on the thread and charges nothing; the next take is served.
TEST(PoolPagesTest, ARefusedPageIsNullAndChargesNothing)
{
    OnAnotherThread([] {
        const double budget = MemoryBudgetCount();
        const uint32_t refusals = RefusalsOnThisThread();
        {
            BudgetRefusal refusal;
            EXPECT_EQ(TakePoolPage(kPoolPageBytes), nullptr);
        }
        PlanBudgetRefusals(1, false);
        EXPECT_EQ(TakePoolPage(kPoolPageBytes), nullptr);
        void* served = TakePoolPage(kPoolPageBytes);
        EndBudgetRefusals();
        EXPECT_EQ(RefusalsOnThisThread(), refusals + 2);
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(MemoryBudgetCount(), budget + kPoolPageBytes);
        GivePoolPage(served, kPoolPageBytes);
        EXPECT_EQ(MemoryBudgetCount(), budget);
    });
}

}  // namespace
