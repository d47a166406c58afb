/*
 * Gathers facts about the computer mostly by reading small text files under /proc, /sys and /etc
 * and picking out single lines, and otherwise by asking the C library, the processor or Qt. The
 * file-based functions go through ReadSmallFile, whose empty text for an unreadable file simply
 * matches no line, so failure needs no separate handling further on. No results are kept here
 * between calls: two calls can differ, for example in the memory available. LooksSecret stands
 * apart from the rest and judges a name and value handed to it.
 */
#include "errorreport/system_info.h"
#include "util/opengl_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>

#include <cpuid.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace lumivex {

namespace {

// The CPUID feature flags the kernel lists that are whole instruction sets.
const QSet<QString> InstructionFlags = {
    QStringLiteral("mmx"),    QStringLiteral("sse"),    QStringLiteral("sse2"),    QStringLiteral("pni"),
    QStringLiteral("ssse3"),  QStringLiteral("sse4_1"), QStringLiteral("sse4_2"),  QStringLiteral("sse4a"),
    QStringLiteral("avx"),    QStringLiteral("avx2"),   QStringLiteral("avx512f"), QStringLiteral("avx512bw"),
    QStringLiteral("avx512vl"), QStringLiteral("fma"),  QStringLiteral("f16c"),    QStringLiteral("aes"),
    QStringLiteral("pclmulqdq"), QStringLiteral("sha_ni"), QStringLiteral("bmi1"), QStringLiteral("bmi2"),
    QStringLiteral("popcnt"), QStringLiteral("lzcnt"), QStringLiteral("abm"), QStringLiteral("adx"),
    QStringLiteral("rdrand"), QStringLiteral("rdseed"), QStringLiteral("movbe"), QStringLiteral("3dnow")};
// The basic features of CPUID leaf 1 (EDX).
const QSet<QString> BasicFlags = {
    QStringLiteral("fpu"), QStringLiteral("vme"), QStringLiteral("de"),   QStringLiteral("pse"),
    QStringLiteral("tsc"), QStringLiteral("msr"), QStringLiteral("pae"),  QStringLiteral("mce"),
    QStringLiteral("cx8"), QStringLiteral("apic"), QStringLiteral("sep"), QStringLiteral("mtrr"),
    QStringLiteral("pge"), QStringLiteral("mca"), QStringLiteral("cmov"), QStringLiteral("pat"),
    QStringLiteral("pse36"), QStringLiteral("clflush"), QStringLiteral("fxsr"), QStringLiteral("ht")};

// The index is the kernel's capability number, so the order is fixed: a new name goes at the end,
// at its own number. EffectiveCapabilities indexes this table by bit position.
const char* const CapabilityNames[] = {
    "CAP_CHOWN", "CAP_DAC_OVERRIDE", "CAP_DAC_READ_SEARCH", "CAP_FOWNER", "CAP_FSETID", "CAP_KILL", "CAP_SETGID",
    "CAP_SETUID", "CAP_SETPCAP", "CAP_LINUX_IMMUTABLE", "CAP_NET_BIND_SERVICE", "CAP_NET_BROADCAST",
    "CAP_NET_ADMIN", "CAP_NET_RAW", "CAP_IPC_LOCK", "CAP_IPC_OWNER", "CAP_SYS_MODULE", "CAP_SYS_RAWIO",
    "CAP_SYS_CHROOT", "CAP_SYS_PTRACE", "CAP_SYS_PACCT", "CAP_SYS_ADMIN", "CAP_SYS_BOOT", "CAP_SYS_NICE",
    "CAP_SYS_RESOURCE", "CAP_SYS_TIME", "CAP_SYS_TTY_CONFIG", "CAP_MKNOD", "CAP_LEASE", "CAP_AUDIT_WRITE",
    "CAP_AUDIT_CONTROL", "CAP_SETFCAP", "CAP_MAC_OVERRIDE", "CAP_MAC_ADMIN", "CAP_SYSLOG", "CAP_WAKE_ALARM",
    "CAP_BLOCK_SUSPEND", "CAP_AUDIT_READ", "CAP_PERFMON", "CAP_BPF", "CAP_CHECKPOINT_RESTORE"};

// Finds one line of /proc/meminfo by its exact name. The multiline option lets ^ and $ match at
// each line instead of only at the ends of the text. The kernel's kB are units of 1024 bytes:
// "MemTotal: 16384 kB" gives 16777216. A name that is not listed gives nothing rather than 0, so
// an absent value stays distinct from a real zero.
std::optional<std::uint64_t> MemInfoBytes(const QString& text, const QString& name)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(name), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toULongLong() * 1024;
}

} // namespace

QString ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is bounded at 1 MiB and the rest of a longer file is dropped. Trimming also removes
    // the final newline, which spares callers that split into lines an empty last one.
    return QString::fromUtf8(file.read(1 << 20)).trimmed();
}

// The kernel keeps /proc/self/exe as a link to the running binary; resolving it does not depend on
// argv[0] or the working directory. The result is empty when the link's target no longer exists.
QString ExecutablePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

