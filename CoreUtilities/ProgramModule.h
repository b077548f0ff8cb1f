// Parts of the program that need a large library of their own (the click
// sounds' audio stack, LAPACK) are built as modules of our own that the
// program loads when one of them is first used: a start then maps and
// relocates none of those libraries, which most sessions never call. A
// module's one exported function, VellumorModuleEntry, returns its table of
// entry points, whose first field is the version its caller expects.
#pragma once

#include <cstdint>
#include <string>

// The module's table, loaded on the first call (any thread); null when the
// module cannot be loaded or is of another version. Then the failure
// reporter hears, once per module, what fails ("Sounds cannot be played"),
// a colon and the reason.
const void* LoadProgramModule(const char* name, int32_t version, const char* whatFails);

// Where a module that cannot be loaded is reported. Until the application
// sets one, standard error. Called on the thread that asked for the module.
using ModuleFailureReporter = void (*)(const std::string& text);
void SetModuleFailureReporter(ModuleFailureReporter reporter);

// The file name of a module: "vellumor-<name>.so". The program finds its
// modules through its run path: beside it in a build folder, in
// lib/vellumor beside bin/ when installed.
std::string ProgramModuleFile(const char* name);
