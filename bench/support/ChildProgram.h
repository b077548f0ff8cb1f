// Starts the program (or a reference program) as a user would, but with a
// settings folder of its own, so that no run reads or leaves the user's
// preferences.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Starts path with the arguments, HOME and the XDG folders (the runtime one
// too) under home and
// the extra variables ("NAME=value") set, its standard output sent to
// outputFd (or to /dev/null for -1). The child's id, or -1 when it could not
// be started.
pid_t SpawnWithOwnSettings(const std::string& path, const std::string& home, const std::vector<std::string>& extra,
                           int outputFd, std::vector<std::string> arguments = {});
