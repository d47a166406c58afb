// lumivex-tool snapshot: renders one of the program's windows off screen with sample data, so
// anyone can look at a window without running the program.
#include "app/brightness_watch.h"
#include "catalogue/monitor_catalogue.h"
#include "errorreport/error_dialog.h"
#include "errorreport/module_table.h"
#include "model/heat_map.h"
#include "settings/app_settings.h"
#include "model/wear_model.h"
#include "tool/commands.h"
#include "util/pixel_buffer.h"
#include "update/update_info_form.h"
#include "util/image_files.h"
#include "windows/analysis/image_analysis_form.h"
#include "windows/fullscreen/viewing_screens.h"
#include "windows/main/about_dialog.h"
#include "windows/measure/measure_result_form.h"
#include "windows/measure/measure_screen_form.h"
#include "windows/main/carbon_style.h"
#include "windows/main/main_form.h"
#include "windows/main/side_menu.h"
#include "windows/main/tray_images.h"
#include "windows/maps/map_form.h"
#include "windows/settings/monitor_select_frame.h"
#include "windows/settings/settings_form.h"

#include <QDateTime>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace lumivex::tool {

namespace {

// A minute of screen activity: a quiet screen with a few busy moments.
void FillChart(TMainForm& form)
{
    // The wave stays between 1 and 9, and seconds 0, 1 and 2 of each run of 47 add a burst of 60,
    // 45 and 30. Second 0 gives 5 + 60 = 65, second 1 gives 5 + 45 = 50, second 2 gives 5 + 30 =
    // 35, and from second 3 the bare wave is back.
    for (int second = 0; second < 300; ++second) {
        const double wave = std::sin(second / 9.0) * 4 + 5;
        const int busy = second % 47 < 3 ? 60 - second % 47 * 15 : 0;
        form.AddChartValue(int(std::max(0.0, wave)) + busy);
    }
}

// An afternoon of office work at half scale: a panel at the bottom, a window's title bar and
// frame, a column of icons and lines of text, each lit for its own time.
TPersistenceMap SampleExposureMap()
{
    TPersistenceMap map;
    map.IsExposure = true;
    // Half of 1920x1080 each way, so one cell stands for 2x2 screen pixels. The rectangles below
    // are given in cells.
    map.Width = 960;
    map.Height = 540;
    const qsizetype count = qsizetype(map.Width) * map.Height;
    // The channels must have their full size before lit runs, because it writes by index and does
    // not grow them.
    for (TMapChannel* channel : {&map.R, &map.G, &map.B})
        channel->Values.fill(0, count);
    // The end coordinates x1 and y1 are exclusive, and nothing is clipped, so a rectangle must lie
    // inside the 960x540 map or the write leaves the arrays.
    auto lit = [&](int x0, int y0, int x1, int y1, int minutes, bool bluish = false) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const qsizetype i = qsizetype(y) * map.Width + x;
                // Exposure is seconds multiplied by the channel level, with 255 as full level. The
                // panel's 40 minutes give 40 * 60 * 255 = 612000.
                const int value = minutes * 60 * 255;
                // Where rectangles overlap the larger value stays and nothing is added up: the
                // corners of the window's frame, covered by a side and the bottom edge, keep 18
                // minutes instead of 36. A bluish area gets half the red, so the title bar's 24
                // minutes become 183600 in red, 275400 in green and 367200 in blue.
                map.R.Values[i] = std::max(map.R.Values[i], bluish ? value / 2 : value);
                map.G.Values[i] = std::max(map.G.Values[i], value * 3 / 4);
                map.B.Values[i] = std::max(map.B.Values[i], value);
            }
    };
    lit(0, 516, 960, 540, 40);                  // the panel
    lit(120, 60, 840, 84, 24, true);            // a title bar
    for (int side : {120, 836})
        lit(side, 84, side + 4, 470, 18);       // the window's frame
    lit(120, 466, 840, 470, 18);
    for (int row = 0; row < 6; ++row)
        lit(20, 40 + row * 70, 64, 84 + row * 70, 28); // desktop icons
    for (int line = 0; line < 14; ++line)
        lit(160, 110 + line * 24, 160 + 300 + (line * 97) % 340, 122 + line * 24, 4 + line);
    // Max has to be taken after the last rectangle, as lit does not keep it up to date. Here the
    // panel decides it: 612000 for red and blue, 459000 for green.
    for (TMapChannel* channel : {&map.R, &map.G, &map.B})
        channel->Max = *std::max_element(channel->Values.cbegin(), channel->Values.cend());
    return map;
}

