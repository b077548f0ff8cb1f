// The stored preferences: the settings a new document takes (digits, font,
// 3D background, side-by-side panes) and the renderer choice. They live in
// the user's settings file under Kestrane/Vellumor, which anyone can edit:
// every value read is checked, and a damaged or out-of-range one keeps its
// default.
#pragma once

#include "document/DocumentHooks.h"

class QSettings;
class QString;

// The process-wide values; defaults until loaded.
DocumentPreferences& GetPreferences();
// Every preference back to its default; hardware acceleration to "not set".
void SetDefaultPreferences();

// Defaults first, then whatever the store holds; false (defaults kept) when
// the store holds no preferences or cannot be read.
bool LoadPreferences();
bool LoadPreferencesFrom(const QSettings& settings);
// Writes the values changed in this process since they were loaded or last
// saved, key by key, so that it never undoes what another window stored;
// false when the store cannot be written.
bool SavePreferences();
// The next save writes the value of this key (its name in the store) even
// when it equals what this process read: the user set it now.
void ForgetStoredPreference(const char* key);
bool SavePreferencesTo(QSettings& settings);

// Deletes every stored setting of the program, also those kept under its
// former name; a store that cannot be changed is reported to the user.
bool ResetRegistrySettings();

// Before anything reads the settings at start-up: a settings file the
// toolkit must not decode or would take long to read (SettingsFileCheck),
// the program's own, the organisation's beside it or the former name's, is
// renamed "<file>.damaged", replacing an older one, and the user is told;
// the program goes on with its defaults. True when a file was set aside.
bool SetAsideDamagedSettings();
// A settings file that exists but cannot be read (no permission, a loop of
// links) is reported and left as it is: the run keeps its settings apart.
// True when that happened.
bool LeaveUnreadableSettingsAlone(const QString& path);
bool SetAsideDamagedSettingsFile(const QString& path);
