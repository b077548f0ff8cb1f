#include "app/LayerServices.h"
#include "app/LibrariesStayLoaded.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "formula/BallValue.h"
#include "support/FailingWrites.h"
#include "support/GlDisplay.h"
#include "support/TestApp.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>

// The window toolkit's libraries and the software OpenGL driver are not built
// with the thread sanitizer, so their own threads, atomics and locks look
// like races to it. Only a race with an access of those libraries' own is
// dropped, made inside them with none of the program's code on its stack (a
// thread of the toolkit's, handing on what the program gave it): one whose
// access the program's code makes is reported, whatever is on the other
// side, and so is one whose every access the program made through the
// toolkit (two threads of the program calling it on one object race in the
// toolkit's code).
// (A suppression by library name would match any frame of any stack, and so
// hide a race of the program's own that has the driver on its other side.)
extern "C" {
int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount,
                           int* mopCount, int* locCount, int* mutexCount, int* threadCount,
                           int* uniqueTidCount, void** sleepTrace, unsigned long traceSize);
int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** address, int* size,
                          int* write, int* atomic, void** trace, unsigned long traceSize);
int __tsan_get_report_loc(void* report, unsigned long index, const char** type, void** address,
                          unsigned long* start, unsigned long* size, int* tid, int* fd, int* suppressable,
                          void** trace, unsigned long traceSize);
}

