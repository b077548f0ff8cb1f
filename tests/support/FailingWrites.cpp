#include "support/FailingWrites.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

// The stand-ins lie in a section of their own, so that a report of the
// thread sanitizer can look through them to the code that called write().
#define VL_STAND_IN __attribute__((section("vl_write_stand_ins"), noinline))
extern "C" const char __start_vl_write_stand_ins[], __stop_vl_write_stand_ins[];

namespace {

std::mutex Lock;
// Set while a folder is watched; calls made while it is clear take no lock,
// so that a process forked meanwhile cannot meet the lock held.
std::atomic<bool> Armed{false};
std::string Folder;  // with a trailing '/'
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

// The calls these stand in for: the C library's, or a sanitizer's that
// watches them.
template <typename Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

VL_STAND_IN ssize_t RealWrite(int fd, const void* bytes, size_t count)
{
    static const auto call = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return call(fd, bytes, count);
}

VL_STAND_IN int RealSync(int fd)
{
    static const auto call = Next<int (*)(int)>("fsync");
    return call(fd);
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
    Armed = true;
}

void StopFailingWrites()
{
    std::lock_guard<std::mutex> hold(Lock);
    Armed = false;
    Folder.clear();
    Writes = 0;
    DiskFull = false;
}

int WatchedWrites()
{
    return Writes;
}

bool InWriteStandIn(const void* pc)
{
    const char* at = static_cast<const char*>(pc);
    return at >= __start_vl_write_stand_ins && at < __stop_vl_write_stand_ins;
}

// Stand in for the C library's calls; every part of the process, the
// toolkit included, reaches them through these.
extern "C" VL_STAND_IN ssize_t write(int fd, const void* bytes, size_t count)
{
    if (!Armed)
        return RealWrite(fd, bytes, count);
    std::unique_lock<std::mutex> hold(Lock);
    if (!Armed || !Watched(fd)) {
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

extern "C" VL_STAND_IN int fsync(int fd)
{
    if (Armed) {
        std::lock_guard<std::mutex> hold(Lock);
        if (Armed && Fault == DiskFault::SyncLost && Failing > 0 && Writes >= Failing && Watched(fd)) {
            errno = EIO;
            return -1;
        }
    }
    return RealSync(fd);
}
