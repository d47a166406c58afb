#include "capture/screencast/screencast_token.h"

#include "model/model_state.h"
#include "util/private_files.h"
#include "util/save_file.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>

namespace lumivex {

QString DefaultScreenCastTokenFile() { return StateFolder() + QStringLiteral("/screencast-token"); }

QString ReadScreenCastToken(const QString& file)
{
    // Only the user's own regular file: another's token is not theirs to use, a pipe would block.
    QFile in;
    if (!OpenOwnRegularFile(in, file, nullptr))
        return {};
    // A token is a short printable word; anything else in the file is not one.
    const QString token = QString::fromUtf8(in.read(4096)).trimmed();
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return {};
    return token;
}

bool WriteScreenCastToken(const QString& file, const QString& token)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (QDir(folder) == QDir(StateFolder()) ? !MakeOwnPrivateFolder(folder, nullptr) : !MakePrivateFolder(folder))
        return false;
    if (!ClearWritePath(file))
        return false;
    QSaveFile out(file);
    if (!OpenPrivateForSaving(out))
        return false;
    const QByteArray text = token.toUtf8() + '\n';
    return out.write(text) == text.size() && out.commit();
}

} // namespace lumivex
