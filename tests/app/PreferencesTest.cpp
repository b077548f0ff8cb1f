/*
 * Tests how the program's stored preferences are loaded, saved and reset, using settings files in
 * a temporary folder rather than the user's. The fixture points the toolkit's user-scope settings
 * at that folder and restores the in-memory defaults before and after each test. Most tests write
 * a settings file by hand, load it, and compare the global DocumentPreferences and the renderer
 * choice with the expected values. The others cover a save followed by a reload, passing the
 * preferences to a new DocState, the Ctrl+Shift reset prompt and the deletion of every setting. A
 * last group checks that files the toolkit must not decode are set aside, capturing any message
 * through the message box hook.
 */
#include "app/COndrelApp.h"
#include "app/KoviPrefs.h"
#include "app/Preferences.h"
#include "document/DocState.h"
#include "platform/MessageBox.h"
#include "rendering/ViewRenderContext.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Each test writes its own settings file, never the user's.
class PreferencesTest : public testing::Test {
protected:
    // The order matters: the path must be set before any QSettings built from organisation and
    // application names is created, so those resolve inside the temporary folder;
    // SetDefaultPreferences then clears whatever an earlier test left in the global preferences.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // With the native user scope redirected, QSettings("Kestrane", "Vellumor") uses
        // dir/Kestrane/Vellumor.conf, which is the file WriteSettingsFile writes under its default
        // name.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        SetDefaultPreferences();
    }
    // Restores defaults so that the next test, or another suite in the same process, does not
    // inherit values loaded here.
    void TearDown() override { SetDefaultPreferences(); }

    // The user's settings file, as a text editor would leave it. The store
    // rereads a file only when its time or size changed, so each case of a
    // table gets a file of its own.
    QString WriteSettingsFile(const char* lines, const QString& name = QStringLiteral("Vellumor"))
    {
        // The default name gives the program's own settings file; any other name, such as the row
        // index "3", gives a file that only an explicit QSettings passed to LoadPreferencesFrom
        // reads.
        QString path = dir.path() + QStringLiteral("/Kestrane/") + name + QStringLiteral(".conf");
        QDir().mkpath(dir.path() + QStringLiteral("/Kestrane"));
        QFile file(path);
        // Truncate replaces earlier content. The QFile closes when the function returns, so the
        // bytes are on disk before the caller opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n");
        file.write(lines);
        return path;
    }

    // These are the values SetDefaultPreferences gives; a hardware acceleration of 0 means no
    // renderer choice has been made.
    static void ExpectDefaults()
    {
        const DocumentPreferences& p = GetPreferences();
        EXPECT_EQ(p.significantDigits, 6);
        EXPECT_EQ(p.mainFontSize, 24);
        EXPECT_STREQ(p.typeface, "Times New Roman");
        EXPECT_EQ(p.backgroundType, 1);
        EXPECT_EQ(p.backgroundColor[0], 0);
        EXPECT_EQ(p.backgroundColor[1], 0);
        EXPECT_EQ(p.backgroundColor[2], 0);
        EXPECT_FALSE(p.graphsToTheRight);
        EXPECT_EQ(GetHardwareAcceleration(), 0);
    }

    // The folder and every file in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// One settings line and the preferences expected after loading it; fields the line does not set
// hold their defaults.
struct StoredCase {
    const char* line;
    int digits;
    int fontSize;
    const char* typeface;
    int backType;
    int red;
};

