// A document of statements written for a test to open.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Writes at path a document that shows digits significant digits and holds
// the statements in order, each one or more Expr lines; gives the index of
// each statement's last line, or nothing when the file cannot be written.
std::vector<int32_t> WriteStatementsDocument(const QString& path, int digits, const std::vector<const char*>& statements);
