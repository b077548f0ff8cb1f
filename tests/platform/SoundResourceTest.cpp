/*
 * Checks that the click sound built into the program is a short WAVE file. Playing sounds before
 * an application exists, many times, by an unknown name or by a null name never raises a message
 * box or leaves a failure pending. The audio libraries must be mapped only after the first click.
 */
#include "CoreUtilities/FailureRegister.h"
#include "app/GraphPaneServices.h"
#include "platform/MessageBox.h"
#include "platform/ProgramResources.h"
#include "platform/SoundResource.h"
#include "support/ProcessMaps.h"
#include "support/TestApp.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SoundResource, ClickIsAShortWave)
{
    RegisterProgramResources();
    QFile file(QStringLiteral(":/sounds/click.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // 44 bytes is the usual WAVE header: "RIFF" at offset 0 and "WAVE" at offset 8.
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(std::memcmp(bytes.constData(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.constData() + 8, "WAVE", 4), 0);
    // Well under a tenth of a second at 22,050 16-bit mono samples a second.
    EXPECT_LT(bytes.size(), 44 + 2 * 2205);
}

TEST(SoundResource, ClickReturnsAtOnceAndReportsNothingWithoutAudio)
{
    int boxes = 0;
    // Counts every message box instead of showing it.
    SetMessageBoxHook([&](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        ++boxes;
        return true;
    });
    // Called before TestApp has made an application.
    PlaySoundResource("click");  // no application yet: nothing
    TestApp();
    // The audio stack comes with the first sound, not before.
    EXPECT_FALSE(SelfMapsFile("vellumor-sound.so"));
    EXPECT_FALSE(SelfMapsFile("libQt6Multimedia"));
    for (int i = 0; i < 3; ++i)
        PlayClickSound();
    EXPECT_TRUE(SelfMapsFile("vellumor-sound.so"));
    EXPECT_TRUE(SelfMapsFile("libQt6Multimedia"));
    // An unknown name and a null name must stay silent, without a message box or a pending
    // failure.
    PlaySoundResource("missing");
    PlaySoundResource(nullptr);
    SetMessageBoxHook({});
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(IsFailurePending());
}

}  // namespace
