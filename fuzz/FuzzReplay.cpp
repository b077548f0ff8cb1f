// Runs a fuzz target over the files of the folders on its command line, as
// an ordinary test of every build: the seed corpus and every input that ever
// crashed the target. A folder that does not exist is skipped (a target may
// have no crash inputs yet); no input at all fails.
// Usage: FuzzReplay <target, say FormulaFuzz> <folder>...
#include "fuzz/FuzzReplayTargets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The toolkit's libraries keep no frame pointers, so the quick unwinding
// records a block allocated inside one with its innermost frame alone, which
// no entry of tests/lsan.supp can name: the faces the toolkit's font cache
// keeps to the end of the process were reported as leaks of no known place.
// Each allocation's stack is unwound whole here (the replays of every
// target take some 10 s of test time so, 6 without).
// ASAN_OPTIONS in the environment still override this.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const FuzzReplayTarget* target = nullptr;
    for (size_t t = 0; argc > 1 && t < kFuzzReplayTargetCount; ++t) {
        if (std::strcmp(kFuzzReplayTargets[t].name, argv[1]) == 0)
            target = &kFuzzReplayTargets[t];
    }
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", argc > 1 ? argv[1] : "(none)");
        return 2;
    }
    int inputs = 0;
    for (int a = 2; a < argc; ++a) {
        std::error_code error;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[a], error)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Named first, so that a crash shows which input it was.
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            // Never a null pointer, even for an empty input, as the fuzzing
            // engine itself passes.
            uint8_t none = 0;
            target->run(bytes.empty() ? &none : bytes.data(), bytes.size());
            ++inputs;
        }
    }
    std::printf("%d inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
