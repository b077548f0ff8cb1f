// A graph worker that cannot get memory from the C++ library (operator new
// throws, as it does once the address space is used up) while a person
// graphs a curve: the graph is refused with the memory message, the process
// lives on, and the window takes the next edit and graphs it.
#include "support/MainWindowDriver.h"

#include "CoreUtilities/FailureCodes.h"
#include "document/DocState.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {

// While raised, every operator new on a graph worker fails.
std::atomic<bool> WorkerAllocationsFail{false};
std::atomic<int> WorkerAllocationsRefused{0};

bool RefusedHere()
{
    if (!WorkerAllocationsFail.load(std::memory_order_relaxed))
        return false;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::strcmp(name, "GraphWorker") != 0)
        return false;
    WorkerAllocationsRefused.fetch_add(1);
    return true;
}

}  // namespace

void* operator new(std::size_t size)
{
    void* block = RefusedHere() ? nullptr : std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return RefusedHere() ? nullptr : std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

int GraphCount(MainWindowDriver& window)
{
    auto* graphs = static_cast<GraphSet*>(window.Doc()->Graphs);
    return graphs ? graphs->equationGraphs.count : 0;
}

TEST(WorkerShortage, TheGraphIsRefusedWithTheMessageAndTheWindowGoesOn)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=sin(x)"));
    WorkerAllocationsFail = true;
    window.Type(QStringLiteral("{RET}"));
    const bool told = window.RunUntil([&] { return !window.messages.empty(); }, 30);
    WorkerAllocationsFail = false;
    ASSERT_GT(WorkerAllocationsRefused.load(), 0) << "no worker asked for memory";
    ASSERT_TRUE(told);
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], GetMessageText(FailureOutOfMemory));
    EXPECT_EQ(GraphCount(window), 0) << "the refused graph is still shown";

    // Memory back, the next edit graphs as ever, without a word.
    window.Type(QStringLiteral("+1"));
    ASSERT_TRUE(window.Draw());
    EXPECT_EQ(GraphCount(window), 1);
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.Doc()->Graphs->AreAllComplete());
}

}  // namespace
