// The toolkit splits a large picture conversion into parts for its thread
// pool and waits for them. Once the pool is prepared, a conversion under an
// address-space limit that leaves no room for a new thread's stack still
// ends: it never waits for a thread that could not start.
#include "app/ToolkitThreads.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <malloc.h>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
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

// What a child that converts a picture of width x height under the limit
// ends with: 0 converted, 1 the conversion failed, 2 no thread ran, -1 when
// it was still waiting after a minute (it is then killed).
int ConvertInLimitedChild(int width, int height, double room)
{
    const pid_t child = fork();
    if (child == 0) {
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
    if (child < 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(ToolkitThreads, LargeConversionsEndWhenNoNewThreadFits)
{
    // Each picture is split into many parts; the room left is enough for
    // the converted picture but not for another thread's default stack.
    const struct {
        int width, height;
    } pictures[] = {{2000, 1000}, {1000, 3000}, {4000, 500}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height);
        const double room = 3.0 * picture.width * picture.height + (2 << 20);
        EXPECT_EQ(ConvertInLimitedChild(picture.width, picture.height, room), 0);
    }
}

TEST(ToolkitThreads, ThePoolKeepsTheThreadsItStarted)
{
    EXPECT_EQ(PrepareToolkitThreads(3), 3);
    EXPECT_FALSE(ToolkitThreadLost());
}

}  // namespace
