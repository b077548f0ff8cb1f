// The toolkit splits a large picture conversion into parts for its thread
// pool and waits for them. Once the pool is prepared, a conversion under an
// address-space limit that leaves no room for a new thread's stack still
// ends: it never waits for a thread that could not start.
#include "app/ToolkitThreads.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <malloc.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

double MappedBytes()
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Converts a picture of width x height under an address-space limit that
// leaves room bytes, and ends the process: 0 converted, 1 the conversion
// failed, 2 no thread ran; the alarm ends it while it still waits after a
// minute.
[[noreturn]] void ConvertUnderLimit(int width, int height, double room)
{
    alarm(60);
    // The pool's threads run on after it is prepared, and a thread's
    // first allocation may reserve an arena of its own: one reserved
    // between the measure below and the limit took the picture's room.
    mallopt(M_ARENA_MAX, 1);
    if (PrepareToolkitThreads(4) == 0)
        _exit(2);
    QImage source(width, height, QImage::Format_ARGB32);
    source.fill(0xff336699);
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = static_cast<rlim_t>(MappedBytes() + room);
    setrlimit(RLIMIT_AS, &space);
    const QImage converted = source.convertToFormat(QImage::Format_RGB888);
    _exit(converted.isNull() || converted.pixel(width - 1, height - 1) != 0xff336699 ? 1 : 0);
}

TEST(ToolkitThreads, LargeConversionsEndWhenNoNewThreadFits)
{
    // Each conversion runs in a fresh start of this program: a child forked
    // from a process whose earlier tests had the pool start threads took
    // over a pool that counted threads the child does not have, and waited
    // for them (the test program run whole failed so).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each picture is split into many parts; the room left is enough for
    // the converted picture but not for another thread's default stack.
    const struct {
        int width, height;
    } pictures[] = {{2000, 1000}, {1000, 3000}, {4000, 500}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height);
        const double room = 3.0 * picture.width * picture.height + (2 << 20);
        EXPECT_EXIT(ConvertUnderLimit(picture.width, picture.height, room), testing::ExitedWithCode(0), "");
    }
}

TEST(ToolkitThreads, ThePoolKeepsTheThreadsItStarted)
{
    // The program prepares the pool with its application made, as here:
    // the toolkit has no pool once an earlier test's application ended.
    static int argc = 1;
    static char name[] = "vellumor-test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(PrepareToolkitThreads(3), 3);
    EXPECT_FALSE(ToolkitThreadLost());
}

}  // namespace
