/* Loaded before the program (LD_PRELOAD) by the memory tests: the machine
 * seems to have VL_PROCESSORS processors, as a large server has, so that a
 * thread started per processor meets the address-space limit there too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <unistd.h>

static int Processors(void)
{
    const char* text = getenv("VL_PROCESSORS");
    return text ? atoi(text) : 0;
}

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set)
{
    int (*real)(pid_t, size_t, cpu_set_t*) = (int (*)(pid_t, size_t, cpu_set_t*))dlsym(RTLD_NEXT, "sched_getaffinity");
    const int result = real(pid, size, set);
    const int n = Processors();
    if (result == 0 && n > 0 && (size_t)n <= size * 8) {
        CPU_ZERO_S(size, set);
        for (int i = 0; i < n; ++i)
            CPU_SET_S(i, size, set);
    }
    return result;
}

long sysconf(int name)
{
    long (*real)(int) = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
    const int n = Processors();
    if (n > 0 && (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF))
        return n;
    return real(name);
}

int get_nprocs(void)
{
    const int n = Processors();
    return n > 0 ? n : (int)sysconf(_SC_NPROCESSORS_ONLN);
}

int get_nprocs_conf(void)
{
    return get_nprocs();
}