// Each row stores one value; what is out of range, damaged or of the wrong
// kind keeps the default (a colour component outside a byte gives 0).
TEST_F(PreferencesTest, StoredValuesOutsideTheirRangesKeepTheDefaults)
{
    // The accepted ranges, taken from the rows: SigFigs 1 to 14, SubMainFontSize 6 to 72, a
    // typeface of at most 63 characters (63 is kept, 64 is rejected), BackType 0 to 2, and BackR 0
    // to 255. For example, SigFigs=15 keeps the default 6, while SigFigs=14 loads 14.
    const StoredCase cases[] = {
        {"SigFigs=0\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=15\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=14\n", 14, 24, "Times New Roman", 1, 0},
        {"SigFigs=1\n", 1, 24, "Times New Roman", 1, 0},
        {"SigFigs=-3\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=4294967297\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=99999999999999999999999\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=7x\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=8, 9\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)\n", 7, 24, "Times New Roman", 1, 0},
        {"SigFigs=@ByteArray(7)\n", 6, 24, "Times New Roman", 1, 0},
        {"SigFigs=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xfe)\n", 6, 24, "Times New Roman", 1, 0},
        {"SubMainFontSize=5\n", 6, 24, "Times New Roman", 1, 0},
        {"SubMainFontSize=73\n", 6, 24, "Times New Roman", 1, 0},
        {"SubMainFontSize=72\n", 6, 72, "Times New Roman", 1, 0},
        {"SubMainFontSize=6\n", 6, 6, "Times New Roman", 1, 0},
        {"Typeface=\n", 6, 24, "Times New Roman", 1, 0},
        {"Typeface=Liberation Sans\n", 6, 24, "Liberation Sans", 1, 0},
        {"Typeface=\"Ar\\\"ial\"\n", 6, 24, "Times New Roman", 1, 0},
        {"Typeface=Tab\\tFace\n", 6, 24, "Times New Roman", 1, 0},
        {"Typeface=\\x10e8\\x10e5\n", 6, 24, "\xe1\x83\xa8\xe1\x83\xa5", 1, 0},
        {"Typeface=123456789012345678901234567890123456789012345678901234567890123\n", 6, 24,
         "123456789012345678901234567890123456789012345678901234567890123", 1, 0},
        {"Typeface=1234567890123456789012345678901234567890123456789012345678901234\n", 6, 24,
         "Times New Roman", 1, 0},
        {"BackType=3\n", 6, 24, "Times New Roman", 1, 0},
        {"BackType=-1\n", 6, 24, "Times New Roman", 1, 0},
        {"BackType=0\n", 6, 24, "Times New Roman", 0, 0},
        {"BackType=2\n", 6, 24, "Times New Roman", 2, 0},
        {"BackR=255\n", 6, 24, "Times New Roman", 1, 255},
        {"BackR=256\n", 6, 24, "Times New Roman", 1, 0},
        {"BackR=-1\n", 6, 24, "Times New Roman", 1, 0},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.line);
        // &c - cases is the row index (0, 1, 2, ...), so each row reads a file of its own and the
        // store cannot answer from an earlier row's cached file.
        QSettings settings(WriteSettingsFile(c.line, QString::number(&c - cases)), QSettings::IniFormat);
        // Loading reports success for every row, including those whose value is rejected.
        EXPECT_TRUE(LoadPreferencesFrom(settings));
        const DocumentPreferences& p = GetPreferences();
        EXPECT_EQ(p.significantDigits, c.digits);
        EXPECT_EQ(p.mainFontSize, c.fontSize);
        EXPECT_STREQ(p.typeface, c.typeface);
        EXPECT_EQ(p.backgroundType, c.backType);
        EXPECT_EQ(p.backgroundColor[0], c.red);
    }
}

