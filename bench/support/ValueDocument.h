// A document of equation lines at 14 digits, analysed on this thread, whose
// values a benchmark works out on this thread: the value task is stopped
// for good and each line's check for a value settled.
#pragma once

#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "document/ParameterValues.h"
#include "formula/FormulaEngine.h"
#include "support/DocumentLines.h"

#include <vector>

struct ValueDocument {
    DocState doc;
    explicit ValueDocument(const std::vector<const char*>& lines)
    {
        InitFormulaEngine();
        EnsureEvalFrame();
        doc.Variables = new ParameterValueList;
        doc.Parameters = new ParameterValueList;
        doc.SignificantDigits = 14;
        doc.documentReady = true;
        for (const char* text : lines)
            AppendEquationLine(doc, text);
        doc.Recompute();
        while (doc.AnalysisThread != NoCoopThread) {
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
        }
        CancelDocumentTask(&doc);
        DocumentTaskAbort.store(0);
        for (DocLine& line : doc.Lines)
            line.HasResult(&doc);
    }
    ~ValueDocument() { doc.FreeLines(); }
    ValueDocument(const ValueDocument&) = delete;
    ValueDocument& operator=(const ValueDocument&) = delete;
};