// Lets posted layout requests run, so that the picture shows the laid-out window.
void Settle()
{
    // Handling one event can post another, for example a layout request that leads to a resize and
    // then a repaint. Several rounds let such chains run out, and the fixed number ends the wait
    // even if a window keeps posting events.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The settings window over default settings on a 1920x1080 screen; with a catalogue monitor
// of a higher resolution the warning about the lower screen resolution shows as well, and the
// model the monitor's EDID names is offered.
QImage SettingsSnapshot(const QString& section, bool monitor, int monitors, bool oled)
{
    // The settings and the form's services get this same function, so both see one screen size.
    const auto screen = [] { return TMonitorRes{1920, 1080}; };
    TAppSettings settings(screen);
    if (oled)
        settings.SetPanelType(ptQD_OLED);
    if (monitor) {
        TMonitorCatalogue catalogue;
        BuildMonitorCatalogue(catalogue);
        // The first 2560x1440 model is taken. There is no break: once SetMonitor has stored a
        // model with a name, the isEmpty test turns down the later ones. This relies on fresh
        // settings having no model name.
        for (const TMonitorsList& brand : catalogue)
            for (const TMonitorModel& model : brand.Monitors)
                if (settings.Monitor().ModelName.isEmpty() && model.Resolution == TMonitorRes{2560, 1440})
                    settings.SetMonitor(model);
        settings.SetDisplayKind(dkMonitor);
        // Taking over the model's 2560x1440 while the screen function reports 1920x1080 is what
        // creates the mismatch that the warning is about.
        settings.SetWorkingResolution(settings.Monitor().Resolution);
    }
    // The services stand between the form and the machine. These give fixed answers and drop what
    // is to be saved, so taking a picture does not depend on the user's stored extra settings and
    // does not change them.
    TSettingsForm::TServices services;
    services.ScreenResolution = screen;
    services.LoadExtra = [] { return TExtraSettings(); };
    services.SaveExtra = [](const TExtraSettings&) {};
    services.LockerAvailable = [] { return true; };
    // A fixed moment given in local time, so the clock time is 9:12 in whatever time zone the tool
    // runs.
    services.EstimateKeptSince = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 12)).toMSecsSinceEpoch(); };
    services.ForgetEstimate = [] { return false; };
    // As on a desk whose monitor cannot be asked (no I2C access): the longest sentence.
    services.BrightnessSource = [](int typical) {
        // The empty optional means that no brightness was read, and the text beside it gives the
        // reason. SourceText receives a pointer to this local, which lives until the call has
        // returned.
        const TBrightnessReading reading{
            std::nullopt, QStringLiteral("Lumivex may not use the I2C buses (/dev/i2c-*; membership of the i2c group gives it)")};
        return TBrightnessWatch::SourceText(&reading, typical);
    };
    // The desk's monitors: the primary one, and with --monitors 2 another beside it.
    services.ListMonitors = [monitors] {
        // The order matters: entry 0 is the primary monitor, and ChooseDisplayMonitor(1) further
        // down picks the second entry. The second geometry starts at x 1920, right where the first
        // one ends.
        std::vector<TMonitorInfo> list(1);
        list[0].Name = QStringLiteral("DP-1");
        list[0].Primary = true;
        list[0].Geometry = QRect(0, 0, 1920, 1080);
        if (monitors > 1) {
            TMonitorInfo other;
            other.Name = QStringLiteral("HDMI-1");
            other.Geometry = QRect(1920, 0, 1920, 1080);
            list.push_back(other);
        }
        return list;
    };
    // Declared after settings and services, so the form is destroyed before them.
    TSettingsForm form(settings, services);
    form.show();
    Settle();
    // MonitorFrame() can be null, hence the test. The suggestion is given to a form that has been
    // shown and laid out, and if the catalogue has no such model the page simply stays without
    // one.
    if (monitor && form.MonitorFrame()) { // as a monitor whose EDID names another catalogue model shows it
        TMonitorCatalogue catalogue;
        BuildMonitorCatalogue(catalogue);
        TMonitorModel named;
        if (FindModel(catalogue, QStringLiteral("Dell"), QString(), QStringLiteral("U2720Q"), named))
            form.MonitorFrame()->SetSuggestion(named);
    }
    form.show();
    Settle();
    // Index 1 exists because ListMonitors returned two entries under this same condition.
    if (monitors > 1) // the other monitor's page: its own device, no working resolution
        form.ChooseDisplayMonitor(1);
    Settle();
    // Scrolling comes after Settle, so that it works on the layout with the chosen monitor's page
    // in place. Another Settle follows, so that the grab shows the new scroll position.
    form.ScrollToSection(section);
    Settle();
    return form.grab().toImage();
}

