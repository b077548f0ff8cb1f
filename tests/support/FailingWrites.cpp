#include "support/FailingWrites.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex Lock;
std::string Folder;  // with a trailing '/'; empty while nothing is watched
int Failing = 0;
DiskFault Fault = DiskFault::Full;
std::atomic<int> Writes{0};
bool DiskFull = false;

bool Watched(int fd)
{
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 && static_cast<size_t>(n) > Folder.size() && std::memcmp(target, Folder.data(), Folder.size()) == 0;
}

ssize_t RealWrite(int fd, const void* bytes, size_t count)
{
    return syscall(SYS_write, fd, bytes, count);
}

}  // namespace

void FailWritesUnder(const QString& folder, int failingWrite, DiskFault fault)
{
    std::lock_guard<std::mutex> hold(Lock);
    Folder = folder.toStdString() + '/';
    Failing = failingWrite;
    Fault = fault;
    Writes = 0;
    DiskFull = false;
}

void StopFailingWrites()
{
    std::lock_guard<std::mutex> hold(Lock);
    Folder.clear();
    Writes = 0;
    DiskFull = false;
}

int WatchedWrites()
{
    return Writes;
}

// Stand in for the C library's calls; every part of the process, the
// toolkit included, reaches them through these.
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    std::unique_lock<std::mutex> hold(Lock);
    if (Folder.empty() || !Watched(fd)) {
        hold.unlock();
        return RealWrite(fd, bytes, count);
    }
    const int n = ++Writes;
    if (DiskFull) {
        errno = ENOSPC;
        return -1;
    }
    if (n != Failing || Fault == DiskFault::SyncLost)
        return RealWrite(fd, bytes, count);
    DiskFull = true;
    if (Fault == DiskFault::PartFull && count > 1)
        return RealWrite(fd, bytes, count / 2);
    errno = ENOSPC;
    return -1;
}

extern "C" int fsync(int fd)
{
    std::unique_lock<std::mutex> hold(Lock);
    if (!Folder.empty() && Fault == DiskFault::SyncLost && Failing > 0 && Writes >= Failing && Watched(fd)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}
