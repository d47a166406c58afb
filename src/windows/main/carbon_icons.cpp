/*
 * Maps each command icon to a freedesktop theme name and to an SVG compiled into the program.
 * CarbonIcon asks the desktop theme first and hands it the result of BuiltInCarbonIcon as the
 * fallback.
 */
#include "windows/main/carbon_icons.h"

// Resources of a static library must be registered by name, from the global namespace.
static void InitMenuIcons() { Q_INIT_RESOURCE(menu_icons); }

namespace lumivex {

namespace {

struct TIconNames {
    const char* Theme; // freedesktop icon naming
    const char* BuiltIn;
};

// Indexed directly by TCarbonIcon, so the rows must keep the order of that enum: ciStart is 12 and
// row 12 is "start".
const TIconNames Names[] = {
    {"open-menu", "menu"},
    {"preferences-system", "settings"},
    {"image-x-generic", "picture"},
    {"view-grid", "change-map"},
    {"view-refresh", "relaxation"},
    {"format-justify-fill", "matrix"},
    {"zoom-fit-best", "boundary"},
    {"appointment-new", "persistence-test"},
    {"video-display", "grey-screen"},
    {"media-seek-forward", "sweep"},
    {"zoom-in", "analyse"},
    {"camera-photo", "measure"},
    {"media-playback-start", "start"},
    {"media-playback-stop", "stop"},
    {"view-more", "more"},
};

} // namespace

QIcon BuiltInCarbonIcon(TCarbonIcon icon)
{
    // The static's initialiser registers the resource once, before the first path is opened.
    static const bool registered = (InitMenuIcons(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/menu/%1.svg").arg(QLatin1String(Names[icon].BuiltIn)));
}

QIcon CarbonIcon(TCarbonIcon icon)
{
    return QIcon::fromTheme(QLatin1String(Names[icon].Theme), BuiltInCarbonIcon(icon));
}

} // namespace lumivex
