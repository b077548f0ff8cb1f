#include "CoreUtilities/ProgramModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

std::mutex Lock;
ModuleFailureReporter Reporter = nullptr;

void Report(const std::string& text)
{
    if (ModuleFailureReporter reporter = Reporter) {
        reporter(text);
        return;
    }
    std::fprintf(stderr, "vellumor: %s\n", text.c_str());
}

// The module's table, or null with the reason.
const void* Open(const char* name, int32_t version, std::string& failure)
{
    const std::string file = ProgramModuleFile(name);
    // Never closed: its code runs until the process ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        failure = why ? why : file + " cannot be loaded";
        return nullptr;
    }
    using Entry = const void* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "VellumorModuleEntry"));
    const void* table = entry ? entry() : nullptr;
    if (!table || *static_cast<const int32_t*>(table) != version) {
        failure = file + " is not the module this program was built with";
        return nullptr;
    }
    return table;
}

}  // namespace

std::string ProgramModuleFile(const char* name)
{
    return std::string("vellumor-") + name + ".so";
}

void SetModuleFailureReporter(ModuleFailureReporter reporter)
{
    std::lock_guard<std::mutex> hold(Lock);
    Reporter = reporter;
}

const void* LoadProgramModule(const char* name, int32_t version, const char* whatFails)
{
    // Each module's table, null for one that failed: it is tried once.
    static std::map<std::string, const void*> modules;
    std::string failure;
    const void* table = nullptr;
    {
        std::lock_guard<std::mutex> hold(Lock);
        auto [entry, first] = modules.try_emplace(name, nullptr);
        if (!first)
            return entry->second;
        table = entry->second = Open(name, version, failure);
    }
    if (!table)
        Report(std::string(whatFails) + ": " + failure);
    return table;
}
