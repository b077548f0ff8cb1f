// The toolkit's own thread pool splits large picture conversions and
// scalings into parts and waits for every part. A thread it starts later,
// when a document read or a graph has taken most of the address space, may
// fail to start; the part handed to it then never runs and the window waits
// for ever. So the pool gets all its threads at start, with small stacks,
// and keeps them: it never starts another.
#pragma once

// Until PrepareToolkitThreads, the pool makes one thread at most: left to
// itself it would make a thread for each part of the first large fill, in
// the middle of the window's first paint, where the parts are small.
void HoldToolkitPoolToOneThread();
// Starts up to wanted threads in the pool and holds the pool to them.
// Answers how many run; 0 when none could be started.
int PrepareToolkitThreads(int wanted);
// True when a thread of the pool failed to start: the pool counts it as busy
// for good, so its destruction at the end of the process would wait for it.
bool ToolkitThreadLost();
