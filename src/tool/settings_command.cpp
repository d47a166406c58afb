// lumivex-tool settings: show, change or reset a settings file.
#include "settings/app_settings.h"
#include "tool/commands.h"

#include <QCommandLineParser>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace lumivex::tool {

namespace {

// One field of the file as text: how to show it and how to set it from text.
struct TField {
    // The name as typed and printed; it is matched exactly, case included.
    QString Name;
    // Reads from the plain values, so showing a field cannot change the settings.
    std::function<QString(const TAppSettingsValues&)> Show;
    // Returns false when the text is not valid, and then leaves the settings as they were.
    std::function<bool(TAppSettings&, const QString&)> Set; // empty: read-only
};

// Three results: true, false, or nothing for any other text. Case and spaces count, so "True" is
// not accepted.
std::optional<bool> ParseBool(const QString& t)
{
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    return std::nullopt;
}

// Reads a whole number with spaces allowed around it, and refuses one that does not fit the
// field's type. Empty text and text with other characters give nothing.
template <typename T>
std::optional<T> ParseNumber(const QString& t)
{
    bool ok = false;
    const qlonglong v = t.trimmed().toLongLong(&ok);
    // The range is checked on the 64-bit value, before it is narrowed. Otherwise 300 for a
    // std::uint8_t field would wrap and be stored as 44.
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return std::nullopt;
    return T(v);
}

// Takes two whole numbers around a small x, as in 1920x1080. Spaces around either number are
// dropped by ParseNumber, so "1920 x 1080" works too; "1920" and "1x2x3" fail on the number of
// parts.
std::optional<TMonitorRes> ParseResolution(const QString& t)
{
    const QStringList parts = t.trimmed().split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    const auto x = ParseNumber<std::int32_t>(parts[0]), y = ParseNumber<std::int32_t>(parts[1]);
    if (!x || !y)
        return std::nullopt;
    return TMonitorRes{*x, *y};
}

// Builds both functions from one pointer to member, so a field is shown from and written to the
// same place. The optional must be tested with has_value, since false is a valid setting.
TField BoolField(const char* name, bool TAppSettingsValues::*member)
{
    return {name, [member](const TAppSettingsValues& v) { return QString(v.*member ? "true" : "false"); },
            [member](TAppSettings& s, const QString& t) {
                const auto b = ParseBool(t);
                if (b)
                    s.Set(member, *b);
                return b.has_value();
            }};
}

// The member's own type sets the accepted range, because T is passed on to ParseNumber. Changing
// the type of a setting therefore changes what the command accepts.
template <typename T>
TField NumberField(const char* name, T TAppSettingsValues::*member)
{
    return {name, [member](const TAppSettingsValues& v) { return QString::number(v.*member); },
            [member](TAppSettings& s, const QString& t) {
                const auto n = ParseNumber<T>(t);
                if (n)
                    s.Set(member, *n);
                return n.has_value();
            }};
}

// Dates are handled as plain day numbers with a fraction for the time of day. Six decimals keep
// that to about a tenth of a second: 0.000001 of a day is 0.0864 seconds.
TField DateField(const char* name, double TAppSettingsValues::*member)
{
    return {name, [member](const TAppSettingsValues& v) { return QString::number(v.*member, 'f', 6); },
            [member](TAppSettings& s, const QString& t) {
                bool ok = false;
                const double d = t.trimmed().toDouble(&ok);
                // Day numbers: finite, and within the years 1..9999 the settings' dates can hold.
                ok = ok && std::isfinite(d) && d >= -693593 && d <= 2958465;
                if (ok)
                    s.Set(member, d);
                return ok;
            }};
}

// A part of the monitor, changed on a copy of it.
TField MonitorField(const char* name, std::function<QString(const TMonitorModel&)> show,
                    std::function<bool(TMonitorModel&, const QString&)> set)
{
    // The prefix keeps Monitor.PanelType apart from the separate PanelType setting.
    return {QStringLiteral("Monitor.") + name, [show](const TAppSettingsValues& v) { return show(v.Monitor); },
            [set](TAppSettings& s, const QString& t) {
                // The change is made on a copy and handed back whole, so a refused text drops the
                // copy and the monitor in the settings keeps its old value.
                TMonitorModel m = s.Monitor();
                if (!set(m, t))
                    return false;
                s.SetMonitor(m);
                return true;
            }};
}

// The table that both show and set work from: its order is the order of the printed lines, and its
// names are the ones set accepts. A setting added here is at once available to both actions.
std::vector<TField> Fields()
{
    using V = TAppSettingsValues;
    // InstallationId has a null setter, which marks it as read-only; Set tests for that before it
    // calls one.
    return {
        {"InstallationId",
         [](const V& v) { return v.InstallationId.toString(QUuid::WithBraces).toUpper(); }, nullptr},
        DateField("FirstRunDate", &V::FirstRunDate),
        DateField("LastUpdateCheck", &V::LastUpdateCheck),
        BoolField("ProtectionEnabled", &V::ProtectionEnabled),
        BoolField("MenuExpanded", &V::MenuExpanded),
        NumberField("PersistencePeriod", &V::PersistencePeriod),
        NumberField("ChangeMapView", &V::ChangeMapView),
        BoolField("AutoStart", &V::AutoStart),
        NumberField("UpdateCheckMode", &V::UpdateCheckMode),
        BoolField("StartMinimized", &V::StartMinimized),
        NumberField("DisplayKind", &V::DisplayKind),
        MonitorField("BrandName", [](const TMonitorModel& m) { return m.BrandName; },
                     [](TMonitorModel& m, const QString& t) { m.BrandName = t; return true; }),
        MonitorField("Size", [](const TMonitorModel& m) { return m.Size.ToString(); },
                     [](TMonitorModel& m, const QString& t) {
                         // Inches as 27, 23.8 or 19.45 (the inch sign may follow); nothing else.
                         static const QRegularExpression size(QStringLiteral("^\\d{1,5}(\\.\\d{1,4})?\"?$"));
                         // The text is checked before FromString sees it, so only a plain number
                         // goes in. 27, 23.8 and 27" pass, while "27.", ".5" and "27 in" do not.
                         if (!size.match(t.trimmed()).hasMatch())
                             return false;
                         m.Size = TDiagonalSize::FromString(t.trimmed());
                         return true;
                     }),
        MonitorField("ModelName", [](const TMonitorModel& m) { return m.ModelName; },
                     [](TMonitorModel& m, const QString& t) { m.ModelName = t; return true; }),
        MonitorField("PanelType", [](const TMonitorModel& m) { return QString::number(m.PanelType); },
                     [](TMonitorModel& m, const QString& t) {
                         // Any number from 0 to 255 is accepted and cast to TPanelType; there is
                         // no check against the named panel types here.
                         const auto n = ParseNumber<std::uint8_t>(t);
                         if (n)
                             m.PanelType = TPanelType(*n);
                         return n.has_value();
                     }),
        MonitorField("Resolution", [](const TMonitorModel& m) { return m.Resolution.ToString(); },
                     [](TMonitorModel& m, const QString& t) {
                         const auto r = ParseResolution(t);
                         if (r)
                             m.Resolution = *r;
                         return r.has_value();
                     }),
        {"PanelType", [](const V& v) { return QString::number(v.PanelType); },
         [](TAppSettings& s, const QString& t) {
             // Goes through SetPanelType rather than the general Set, so this field cannot be
             // built with NumberField. The range is again 0 to 255.
             const auto n = ParseNumber<std::uint8_t>(t);
             if (n)
                 s.SetPanelType(TPanelType(*n));
             return n.has_value();
         }},
        {"WorkingResolution", [](const V& v) { return v.WorkingResolution.ToString(); },
         [](TAppSettings& s, const QString& t) {
             // The same form as Monitor.Resolution, but stored through SetWorkingResolution; the
             // monitor's own resolution is not touched here.
             const auto r = ParseResolution(t);
             if (r)
                 s.SetWorkingResolution(*r);
             return r.has_value();
         }},
        BoolField("DetectorDownscale", &V::DetectorDownscale),
        NumberField("IdleMinutes", &V::IdleMinutes),
        NumberField("DetectorSensitivity", &V::DetectorSensitivity),
        BoolField("MatrixNormalization", &V::MatrixNormalization),
        BoolField("BoundaryNormalization", &V::BoundaryNormalization),
        NumberField("NormalizationMinutes", &V::NormalizationMinutes),
        NumberField("NormalizationRatio", &V::NormalizationRatio),
        BoolField("NotificationsEnabled", &V::NotificationsEnabled),
        NumberField("NotificationClickAction", &V::NotificationClickAction),
        BoolField("NotificationSound", &V::NotificationSound),
        NumberField("PersistenceMinutes", &V::PersistenceMinutes),
        NumberField("NotificationRepeatMinutes", &V::NotificationRepeatMinutes),
    };
}

// Printed names: control characters (a line break would forge a line) as \xNN escapes.
QString Printable(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // A tab becomes \x09 and a line break \x0a. The backslash itself becomes \x5c, so that
        // text which already looks like an escape cannot be taken for one.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\'))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The settings file is a few hundred bytes: anything far larger is not one.
constexpr qint64 MaxSettingsFileBytes = 1 << 20;

// A FILE that names a folder, or a file too large to be settings, is refused with its reason.
std::optional<int> CheckFile(const QString& path, bool mustExist)
{
    const QFileInfo info(path);
    // The trailing slash is tested as well, because isDir is false for a folder that does not
    // exist yet.
    if (path.endsWith(u'/') || info.isDir())
        return Fail(path + ": a folder, not a settings file");
    if (mustExist && !info.exists())
        return Fail(path + ": no such file");
    // isFile is false for devices and pipes, which are refused before anything tries to read them.
    // The size limit is 1048576 bytes, and a file of exactly that size still passes.
    if (info.exists() && (!info.isFile() || info.size() > MaxSettingsFileBytes))
        return Fail(path + ": not a settings file (a settings file is a small regular file)");
    return std::nullopt; // set and defaults make a missing folder, as the program does
}

// The screen size is asked only for new defaults: showing or changing a file never waits for
// an X server.
TMonitorRes NoScreen() { return {}; }

// A settings object on the file, writing only when asked; errors go to stderr.
void Attach(TAppSettings& settings, const QString& path)
{
    // Splits the path into folder and file name, which is how the settings object takes it. From
    // /home/u, the path conf/a.dat gives the folder /home/u/conf and the name a.dat. This must run
    // before Load or Save, so that they work on the given file.
    const QFileInfo info(path);
    settings.CustomFolder = info.absolutePath();
    settings.FileName = info.fileName();
    settings.OnError = [](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(QString(message).replace("\r\n", "\n")));
    };
}

// Prints the fields in table order. Values go through Printable, so each setting stays on one line
// even if a stored name holds a line break.
int Show(const QString& path)
{
    if (const auto refused = CheckFile(path, true))
        return *refused;
    TAppSettings settings(NoScreen);
    Attach(settings, path);
    // The reason has already gone to stderr through OnError, so only the exit code is left to
    // give.
    if (!settings.Load())
        return 1;
    for (const TField& field : Fields())
        std::printf("%s=%s\n", qPrintable(field.Name), qPrintable(Printable(field.Show(settings.Values()))));
    return 0;
}

// Applies the assignments from left to right to the loaded settings and saves once at the end. A
// single bad name or value returns before Save, so the good ones ahead of it are not saved by this
// function either.
int Set(const QString& path, const QStringList& assignments)
{
    if (assignments.isEmpty())
        return UsageError("settings set needs at least one Name=value");
    if (const auto refused = CheckFile(path, false))
        return *refused;
    // A new file starts from the defaults, which need the screen; an existing one does not.
    TAppSettings settings(QFileInfo::exists(path) ? NoScreen : TMonitorRes::GetCurrentRes);
    Attach(settings, path);
    // A missing file is no error here, but one that exists and cannot be loaded ends the command,
    // so that it is not replaced by defaults.
    if (settings.FileExists() && !settings.Load())
        return 1;
    const std::vector<TField> fields = Fields();
    settings.BeginUpdate();
    for (const QString& assignment : assignments) {
        // Splits at the first equals sign only, so a value may hold more of them:
        // Monitor.ModelName=A=B sets the name to A=B.
        const qsizetype eq = assignment.indexOf(u'=');
        // Without an equals sign eq is -1, and left(-1) returns the whole text, so the message
        // below quotes what was typed.
        const QString name = assignment.left(eq);
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const TField& f) { return f.Name == name; });
        if (eq < 0 || field == fields.end())
            return UsageError("unknown setting '" + name + "' (see 'settings show' for the names)");
        // Calling an empty std::function would throw, so a read-only field must be caught before
        // the call below.
        if (!field->Set)
            return UsageError(name + " cannot be changed");
        // Takes effect at once in memory, so when a name is given twice the last value wins. An
        // empty value is passed on and left to the field to judge.
        if (!field->Set(settings, assignment.mid(eq + 1)))
            return UsageError("'" + assignment.mid(eq + 1) + "' is not a valid value for " + name);
    }
    return settings.Save() ? 0 : 1;
}

