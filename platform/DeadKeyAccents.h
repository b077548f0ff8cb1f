// A dead key followed by a key it does not combine with types the accent's
// own character and then that key's, as the accent and a space would: on a
// US international keyboard ' then ( is '(, not the ( alone. The window
// system's composition drops the dead key when its sequence fails; this
// puts it back for every widget that takes typed text.
#pragma once

class QCoreApplication;

// Watches the application's keys from now on, on an X display (elsewhere
// the window system keeps the accents itself or has no dead keys).
void InstallDeadKeyAccents(QCoreApplication* application);
