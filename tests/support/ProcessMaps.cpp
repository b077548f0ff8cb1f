/*
 * Reads /proc/<pid>/maps a line at a time looking for the fragment; a file that cannot be opened
 * yields no lines, so the answer is false.
 */
#include "support/ProcessMaps.h"

#include <fstream>
#include <string>
#include <unistd.h>

bool ProcessMapsFile(pid_t pid, const char* fragment)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

bool SelfMapsFile(const char* fragment)
{
    return ProcessMapsFile(getpid(), fragment);
}