// The three tray images at the panel sizes, on a dark and on a light panel.
QImage TrayIconSheet()
{
    const QList<QIcon> icons = TrayImages();
    const int sizes[] = {16, 22, 32, 48};
    const int columns = int(std::size(sizes));
    // One column of 60 pixels per size and one row of 56 per icon, with all icons once for each
    // panel. Three icons and four sizes make a sheet of 240x336.
    QImage sheet(QSize(columns * 60, 2 * int(icons.size()) * 56), QImage::Format_RGB32);
    QPainter painter(&sheet);
    // A new QImage has undefined pixels, so the two fills must cover all of it. They do, because
    // the height is a multiple of 2 and the halves meet without a gap.
    painter.fillRect(0, 0, sheet.width(), sheet.height() / 2, QColor(35, 35, 40));
    painter.fillRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2, QColor(235, 235, 235));
    // Rows run through all icons on the dark half first, then again on the light one. With three
    // icons, the first icon at size 48 on the light panel lands at x = 3 * 60 + 6 = 186 and y = 3
    // * 56 + 4 = 172, just below the middle at 168.
    for (int panel = 0; panel < 2; ++panel)
        for (int i = 0; i < icons.size(); ++i)
            for (int j = 0; j < columns; ++j)
                painter.drawPixmap(j * 60 + 6, (panel * int(icons.size()) + i) * 56 + 4,
                                   icons[i].pixmap(sizes[j], sizes[j]));
    return sheet;
}

// A measurement of a 1.4 % ghost of a taskbar and a window's title bar, with a little noise.
measure::TGhostMeasurement SampleMeasurement()
{
    measure::TGhostMeasurement m;
    m.Markers = 4;
    m.Screen = {1920, 1080};
    m.ReprojectionPx = 0.42;
    m.FromPrediction = true;
    m.DepthPercent = 1.42;
    m.IntervalPercent = 0.08;
    m.BlindPercent = 1.3;
    // The grid must agree with Screen: 240 * 8 = 1920 and 135 * 8 = 1080. Changing one of these
    // numbers means changing the others.
    m.Columns = 240;
    m.Rows = 135;
    m.CellSize = 8;
    // Both grids have the same size and are stored row by row, so one index serves the two of
    // them.
    m.Residual.assign(std::size_t(m.Columns) * m.Rows, 0.0f);
    m.Prediction.assign(m.Residual.size(), 0.0f);
    // A fixed start value makes the noise, and with it the picture, the same on every run.
    std::uint32_t noise = 12345;
    for (int row = 0; row < m.Rows; ++row)
        for (int column = 0; column < m.Columns; ++column) {
            const int at = row * m.Columns + column;
            // Two cells along each border and a block of 18x18 cells in each corner hold no value.
            // They are set to NaN and not to 0, since 0 would read as a cell without any ghost.
            const bool edge = row < 2 || column < 2 || row >= m.Rows - 2 || column >= m.Columns - 2;
            const bool corner = (row < 18 || row >= m.Rows - 18) && (column < 18 || column >= m.Columns - 18);
            if (edge || corner) {
                m.Residual[at] = std::nanf("");
                continue;
            }
            // The three parts are the taskbar, the title bar and the window's left edge. The
            // taskbar begins at row 129, but rows 133 and 134 belong to the border above, so 129
            // to 132 are what remains of it.
            const bool ghost = row >= m.Rows - 6 || (row >= 22 && row < 27 && column >= 48 && column < 192) ||
                               (row >= 22 && row < 90 && column >= 48 && column < 50);
            m.Prediction[at] = ghost ? 1.0f : 0.0f;
            // Unsigned arithmetic wraps around by definition, which this generator step depends
            // on. With a signed type the overflow would be undefined.
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits become a number from 0 to just under 1, which gives noise of at
            // most 0.002 either way. Ghost cells therefore lie between about -0.0162 and -0.0122,
            // centred on the 1.42 % in DepthPercent.
            m.Residual[at] = (ghost ? -0.0142f : 0.0f) + (float(noise >> 8) / float(1u << 24) - 0.5f) * 0.004f;
        }
    return m;
}

} // namespace