// The table shows how the stored numbers map to the renderer choice. A stored 0 loads as 1 and any
// other number loads as 2, while text or a missing key leaves 0 (unset). Any nonzero GraphsToRight
// is true.
TEST_F(PreferencesTest, RendererChoiceAndSideBySideFlagReadAnyNumber)
{
    struct {
        const char* lines;
        int32_t hardware;
        bool right;
    } const cases[] = {
        {"UseHWAccleration=0\nGraphsToRight=0\n", 1, false},
        {"UseHWAccleration=1\nGraphsToRight=1\n", 2, true},
        {"UseHWAccleration=77\nGraphsToRight=-5\n", 2, true},
        {"UseHWAccleration=yes\nGraphsToRight=true\n", 0, false},
        {"SigFigs=6\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        QSettings settings(WriteSettingsFile(c.lines, QString::number(&c - cases)), QSettings::IniFormat);
        // Only the resulting values are checked here; the return value is not.
        LoadPreferencesFrom(settings);
        EXPECT_EQ(GetHardwareAcceleration(), c.hardware);
        EXPECT_EQ(GetPreferences().graphsToTheRight, c.right);
    }
}

TEST_F(PreferencesTest, NoStoredPreferencesOrAnUnreadableFileKeepEveryDefault)
{
    // Changing a value first shows that a failed load actually restores the defaults rather than
    // simply leaving the preferences untouched.
    GetPreferences().significantDigits = 9;
    EXPECT_FALSE(LoadPreferences());
    ExpectDefaults();

    // Lines that are no settings at all are skipped; the good one still counts.
    WriteSettingsFile("SigFigs=9\n\x01\xff\xfe[[[=\n=\n\\\n");
    // The junk lines are skipped, SigFigs=9 still loads, and keys that are absent, such as the
    // font size, keep their defaults.
    EXPECT_TRUE(LoadPreferences());
    EXPECT_EQ(GetPreferences().significantDigits, 9);
    EXPECT_EQ(GetPreferences().mainFontSize, 24);

    // A root process can read the file whatever its permissions, so the unreadable case only runs
    // for other users.
    if (geteuid() != 0) {
        // An empty permission set removes every access bit, so opening the file fails.
        QFile::setPermissions(dir.path() + QStringLiteral("/Kestrane/Vellumor.conf"), QFileDevice::Permissions());
        EXPECT_FALSE(LoadPreferences());
        ExpectDefaults();
    }
}

// What one run saves, the next run reads; a new document then takes it.
TEST_F(PreferencesTest, SavedPreferencesAreReadByTheNextRunAndGiveNewDocumentsTheirSettings)
{
    // p refers to the global preferences, so the checks after LoadPreferences read what was loaded
    // into them.
    DocumentPreferences& p = GetPreferences();
    p.significantDigits = 11;
    p.mainFontSize = 36;
    std::strcpy(p.typeface, "DejaVu Serif");
    p.backgroundType = 0;
    p.backgroundColor[0] = 10;
    p.backgroundColor[1] = 128;
    p.backgroundColor[2] = 255;
    p.graphsToTheRight = true;
    SetHardwareAcceleration(1);
    ASSERT_TRUE(SavePreferences());

    // Resetting between the save and the load means every expected value has to come back from the
    // file.
    SetDefaultPreferences();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(p.significantDigits, 11);
    EXPECT_EQ(p.mainFontSize, 36);
    EXPECT_STREQ(p.typeface, "DejaVu Serif");
    EXPECT_EQ(p.backgroundType, 0);
    EXPECT_EQ(p.backgroundColor[0], 10);
    EXPECT_EQ(p.backgroundColor[1], 128);
    EXPECT_EQ(p.backgroundColor[2], 255);
    EXPECT_TRUE(p.graphsToTheRight);
    EXPECT_EQ(GetHardwareAcceleration(), 1);

    DocumentHooks& hooks = GetDocumentHooks();
    auto saved = hooks.preferences;
    // The hook hands ApplyPreferencesToDocument the global preferences just loaded; the previous
    // hook is put back right after, before any check can fail.
    hooks.preferences = [] { return static_cast<const DocumentPreferences*>(&GetPreferences()); };
    DocState doc;
    ApplyPreferencesToDocument(&doc);
    hooks.preferences = saved;
    EXPECT_EQ(doc.SignificantDigits, 11);
    EXPECT_EQ(doc.FontSizes, 36);
    EXPECT_STREQ(doc.FontName, "DejaVu Serif");
    // graphsToTheRight set to true becomes StackPanes set to true on the document.
    EXPECT_TRUE(doc.StackPanes);
}

// A renderer choice never made is stored as OpenGL allowed, which is how it
// draws: stored as 0 it would force software drawing from the next start on.
TEST_F(PreferencesTest, UnsetRendererChoiceIsStoredAsOpenGlAndSurvivesARun)
{
    // Nothing has set the renderer choice, so it is 0, yet it is written as 1; the next load then
    // maps that 1 to 2, as in the earlier table.
    ASSERT_TRUE(SavePreferences());
    EXPECT_EQ(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).value("UseHWAccleration").toInt(), 1);
    LoadPreferences();
    EXPECT_EQ(GetHardwareAcceleration(), 2);
    SetHardwareAcceleration(2);
    ASSERT_TRUE(SavePreferences());
    SetDefaultPreferences();
    LoadPreferences();
    EXPECT_EQ(GetHardwareAcceleration(), 2);
}

