#include "CoreUtilities/ProgramModule.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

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

// The module's file along the run path of the object this code is in, by
// its full path; the bare name when it is on none. The loader would search
// the run path of whatever called dlopen, and in a sanitizer build that is
// the sanitizer's own stand-in for dlopen, whose library has none.
std::string Located(const std::string& file)
{
    Dl_info info;
    link_map* self = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&ProgramModuleFile), &info, reinterpret_cast<void**>(&self),
                 RTLD_DL_LINKMAP) ||
        !self)
        return file;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return file;
    std::unique_ptr<Dl_serinfo, decltype(&std::free)> paths(static_cast<Dl_serinfo*>(std::malloc(size.dls_size)),
                                                            &std::free);
    if (!paths || dlinfo(self, RTLD_DI_SERINFOSIZE, paths.get()) != 0 ||
        dlinfo(self, RTLD_DI_SERINFO, paths.get()) != 0)
        return file;
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
        const std::string path = std::string(paths->dls_serpath[i].dls_name) + "/" + file;
        if (access(path.c_str(), R_OK) == 0)
            return path;
    }
    return file;
}

// The module's table, or null with the reason.
const void* Open(const char* name, int32_t version, std::string& failure)
{
    const std::string file = ProgramModuleFile(name);
    // Never closed: its code runs until the process ends.
    void* handle = dlopen(Located(file).c_str(), RTLD_NOW | RTLD_LOCAL);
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
    // Each module's table, null for one that failed: it is tried once for
    // each version asked for, so a table is never handed out for another.
    static std::map<std::pair<std::string, int32_t>, const void*> modules;
    std::string failure;
    const void* table = nullptr;
    {
        std::lock_guard<std::mutex> hold(Lock);
        auto [entry, first] = modules.try_emplace(std::make_pair(std::string(name), version), nullptr);
        if (!first)
            return entry->second;
        table = entry->second = Open(name, version, failure);
    }
    if (!table)
        Report(std::string(whatFails) + ": " + failure);
    return table;
}
