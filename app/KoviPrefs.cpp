/*
 * Keeps one process-wide KoviPrefs record, stores it in the application's settings as a byte array
 * of kKoviPrefsSize bytes with little-endian integers, and decides when an automatic check is due.
 * ReadKoviPrefs decodes the stored bytes into the shared record returned by GetKoviPrefs;
 * WriteKoviPrefs encodes from it, so edits go through that record between the two calls.
 */
#include "app/KoviPrefs.h"

#include "platform/SettingsWrite.h"

#include <QByteArray>
#include <QSettings>

namespace {

constexpr char kValueName[] = "KoviPrefs";

QSettings Store()
{
    return QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
}

// Little-endian regardless of host: 0x01020304 is stored as 04 03 02 01.
void PutInt32(uint8_t* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

KoviPrefs& GetKoviPrefs()
{
    static KoviPrefs prefs;
    return prefs;
}

void EncodeKoviPrefs(const KoviPrefs& prefs, uint8_t bytes[kKoviPrefsSize])
{
    PutInt32(bytes, prefs.lastCheck);
    PutInt32(bytes + 4, prefs.interval);
    bytes[8] = prefs.enabled;
    bytes[9] = prefs.askFirst;
    bytes[10] = prefs.reserved;
    bytes[11] = prefs.notAskedYet;
}

bool DecodeKoviPrefs(const uint8_t* bytes, size_t size, KoviPrefs* prefs)
{
    // A value of any other length leaves the shared record untouched.
    if (size != kKoviPrefsSize || !bytes)
        return false;
    prefs->lastCheck = GetInt32(bytes);
    prefs->interval = GetInt32(bytes + 4);
    prefs->enabled = bytes[8];
    prefs->askFirst = bytes[9];
    prefs->reserved = bytes[10];
    prefs->notAskedYet = bytes[11];
    return true;
}

bool ReadKoviPrefs()
{
    const QVariant value = Store().value(QLatin1String(kValueName));
    // No stored value returns false and leaves the record unchanged.
    if (!value.isValid())
        return false;
    const QByteArray bytes = value.toByteArray();
    return DecodeKoviPrefs(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                           &GetKoviPrefs());
}

bool WriteKoviPrefs()
{
    uint8_t bytes[kKoviPrefsSize];
    EncodeKoviPrefs(GetKoviPrefs(), bytes);
    QSettings store = Store();
    store.setValue(QLatin1String(kValueName), QByteArray(reinterpret_cast<const char*>(bytes), kKoviPrefsSize));
    return WriteSettings(store);
}

KoviPrefs FirstRunKoviPrefs(int64_t now)
{
    KoviPrefs prefs;
    // Keeps the low 32 bits of now; IsAutomaticCheckDue also works modulo 2^32, so differences
    // stay right after wrapping.
    prefs.lastCheck = static_cast<int32_t>(static_cast<uint32_t>(now));
    prefs.interval = kDefaultCheckInterval;
    prefs.enabled = 1;
    prefs.askFirst = 1;
    prefs.notAskedYet = 1;
    return prefs;
}

bool IsAutomaticCheckDue(const KoviPrefs& prefs, int64_t now)
{
    if (!prefs.enabled)
        return false;
    // Unsigned subtraction wraps: lastCheck 100 and now 350 give 250; if now is before lastCheck,
    // since exceeds INT32_MAX and no check is due.
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(prefs.lastCheck);
    if (since > static_cast<uint32_t>(INT32_MAX))
        return false;
    // A damaged interval counts as the default one.
    const int32_t interval = prefs.interval > 0 ? prefs.interval : kDefaultCheckInterval;
    // Strictly greater: with interval 100, since 100 is not due and 101 is.
    return static_cast<int32_t>(since) > interval;
}
