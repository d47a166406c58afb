/*
 * Keeps an entry in the desktop's autostart folder in step with the program's setting, and reads
 * back whether the desktop disabled it. Writing, removing and reading start from the same computed
 * path, so they agree as long as the environment does. The entry is built whole in memory, with
 * the program path escaped for its Exec line, before the file is touched. No state is kept between
 * calls.
 */
#include "desktop/autostart.h"

#include "util/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumivex {

QString AutostartEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored like an empty one; the entry would otherwise land under the
    // current working folder.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/lumivex.desktop");
}

QString AutostartExec(const QString& programPath)
{
    // Inside double quotes, ", `, $ and \ take a backslash; the key file's own escaping then
    // doubles every backslash, and a literal % is written %%.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The order matters: the backslashes added in the loop must be doubled too. A path /opt/a$b
    // becomes /opt/a\$b there and /opt/a\\$b here, and a backslash of the path itself ends as
    // four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("\"%1\" -start").arg(quoted);
}

bool AutostartSwitchedOffByDesktop()
{
    QFile file(AutostartEntryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Keys count only inside the [Desktop Entry] group; the same key in another group is passed
    // over.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed(), value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return true;
    }
    return false;
}

void ApplyAutoStart(bool enabled, const QString& programPath, const std::function<void(const QString&)>& log)
{
    const QString path = AutostartEntryPath();
    if (!enabled) {
        // An entry that is already absent counts as removed, so nothing is logged for it.
        if (QFile::exists(path) && !QFile::remove(path) && log)
            log(QStringLiteral("Unable to remove the autostart entry %1").arg(path));
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (log)
            log(QStringLiteral("Unable to make the folder of the autostart entry %1").arg(path));
        return;
    }
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Lumivex\n"
                                            "Comment=Watches the screen for image persistence\n"
                                            "Exec=%1\n"
                                            "Icon=lumivex\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(AutostartExec(programPath))
                                 .toUtf8();
    QSaveFile file(path);
    // A short write ends the chain before commit, and without a commit the new content is not put
    // in place.
    if (!OpenForSaving(file) || file.write(entry) != entry.size() || !file.commit()) {
        if (log)
            log(QStringLiteral("Unable to write the autostart entry %1: %2").arg(path, file.errorString()));
    }
}

} // namespace lumivex
