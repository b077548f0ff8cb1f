/*
 * Reads this process' processor clocks and its /proc entries for the benchmarks that drive the
 * main window, and gives them a scratch folder and a file writer. Processor time comes from
 * clock_gettime, for the whole process, for the calling thread, or summed over the threads found
 * by name under /proc/self/task. Memory comes from the text lines of /proc/self/status. The folder
 * is made on first use and lasts until the process ends.
 */
#include "bench/support/WindowBenchStart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>

namespace {

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    // Whole seconds plus nanoseconds, so 2 s and 500000000 ns give 2.5.
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

double ProcessCpuSeconds()
{
    return Seconds(CLOCK_PROCESS_CPUTIME_ID);
}

double ThreadCpuSeconds()
{
    return Seconds(CLOCK_THREAD_CPUTIME_ID);
}

double NamedThreadsCpuSeconds(const char* name)
{
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    // The "." and ".." entries read as 0 and are skipped, so only numbered thread folders count.
    while (const dirent* entry = readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid <= 0)
            continue;
        std::ifstream comm("/proc/self/task/" + std::string(entry->d_name) + "/comm");
        std::string threadName;
        // The comparison is exact, so a name longer than the kernel keeps for a thread never
        // matches.
        if (!std::getline(comm, threadName) || threadName != name)
            continue;
        // The thread's own processor clock, as the kernel numbers it.
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    closedir(tasks);
    return total;
}

double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0)
            return std::stod(line.substr(name.size())) / 1024;
    }
    return 0;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void UseOffscreenUnlessTold()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString BenchFilePath(const QString& name)
{
    // Made on first call; the folder and its files go when the static is destroyed at exit.
    static QTemporaryDir folder;
    return folder.filePath(name);
}

bool WriteBenchFile(const QString& path, const std::string& text)
{
    QFile file(path);
    // False when the file cannot be opened or fewer bytes were written than the text holds.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}
