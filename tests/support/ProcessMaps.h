// Whether a process has a library mapped: its /proc/<pid>/maps names a file
// whose path contains the fragment ("liblapack", "vellumor-sound.so").
#pragma once

#include <sys/types.h>

bool ProcessMapsFile(pid_t pid, const char* fragment);
bool SelfMapsFile(const char* fragment);
