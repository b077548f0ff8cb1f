// Tests that draw with OpenGL need a display (a virtual one under
// xvfb-run); without one they are skipped, with the reason, not failed.
#pragma once

#include <string>

// Empty where OpenGL can draw; else why it cannot, for GTEST_SKIP.
std::string MissingGlDisplay();

// Before the application starts: a test that would use a display platform
// where no display exists is given the offscreen one, so that it can skip
// instead of aborting.
void FallBackToOffscreenWithoutDisplay();

// Before the application starts: on an X display, the test process keeps a
// connection of its own open until it exits, so that a test that closes the
// program's application and starts it again never leaves the server without
// a client (a virtual server started without -noreset resets then, and
// refuses the next connection while it does).
void HoldDisplayConnection();
