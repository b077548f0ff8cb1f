#include "support/StandardErrorCapture.h"

#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

// Points descriptor 2 at a temporary file while the routine runs, then restores it and reads the
// file back.
QByteArray StandardErrorOf(const std::function<void()>& routine)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Flushing before each switch keeps buffered output on the descriptor it was written for.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    routine();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}
