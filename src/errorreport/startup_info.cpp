/*
 * Writes the opening entry of the log: the program's identity, then details of machine, operating
 * system and user as far as the detail level allows. WriteStartupInfo reads the level once and
 * passes it down; level 1 ends after the application section, 3 adds the longer lists, and 4 adds
 * environment variables and the user. Values go to the section opened last, so each LogSection
 * call has to precede its values. The program description is the only state kept here; it is
 * copied in and out under a lock.
 */
#include "errorreport/startup_info.h"

#include "errorreport/error_log.h"
#include "errorreport/module_table.h"
#include "errorreport/system_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimeZone>

#include <mutex>

#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

namespace lumivex {

namespace {

// Guards Description, which one thread may set while another writes the startup entry.
std::mutex DescriptionLock;
TProgramDescription Description;

TProgramDescription CurrentDescription()
{
    std::lock_guard lock(DescriptionLock);
    // The defaults go into the copy, not into Description, so an application name or version set
    // later still takes effect in the next call.
    TProgramDescription description = Description;
    if (description.Title.isEmpty())
        description.Title = QCoreApplication::applicationName();
    if (description.Version.isEmpty())
        description.Version = QCoreApplication::applicationVersion();
    return description;
}

// A value is written only when it is known.
void Value(const QString& name, const QString& value)
{
    // Code that wants an empty value in the log calls LogValue directly.
    if (!value.isEmpty())
        LogValue(name, value);
}

// Tells unknown from zero: a known 0 is written, a missing value is not.
void Value(const QString& name, std::optional<std::uint64_t> value)
{
    if (value)
        LogValue(name, QString::number(*value));
}

QString Hex64(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16).rightJustified(16, u'0').toUpper(); }

QString CommandLine()
{
    // arguments() needs an application object. The first argument is the program itself and is
    // dropped, so "app -x file" gives "-x;file".
    QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments.join(u';');
}

std::uint64_t ExecutableBase()
{
    // A table is taken only if there is none yet, so this also works before reports are prepared.
    // Entry 0 is the executable.
    if (ModuleCount() == 0)
        RefreshModuleTable();
    // The count is tested again because the refresh may have recorded nothing, and ModuleAt must
    // not be called on an empty table.
    return ModuleCount() > 0 ? ModuleAt(0).Base : 0;
}

void FileVersion(unsigned level, const TProgramDescription& program)
{
    LogSection({QStringLiteral("Application"), QStringLiteral("File Version")});
    // Below level 3 only the description and version are written.
    if (level >= 3) {
        const QFileInfo executable(ExecutablePath());
        Value(QStringLiteral("FileDate"), executable.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
#ifdef NDEBUG
        // Follows how this source was compiled: NDEBUG is the macro that switches assert off.
        Value(QStringLiteral("FileFlags"), QStringLiteral("Release"));
#else
        Value(QStringLiteral("FileFlags"), QStringLiteral("Debug"));
#endif
        Value(QStringLiteral("FileOS"), QStringLiteral("Linux ELF"));
        Value(QStringLiteral("FileType"), QStringLiteral("Application"));
        Value(QStringLiteral("Language"), QStringLiteral("English"));
        Value(QStringLiteral("CharSet"), QStringLiteral("65001")); // UTF-8
        Value(QStringLiteral("Comments"), program.Comments);
        Value(QStringLiteral("CompanyName"), program.CompanyName);
        Value(QStringLiteral("FileDescription"), program.Description);
        Value(QStringLiteral("FileVersion"), program.Version);
        // Linux executables carry no version resource, so both name values repeat the current file
        // name.
        Value(QStringLiteral("InternalName"), executable.fileName());
        Value(QStringLiteral("LegalCopyright"), program.Copyright);
        Value(QStringLiteral("OriginalFilename"), executable.fileName());
        Value(QStringLiteral("ProductName"), program.ProductName);
        Value(QStringLiteral("ProductVersion"), program.Version);
    } else {
        Value(QStringLiteral("FileDescription"), program.Description);
        Value(QStringLiteral("FileVersion"), program.Version);
    }
}

void Computer(unsigned level)
{
    LogSection({QStringLiteral("System Info"), QStringLiteral("Computer")});
    Value(QStringLiteral("ComputerName"), HostName());
    if (level >= 3) {
        Value(QStringLiteral("Model"), ReadSmallFile(QStringLiteral("/sys/class/dmi/id/product_name")));
        Value(QStringLiteral("Manufacturer"), ReadSmallFile(QStringLiteral("/sys/class/dmi/id/sys_vendor")));
        const QString board = ReadSmallFile(QStringLiteral("/sys/class/dmi/id/board_name"));
        // Without a board name the whole section is left out, so no empty Motherboard heading
        // appears.
        if (!board.isEmpty()) {
            LogSection({QStringLiteral("System Info"), QStringLiteral("Computer"), QStringLiteral("Motherboard")});
            Value(QStringLiteral("ProductName"), board);
            Value(QStringLiteral("Manufacturer"), ReadSmallFile(QStringLiteral("/sys/class/dmi/id/board_vendor")));
            Value(QStringLiteral("BiosVersion"), ReadSmallFile(QStringLiteral("/sys/class/dmi/id/bios_version")));
            const QString smbios = ReadSmallFile(QStringLiteral("/sys/firmware/dmi/tables/smbios_entry_point"));
            // The entry point starts with an anchor string that tells its layout. After "_SM3_"
            // the major and minor version are bytes 7 and 8, after the older "_SM_" they are bytes
            // 6 and 7. Bytes 3 and 4 there give "3.4". The size tests keep both indexes inside the
            // text.
            if (smbios.startsWith(QLatin1String("_SM3_")) && smbios.size() > 8)
                Value(QStringLiteral("SmbiosVersion"), QStringLiteral("%1.%2").arg(int(smbios[7].unicode())).arg(int(smbios[8].unicode())));
            else if (smbios.startsWith(QLatin1String("_SM_")) && smbios.size() > 7)
                Value(QStringLiteral("SmbiosVersion"), QStringLiteral("%1.%2").arg(int(smbios[6].unicode())).arg(int(smbios[7].unicode())));
        }
    }
    const TProcessorFacts cpu = ProcessorFacts();
    LogSection({QStringLiteral("System Info"), QStringLiteral("Computer"), QStringLiteral("Processor")});
    Value(QStringLiteral("Processor"), cpu.Name);
    Value(QStringLiteral("Vendor"), cpu.Vendor);
    if (level >= 3) {
        if (cpu.Signature)
            Value(QStringLiteral("Signature"), QStringLiteral("0x%1").arg(*cpu.Signature, 8, 16, QLatin1Char('0')));
        Value(QStringLiteral("Features"), cpu.Features);
        Value(QStringLiteral("ExFeatures"), cpu.ExFeatures);
        Value(QStringLiteral("Instructions"), cpu.Instructions);
        // An unknown frequency is left out, while the processor counts below are written even when
        // 0.
        if (cpu.FrequencyMHz)
            Value(QStringLiteral("Frequency"), QString::asprintf("%.2f MHz", *cpu.FrequencyMHz));
        Value(QStringLiteral("LogCpuCount"), QString::number(cpu.LogicalCount));
        Value(QStringLiteral("PhysCpuCount"), QString::number(cpu.PhysicalCount));
    }
    const TMemoryFacts memory = MemoryFacts();
    LogSection({QStringLiteral("System Info"), QStringLiteral("Computer"), QStringLiteral("Memory")});
    Value(QStringLiteral("MemPhysTotal"), memory.PhysTotal);
    Value(QStringLiteral("MemPhysAvail"), memory.PhysAvail);
    const TDiskFacts disk = DiskFacts(ExecutablePath());
    LogSection({QStringLiteral("System Info"), QStringLiteral("Computer"), QStringLiteral("Hard Disk")});
    Value(QStringLiteral("AppDrive"), disk.MountPoint);
    Value(QStringLiteral("TotalDiskSize"), disk.Total);
    Value(QStringLiteral("FreeDiskSize"), disk.Free);
    LogSection({QStringLiteral("System Info"), QStringLiteral("Computer"), QStringLiteral("Video")});
    // OpenGL is queried only from level 3 on; below that the empty facts make the next line fall
    // back to the driver name.
    const TOpenGlFacts gl = level >= 3 ? OpenGlFacts() : TOpenGlFacts{};
    Value(QStringLiteral("VideoCard"), gl.Renderer.isEmpty() ? GraphicsDriverName() : gl.Renderer);
    Value(QStringLiteral("DisplayMode"), DisplayModeText());
    Value(QStringLiteral("DisplayDPI"), DisplayDpiText());
    if (level >= 3) {
        // Value would drop the empty text, so LogValue is called directly to keep the name in the
        // log.
        LogValue(QStringLiteral("DirectXVersion"), QString()); // no such thing here
        Value(QStringLiteral("OpenGLVendor"), gl.Vendor);
        Value(QStringLiteral("OpenGLVersion"), gl.Version);
    }
}

// Returns the first entry with this key, or an empty string, which Value then leaves out.
QString OsValue(const TNamedValues& release, const char* key)
{
    for (const auto& [name, value] : release)
        if (name == QLatin1String(key))
            return value;
    return {};
}

void OperatingSystem(unsigned level)
{
    const TNamedValues release = OsRelease();
    // Trimming removes the joining space when either part is missing.
    const QString fullName = (OsValue(release, "PRETTY_NAME") + u' ' + KernelRelease()).trimmed();
    const QString language = QLocale::system().name();
    LogSection({QStringLiteral("System Info"), QStringLiteral("Operating System")});
    if (level < 3) {
        Value(QStringLiteral("FullName"), fullName);
        Value(QStringLiteral("ServicePackVersion"), KernelVersion());
        Value(QStringLiteral("Language"), language);
        return;
    }
    Value(QStringLiteral("ProductName"), OsValue(release, "NAME"));
    Value(QStringLiteral("ProductVersion"), OsValue(release, "VERSION_ID"));
    Value(QStringLiteral("FullName"), fullName);
    Value(QStringLiteral("ServicePackVersion"), KernelVersion());
    Value(QStringLiteral("Language"), language);
    // Any character set other than UTF-8 gives an empty string, so the value is then left out.
    Value(QStringLiteral("UserCharSet"), QString::fromLatin1(nl_langinfo(CODESET)) == u"UTF-8" ? QStringLiteral("65001") : QString());
    // The machine id file is normally created when the system is set up, so its creation time
    // serves as the install date. If the file system records none, the date is invalid, its text
    // is empty and nothing is written.
    Value(QStringLiteral("InstallDate"),
          QFileInfo(QStringLiteral("/etc/machine-id")).birthTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    Value(QStringLiteral("StartUpTime"), BootTimeText());
    LogSection({QStringLiteral("System Info"), QStringLiteral("Operating System"), QStringLiteral("System Paths")});
    auto firstOf = [](const char* variable, const char* fallback) {
        // These variables hold lists separated by colons, and only the first folder is used:
        // "/a:/b" gives "/a". An unset or empty variable gives the fallback.
        const QString value = qEnvironmentVariable(variable).section(u':', 0, 0);
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    Value(QStringLiteral("PathWindows"), firstOf("XDG_CONFIG_DIRS", "/etc/xdg"));
    Value(QStringLiteral("PathSystem"), firstOf("XDG_DATA_DIRS", "/usr/local/share"));
    Value(QStringLiteral("PathTemp"), QDir::tempPath());
    // Goes up two levels: /opt/tool/bin/app gives /opt/tool.
    Value(QStringLiteral("PathProgFiles"), QFileInfo(QFileInfo(ExecutablePath()).absolutePath()).absolutePath());
    if (level < 4)
        return;
    LogSection({QStringLiteral("System Info"), QStringLiteral("Operating System"), QStringLiteral("Environment Variables")});
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList names = environment.keys();
    // Sorting gives the same order on every run, which makes two logs easy to compare.
    names.sort();
    // LooksSecret judges by name and value; a hidden variable still shows its name. Empty
    // variables are listed too, since LogValue is called directly.
    for (const QString& name : names)
        LogValue(name, LooksSecret(name, environment.value(name)) ? QStringLiteral("(hidden)") : environment.value(name));
}

void User()
{
    LogSection({QStringLiteral("System Info"), QStringLiteral("User")});
    // getpwuid returns null when the user id has no account entry; both names are then left out.
    // Its result lies in static storage that a later call may overwrite, so the strings are copied
    // at once.
    if (const passwd* user = getpwuid(getuid())) {
        Value(QStringLiteral("UserName"), QString::fromLocal8Bit(user->pw_name));
        // The gecos field is a comma-separated list whose first part is by custom the full name.
        Value(QStringLiteral("OwnerName"), QString::fromLocal8Bit(user->pw_gecos).section(u',', 0, 0));
    }
    LogSection({QStringLiteral("System Info"), QStringLiteral("User"), QStringLiteral("Privileges")});
    // Capabilities are the Linux counterpart of privileges; only those in effect are listed, so a
    // process without any leaves the section empty.
    for (const QString& capability : EffectiveCapabilities())
        LogValue(capability, QStringLiteral("Enabled"));
}

} // namespace

// Affects startup entries written afterwards; one in progress keeps the copy it took at its start.
void SetProgramDescription(const TProgramDescription& description)
{
    std::lock_guard lock(DescriptionLock);
    Description = description;
}

QString RfcDateTime(const QDateTime& local)
{
    // Fixed English names, because the RFC format does not follow the user's language.
    static const char* const Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = local.date();
    const QTime time = local.time();
    const int hours = local.offsetFromUtc() / 3600;
    // Qt counts weekdays from Monday = 1 and months from 1, hence the - 1. An invalid date gives 0
    // for both, so local must be valid. The sign is printed apart from the hours: an offset of
    // -18000 seconds gives -5 and is written as "-0500".
    return QString::asprintf("%s, %d %s %d %.2d:%.2d:%.2d %c%02d00", Days[date.dayOfWeek() - 1], date.day(),
                             Months[date.month() - 1], date.year(), time.hour(), time.minute(), time.second(),
                             hours < 0 ? '-' : '+', hours < 0 ? -hours : hours);
}

void WriteStartupInfo()
{
    // Only the low seven bits are the level, so 0x83 counts as 3.
    const unsigned level = DetailLevel() & 0x7F;
    // One copy serves the whole entry, so title and version cannot change halfway through.
    const TProgramDescription program = CurrentDescription();
    LogEntry(QStringLiteral("Start"), QString());
    LogSection({QStringLiteral("Log")});
    LogValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    LogValue(QStringLiteral("Details"), QString::number(level));
    LogValue(QStringLiteral("RFCDateTime"), RfcDateTime(QDateTime::currentDateTime()));
    LogSection({QStringLiteral("Application")});
    Value(QStringLiteral("Title"), program.Title);
    Value(QStringLiteral("FilePath"), ExecutablePath());
    // Written even when empty, which shows that the program was started without arguments.
    LogValue(QStringLiteral("CmdLine"), CommandLine());
    LogValue(QStringLiteral("ModuleHandle"), Hex64(ExecutableBase()));
    // Comes before the calls below, so at level 1 none of the hardware or system queries are made.
    if (level == 1)
        return;
    FileVersion(level, program);
    Computer(level);
    OperatingSystem(level);
    if (level >= 4)
        User();
}

} // namespace lumivex
