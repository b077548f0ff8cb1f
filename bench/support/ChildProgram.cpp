/*
 * Starts a program with posix_spawn, with HOME and the XDG folders pointed inside a given folder
 * and extra variables added. Its standard output goes to the given descriptor, or to /dev/null
 * when that is negative. Returns the child's pid, or -1 if the spawn fails.
 */
#include "ChildProgram.h"

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

pid_t SpawnWithOwnSettings(const std::string& path, const std::string& home, const std::vector<std::string>& extra,
                           int outputFd, std::vector<std::string> arguments)
{
    // The runtime folder holds the socket another copy's start hands its
    // file to: on a machine where others run the program, a start would
    // otherwise hand the document to one of theirs and be timed at rest.
    const std::string runtime = home + "/runtime";
    // mkdir failures, such as a folder that already exists, are ignored. Only home and runtime are
    // made here; the config, data, state and cache folders are not.
    mkdir(home.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> settings = {"HOME=" + home,
                                         "XDG_CONFIG_HOME=" + home + "/config",
                                         "XDG_DATA_HOME=" + home + "/data",
                                         "XDG_STATE_HOME=" + home + "/state",
                                         "XDG_CACHE_HOME=" + home + "/cache",
                                         "XDG_RUNTIME_DIR=" + runtime};
    settings.insert(settings.end(), extra.begin(), extra.end());
    std::vector<char*> env;
    // An inherited variable is dropped when it matches a setting's name up to and including '='.
    // For example, HOME=/tmp/x replaces an inherited HOME=… but keeps HOMEPATH=….
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& s : settings)
            replaced |= std::strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(*e);
    }
    for (std::string& s : settings)
        env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not carry close-on-exec, so a pipe end opened with O_CLOEXEC still
    // reaches the child as its standard output.
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    std::vector<char*> args = {program.data()};
    for (std::string& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn does not search PATH, so path must name the file itself.
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}
