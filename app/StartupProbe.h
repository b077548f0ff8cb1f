// Start-up measurement: with VELLUMOR_MEASURE_STARTUP set, once the first
// paint of the window has reached the screen the program prints
// "exposed <ms since the epoch>" and "cpu <microseconds>" (its processor
// time so far, all threads), then idles a second, prints "cpu-after
// <microseconds>" (what the window did after its first paint: deferred
// start-up work, later paints), "rss <kB>" and "peak-rss <kB>" and quits. The start-up benchmark's minimal window reports
// through the same code.
#pragma once

// Called by the window's paint handler; acts on its first call only.
void NoteFirstPaint();