// First all general options are checked, whichever window is asked for, then each window has a
// branch that builds it, saves the picture and returns. The main window has no test of its own and
// is what remains at the end. A QApplication must exist, since widgets are created here.
int RunSnapshot(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders a window of the program off screen with sample data as a picture.");
    parser.addHelpOption();
    parser.addPositionalArgument("WINDOW", "main-window, settings, gray-screen, persistence-view, exposure-map, change-map, update-window, image-analysis, about, error-dialog, tray-icons, measure-screen or measure-result");
    parser.addOption({"state", "main-window: stopped, active or paused.", "STATE", "active"});
    parser.addOption({"persistence", "main-window: the persistence estimate in percent.", "N", "64"});
    parser.addOption({"menu", "main-window: the side menu open or closed.", "MENU", "open"});
    parser.addOption({"section", "settings: the section to scroll to (general, display, detector, removal, notifications).",
                      "SECTION", "general"});
    parser.addOption({"panel", "main-window, settings: an LCD (the default) or an OLED panel, whose wear is shown.",
                      "lcd|oled", "lcd"});
    parser.addOption({"display-kind", "settings: a catalogue monitor or a panel type (monitor or panel).", "KIND", "panel"});
    parser.addOption({"monitors", "settings, main-window: how many monitors the desk has (1, or 2: the other one's display settings, its "
                      "picture in the main window).",
                      "N", "1"});
    parser.addOption({"photo", "image-analysis: the photo to analyse.", "FILE"});
    parser.addOption({"level", "image-analysis: the contrast slider's position (-10 to 10).", "N", "0"});
    parser.addOption({"page", "error-dialog: the page (0 the error, 1 the description, 2 sending).", "N", "0"});
    parser.addOption({"scale", "Device pixels per logical pixel (1 or 2).", "N", "1"});
    parser.addOption({{"o", "output"}, "The picture to write (format by extension).", "OUT"});
    // A value here is an exit code, and it means that the command is already over.
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // This list decides which names are accepted, and the help text above repeats it by hand. A
    // name added here without a branch below would fall through and produce the main window.
    const QStringList windows = {"main-window", "settings", "gray-screen", "persistence-view", "exposure-map", "change-map", "update-window", "image-analysis", "about", "error-dialog", "tray-icons", "measure-screen", "measure-result"};
    if (parser.positionalArguments().size() != 1 || !windows.contains(parser.positionalArguments().front()))
        return UsageError("snapshot takes one WINDOW: " + windows.join(", "));
    // The keys are the words for the command line; the values are passed on to ScrollToSection as
    // the section to look for.
    const QMap<QString, QString> sections = {{"general", "GENERAL SETTINGS"},
                                             {"display", "DISPLAY SETTINGS"},
                                             {"detector", "DETECTOR SETTINGS"},
                                             {"removal", "PERSISTENCE REMOVAL METHODS"},
                                             {"notifications", "NOTIFICATIONS"}};
    if (!sections.contains(parser.value("section")))
        return UsageError("--section takes general, display, detector, removal or notifications");
    // Comparing the text means that the toInt further down cannot fail, and that a spelling such
    // as 01 is refused.
    if (parser.value("monitors") != "1" && parser.value("monitors") != "2")
        return UsageError("--monitors takes 1 or 2");
    const QString panel = parser.value("panel");
    if (panel != "lcd" && panel != "oled")
        return UsageError("--panel takes lcd or oled");
    const bool oled = panel == "oled";
    const QString displayKind = parser.value("display-kind");
    if (displayKind != "monitor" && displayKind != "panel")
        return UsageError("--display-kind takes monitor or panel");
    const QString state = parser.value("state");
    if (state != "stopped" && state != "active" && state != "paused")
        return UsageError("--state takes stopped, active or paused");
    // Shared by the number checks that follow; each conversion overwrites it, so it must be tested
    // before the next one.
    bool ok = false;
    const int persistence = parser.value("persistence").toInt(&ok);
    if (!ok || persistence < 0 || persistence > 1000)
        return UsageError("--persistence takes a whole number from 0 to 1000");
    const QString menu = parser.value("menu");
    if (menu != "open" && menu != "closed")
        return UsageError("--menu takes open or closed");
    const double scale = parser.value("scale").toDouble(&ok);
    if (!ok || (scale != 1 && scale != 2))
        return UsageError("--scale takes 1 or 2");
    if (!parser.isSet("output"))
        return UsageError("-o OUT is required");
    // Checked before any window is built, so that a bad output path is reported at once and not
    // after the rendering.
    if (const auto refused = CheckPictureOutput(parser.value("output")))
        return *refused;

    // The style and the icon are set before the first widget is created, so every window below
    // starts out with them.
    ApplyCarbonStyle(*qApp);
    QApplication::setWindowIcon(ApplicationIcon());
    if (parser.positionalArguments().front() == "tray-icons") {
        SaveImageFile(TrayIconSheet(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (parser.positionalArguments().front() == "error-dialog") {
        // The page is checked here and not with the general options, because no other window uses
        // it.
        const QString page = parser.value("page");
        if (page != "0" && page != "1" && page != "2")
            return UsageError("--page takes 0, 1 or 2");
        TErrorDialog dialog;
        dialog.SetReporting(true);
        RefreshModuleTable(); // a sample address inside this program, as a report would give
        // An address 64 bytes past the start of this function, so it belongs to a module that is
        // loaded. It is set before Prepare receives the error.
        dialog.ExceptionAddress = [] { return reinterpret_cast<std::uintptr_t>(&RunSnapshot) + 0x40; };
        // Page 0 needs an ordinary exception with a message, while pages 1 and 2 start from
        // EProblemReport.
        std::exception_ptr error = page == "0" ? std::make_exception_ptr(std::runtime_error(
                                                     "Cannot write the settings file \"/home/user/.config/Lumivex/Lumivex.dat\": No space left on device"))
                                               : std::make_exception_ptr(EProblemReport());
        dialog.Prepare(error);
        // Page 2 is opened explicitly and page 0 gets its details unfolded. For page 1 the dialog
        // stays as Prepare left it.
        if (page == "2")
            dialog.ShowPage(2);
        else if (page == "0")
            dialog.ToggleDetails();
        dialog.show();
        Settle();
        SaveImageFile(dialog.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (parser.positionalArguments().front() == "about") {
        TAboutDialog about;
        about.show();
        SaveImageFile(about.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    const QString window = parser.positionalArguments().front();
    if (window == "gray-screen" || window == "persistence-view") {
        // Both branches yield a pointer to TGrayScreenForm, which works because the persistence
        // view derives from it. Showing and grabbing are then the same for the two.
        std::unique_ptr<TGrayScreenForm> form = window == "gray-screen" ? std::make_unique<TGrayScreenForm>()
                                                                         : std::make_unique<TPersistenceViewForm>();
        form->show();
        Settle();
        SaveImageFile(form->grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "measure-screen") {
        TMeasureScreenForm form({measure::TMeasureField::mfGrey, measure::TMeasureField::mfRed});
        form.show();
        Settle();
        SaveImageFile(form.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "measure-result") {
        // The history file and the pictures go into a temporary folder, so the user's own
        // measurements stay out of it. As the first local it is destroyed last, after the form,
        // and takes its contents with it.
        QTemporaryDir folder;
        TMeasureContext context;
        context.Monitor = QStringLiteral("DELL U2415");
        context.Screen = {1920, 1080};
        context.ShownAt = QDateTime::currentDateTimeUtc();
        context.HistoryFile = measure::MeasurementHistoryFile(folder.path());
        context.PicturesFolder = folder.path();
        measure::TMeasurementHistory history(context.HistoryFile);
        QString error;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Three earlier measurements, oldest first, with a ghost that deepens from 0.9 to 1.9 %.
        // They carry the monitor and screen of the context, so they belong to the same display as
        // the new measurement. The form learns of the history through the path in the context,
        // which is why they are added before it is built.
        for (const auto& [daysAgo, depth] : {std::pair{9, 0.9}, std::pair{5, 1.3}, std::pair{1, 1.9}}) {
            measure::TMeasurementRecord record;
            record.Time = now.addDays(-daysAgo);
            record.Monitor = context.Monitor;
            record.Screen = context.Screen;
            record.DepthPercent = depth;
            record.IntervalPercent = 0.1;
            record.FromPrediction = true;
            history.AddMeasurement(record, &error);
        }
        // Six hours ago falls between the latest record, a day old, and the present.
        history.AddRunEnded(context.Monitor, now.addSecs(-6 * 3600), &error);
        TMeasureResultForm form(context);
        form.show();
        Settle();
        form.ShowMeasurement(SampleMeasurement());
        Settle();
        SaveImageFile(form.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "exposure-map" || window == "change-map") {
        TAppSettings settings([] { return TMonitorRes{1920, 1080}; });
        std::unique_ptr<TMapForm> form;
        TPersistenceMap map = SampleExposureMap();
        if (window == "exposure-map") {
            form = std::make_unique<TExposureMapForm>(settings);
        } else {
            map.IsExposure = false; // changes counted instead of time lit
            // Dividing by 255 * 60 = 15300 turns exposure back into the number of minutes, which
            // serves as the count of changes. The panel's 612000 becomes 40 and its green 459000
            // becomes 30. Max is divided the same way, so it still equals the largest value of its
            // channel.
            for (TMapChannel* c : {&map.R, &map.G, &map.B}) {
                for (auto& v : c->Values)
                    v = v / (255 * 60);
                c->Max = c->Max / (255 * 60);
            }
            form = std::make_unique<TChangeMapForm>(settings);
        }
        // The map has half this size each way, so the form needs the screen's real size
        // separately.
        form->ScreenSize = [] { return QSize(1920, 1080); };
        form->SetMap(map);
        form->show();
        Settle();
        SaveImageFile(form->grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "image-analysis") {
        if (!parser.isSet("photo"))
            return UsageError("image-analysis needs --photo FILE");
        const int level = parser.value("level").toInt(&ok);
        if (!ok || level < -TImageAnalysisForm::SliderRange || level > TImageAnalysisForm::SliderRange)
            return UsageError("--level takes a whole number from -10 to 10");
        TImageAnalysisForm form;
        // Start can throw, for instance for a photo that it cannot use. The message then goes out
        // through Fail and no picture is written.
        try {
            form.Start(parser.value("photo"));
        } catch (const std::exception& e) {
            return Fail(QString::fromUtf8(e.what()));
        }
        // The result arrives while events are handled, so the wait has to keep the event loop
        // going. After 60 seconds it gives up, and the picture then shows whatever the form has by
        // that time.
        auto waitFor = [&](int resultLevel) {
            QElapsedTimer clock;
            clock.start();
            while ((!form.HasResult() || form.ResultLevel() != resultLevel) && clock.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        };
        // The first result, at level 0, is awaited before the slider moves. Results count in
        // tenths of a slider step: position 3 is finished when ResultLevel() is 30. With position
        // 0 the second wait ends at once.
        waitFor(0);
        form.Slider()->setValue(level);
        waitFor(level * 10);
        Settle();
        SaveImageFile(form.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "update-window") {
        TUpdateInfoForm form(46372, TVersionInfo{1, 4, 0}, ProgramVersion,
                             QStringLiteral("Faster detector on large screens.\\nThe sweep view keeps its grey after a resize."));
        form.show();
        Settle();
        SaveImageFile(form.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    if (window == "settings") {
        const QImage image =
            SettingsSnapshot(sections.value(parser.value("section")), displayKind == "monitor", parser.value("monitors").toInt(),
                             oled);
        SaveImageFile(image, parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    TMainForm form;
    form.SetDeviceDescription(QStringLiteral("Dell SE2416H, 23.8\" IPS (normally black), 1920x1080"));
    const TPersistenceMap map = SampleExposureMap();
    // The picture and the percentage travel as a pair. At 0 percent the image is null, so there is
    // no map to show. The lambda refers to the locals map and persistence, which outlast the calls
    // made below.
    form.RenderPicture = [&] {
        return std::pair<QImage, int>(persistence >= 1 ? RenderMap(map, mcAll, true, {}, 1800) : QImage(), persistence);
    };
    // These assignments replace the description and the picture set above. The picture for this
    // panel comes from the wear model and its number is fixed at 0, so --persistence has no effect
    // on it.
    if (oled) { // a dock along the bottom, lit for five hours
        form.SetDeviceDescription(QStringLiteral("Display device with QD-OLED panel (1920x1080)"));
        form.RenderPicture = [] {
            // A desk of a few hundred hours: a bright dock, a top bar, a window that moved about.
            TPixelBuffer32 desk(192, 108);
            for (std::uint32_t y = 0; y < 108; ++y)
                for (std::uint32_t x = 0; x < 192; ++x) {
                    // The desk is a tenth of 1920x1080 each way. The dock covers rows 100 to 107
                    // and columns 50 to 141, the bar rows 0 to 3.
                    const bool dock = y >= 100 && x >= 50 && x < 142, bar = y < 4;
                    const std::uint8_t level = dock ? 250 : bar ? 200 : 90;
                    std::uint8_t* p = desk.Row(y) + x * 4;
                    p[0] = level; // blue runs a little ahead, as on a bluish desktop
                    // Nine tenths of the level: 250 gives 225, 200 gives 180 and 90 gives 81. The
                    // product is an int, so it does not overflow the byte before the division.
                    p[1] = p[2] = std::uint8_t(level * 9 / 10);
                }
            TWearModel wear(192, 108);
            // A single frame counted for 300 hours, in seconds, in place of many short ones.
            wear.AddFrame(desk, 300 * 3600);
            TPersistenceMap spread;
            wear.Figures(&spread);
            return std::pair<QImage, int>(RenderMap(spread, mcAll, true, {}, 0), 0);
        };
        form.WearScaleTop = [] { return QStringLiteral("312 h"); };
        form.WearText = [] {
            TWearFigures figures;
            // Fixed figures, not taken from the model above. They have to fit the rest by hand:
            // 312 is also the top of the scale, and the position 0.5 by 0.96 is column 96 and row
            // 103 of the desk, inside the dock.
            figures.SpreadHours = {250, 290, 312};
            figures.MostWornX = {0.5, 0.5, 0.5};
            figures.MostWornY = {0.96, 0.96, 0.96};
            return WearSpreadText(figures) +
                   QStringLiteral("\nLit for 5 h without a rest: let the monitor go to standby when you leave");
        };
    }
    if (parser.value("monitors") == "2") // another monitor beside the primary, with a smaller estimate
        form.RenderOtherPictures = [&] {
            return std::vector<TMonitorTile>{{QStringLiteral("DELL U2720Q (HDMI-1)"), RenderMap(map, mcAll, true, {}, 1800), 23}};
        };
    // Paused counts as running; the second argument of ShowState tells the two apart. The chart is
    // therefore filled for active and paused and stays empty for stopped.
    const bool running = state != "stopped";
    // Paused the way a new user meets it: a working resolution that is not the screen's.
    form.OnUseScreenResolution = [] {};
    form.ShowState(running, state == "paused",
                   state == "paused" ? QStringLiteral("The screen is 1920x1080; the working resolution is 1366x768. Open "
                                                      "Settings and choose Use the current screen resolution, or pick "
                                                      "your monitor's model.")
                                     : QString(),
                   state == "paused");
    if (running)
        FillChart(form);
    // Keeps the area beside the menu at the same width whether the menu is open or closed. If the
    // form were 900 wide with a menu of 200, the distance would be 700, and a closed menu of 50
    // would give a form of 750. The menu's width is read again right after SetExpanded, so it must
    // have its final value by then.
    const int distance = form.width() - form.SideMenu().width();
    form.SideMenu().SetExpanded(menu == "open", false);
    form.resize(form.SideMenu().width() + distance, form.height());
    form.show();
    Settle();
    // Drawn again after the layout has settled, so that the picture fits the final size of the
    // window.
    form.RefreshPicture();
    QImage image = form.grab().toImage();
    SaveImageFile(image, parser.value("output"), TImageFileFormat::ifByExtension);
    return 0;
}

} // namespace lumivex::tool