// Loads what is there, if it can, before resetting, so that whatever LoadDefaults does not reset
// is carried over from the old file.
int Defaults(const QString& path)
{
    if (const auto refused = CheckFile(path, false))
        return *refused;
    // Built without NoScreen, unlike in Show, since new defaults need the real screen size.
    TAppSettings settings;
    Attach(settings, path);
    settings.SilentErrors = true; // an unreadable file is replaced; a readable one keeps its identifier
    // The result of Load is not looked at: a failure is expected for a damaged file, and the
    // defaults are written over it.
    if (settings.FileExists())
        settings.Load();
    // Turned back on before saving, so that a failed write is still reported along with the exit
    // code 1.
    settings.SilentErrors = false;
    settings.LoadDefaults();
    return settings.Save() ? 0 : 1;
}

} // namespace

// Picks the action by its name and the number of words after it, and passes on that action's exit
// code. Whatever does not fit falls through to the one usage message at the end.
int RunSettings(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows, changes or resets a settings file.\n"
                                     "  show FILE               print every setting as Name=value\n"
                                     "  set FILE Name=value...  change settings (the file is made when missing)\n"
                                     "  defaults FILE           reset the settings the settings window shows");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "show, set or defaults");
    parser.addPositionalArgument("FILE", "The settings file.");
    parser.addPositionalArgument("Name=value", "set: the settings to change.", "[Name=value...]");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList positional = parser.positionalArguments();
    // value(0) is an empty string when no words are given, which matches no action.
    const QString action = positional.value(0);
    if (positional.size() >= 2) {
        const QString& file = positional[1];
        if (action == "show" && positional.size() == 2)
            return Show(file);
        // Any number of assignments is let through; Set itself refuses an empty list, with a
        // message that says what is lacking.
        if (action == "set")
            return Set(file, positional.mid(2));
        if (action == "defaults" && positional.size() == 2)
            return Defaults(file);
    }
    return UsageError("settings takes show FILE, set FILE Name=value... or defaults FILE");
}

} // namespace lumivex::tool
