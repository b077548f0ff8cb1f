// The application object of a test suite, made on first use and destroyed
// when the suite ends, so that the font caches it holds are freed with it
// and a later suite can start the program.
#pragma once

class QApplication;

QApplication& TestApp();

// Stands in for starting another copy of the program: nothing starts.
void RefuseNewInstances();
