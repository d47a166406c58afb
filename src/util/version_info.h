#pragma once
// A program version: major, minor and release, compared in that order.
#include "util/program_version.h"

#include <QString>
#include <compare>
#include <cstdint>

namespace lumivex {

struct TVersionInfo {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;

    auto operator<=>(const TVersionInfo&) const = default;
    QString ToString() const { return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Release); }
};

constexpr TVersionInfo ProgramVersion{std::uint16_t(build::VersionMajor), std::uint16_t(build::VersionMinor),
                                      std::uint16_t(build::VersionPatch)};

} // namespace lumivex
