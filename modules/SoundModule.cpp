// The module that links the audio stack: the program loads it when its first
// sound plays (platform/SoundResource.cpp).
#include "platform/SoundRoutines.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <map>
#include <string>

namespace {

void Play(const char* name)
{
    QCoreApplication* app = QCoreApplication::instance();
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return;
    // One effect per sound, owned by the application so that it goes before
    // the audio system does.
    static std::map<std::string, QPointer<QSoundEffect>> effects;
    QPointer<QSoundEffect>& effect = effects[name];
    if (!effect) {
        effect = new QSoundEffect(output, app);
        effect->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(QString::fromUtf8(name))));
    }
    effect->play();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const SoundRoutines routines{kSoundRoutinesVersion, &Play};
    return &routines;
}
