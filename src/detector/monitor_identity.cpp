/*
 * Builds the text keys under which a monitor's estimate is kept, each ending in a size such as
 * 1920x1080. A key made from the device's own details is preferred; the plain output or
 * screen-cast name with the size is then listed in Former, so that an estimate kept under it can
 * still be found. Without such details the plain name is the key itself and Former stays empty.
 */
#include "detector/monitor_identity.h"

#include "catalogue/edid.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumivex {

namespace {

QString WithSize(const QString& name, const QSize& size)
{
    return QStringLiteral("%1 %2x%3").arg(name).arg(size.width()).arg(size.height());
}

// Letters, digits, '.', '_' and '-' only, as the monitor keys are.
QString Key(QString text)
{
    // Each unwanted character becomes one underscore, so the length stays: "AB 12/x" gives
    // "AB_12_x".
    for (QChar& c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    return text;
}

} // namespace

TEstimateIdentity EstimateIdentity(const TMonitorInfo& monitor)
{
    const QString output = monitor.Name.isEmpty() ? QStringLiteral("screen") : monitor.Name;
    const QString former = WithSize(output, monitor.Geometry.size());
    const QString key = MonitorDeviceKey(monitor.Edid, output);
    TEstimateIdentity identity{WithSize(key, monitor.Geometry.size()), {}};
    // The two are equal when the key is just the output's name, which needs no second entry.
    if (identity.Monitor != former)
        identity.Former << former;
    return identity;
}

TEstimateIdentity PrimaryEstimateIdentity()
{
    const std::vector<TMonitorInfo> monitors = Monitors();
    const QRect primary = SelectPrimaryMonitor(monitors);
    for (const TMonitorInfo& m : monitors)
        if (m.Geometry == primary)
            return EstimateIdentity(m);
    // No listed monitor has the primary's rectangle: the blank name becomes "screen" in
    // EstimateIdentity.
    TMonitorInfo screen;
    screen.Geometry = PrimaryMonitorGeometry();
    return EstimateIdentity(screen);
}

TEstimateIdentity ScreenCastEstimateIdentity(const QRect& watched)
{
    const QString former = WithSize(QStringLiteral("screencast"), watched.size());
    if (QGuiApplication::instance())
        for (QScreen* screen : QGuiApplication::screens()) {
            // The cast's position is in the desktop's logical coordinates, as Qt's geometry is.
            if (screen->geometry().topLeft() != watched.topLeft())
                continue;
            // The screen was chosen by its top left corner alone; the size in the key comes from
            // watched.
            QStringList parts;
            for (const QString& part : {screen->manufacturer(), screen->model(), screen->serialNumber(), screen->name()})
                if (!part.trimmed().isEmpty())
                    parts << Key(part.trimmed());
            if (!parts.isEmpty())
                return {WithSize(parts.join(u'-'), watched.size()), {former}};
        }
    return {former, {}};
}

} // namespace lumivex
