#pragma once
// The update information document the update service sends, in the parameter-tree format:
//
//   LumivexUpdate {
//       Checksum = "<CRC-32 of the Update section's canonical text, as a signed number>";
//       Update {
//           Version = "1.3.1";
//           ReleaseDate = "46372";           // days since 1899-12-30
//           Description = "What is new";
//           DownloadUrl = "https://...";
//       }
//   }
#include "settings/param_tree.h"
#include "util/version_info.h"

#include <QString>

namespace lumivex {

// The names the program and the update service share.
namespace UpdateDocument {
inline const QString Root = QStringLiteral("LumivexUpdate");
inline const QString Checksum = QStringLiteral("Checksum");
inline const QString Data = QStringLiteral("Update");
inline const QString Version = QStringLiteral("Version");
inline const QString ReleaseDate = QStringLiteral("ReleaseDate");
inline const QString Description = QStringLiteral("Description");
inline const QString DownloadUrl = QStringLiteral("DownloadUrl");
} // namespace UpdateDocument

// What an update document may hold: a release date up to 9999-12-31, release notes up to 64 K
// characters (longer ones are cut there).
constexpr double MaxReleaseDay = 2958465;
constexpr qsizetype MaxDescriptionLength = 65536;

struct TUpdateInfo {
    TVersionInfo Version;
    double ReleaseDate = 0; // days since 1899-12-30
    QString Description;
    QString DownloadUrl;    // http or https only; anything else reads as empty
};

// False, with the reason, when the document is not a trustworthy update description.
bool ReadUpdateInfo(const TParamNode& root, TUpdateInfo& info, QString* reason = nullptr);
// "1.2.3" with a major of 1 to 65535 and the rest 0 to 65535.
bool ParseVersion(const QString& text, TVersionInfo& version);
// Builds the document for info, checksum included (the service's side; tools and tests).
void WriteUpdateInfo(const TUpdateInfo& info, TParamNode& root);

} // namespace lumivex