QString HostName()
{
    // Zero-filled and one byte longer than the length passed, so the name is terminated even if it
    // fills the space given to gethostname.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

// Walks the "key : value" lines of /proc/cpuinfo, which repeat for each logical processor. Name,
// vendor, frequency and flags are taken from the first processor that has them; only the counts
// need the whole text.
TProcessorFacts ProcessorFacts()
{
    TProcessorFacts facts;
    const QString text = ReadSmallFile(QStringLiteral("/proc/cpuinfo"));
    // Holds "physical id/core id" pairs. Core numbers repeat between sockets, so the socket has to
    // be part of the key, and two threads of one core give the same pair and count once: 8 threads
    // on 4 cores give 8 logical and 4 physical. This relies on "physical id" coming before "core
    // id" within a processor's block.
    QSet<QString> cores;
    QString physicalId;
    QStringList flags;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"processor")
            ++facts.LogicalCount;
        else if (key == u"model name" && facts.Name.isEmpty())
            facts.Name = value;
        else if (key == u"vendor_id" && facts.Vendor.isEmpty())
            facts.Vendor = value;
        else if (key == u"cpu MHz" && !facts.FrequencyMHz)
            facts.FrequencyMHz = value.toDouble();
        else if (key == u"flags" && flags.isEmpty())
            flags = value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"physical id")
            physicalId = value;
        else if (key == u"core id")
            cores.insert(physicalId + u'/' + value);
    }
    // Virtual machines and some processors list no core ids; each logical processor then counts as
    // a core.
    facts.PhysicalCount = cores.isEmpty() ? facts.LogicalCount : int(cores.size());
    QStringList basic, extended, instructions;
    for (const QString& flag : flags) {
        // The instruction sets are tested first and everything unknown falls into the extended
        // list, so a flag lands in exactly one of the three. The kernel calls SSE3 "pni", hence
        // the one renamed flag.
        if (InstructionFlags.contains(flag))
            instructions << (flag == u"pni" ? QStringLiteral("SSE3") : flag.toUpper());
        else if (BasicFlags.contains(flag))
            basic << flag.toUpper();
        else
            extended << flag.toUpper();
    }
    facts.Features = basic.join(u' ');
    facts.ExFeatures = extended.join(u' ');
    facts.Instructions = instructions.join(u' ');
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // EAX of leaf 1 packs family, model and stepping. Signature stays absent when the processor
    // does not offer the leaf.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        facts.Signature = eax;
    return facts;
}

TMemoryFacts MemoryFacts()
{
    TMemoryFacts facts;
    const QString text = ReadSmallFile(QStringLiteral("/proc/meminfo"));
    facts.PhysTotal = MemInfoBytes(text, QStringLiteral("MemTotal"));
    // MemAvailable rather than MemFree: it also counts cache the kernel can give back, so it is
    // closer to what a program can still get.
    facts.PhysAvail = MemInfoBytes(text, QStringLiteral("MemAvailable"));
    facts.SwapTotal = MemInfoBytes(text, QStringLiteral("SwapTotal"));
    facts.SwapAvail = MemInfoBytes(text, QStringLiteral("SwapFree"));
    facts.VirtTotal = MemInfoBytes(text, QStringLiteral("VmallocTotal"));
    // The available part is a difference, so it is set only when both numbers were found.
    if (const auto used = MemInfoBytes(text, QStringLiteral("VmallocUsed")); used && facts.VirtTotal)
        facts.VirtAvail = *facts.VirtTotal - *used;
    return facts;
}

TDiskFacts DiskFacts(const QString& path)
{
    TDiskFacts facts;
    // Links are resolved first because the mount table lists real paths. The result is empty for a
    // path that does not exist, and statvfs below then gets the path as it was given.
    const QString absolute = QFileInfo(path).canonicalFilePath();
    // the mount point: the longest mount path that holds the file
    for (const QString& line : ReadSmallFile(QStringLiteral("/proc/self/mounts")).split(u'\n')) {
        const QStringList fields = line.split(u' ');
        if (fields.size() < 2)
            continue;
        QString mount = fields[1];
        // The mount table separates its fields by spaces and writes a space inside a path as \040.
        mount.replace(QStringLiteral("\\040"), QStringLiteral(" "));
        // The slash added to the mount path keeps /home from claiming /homework/a. The root needs
        // its own test, as "/" plus a slash would match no path. For /home/a/b with / and /home
        // mounted both hold, and the longer /home wins.
        const bool holds = mount == u"/" || absolute == mount || absolute.startsWith(mount + u'/');
        if (holds && mount.size() > facts.MountPoint.size())
            facts.MountPoint = mount;
    }
    struct statvfs stats {};
    if (statvfs(QFile::encodeName(absolute.isEmpty() ? path : absolute).constData(), &stats) == 0) {
        // Widened before multiplying so that large disks do not overflow where the field types are
        // 32 bits. f_blocks counts units of f_frsize, not of f_bsize.
        facts.Total = std::uint64_t(stats.f_blocks) * stats.f_frsize;
        // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can
        // still fill.
        facts.Free = std::uint64_t(stats.f_bavail) * stats.f_frsize;
    }
    return facts;
}