namespace {

bool InLibrary(void* pc, const char* library)
{
    Dl_info info{};
    return dladdr(static_cast<char*>(pc) - 1, &info) && info.dli_fname && std::strstr(info.dli_fname, library);
}

bool InForeignLibrary(void* pc)
{
    static const char* const kLibraries[] = {"libQt6",        "libxcb",  "libglib-2.0", "libgobject-2.0", "libgio-2.0",
                                             "libfontconfig", "libgst",  "libpulse",    "swrast_dri.so"};
    for (const char* library : kLibraries)
        if (InLibrary(pc, library))
            return true;
    return false;
}

// Code the driver compiles at run time lies in no library: its frames are
// the driver's, whose own frames lie below them.
bool InGeneratedCode(void* pc)
{
    Dl_info info{};
    return !dladdr(static_cast<char*>(pc) - 1, &info) || !info.dli_fname;
}

bool InSanitizer(void* pc)
{
    return InLibrary(pc, "libtsan");
}

const void* LoadedAt(const void* code)
{
    Dl_info info{};
    return dladdr(code, &info) ? info.dli_fbase : nullptr;
}

// Where the test program itself was loaded: its own frames, the tests' and
// the program's code linked into it. Found before any thread starts: the
// report hook must read nothing another thread may be writing, or its read
// would start a report of its own, which waits on the first for ever.
const void* const ProgramBase = LoadedAt(reinterpret_cast<const void*>(&LoadedAt));

// A frame of the program's code: the test program's, or one of the
// program's libraries where the build makes them shared.
bool InProgram(void* pc)
{
    Dl_info info{};
    if (!dladdr(static_cast<char*>(pc) - 1, &info) || !info.dli_fname)
        return false;
    return info.dli_fbase == ProgramBase || std::strstr(info.dli_fname, "/libvl_") ||
           std::strncmp(info.dli_fname, "libvl_", 6) == 0;
}

// The allocator's entry points, the sanitizer's or a test's own operator new
// and delete in every form (sized, aligned, nothrow): an access made in them
// is the block's allocation (or its release), made for whoever called them.
struct AllocatorEntryPoint {
    const char* name;
    bool allocates;
};

constexpr AllocatorEntryPoint kAllocatorEntries[] = {
    {"malloc", true},
    {"calloc", true},
    {"realloc", true},
    {"reallocarray", true},
    {"aligned_alloc", true},
    {"posix_memalign", true},
    {"memalign", true},
    {"valloc", true},
    {"pvalloc", true},
    {"_Znwm", true},
    {"_Znam", true},
    {"_ZnwmRKSt9nothrow_t", true},
    {"_ZnamRKSt9nothrow_t", true},
    {"_ZnwmSt11align_val_t", true},
    {"_ZnamSt11align_val_t", true},
    {"_ZnwmSt11align_val_tRKSt9nothrow_t", true},
    {"_ZnamSt11align_val_tRKSt9nothrow_t", true},
    {"free", false},
    {"_ZdlPv", false},
    {"_ZdlPvm", false},
    {"_ZdaPv", false},
    {"_ZdaPvm", false},
    {"_ZdlPvRKSt9nothrow_t", false},
    {"_ZdaPvRKSt9nothrow_t", false},
    {"_ZdlPvSt11align_val_t", false},
    {"_ZdlPvmSt11align_val_t", false},
    {"_ZdaPvSt11align_val_t", false},
    {"_ZdaPvmSt11align_val_t", false},
    {"_ZdlPvSt11align_val_tRKSt9nothrow_t", false},
    {"_ZdaPvSt11align_val_tRKSt9nothrow_t", false},
};

const AllocatorEntryPoint* AllocatorEntry(void* pc)
{
    Dl_info info{};
    if (!dladdr(static_cast<char*>(pc) - 1, &info) || !info.dli_sname)
        return nullptr;
    // The sanitizer's stand-in for the C library's malloc and free is
    // exported under both names, and either may be the one found.
    const char* name = info.dli_sname;
    constexpr char kInterceptor[] = "__interceptor_";
    if (std::strncmp(name, kInterceptor, sizeof kInterceptor - 1) == 0)
        name += sizeof kInterceptor - 1;
    for (const AllocatorEntryPoint& entry : kAllocatorEntries)
        if (std::strcmp(name, entry.name) == 0)
            return &entry;
    return nullptr;
}

bool InAllocator(void* pc)
{
    const AllocatorEntryPoint* entry = AllocatorEntry(pc);
    return entry && entry->allocates;
}

// Whose an access is: the program's (its innermost frame), the toolkit's
// called by the program (the program's code lies below), the toolkit's own
// (an allocation or not), or nobody's known.
enum class Side { Foreign, Own, Unknown, ForeignAllocation, ForeignForProgram };

// The frames of an access's stack the sanitizer kept, innermost first.
constexpr int kTraceDepth = 64;

// The innermost frame of an access outside the allocator, the sanitizer's
// own interceptors and the tests' stand-in for write(), which passes every
// caller's calls through to them (null where none is), whether the access
// was an allocation, and whether a frame of the program's lies on its stack
// beyond that one. False where the report holds no such access.
bool AccessCaller(void* report, int index, void*& caller, bool& allocation, bool* programBelow = nullptr)
{
    void* trace[kTraceDepth] = {};
    int tid = 0, size = 0, write = 0, atomic = 0;
    void* address = nullptr;
    caller = nullptr;
    allocation = false;
    if (!__tsan_get_report_mop(report, index, &tid, &address, &size, &write, &atomic, trace, kTraceDepth))
        return false;
    for (void* pc : trace) {
        if (!pc)
            break;
        if (caller) {
            if (programBelow && InProgram(pc)) {
                *programBelow = true;
                break;
            }
            continue;
        }
        allocation = allocation || InAllocator(pc);
        if (AllocatorEntry(pc))
            continue;
        if (!InSanitizer(pc) && !InWriteStandIn(static_cast<char*>(pc) - 1) && !InGeneratedCode(pc)) {
            caller = pc;
            if (!programBelow)
                break;
        }
    }
    return true;
}

// Whose is the access, by its innermost frame (AccessCaller) and the frames
// below it. An access made so long ago that the sanitizer cannot restore
// its stack decides nothing.
Side AccessSide(void* report, int index)
{
    void* caller = nullptr;
    bool allocation = false, programBelow = false;
    if (!AccessCaller(report, index, caller, allocation, &programBelow))
        return Side::Own;
    if (!caller)
        return Side::Unknown;
    if (!InForeignLibrary(caller))
        return Side::Own;
    if (programBelow)
        return Side::ForeignForProgram;
    return allocation ? Side::ForeignAllocation : Side::Foreign;
}

// The first word of a block another thread may still be writing. The hook
// runs inside the sanitizer's report, holding its locks: a checked read
// here that raced would start a report of its own, which waits on those
// locks for ever.
__attribute__((noinline, no_sanitize("thread"))) void* FirstWordUnchecked(unsigned long start)
{
    return *reinterpret_cast<void* const*>(start);
}

// Whether the access (index) reads the header of an event the toolkit
// allocated (allocation, the other access): the first 16 bytes (the table
// pointer, the event's type and flags) of a block whose table pointer is the
// toolkit's, or the first 32 of a block the X connection's library
// allocated, an event as the X server sent it (each is 32 bytes, its type
// first), which a native event filter reads.
bool ReadsToolkitEventHeader(void* report, int index, int allocation)
{
    void* trace[1] = {};
    int tid = 0, size = 0, write = 0, atomic = 0;
    void* address = nullptr;
    if (!__tsan_get_report_mop(report, index, &tid, &address, &size, &write, &atomic, trace, 1) || write)
        return false;
    const char* type = nullptr;
    void* location = nullptr;
    unsigned long start = 0, length = 0;
    int owner = 0, fd = 0, suppressable = 0;
    if (!__tsan_get_report_loc(report, 0, &type, &location, &start, &length, &owner, &fd, &suppressable,
                               trace, 1) ||
        !type || std::strcmp(type, "heap") != 0)
        return false;
    void* allocator = nullptr;
    bool allocated = false;
    const bool xEvent = AccessCaller(report, allocation, allocator, allocated) && allocator &&
                        InLibrary(allocator, "libxcb");
    const unsigned long header = xEvent ? 32 : 16;
    const auto at = reinterpret_cast<unsigned long>(address);
    if (length < header || at < start || at + static_cast<unsigned long>(size) > start + header)
        return false;
    if (xEvent)
        return true;
    // The block is alive while its access is reported.
    void* table = FirstWordUnchecked(start);
    return table && InForeignLibrary(static_cast<char*>(table) + 1);
}

}  // namespace

