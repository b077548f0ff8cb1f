// A test's graph set standing in the place of the global document's own,
// which is put back after: set to none instead, the document's own set was
// lost, and a test program run whole leaked every set an earlier test's
// document had made.
#pragma once

#include "document/DocState.h"

#include <utility>

inline DocumentGraphSet*& KeptDocumentGraphs()
{
    static DocumentGraphSet* kept = nullptr;
    return kept;
}

inline void StandInGraphs(DocumentGraphSet* graphs)
{
    DocState* doc = GetDocState();
    if (!KeptDocumentGraphs())
        KeptDocumentGraphs() = doc->Graphs;
    doc->Graphs = graphs;
}

inline void PutBackDocumentGraphs()
{
    GetDocState()->Graphs = std::exchange(KeptDocumentGraphs(), nullptr);
}
