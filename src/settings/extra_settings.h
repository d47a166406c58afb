#pragma once
// Settings that the settings file's fixed layout has no room for, kept beside it in a small
// file of our own (Lumivex.ini in the same folder), so the settings file itself keeps its layout.
#include <QString>

namespace lumivex {

struct TExtraSettings {
    // Lock the session when the user comes back from a removal run.
    bool LockOnReturn = true;

    bool operator==(const TExtraSettings&) const = default;

    // The file beside a settings file.
    static QString FileBeside(const QString& settingsFile);
    // Missing or unreadable values keep their defaults.
    static TExtraSettings Load(const QString& fileName);
    // Atomically, readable by its owner only; false with the reason when it cannot be written.
    bool Save(const QString& fileName, QString* error = nullptr) const;
};

} // namespace lumivex
