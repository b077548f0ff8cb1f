/*
 * Builds the document as a header and one statement per carriage-return line. It counts the Expr
 * occurrences so each statement maps to the index of its last line.
 */
#include "support/StatementsDocument.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <string>

std::vector<int32_t> WriteStatementsDocument(const QString& path, int digits, const std::vector<const char*>& statements)
{
    std::string document = "Vellumor 4;\rSignificantDigits " + std::to_string(digits) + ";\r";
    std::vector<int32_t> last;
    int32_t lines = 0;
    for (const char* text : statements) {
        document += std::string(text) + "\r";
        for (const char* p = text; (p = std::strstr(p, "Expr ")); p += 5)
            ++lines;
        last.push_back(lines - 1);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(document)) != static_cast<qint64>(document.size()))
        return {};
    return last;
}
