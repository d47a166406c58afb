/*
 * Finds the settings file and moves the settings between it and a derived class. Save collects the
 * bytes from WritePayload and wraps them in the container; Load unwraps them and hands them to
 * ReadPayload with the stored version. Load turns exceptions into text for Report and falls back
 * to LoadDefaults. Changed saves and notifies, but does neither while FUpdateCount is above zero.
 */
#include "settings/settings_storage.h"

#include "settings/settings_container.h"
#include "util/binary_stream.h"
#include "util/save_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumivex {

namespace {

// The settings folder is the owner's alone (0700).
bool MakeFolder(const QString& folder, QString& error)
{
    if (MakePrivateFolder(folder))
        return true;
    error = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
    return false;
}

} // namespace

void TSettingsStorage::Loaded()
{
    // Without the FileExists test a first start, with no file yet, would be reported as a read
    // error.
    if (AutoLoad && FileExists())
        Load();
    else
        LoadDefaults();
}

QString TSettingsStorage::SettingsFolder() const
{
    if (!CustomFolder.isEmpty())
        return CustomFolder;
    QString base;
    if (Folder == sfUserAppData)
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    else if (Folder == sfCommonAppData)
        base = QStringLiteral("/var/lib");
    // sfProgram comes here with an empty base; SubFolder is not used then, nor with CustomFolder.
    if (base.isEmpty())
        return QCoreApplication::applicationDirPath();
    const QString sub = SubFolder.trimmed();
    return sub.isEmpty() ? base : QDir(base).filePath(sub);
}

QString TSettingsStorage::SettingsFilePath() const
{
    // Folders in FileName are dropped: "a/b.cfg" gives "b.cfg". An empty name means no file, and
    // then Load and Save do nothing and return true.
    const QString name = QFileInfo(FileName).fileName().trimmed();
    return name.isEmpty() ? QString() : QDir(SettingsFolder()).filePath(name);
}

bool TSettingsStorage::FileExists() const
{
    const QString path = SettingsFilePath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool TSettingsStorage::Load()
{
    const QString path = SettingsFilePath();
    if (path.isEmpty())
        return true;
    QString error;
    try {
        if (MakeFolder(SettingsFolder(), error)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                std::uint32_t version = 0;
                const QByteArray payload = DecodeSettingsContainer(file.readAll(), version);
                TBinaryReader reader(payload);
                ReadPayload(reader, version);
            } else {
                error = file.errorString();
            }
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        // ReadPayload may have failed half way, so LoadDefaults has to set every value again. It
        // also has to raise OnChange, which this branch does not do itself.
        LoadDefaults();
        Report("Error of reading configuration file:\r\n%1", error);
        return false;
    }
    FLastError.clear();
    if (OnChange)
        OnChange();
    return true;
}

bool TSettingsStorage::Save()
{
    const QString path = SettingsFilePath();
    if (path.isEmpty())
        return true;
    QString error;
    if (MakeFolder(SettingsFolder(), error)) {
        TBinaryWriter payload;
        WritePayload(payload);
        const QByteArray data = EncodeSettingsContainer(FFormatVersion, payload.Data());
        QSaveFile file(path);
        // The order matters: after a short write commit is skipped, so the incomplete data does
        // not replace the file.
        if (!OpenPrivateForSaving(file) || file.write(data) != data.size() || !file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        Report("Error of writing configuration file:\r\n%1", error);
        return false;
    }
    FLastError.clear();
    return true;
}

void TSettingsStorage::Report(const char* what, const QString& error)
{
    FLastError = error;
    if (!SilentErrors && OnError)
        OnError(QString::fromLatin1(what).arg(error));
}

void TSettingsStorage::Changed()
{
    if (FUpdateCount > 0)
        return;
    if (AutoSave)
        Save();
    if (OnChange)
        OnChange();
}

void TSettingsStorage::EndUpdate(bool reset)
{
    if (reset)
        FUpdateCount = 0;
    else if (FUpdateCount > 0)
        --FUpdateCount;
    // Called at each level, but the Changed above acts only at count 0: two BeginUpdate and two
    // EndUpdate calls give one save. It runs even if nothing was changed.
    Changed();
}

void TSettingsStorage::LoadDefaults()
{
    if (OnChange)
        OnChange();
}

void TSettingsStorage::ReadPayload(TBinaryReader&, std::uint32_t)
{
    throw ESettingsError("Unknown version");
}

// An empty payload makes the container its 17-byte header alone.
void TSettingsStorage::WritePayload(TBinaryWriter&) const {}

} // namespace lumivex
