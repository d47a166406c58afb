/*
 * Writes a snapshot of modules, processes, focused window and machine state to a report sink as
 * sections of name and value pairs. TWriter puts the exception's prefix before each section path
 * and converts the text to UTF-8. Values carry no section name, so every group opens its section
 * before writing into it. List rows are joined with "|" in the order announced by their "Columns"
 * value. Modules come from the last table taken; the other facts are gathered during the call.
 */
#include "errorreport/service_info.h"

#include "errorreport/exception_report.h"
#include "errorreport/module_table.h"
#include "errorreport/system_info.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>

#include <unistd.h>

namespace lumivex {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

class TWriter {
public:
    TWriter(IReportSink& sink, const char* prefix) : FSink(sink), FPrefix(QString::fromUtf8(prefix)) {}
    // With the prefix "Exception #1" the path becomes "Exception #1\Service Info\Modules List".
    void Section(const QString& path) { FSink.Section((FPrefix + u'\\' + path).toUtf8().constData()); }
    void Value(const QString& name, const QString& value)
    {
        // The UTF-8 buffers are temporaries that live until the sink's call returns, so the
        // pointers are valid only during it.
        FSink.Value(name.toUtf8().constData(), value.toUtf8().constData());
    }

private:
    IReportSink& FSink;
    QString FPrefix;
};

// Keeps a column visible when its value is unknown, so that the positions in a row do not depend
// on what was found.
QString Field(const QString& value) { return value.isEmpty() ? QStringLiteral("-") : value; }

// Eight digits are a minimum, not a limit: 0x1A2B gives "0x00001A2B", while a 48-bit address keeps
// its twelve digits. Only the digits are made upper case, not the "x".
QString Hex32(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16).rightJustified(8, u'0').toUpper(); }

// "libQt6Core.so.6.4.2" → "6.4.2"
QString VersionFromName(const QString& fileName)
{
    const qsizetype so = fileName.indexOf(QLatin1String(".so."));
    return so < 0 ? QString() : fileName.mid(so + 4);
}

QString FileColumns(const QFileInfo& file, const QString& description, const QString& version)
{
    // The order has to match the "Columns" values; Processes also reaches into the result by
    // position.
    return QStringList{Field(file.fileName()), Field(description), Field(version),
                       Field(file.exists() ? QString::number(file.size()) : QString()),
                       Field(file.exists() ? file.lastModified().toString(DateFormat) : QString()),
                       Field(file.absolutePath())}
        .join(u'|');
}

void Modules(TWriter& out)
{
    out.Section(QStringLiteral("Service Info\\Modules List"));
    out.Value(QStringLiteral("Columns"), QStringLiteral("FileName|Description|Version|FileSize|Modified|Path"));
    for (std::size_t i = 0; i < ModuleCount(); ++i) {
        const TModuleInfo& module = ModuleAt(i);
        const QFileInfo file(QString::fromLocal8Bit(module.Path));
        // Entry 0 is treated as the executable and described by the application's own name and
        // version; libraries have only the version in their file name.
        const QString version = i == 0 ? QCoreApplication::applicationVersion() : VersionFromName(file.fileName());
        out.Value(Hex32(module.Base), FileColumns(file, i == 0 ? QCoreApplication::applicationName() : QString(), version));
    }
}

void Processes(TWriter& out)
{
    out.Section(QStringLiteral("Service Info\\Processes List"));
    out.Value(QStringLiteral("Columns"),
              QStringLiteral("FileName|Description|Version|FileSize|Modified|Path|Priority|MemorySize|Threads"));
    const long pageSize = sysconf(_SC_PAGESIZE);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const qulonglong pid = entry.toULongLong(&isNumber);
        // /proc also holds folders that are not processes; only the numeric names are process ids.
        if (!isNumber)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        const QString stat = ReadSmallFile(folder + QStringLiteral("/stat"));
        // The name stands in parentheses and may itself contain spaces or parentheses, so the last
        // ")" marks its end. Splitting the whole line at spaces would shift the fields.
        const qsizetype close = stat.lastIndexOf(u')');
        if (close < 0)
            continue;
        const QString name = stat.mid(stat.indexOf(u'(') + 1, close - stat.indexOf(u'(') - 1);
        // fields after the name: state is field 3; nice 19, threads 20, rss 24 (1-based)
        const QStringList fields = stat.mid(close + 2).split(u' ');
        if (fields.size() < 22)
            continue;
        // The link gives no target for kernel threads or for processes this user may not inspect;
        // the name from stat then takes its place.
        const QFileInfo executable(QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget());
        QStringList columns = FileColumns(executable.filePath().isEmpty() ? QFileInfo(name) : executable, QString(), QString()).split(u'|');
        if (executable.filePath().isEmpty()) {
            columns[0] = name;
            // A bare name would resolve against the current directory, which says nothing about
            // the process.
            columns[5] = QStringLiteral("-");
        }
        // The nice value can be negative and is written as its 32-bit pattern, so -5 becomes
        // 0xFFFFFFFB. rss counts pages and is turned into bytes.
        columns << Hex32(quint32(fields[16].toInt())) << QString::number(fields[21].toLongLong() * pageSize) << fields[17];
        out.Value(Hex32(pid), columns.join(u'|'));
    }
}

