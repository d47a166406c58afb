#include "settings/extra_settings.h"

#include "util/save_file.h"

#include <QFileInfo>
#include <QSettings>

namespace lumivex {

namespace {
const char* const LockOnReturnKey = "LockOnReturn"; // QSettings reads [General] as the top level
}

QString TExtraSettings::FileBeside(const QString& settingsFile)
{
    const QFileInfo info(settingsFile);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".ini"));
}

TExtraSettings TExtraSettings::Load(const QString& fileName)
{
    TExtraSettings settings;
    if (!QFileInfo(fileName).isFile())
        return settings;
    const QSettings file(fileName, QSettings::IniFormat);
    settings.LockOnReturn = file.value(QLatin1String(LockOnReturnKey), settings.LockOnReturn).toBool();
    return settings;
}

bool TExtraSettings::Save(const QString& fileName, QString* error) const
{
    const QByteArray text = QByteArrayLiteral("[General]\nLockOnReturn=") + (LockOnReturn ? "true" : "false") + '\n';
    QSaveFile file(fileName);
    if (!MakePrivateFolder(QFileInfo(fileName).absolutePath()) || !OpenPrivateForSaving(file) ||
        file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace lumivex
