// Alt with a letter is a command key: where no access letter or menu takes
// it, it types nothing into a field, as Alt+R typed an r into a dialog's
// number field.
#pragma once

class QCoreApplication;

// Watches the application's keys from now on.
void InstallAltLettersTypeNothing(QCoreApplication* application);