// Start-up offers the reset only with Ctrl and Shift both held, and resets
// only on OK.
TEST_F(PreferencesTest, CtrlAndShiftAtStartOfferToResetTheSettings)
{
    // Ctrl+Shift with a declined prompt asks but does not reset. Adding Alt to Ctrl+Shift still
    // asks, and resets on OK. Ctrl or Shift alone never asks.
    const struct {
        Qt::KeyboardModifiers held;
        bool ok;
        bool asked, reset;
    } cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, false, true, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true, true, true},
        {Qt::ControlModifier, true, false, false},
        {Qt::ShiftModifier, true, false, false},
    };
    for (const auto& c : cases) {
        // SigFigs is written again each round, so whether the reset deleted it shows in
        // contains().
        QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).setValue(QStringLiteral("SigFigs"), 3);
        std::vector<std::u16string> asked;
        SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            asked.push_back(text);
            return c.ok;
        });
        // OfferSettingsReset returns whether it reset the settings.
        EXPECT_EQ(OfferSettingsReset(c.held), c.reset);
        SetMessageBoxHook(nullptr);
        EXPECT_EQ(!asked.empty(), c.asked);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0], u"Reset registry entries for Vellumor?");
        }
        EXPECT_EQ(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).contains(QStringLiteral("SigFigs")),
                  !c.reset);
    }
}

TEST_F(PreferencesTest, ResetDeletesEverySettingAndTheNextLoadRestoresEveryDefault)
{
    // FrameSizeX is a key that the preference loader does not read; the reset must remove it as
    // well.
    WriteSettingsFile("SigFigs=3\nSubMainFontSize=12\nTypeface=Arial\nBackType=2\nBackR=9\nBackG=9\nBackB=9\n"
                      "GraphsToRight=1\nUseHWAccleration=0\nFrameSizeX=800\n");
    {
        // Settings under a second application name, Ondrel, which the reset is also expected to
        // clear.
        QSettings former(QStringLiteral("Kestrane"), QStringLiteral("Ondrel"));
        former.setValue(QStringLiteral("SigFigs"), 4);
    }
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(GetPreferences().significantDigits, 3);
    // UseHWAccleration=0 in the file loads as 1, following the same mapping as before.
    EXPECT_EQ(GetHardwareAcceleration(), 1);

    EXPECT_TRUE(ResetRegistrySettings());
    EXPECT_TRUE(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).allKeys().isEmpty());
    EXPECT_TRUE(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Ondrel")).allKeys().isEmpty());
    // With no settings left, the load reports failure and every default stays in place.
    EXPECT_FALSE(LoadPreferences());
    ExpectDefaults();

    // The in-memory reset alone restores every default too.
    GetPreferences().mainFontSize = 50;
    GetPreferences().typeface[0] = 'X';
    SetHardwareAcceleration(2);
    SetDefaultPreferences();
    ExpectDefaults();
}

}  // namespace

