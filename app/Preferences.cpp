#include "app/Preferences.h"

#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/SettingsFileCheck.h"
#include "platform/SettingsWrite.h"
#include "rendering/ViewRenderContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

DocumentPreferences Values;

// What the store holds of each preference as this process last read or
// wrote it. Other windows share the store: a save writes only the values
// that changed here, so that it never undoes what another window stored.
QHash<QString, QVariant> Stored;

// A whole decimal number, as the store keeps it. Anything else (text, a list,
// a serialised value, a number with junk after it or beyond 64 bits) is no
// number at all.
std::optional<int64_t> ReadNumber(const QSettings& settings, const char* key)
{
    QVariant value = settings.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        qlonglong n = value.toLongLong(&ok);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    }
    case QMetaType::QString: {
        QByteArray text = value.toString().toUtf8().trimmed();
        int64_t n = 0;
        const char* end = text.constData() + text.size();
        auto [ptr, ec] = std::from_chars(text.constData(), end, n);
        if (text.isEmpty() || ec != std::errc() || ptr != end)
            return std::nullopt;
        return n;
    }
    default:
        return std::nullopt;
    }
}

// Takes the number when it lies in [low, high]; otherwise the value stays.
template <typename T>
void ReadInRange(const QSettings& settings, const char* key, int64_t low, int64_t high, T& value)
{
    std::optional<int64_t> n = ReadNumber(settings, key);
    if (n && *n >= low && *n <= high)
        value = static_cast<T>(*n);
}

// A typeface goes into documents as a quoted name: it must be valid UTF-8
// below 64 bytes, without quotes or control characters.
bool IsAcceptableTypeface(const QByteArray& utf8)
{
    if (utf8.isEmpty() || utf8.size() > 63)
        return false;
    if (QString::fromUtf8(utf8).toUtf8() != utf8)
        return false;
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"')
            return false;
    }
    return true;
}

const char* const kPreferenceKeys[] = {"SigFigs", "SubMainFontSize", "UseHWAccleration", "Typeface",
                                       "BackType", "BackR", "BackG", "BackB", "GraphsToRight"};

QSettings ProgramSettings(const char* name)
{
    return QSettings(QStringLiteral("Kestrane"), QString::fromLatin1(name));
}

// The values as the store keeps them, key by key.
QHash<QString, QVariant> StoredForm()
{
    // "Not set" draws as OpenGL allowed and is stored so: a 0 would mean
    // software only from the next start on.
    return {{QStringLiteral("SigFigs"), Values.significantDigits},
            {QStringLiteral("SubMainFontSize"), Values.mainFontSize},
            {QStringLiteral("UseHWAccleration"), GetHardwareAcceleration() == 1 ? 0 : 1},
            {QStringLiteral("Typeface"), QString::fromUtf8(Values.typeface)},
            {QStringLiteral("BackType"), Values.backgroundType},
            {QStringLiteral("BackR"), Values.backgroundColor[0]},
            {QStringLiteral("BackG"), Values.backgroundColor[1]},
            {QStringLiteral("BackB"), Values.backgroundColor[2]},
            {QStringLiteral("GraphsToRight"), Values.graphsToTheRight ? 1 : 0}};
}

// The same value as the store's text reads it back.
bool SameStoredValue(const QVariant& a, const QVariant& b)
{
    return a.toString() == b.toString();
}

// Where the settings of a start that must leave the user's file alone go:
// a folder of its own, gone when the program ends.
std::unique_ptr<QTemporaryDir> StandInStore;

}  // namespace

DocumentPreferences& GetPreferences()
{
    return Values;
}

void SetDefaultPreferences()
{
    Values = DocumentPreferences();
    Stored.clear();
    SetHardwareAcceleration(0);
}

bool LoadPreferencesFrom(const QSettings& settings)
{
    SetDefaultPreferences();
    if (settings.status() != QSettings::NoError)
        return false;
    bool any = false;
    for (const char* key : kPreferenceKeys)
        any = any || settings.contains(QLatin1String(key));
    if (!any) {
        Stored = StoredForm();
        return false;
    }
    ReadInRange(settings, "SigFigs", 1, 14, Values.significantDigits);
    ReadInRange(settings, "SubMainFontSize", 6, 72, Values.mainFontSize);
    if (std::optional<int64_t> hw = ReadNumber(settings, "UseHWAccleration"))
        SetHardwareAcceleration(*hw == 0 ? 1 : 2);
    QVariant typeface = settings.value(QStringLiteral("Typeface"));
    if (typeface.typeId() == QMetaType::QString) {
        QByteArray utf8 = typeface.toString().toUtf8();
        if (IsAcceptableTypeface(utf8)) {
            std::memcpy(Values.typeface, utf8.constData(), static_cast<size_t>(utf8.size()));
            Values.typeface[utf8.size()] = 0;
        }
    }
    ReadInRange(settings, "BackType", 0, 2, Values.backgroundType);
    const char* const components[3] = {"BackR", "BackG", "BackB"};
    for (int i = 0; i < 3; ++i) {
        // A component outside a byte is black, not the default.
        if (std::optional<int64_t> n = ReadNumber(settings, components[i]))
            Values.backgroundColor[i] = *n >= 0 && *n <= 255 ? static_cast<uint8_t>(*n) : 0;
    }
    if (std::optional<int64_t> right = ReadNumber(settings, "GraphsToRight"))
        Values.graphsToTheRight = *right != 0;
    // What this process read is what it holds as stored, a value missing or
    // refused included (its default stands for it): only what changes here
    // from now on is written, never a value another window stored since.
    Stored = StoredForm();
    return true;
}