namespace __tsan {
struct ReportDesc;
// The sanitizer asks this of every report before printing it.
bool OnReport(const ReportDesc* report, bool suppressed)
{
    if (suppressed)
        return true;
    void* rep = const_cast<ReportDesc*>(report);
    const char* description = nullptr;
    int count = 0, stacks = 0, mops = 0, locs = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep = nullptr;
    if (!__tsan_get_report_data(rep, &description, &count, &stacks, &mops, &locs, &mutexes, &threads, &tids,
                                &sleep, 1) ||
        !description || std::strcmp(description, "data-race") != 0 || mops < 2)
        return false;
    // An event the toolkit made on one of its threads and handed to ours
    // through its own event queue, whose locks the sanitizer cannot see: the
    // program's event filter reads the event's type (a native filter, an X
    // event's as the X connection read it). Only that is dropped,
    // a read of a toolkit object's header against the toolkit's allocation
    // of it; any other access of the program's to a toolkit block (a worker
    // writing a picture's pixels) is reported.
    if (mops == 2) {
        const Side first = AccessSide(rep, 0), second = AccessSide(rep, 1);
        if (first == Side::ForeignAllocation && second == Side::Own && ReadsToolkitEventHeader(rep, 1, 0))
            return true;
        if (second == Side::ForeignAllocation && first == Side::Own && ReadsToolkitEventHeader(rep, 0, 1))
            return true;
    }
    bool foreign = false, allForProgram = true;
    for (int i = 0; i < mops; ++i) {
        const Side side = AccessSide(rep, i);
        if (side == Side::Own)
            return false;
        allForProgram = allForProgram && side == Side::ForeignForProgram;
        foreign = foreign || side != Side::Unknown;
    }
    return foreign && !allForProgram;
}
}  // namespace __tsan

// The toolkit splits a large drawing or image conversion into parts for its
// thread pool and waits on a QSemaphore until every part is done: a clipped
// drawing of the graph pane's pixels is read so by the pool's threads, and
// the pane's next drawing writes them after the wait. The pool's queue and
// the semaphore work on futexes the sanitizer cannot see, so it is told what
// they order: what a thread did until it handed a part to the pool happens
// before the part runs, and everything before a release of a semaphore
// happens before the acquire that takes it. Nothing is dropped; an access
// that neither orders is still reported.
extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
}

