// What the command line asks of a start: a document to open, the benchmark,
// or only a text (help, version, a mistake) after which the program ends.
#pragma once

#include <QString>
#include <QStringList>

struct StartRequest {
    // False: the text is printed and the program ends with exitCode, before
    // any window is made.
    bool run = true;
    int exitCode = 0;
    bool benchmark = false;
    // Empty for a new document.
    QString document;
};

// Reads the program's arguments (the first is the program itself). Help and
// version go to standard output, a mistake to standard error.
StartRequest ReadCommandLine(const QStringList& arguments);
