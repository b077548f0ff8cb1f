// A disk that fills up, for tests of the paths that write files: the
// program's write() and fsync() calls on files inside one folder are
// counted, and from a chosen write on they fail as a full disk fails. Calls
// on other files pass straight through, as do all calls while no folder is
// watched.
#pragma once

#include <QString>

enum class DiskFault {
    Full,      // the write stores nothing: ENOSPC
    PartFull,  // the write stores half its bytes; the next one meets ENOSPC
    SyncLost,  // the writes land, then fsync reports EIO
};

// Watches folder; the failingWrite-th write counted from now fails as fault
// says (0: none fails, the calls are only counted), and with Full and
// PartFull every write after it fails too.
void FailWritesUnder(const QString& folder, int failingWrite, DiskFault fault);
void StopFailingWrites();
// Writes to the watched folder since FailWritesUnder.
int WatchedWrites();
// Whether a code address lies in the stand-ins for write() and fsync().
bool InWriteStandIn(const void* pc);