namespace {

template <typename Fn>
Fn ToolkitCall(const char* symbol)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

// QThreadPool::start(std::function<void()>, int), by the name the toolkit's
// libraries call; the part is passed by address, as the ABI passes it. The
// pool keeps what it is given in a record it allocates inside the call and
// reads on its thread before anything of the part's own runs, through locks
// the sanitizer cannot see: so the pool is given a part with nothing to
// read (a function with no captures, kept inside the record), which takes
// the real part from a queue of ours under a lock the sanitizer sees, and
// the part's captures were made before the hand-over is marked. The pool
// frees its record once the part has run: so the part, once done, also
// waits for the call to have returned. A part the calling thread runs
// itself, inside the call, waits for nothing.
thread_local bool HandingOver = false;

namespace {

struct HandedPart {
    std::function<void()> work;
    std::atomic<bool> returned{false};
    std::atomic<int> holders{2};  // the call and the part's run
};

// The toolkit's pool threads may still take a part while the process ends
// and destroys its statics (a process that exits with drawing under way):
// the queue is never destroyed.
struct HandedQueue {
    std::mutex lock;
    std::deque<HandedPart*> parts;
};

HandedQueue& Handed()
{
    static auto* const queue = new HandedQueue;
    return *queue;
}

void LetGo(HandedPart* part)
{
    if (part->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete part;
}

void RunHandedPart()
{
    HandedPart* part = nullptr;
    {
        HandedQueue& handed = Handed();
        const std::lock_guard<std::mutex> hold(handed.lock);
        part = handed.parts.front();
        handed.parts.pop_front();
    }
    __tsan_acquire(part);
    part->work();
    if (!HandingOver) {
        while (!part->returned.load(std::memory_order_acquire))
            sched_yield();
    }
    LetGo(part);
}

}  // namespace

extern "C" void _ZN11QThreadPool5startESt8functionIFvvEEi(void* pool, std::function<void()>* part, int priority)
{
    static const auto real = ToolkitCall<void (*)(void*, std::function<void()>*, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    auto* handed = new HandedPart{std::move(*part)};
    __tsan_release(handed);
    {
        HandedQueue& queue = Handed();
        const std::lock_guard<std::mutex> hold(queue.lock);
        queue.parts.push_back(handed);
    }
    // A lambda, not the function's address: the pool's call of a pointer
    // would read it from the record, in code of ours.
    std::function<void()> run = [] { RunHandedPart(); };
    const bool outer = HandingOver;
    HandingOver = true;
    real(pool, &run, priority);
    HandingOver = outer;
    // The last the calling thread touches it.
    handed->returned.store(true, std::memory_order_release);
    LetGo(handed);
}

// QSemaphore::release(int), acquire(int), tryAcquire(int) and
// tryAcquire(int, int), by the names the toolkit's libraries call.
extern "C" void _ZN10QSemaphore7releaseEi(void* semaphore, int n)
{
    static const auto real = ToolkitCall<void (*)(void*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(semaphore);
    real(semaphore, n);
}

extern "C" void _ZN10QSemaphore7acquireEi(void* semaphore, int n)
{
    static const auto real = ToolkitCall<void (*)(void*, int)>("_ZN10QSemaphore7acquireEi");
    real(semaphore, n);
    __tsan_acquire(semaphore);
}

extern "C" bool _ZN10QSemaphore10tryAcquireEi(void* semaphore, int n)
{
    static const auto real = ToolkitCall<bool (*)(void*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(semaphore, n);
    if (taken)
        __tsan_acquire(semaphore);
    return taken;
}

extern "C" bool _ZN10QSemaphore10tryAcquireEii(void* semaphore, int n, int milliseconds)
{
    static const auto real = ToolkitCall<bool (*)(void*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(semaphore, n, milliseconds);
    if (taken)
        __tsan_acquire(semaphore);
    return taken;
}
#endif


int main(int argc, char** argv)
{
    // Tests see the same numeric locale the program sets at start-up.
    std::setlocale(LC_NUMERIC, "C");
    FallBackToOffscreenWithoutDisplay();
    HoldDisplayConnection();
    RegisterLayerServices();
    // Tests that make the program's own application object skip TestApp.
    RefuseNewInstances();
    // A whole run with the proof's processor time cut (VL_PROOF_TIME_SCALE=0.33)
    // sees what a processor that much slower would show.
    if (const char* scale = std::getenv("VL_PROOF_TIME_SCALE"))
        SetProofTimeScale(std::strtod(scale, nullptr));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The graph workers end here, as the program's own end stops them, and
    // free what each keeps for its thread. Left running, they were seen by
    // the address sanitizer's leak check as threads it had no record of (a
    // long run outlives the system's thread numbers, which come round again
    // after 32768), so it read neither their stacks nor their thread-local
    // blocks, and reported every block a worker kept as lost.
    StopWorkerPool();
    return result;
}