// Text that a field holds is never written: it may be a password or what the user typed.
bool HoldsUserText(const QWidget* widget)
{
    // The casts cover the standard Qt input widgets and classes derived from them; a combo box
    // counts only when the user can type into it. The class name test also catches custom widgets
    // with "edit" in their name. The widget must not be null.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QComboBox*>(widget) && static_cast<const QComboBox*>(widget)->isEditable()) ||
           QString::fromLatin1(widget->metaObject()->className()).contains(QLatin1String("edit"), Qt::CaseInsensitive);
}

QString Quoted(QString text)
{
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1F]+"));
    // A run of control characters becomes one space, so "a\r\nb" is written as "a b" and the value
    // stays on one line.
    return u'"' + text.replace(controls, QStringLiteral(" ")) + u'"';
}

void ActiveControls(TWriter& out)
{
    out.Section(QStringLiteral("Service Info\\Active Controls"));
    // Widget queries need a QApplication; a program without one gets the section with no values.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QWidget* form = QApplication::activeWindow();
    const QWidget* control = QApplication::focusWidget();
    out.Value(QStringLiteral("FormClass"), form ? QString::fromLatin1(form->metaObject()->className()) : QString());
    out.Value(QStringLiteral("FormText"), Quoted(form ? form->windowTitle() : QString()));
    out.Value(QStringLiteral("ControlClass"), control ? QString::fromLatin1(control->metaObject()->className()) : QString());
    QString text;
    if (control && !HoldsUserText(control))
        text = control->property("text").toString();
    out.Value(QStringLiteral("ControlText"), Quoted(text));
}

// An unknown value becomes an empty string, so its name still appears in the report.
QString Number(std::optional<std::uint64_t> value) { return value ? QString::number(*value) : QString(); }

void Computer(TWriter& out)
{
    const TMemoryFacts memory = MemoryFacts();
    out.Section(QStringLiteral("Service Info\\Computer\\Memory Statistics"));
    // With 16000 in total and 4000 available this gives 100 - 25 = 75%. The test for a total above
    // 0 prevents a division by zero.
    if (memory.PhysTotal && memory.PhysAvail && *memory.PhysTotal > 0)
        out.Value(QStringLiteral("MemUsed"),
                  QString::number(100 - *memory.PhysAvail * 100 / *memory.PhysTotal) + u'%');
    out.Value(QStringLiteral("MemPhysTotal"), Number(memory.PhysTotal));
    out.Value(QStringLiteral("MemPhysAvail"), Number(memory.PhysAvail));
    out.Value(QStringLiteral("MemPageTotal"), Number(memory.SwapTotal));
    out.Value(QStringLiteral("MemPageAvail"), Number(memory.SwapAvail));
    out.Value(QStringLiteral("MemVirtTotal"), Number(memory.VirtTotal));
    out.Value(QStringLiteral("MemVirtAvail"), Number(memory.VirtAvail));
    const TDiskFacts disk = DiskFacts(ExecutablePath());
    out.Section(QStringLiteral("Service Info\\Computer\\Hard Disk"));
    out.Value(QStringLiteral("AppDrive"), disk.MountPoint);
    out.Value(QStringLiteral("TotalDiskSize"), Number(disk.Total));
    out.Value(QStringLiteral("FreeDiskSize"), Number(disk.Free));
    out.Section(QStringLiteral("Service Info\\Computer\\Display"));
    out.Value(QStringLiteral("DisplayMode"), DisplayModeText());
    out.Value(QStringLiteral("DisplayDPI"), DisplayDpiText());
}

} // namespace

void WriteServiceSections(IReportSink& sink, const char* prefix)
{
    TWriter out(sink, prefix);
    Modules(out);
    Processes(out);
    ActiveControls(out);
    Computer(out);
}

} // namespace lumivex
