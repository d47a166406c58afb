#pragma once
// Facts about this computer from Linux's own sources (/proc, /sys, statvfs, the X screen).
// A fact that cannot be read is empty or absent, never an error.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace lumivex {

using TNamedValues = std::vector<std::pair<QString, QString>>;

QString ExecutablePath();
QString HostName();
QString ReadSmallFile(const QString& path); // trimmed, empty when unreadable

struct TProcessorFacts {
    QString Name, Vendor, Features, ExFeatures, Instructions;
    std::optional<std::uint32_t> Signature;
    std::optional<double> FrequencyMHz;
    int LogicalCount = 0;
    int PhysicalCount = 0;
};
TProcessorFacts ProcessorFacts();

struct TMemoryFacts {
    std::optional<std::uint64_t> PhysTotal, PhysAvail, SwapTotal, SwapAvail, VirtTotal, VirtAvail;
};
TMemoryFacts MemoryFacts();

struct TDiskFacts {
    QString MountPoint;
    std::optional<std::uint64_t> Total, Free;
};
TDiskFacts DiskFacts(const QString& path);

// "1920x1080, 24 bits, 60 Hz" and "96" of the primary screen; empty without a GUI.
QString DisplayModeText();
QString DisplayDpiText();
// The OpenGL renderer, vendor and version of an offscreen context; empty when none.
struct TOpenGlFacts {
    QString Renderer, Vendor, Version;
};
TOpenGlFacts OpenGlFacts();
// The graphics adapter's name when OpenGL gives none (the kernel driver of the first card).
QString GraphicsDriverName();

// NAME, VERSION_ID, PRETTY_NAME of /etc/os-release.
TNamedValues OsRelease();
QString KernelRelease();
QString KernelVersion();
QString BootTimeText();

// The names of the effective capabilities of this process.
QStringList EffectiveCapabilities();

// True when an environment variable's name looks like it holds a secret.
bool LooksSecret(const QString& variableName, const QString& value = QString());

} // namespace lumivex
