// The analysis of a long document on its own, as an open starts it before
// any curve is built: the document of 10,000 curves that
// tools/make-curves-document writes (line k is
// y = sin(x + k/100) x^2 - sqrt(x^2 + 1)/(2 + cos x), a cosine every tenth
// line), read as the program reads the file, then analysed again and again.
// Counters: milliseconds per analysis of the whole document, of the
// process's processor time in it, and microseconds per line; and
// milliseconds of processor time per read of the document's text. Run:
// build/bench/DocumentAnalysisBench.
#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "document/DocumentServices.h"
#include "document/DocumentTask.h"
#include "document/ParameterValues.h"
#include "evaluation/RunControl.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int kLines = 10000;

std::string CurvesDocument()
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    char line[96];
    for (int k = 0; k < kLines; ++k) {
        std::snprintf(line, sizeof line, "Expr y=%s(x+%d/100)*x^2-sqrt(x^2+1)/(2+cos(x));", k % 10 ? "sin" : "cos", k);
        text += line;
    }
    return text;
}

// The process's processor time: the analysis runs on its own thread while
// this one waits and the workers idle.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void BM_AnalyseLongDocument(benchmark::State& state)
{
    InitFormulaEngine();
    EnsureEvalFrame();
    RegisterDocumentServices();
    StartWorkerThreads();
    DocState doc;
    doc.Variables = new ParameterValueList;
    doc.Parameters = new ParameterValueList;
    const std::string text = CurvesDocument();
    if (!ReadDocumentText(&doc, text.data(), text.size()) || doc.Lines.count < kLines) {
        state.SkipWithError("the document was not read");
        return;
    }
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        // As at an open, no line has statements yet: freeing the last
        // run's is no part of the analysis.
        for (DocLine& line : doc.Lines) {
            if (!line.statements)
                continue;
            for (FormulaNode* tree : *line.statements)
                FreeTree(tree);
            line.statements->count = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessSeconds();
        doc.Recompute();
        while (doc.AnalysisThread != NoCoopThread) {
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += ProcessSeconds() - cpuStart;
        // The values of the lines are no part of the analysis.
        CancelDocumentTask(&doc);
        DocumentTaskAbort.store(0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["analysis_ms"] = 1e3 * seconds / runs;
    state.counters["cpu_ms"] = 1e3 * cpuSeconds / runs;
    state.counters["us_per_line"] = 1e6 * seconds / runs / kLines;
    doc.FreeLines();
}

// The read of the same document into a new one, as an open reads it before
// the analysis: "read_ms" the thread's processor time for each read.
void BM_ReadLongDocument(benchmark::State& state)
{
    InitFormulaEngine();
    RegisterDocumentServices();
    const std::string text = CurvesDocument();
    double cpuSeconds = 0;
    for (auto _ : state) {
        DocState doc;
        doc.Variables = new ParameterValueList;
        doc.Parameters = new ParameterValueList;
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        const bool read = ReadDocumentText(&doc, text.data(), text.size()) && doc.Lines.count >= kLines;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        cpuSeconds += static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
        doc.FreeLines();
        if (!read) {
            state.SkipWithError("the document was not read");
            return;
        }
    }
    state.counters["read_ms"] = 1e3 * cpuSeconds / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_AnalyseLongDocument)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ReadLongDocument)->Unit(benchmark::kMillisecond)->Iterations(8);
