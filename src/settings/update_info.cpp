/*
 * Converts between an update notice and its parameter tree: a root with a checksum and a data
 * section, the checksum being the CRC of the section's text. ReadUpdateInfo checks the root's
 * name, then the checksum, then the fields, and fills info only at the very end. WriteUpdateInfo
 * fills the section first and the checksum last.
 */
#include "settings/update_info.h"

#include <QStringList>
#include <QUrl>

namespace lumivex {

namespace {

// A missing entry reads as empty text. That fails for the version, gives 0 for the date and leaves
// description and address empty.
QString ValueOf(const TParamNode& section, const QString& name)
{
    const int index = section.FindChild(name);
    return index < 0 ? QString() : section.ChildAt(index).Value;
}

bool Fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Anything but a strict http or https address with a host gives empty text, so an ftp link is
// dropped while the rest of the document is still accepted.
QString WebAddressOnly(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https") ? text.trimmed()
                                                                                              : QString();
}

} // namespace

bool ParseVersion(const QString& text, TVersionInfo& version)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || numbers[i] < (i == 0 ? 1 : 0) || numbers[i] > 65535)
            return false;
    }
    version = {std::uint16_t(numbers[0]), std::uint16_t(numbers[1]), std::uint16_t(numbers[2])};
    return true;
}

bool ReadUpdateInfo(const TParamNode& root, TUpdateInfo& info, QString* reason)
{
    try {
        if (root.Name.compare(UpdateDocument::Root, Qt::CaseInsensitive) != 0)
            return Fail(reason, QStringLiteral("the document is not named %1").arg(UpdateDocument::Root));
        const int checksum = root.FindChild(UpdateDocument::Checksum);
        const int data = root.FindChild(UpdateDocument::Data);
        if (checksum < 0 || data < 0)
            return Fail(reason, QStringLiteral("the document has no %1 or no %2")
                                    .arg(UpdateDocument::Checksum, UpdateDocument::Data));
        const TParamNode& section = root.ChildAt(data);
        // Both sides are signed, so a CRC of 0xFFFFFFFF matches a stored -1. The section is
        // rendered anew for it, so blanks and comments in the source do not count.
        if (root.ChildAt(checksum).AsInteger() != std::int32_t(section.TextCrc()))
            return Fail(reason, QStringLiteral("the checksum does not match"));
        TUpdateInfo read;
        if (!ParseVersion(ValueOf(section, UpdateDocument::Version), read.Version))
            return Fail(reason, QStringLiteral("the version is not valid"));
        // A temporary node lends its AsFloat, which throws for bad text; the catch below makes
        // that a reason.
        TParamNode date(UpdateDocument::ReleaseDate, ValueOf(section, UpdateDocument::ReleaseDate));
        read.ReleaseDate = date.AsFloat();
        // Days from 1899-12-30 to the end of 9999: anything else is no date a release had.
        if (!(read.ReleaseDate >= 0 && read.ReleaseDate <= MaxReleaseDay))
            return Fail(reason, QStringLiteral("the release date is out of range"));
        read.Description = ValueOf(section, UpdateDocument::Description).left(MaxDescriptionLength);
        read.DownloadUrl = WebAddressOnly(ValueOf(section, UpdateDocument::DownloadUrl));
        info = read;
        return true;
    } catch (const std::exception& e) {
        return Fail(reason, QString::fromUtf8(e.what()));
    }
}

void WriteUpdateInfo(const TUpdateInfo& info, TParamNode& root)
{
    root.SetText(QString());
    root.Name = UpdateDocument::Root;
    TParamNode& checksum = root.AddChild(UpdateDocument::Checksum);
    TParamNode& section = root.AddChild(UpdateDocument::Data);
    section.AddChild(UpdateDocument::Version).Value = info.Version.ToString();
    // 17 significant digits bring back the same double.
    section.AddChild(UpdateDocument::ReleaseDate).Value = QString::number(info.ReleaseDate, 'g', 17);
    section.AddChild(UpdateDocument::Description).Value = info.Description;
    section.AddChild(UpdateDocument::DownloadUrl).Value = info.DownloadUrl;
    // Comes last, as it covers the four values above. It is written signed because AsInteger reads
    // a decimal above 2147483647 as 0.
    checksum.Value = QString::number(std::int32_t(section.TextCrc()));
}

} // namespace lumivex
