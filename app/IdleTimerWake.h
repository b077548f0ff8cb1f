// The idle timer's calls from any thread: graph workers and render contexts
// ask for a redraw from their own threads, and only the interface thread may
// touch the timer. Another thread's call is passed on without allocating, so
// that a worker that finishes when memory has run out is still heard.
#pragma once

struct DocState;

// Makes the calls from other threads arrive without allocating; on the
// interface thread, once the application object exists. Until then the
// toolkit's queue carries them.
void StartIdleTimerWake();
// RestartIdleTimerSoon and UpdateIdleTimer, on the interface thread: at once
// there, soon from elsewhere. A call asked again before it ran runs once.
void RestartIdleTimerSoonFromAnyThread(DocState* doc);
void UpdateIdleTimerFromAnyThread(DocState* doc);
