// Included once by each program's main source (the program's and the test
// programs'): under the address sanitizer no library is unloaded.
//
// A library unloaded before the leak check at exit takes its globals with
// it, and the blocks they held are then reported as leaked from no known
// library: the software OpenGL driver is unloaded so when the toolkit lets go
// of its last context, and two blocks of its own were reported at every exit
// after a space view had drawn. Kept loaded, the check sees what a library
// still holds, or names the library. (The libraries call this one in place
// of the system's: the program exports it.)
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" int dlclose(void*)
{
    return 0;
}
#endif
