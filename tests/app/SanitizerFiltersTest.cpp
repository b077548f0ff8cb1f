// The sanitizers' filters (tests/lsan.supp and the thread sanitizer's report
// hook in the test main) may drop only what is not the program's own. Each
// case plants a fault of the program's that runs through the toolkit, in a
// fresh start of this program, and the sanitizer of the build must report
// it: a block the program loses through a toolkit clone, a race of the
// program's on a block the toolkit or the X connection's library allocated,
// and two threads of the program calling the toolkit on one object.
// A build without the sanitizer
// has nothing to check and says so.
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <unistd.h>


namespace {

#if defined(__SANITIZE_ADDRESS__)
// Kept out of line, so that the lost pointers are the program's frames'.
[[gnu::noinline]] void LoseToolkitClones()
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QEvent* keyCopy = key.clone();
    QTextDocument text(QStringLiteral("a text block"));
    QTextDocument* textCopy = text.clone();
    // Only their addresses' parity survives: nothing holds the copies.
    volatile std::uintptr_t parity = (reinterpret_cast<std::uintptr_t>(keyCopy) ^
                                      reinterpret_cast<std::uintptr_t>(textCopy)) & 1;
    (void)parity;
}
#endif

#if defined(__SANITIZE_THREAD__)
// The interface thread makes a picture and hands its pixels to a worker
// through a flag that orders nothing; the worker writes one. Only the pixels
// are handed over, so that the one race is the worker's write against the
// toolkit's allocation of them.
[[gnu::noinline]] void WritePixelUnordered()
{
    std::atomic<uchar*> handed{nullptr};
    std::thread worker([&handed] {
        uchar* pixels = nullptr;
        while (!(pixels = handed.load(std::memory_order_relaxed)))
            std::this_thread::yield();
        *reinterpret_cast<std::uint32_t*>(pixels) = 0xff00ff00u;
    });
    QImage image(64, 64, QImage::Format_RGB32);
    handed.store(image.bits(), std::memory_order_relaxed);
    worker.join();
}

// The same with an event the toolkit allocates (its copy of a key event,
// made by its own operator new): the worker marks it ignored, a write of the
// program's own into the toolkit's block.
[[gnu::noinline]] void MarkEventUnordered()
{
    std::atomic<QEvent*> handed{nullptr};
    std::thread worker([&handed] {
        QEvent* event = nullptr;
        while (!(event = handed.load(std::memory_order_relaxed)))
            std::this_thread::yield();
        event->ignore();
    });
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QEvent* copy = key.clone();
    handed.store(copy, std::memory_order_relaxed);
    worker.join();
    delete copy;
}

// The other way round: a worker has the toolkit allocate a picture and
// hands its pixels to the interface thread, which reads one near their head:
// a read of the head of a toolkit block against the toolkit's allocation,
// as an event filter's read of an event's type is, but of no toolkit
// object. (The picture's size is odd, so that its block is none a toolkit
// object left behind.) The report must end: the filter's own look at the
// block must not race again from inside it.
[[gnu::noinline]] void ReadPixelUnordered()
{
    std::atomic<const uchar*> handed{nullptr};
    std::atomic<bool> read{false};
    std::thread worker([&handed, &read] {
        const QImage image(61, 67, QImage::Format_RGB32);
        handed.store(image.constBits(), std::memory_order_relaxed);
        while (!read.load(std::memory_order_relaxed))
            std::this_thread::yield();
    });
    const uchar* pixels = nullptr;
    while (!(pixels = handed.load(std::memory_order_relaxed)))
        std::this_thread::yield();
    // The third, in the block's second word: the sanitizer marks the word a
    // report is about, so that only a look at another word could race again.
    volatile std::uint32_t third = reinterpret_cast<const std::uint32_t*>(pixels)[2];
    (void)third;
    read.store(true, std::memory_order_relaxed);
    worker.join();
}

// Two threads of the program call the toolkit on one object without a lock:
// both fill the same bytes, and the race's accesses are made in the
// toolkit's code, with the program's below them on both stacks.
[[gnu::noinline]] void FillBytesUnordered()
{
    QByteArray bytes(256, 'a');
    std::atomic<int> ready{0};
    const auto fill = [&bytes, &ready](char c) {
        ready.fetch_add(1, std::memory_order_relaxed);
        while (ready.load(std::memory_order_relaxed) < 2)
            std::this_thread::yield();
        bytes.fill(c);
    };
    std::thread first(fill, 'b'), second(fill, 'c');
    first.join();
    second.join();
}

// The same with a reply the X connection's library allocated, as it
// allocates every event it reads: the worker writes the reply's type, where
// a native event filter only reads an event's.
[[gnu::noinline]] void WriteXReplyUnordered()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::atomic<xcb_get_input_focus_reply_t*> handed{nullptr};
    std::thread worker([&handed] {
        xcb_get_input_focus_reply_t* got = nullptr;
        while (!(got = handed.load(std::memory_order_relaxed)))
            std::this_thread::yield();
        got->response_type = 0;
    });
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        std::abort();
    handed.store(reply, std::memory_order_relaxed);
    worker.join();
    std::free(reply);
    xcb_disconnect(connection);
}
#endif

}  // namespace

TEST(SanitizerFilters, AProgramLeakThroughToolkitClonesIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The leak check runs at the exit; under the address sanitizer it ends
    // the process with the sanitizer's own failing status.
    EXPECT_EXIT((LoseToolkitClones(), std::exit(0)), [](int status) { return status != 0; },
                "LeakSanitizer(.|\n)*(QKeyEvent::clone|QTextDocument::clone)");
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

TEST(SanitizerFilters, AProgramRaceOnAToolkitAllocationIsReported)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((WritePixelUnordered(), std::exit(0)), testing::ExitedWithCode(66),
                "ThreadSanitizer: data race(.|\n)*WritePixelUnordered");
    EXPECT_EXIT((MarkEventUnordered(), std::exit(0)), testing::ExitedWithCode(66),
                "ThreadSanitizer: data race(.|\n)*MarkEventUnordered");
    EXPECT_EXIT((FillBytesUnordered(), std::exit(0)), testing::ExitedWithCode(66),
                "ThreadSanitizer: data race(.|\n)*FillBytesUnordered");
    // A report that waited on itself would hang: the alarm ends it.
    EXPECT_EXIT((alarm(120), ReadPixelUnordered(), std::exit(0)), testing::ExitedWithCode(66),
                "ThreadSanitizer: data race(.|\n)*ReadPixelUnordered");
    // On the X display the tests run on.
    if (std::getenv("DISPLAY")) {
        EXPECT_EXIT((WriteXReplyUnordered(), std::exit(0)), testing::ExitedWithCode(66),
                    "ThreadSanitizer: data race(.|\n)*WriteXReplyUnordered");
    }
#else
    GTEST_SKIP() << "built without the thread sanitizer";
#endif
}
