// A document of statements written for a test to open.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Writes at path a document that shows digits significant digits and holds
// the statements in order, each one or more Expr lines; gives the index of
// each statement's last line, or nothing when the file cannot be written.
std::vector<int32_t> WriteStatementsDocument(const QString& path, int digits, const std::vector<const char*>& statements);

// The same for every case of a table, in order (its statement the case's
// text); lists the cases in all.
template <typename Case>
std::vector<int32_t> WriteCasesDocument(const QString& path, int digits, const std::vector<Case>& cases,
                                        std::vector<const Case*>& all)
{
    std::vector<const char*> statements;
    for (const Case& c : cases) {
        all.push_back(&c);
        statements.push_back(c.text);
    }
    return WriteStatementsDocument(path, digits, statements);
}