namespace {

// A settings file the toolkit would decode as serialised objects, written by
// hand or damaged, is set aside before anything reads it: renamed with its
// bytes whole, the user told, the defaults kept. Values the program writes,
// and texts that only look like such a value, stay.
TEST_F(PreferencesTest, SettingsFileTheToolkitMustNotDecodeIsSetAsideWithAMessage)
{
    // A typeface value of 1048577 bytes, one byte over 1 MiB.
    const QByteArray huge = "Typeface=" + QByteArray((1 << 20) + 1, 'a') + "\n";
    const struct {
        const char* why;
        QByteArray lines;
        bool setAside;
    } cases[] = {
        // The two inputs the fuzzer found: lengths of gigabytes.
        {"variant claiming 28 GB",
         QByteArray("SigFigs=@Variant(\\0\\0\\0\\t5\\0\\0\\0\\ra.(\\\"x)\nBac7777t\n"), true},
        {"variant inside a section",
         QByteArray("SigFigs=@Variant(\\0\\0\\0\\[Generx4\\0\\0\\0\\a)\nTal]\nSigFigs=14\n"), true},
        {"quoted", "Typeface=\"@Variant(\\0\\0\\0\\n)\"\n", true},
        {"date in a list", "Typeface=Arial, @DateTime(\\0)\n", true},
        {"escaped at sign", "Typeface=\\x40Variant(\\0)\n", true},
        {"escape past 16 bits", "Typeface=\\x10040Variant(\\0)\n", true},
        {"octal at sign", "Typeface=\\100Variant(\\0)\n", true},
        {"larger than any the program writes", huge, true},
        {"escaped text", "Typeface=@@Variant(x)\n", false},
        {"byte array", "KoviPrefs=@ByteArray(\\0\\0\\0\\0\\0\\0\\0\\0\\x1\\x1\\0\\x1)\n", false},
        {"inside a name", "[Recent%20File%20List]\nFile1=/home/a@Variant(b).vlf\n", false},
        {"plain", "SigFigs=9\n", false},
    };
    // Numbers a fresh folder for each case.
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A folder of its own: the store keeps what it read of a path.
        QDir(dir.path()).mkpath(QString::number(++serial));
        // The store keeps what it read from a path, so redirecting the user scope to a new folder
        // makes each case read its own file.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + '/' + QString::number(serial));
        const QString path = dir.path() + '/' + QString::number(serial) + QStringLiteral("/Kestrane/Vellumor.conf");
        QDir().mkpath(QFileInfo(path).path());
        // The exact bytes written are kept so they can be compared with the renamed copy.
        const QByteArray bytes = "[General]\n" + c.lines;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        std::vector<std::u16string> shown;
        SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            shown.push_back(text);
            return true;
        });
        // SetAsideDamagedSettings returns true only when it renamed the file.
        EXPECT_EQ(SetAsideDamagedSettings(), c.setAside);
        SetMessageBoxHook(nullptr);
        EXPECT_EQ(QFile::exists(path), !c.setAside);
        QFile aside(path + QStringLiteral(".damaged"));
        EXPECT_EQ(aside.exists(), c.setAside);
        if (c.setAside) {
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            // The renamed file holds the original bytes unchanged.
            EXPECT_EQ(aside.readAll(), bytes);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(QString::fromStdU16String(shown[0]),
                      QStringLiteral("The settings file \"%1\" is damaged. It was set aside as \"%1.damaged\", and "
                                     "Vellumor starts with its default settings.")
                          .arg(path));
            // Once the file is set aside, no settings remain, so the load fails and the defaults
            // hold.
            EXPECT_FALSE(LoadPreferences());
            ExpectDefaults();
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

// What the program itself writes is never set aside.
TEST_F(PreferencesTest, SettingsTheProgramWritesAreNeverSetAside)
{
    // A typeface that begins like a variant value, a KoviPrefs block and a recent-file path
    // containing @DateTime are all written through the program's own writers. None of them may
    // trigger setting the file aside, and the typeface must load back unchanged.
    std::strcpy(GetPreferences().typeface, "@Variant(Arial)");
    ASSERT_TRUE(SavePreferences());
    GetKoviPrefs() = FirstRunKoviPrefs(0x40404040);
    ASSERT_TRUE(WriteKoviPrefs());
    QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"))
        .setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("@DateTime(x).vlf"));
    EXPECT_FALSE(SetAsideDamagedSettings());
    ASSERT_TRUE(LoadPreferences());
    EXPECT_STREQ(GetPreferences().typeface, "@Variant(Arial)");
}

}  // namespace