QString DisplayModeText()
{
    // Screens exist only under a QGuiApplication. The cast also fails when there is no application
    // object yet or only a console one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Qt's size is in device-independent pixels: 1280x720 at a ratio of 1.5 is reported as
    // 1920x1080.
    const QSize size = screen->size() * screen->devicePixelRatio();
    return QStringLiteral("%1x%2, %3 bits, %4 Hz")
        .arg(size.width())
        .arg(size.height())
        .arg(screen->depth())
        .arg(qRound(screen->refreshRate()));
}

QString DisplayDpiText()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QString::number(qRound(screen->logicalDotsPerInch())) : QString();
}

TOpenGlFacts OpenGlFacts()
{
    TOpenGlFacts facts;
    // Without a GUI, or on Qt's offscreen platform, the probe is not run and the three texts stay
    // empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QGuiApplication::platformName() == u"offscreen")
        return facts;
    const TOpenGlProbe& probe = OpenGlProbe();
    facts.Renderer = probe.Renderer;
    facts.Vendor = probe.Vendor;
    facts.Version = probe.Version;
    return facts;
}

QString GraphicsDriverName()
{
    // The driver entry is a link into the kernel's driver directory; the last part of its target
    // is the driver's name. Only card0 is looked at.
    const QFileInfo driver(QStringLiteral("/sys/class/drm/card0/device/driver"));
    return driver.isSymLink() ? QFileInfo(driver.symLinkTarget()).fileName() : QString();
}

// Keeps the file's KEY=value lines in file order, without filtering the keys. Blank lines and
// lines starting with "=" are skipped.
TNamedValues OsRelease()
{
    TNamedValues values;
    for (const QString& line : ReadSmallFile(QStringLiteral("/etc/os-release")).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Values may stand in single or double quotes: NAME="Debian" gives Debian. Backslash
        // escapes inside the quotes are left as they are.
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')))
            value = value.mid(1, value.size() - 2);
        values.emplace_back(line.left(equals), value);
    }
    return values;
}

QString KernelRelease()
{
    utsname name{};
    return uname(&name) == 0 ? QString::fromLocal8Bit(name.sysname) + u' ' + QString::fromLocal8Bit(name.release)
                             : QString();
}

QString KernelVersion()
{
    utsname name{};
    return uname(&name) == 0 ? QString::fromLocal8Bit(name.version) : QString();
}

QString BootTimeText()
{
    // The btime line holds the boot moment in seconds since 1970; it is shown in local time.
    const QRegularExpression line(QStringLiteral("^btime (\\d+)$"), QRegularExpression::MultilineOption);
    const auto match = line.match(ReadSmallFile(QStringLiteral("/proc/stat")));
    if (!match.hasMatch())
        return {};
    return QDateTime::fromSecsSinceEpoch(match.captured(1).toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Decodes the hexadecimal CapEff mask of /proc/self/status, lowest bit first: 3000 has bits 12 and
// 13 set and gives CAP_NET_ADMIN and CAP_NET_RAW. An ordinary process has a mask of 0 and so an
// empty list, the same result as for an unreadable file.
QStringList EffectiveCapabilities()
{
    const QRegularExpression line(QStringLiteral("^CapEff:\\s+([0-9a-fA-F]+)$"), QRegularExpression::MultilineOption);
    const auto match = line.match(ReadSmallFile(QStringLiteral("/proc/self/status")));
    QStringList names;
    if (!match.hasMatch())
        return names;
    const std::uint64_t mask = match.captured(1).toULongLong(nullptr, 16);
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (std::uint64_t(1) << bit))
            names << (bit < int(std::size(CapabilityNames)) ? QString::fromLatin1(CapabilityNames[bit])
                                                           : QStringLiteral("CAP_%1").arg(bit));
    return names;
}

bool LooksSecret(const QString& variableName, const QString& value)
{
    // user:password@ in an address (proxies, database URLs), whatever the variable is called.
    static const QRegularExpression credentialsInUrl(QStringLiteral("//[^/@\\s:]*:[^/@\\s]*@"));
    // The value is tested first, so a harmless variable name does not hide a password in its
    // address. A port alone, as in //host:8080/, does not match because no @ follows before the
    // slash.
    if (value.contains(credentialsInUrl))
        return true;
    const QString name = variableName.toUpper();
    // These words count only at the end of the name, since they are common inside harmless ones:
    // KEYBOARD_LAYOUT is not a match, API_KEY is.
    static const char* const Endings[] = {"KEY", "PASS", "PASSWD", "PWD_HASH", "_PAT"};
    // These count anywhere in the name. The test leans towards secrecy: AUTHOR matches through
    // AUTH.
    static const char* const Inside[] = {"AUTH", "CREDENTIAL", "COOKIE", "SESSION", "SECRET", "PASSWORD", "TOKEN", "PRIVATE",
                                         "ACCESS_KEY"};
    for (const char* ending : Endings)
        if (name.endsWith(QLatin1String(ending)))
            return true;
    for (const char* part : Inside)
        if (name.contains(QLatin1String(part)))
            return true;
    return false;
}

} // namespace lumivex
