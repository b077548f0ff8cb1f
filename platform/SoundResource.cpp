/*
 * Plays a built-in sound on the application's thread through an audio module that is loaded at the
 * first call.
 */
#include "platform/SoundResource.h"

#include "CoreUtilities/ProgramModule.h"
#include "platform/ProgramResources.h"
#include "platform/SoundRoutines.h"

#include <QCoreApplication>
#include <QThread>

void PlaySoundResource(const char* name)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!name || !app || QThread::currentThread() != app->thread())
        return;
    // The load happens once; if it fails, the null is kept and every later call returns without
    // trying again.
    static const auto* sounds = static_cast<const SoundRoutines*>(
        LoadProgramModule("sound", kSoundRoutinesVersion, "Sounds cannot be played"));
    if (!sounds)
        return;
    RegisterProgramResources();
    sounds->play(name);
}