bool LoadPreferences()
{
    return LoadPreferencesFrom(ProgramSettings("Vellumor"));
}

bool SavePreferencesTo(QSettings& settings)
{
    // Only what changed here: the store merges it into what is on the disk
    // when it writes.
    const QHash<QString, QVariant> form = StoredForm();
    for (auto it = form.begin(); it != form.end(); ++it) {
        if (Stored.contains(it.key()) && SameStoredValue(Stored.value(it.key()), it.value()))
            continue;
        settings.setValue(it.key(), it.value());
        Stored.insert(it.key(), it.value());
    }
    return WriteSettings(settings);
}

void ForgetStoredPreference(const char* key)
{
    Stored.remove(QLatin1String(key));
}

bool SavePreferences()
{
    QSettings settings = ProgramSettings("Vellumor");
    return SavePreferencesTo(settings);
}

bool ResetRegistrySettings()
{
    bool deleted = true;
    for (const char* name : {"Ondrel", "Vellumor"}) {
        QSettings settings = ProgramSettings(name);
        if (!settings.isWritable()) {
            deleted = false;
            continue;
        }
        settings.clear();
        settings.sync();
        deleted = deleted && settings.status() == QSettings::NoError;
    }
    if (!deleted)
        ShowMessageBox(std::string("Could not open registry key HKEY_CURRENT_USER\\Software\\Kestrane for delete."),
                       std::string("Vellumor"), MessageBoxIcon::Warning);
    return deleted;
}

bool SetAsideDamagedSettingsFile(const QString& path)
{
    // A pipe or a device (or a link to one) would block the start or feed it
    // without end: it is set aside unread.
    const QString notRegular = NonRegularFileKind(path);
    QFile file;
    if (notRegular.isEmpty()) {
        if (!QFile::exists(path))
            return false;
        // A file too large to be the program's is set aside unread; one that
        // cannot be opened the toolkit cannot read either.
        if (QFileInfo(path).size() <= static_cast<qint64>(kLargestSettingsFile)) {
            QString opened;
            if (!OpenRegularFile(file, path, &opened) && opened.isEmpty())
                return false;
            const QByteArray text = file.isOpen() ? file.readAll() : QByteArray();
            file.close();
            if (opened.isEmpty() &&
                IsSafeSettingsText(std::string_view(text.constData(), static_cast<size_t>(text.size()))))
                return false;
        }
    }
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    const bool kept = QFile::rename(path, aside);
    if (!kept)
        QFile::remove(path);
    const QString what = notRegular.isEmpty() ? QStringLiteral("is damaged")
                                              : QStringLiteral("is %1, not a file of settings").arg(notRegular);
    const QString message =
        kept ? QStringLiteral("The settings file \"%1\" %2. It was set aside as \"%3\", and Vellumor starts "
                              "with its default settings.")
                   .arg(path, what, aside)
             : QStringLiteral("The settings file \"%1\" %2 and was removed. Vellumor starts with its default "
                              "settings.")
                   .arg(path, what);
    ShowMessageBox(message.toStdU16String(), u"Vellumor", MessageBoxIcon::Warning);
    return true;
}

bool LeaveUnreadableSettingsAlone(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    // A missing file is a first start, not a damage.
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return false;
    // Written over, the user's file (or the links that lead to it) would be
    // replaced: this run keeps its settings in a folder of its own instead.
    StandInStore = std::make_unique<QTemporaryDir>();
    if (StandInStore->isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, StandInStore->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, StandInStore->path());
    }
    const QString message = QStringLiteral("The settings file \"%1\" cannot be read (%2). Vellumor leaves it as it "
                                           "is and starts with its default settings; settings changed now are not "
                                           "kept.")
                                .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    ShowMessageBox(message.toStdU16String(), u"Vellumor", MessageBoxIcon::Warning);
    return true;
}

namespace {

// The folder of the user's settings files, as the toolkit finds it, learnt
// from a store of a name nobody uses: making the program's own store reads
// its file and the organisation's file beside it whole, however large.
QString UserSettingsFolder()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrane-folder"));
    return QFileInfo(probe.fileName()).path();
}

}  // namespace

bool SetAsideDamagedSettings()
{
    const QString folder = UserSettingsFolder();
    // The program's file, the organisation's, whose values stand in for
    // those the program's file lacks, and the former name's.
    const QString paths[] = {folder + QStringLiteral("/Kestrane/Vellumor.conf"), folder + QStringLiteral("/Kestrane.conf"),
                             folder + QStringLiteral("/Kestrane/Ondrel.conf")};
    bool setAside = false;
    // A pipe or a device would block the checks below: each goes first.
    for (const QString& path : paths) {
        if (!NonRegularFileKind(path).isEmpty())
            setAside = SetAsideDamagedSettingsFile(path) || setAside;
    }
    if (LeaveUnreadableSettingsAlone(paths[0]))
        return true;
    for (const QString& path : paths)
        setAside = SetAsideDamagedSettingsFile(path) || setAside;
    return setAside;
}
