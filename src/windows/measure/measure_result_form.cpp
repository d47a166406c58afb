/*
 * Measures a ghost from a photo of the measurement screen and shows the verdict, the residual map
 * and the monitor's history. A photo comes from the suggestion, the file dialog or a drop, and
 * each way ends in Measure, which loads and evaluates it on a worker thread. The result returns to
 * the window's thread through a queued call to Finished, which shows either a refusal or the
 * measurement. A grey measurement may also be added to the history file, from which RefreshHistory
 * rebuilds the chart and the text on the last run. FWorker doubles as the busy flag, so one photo
 * is measured at a time.
 */
#include "windows/measure/measure_result_form.h"

#include "util/image_files.h"
#include "windows/measure/measure_history_chart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumivex {

namespace {

// The first 13 entries are the lower-case forms, and ChoosePhoto cuts exactly those out for its
// filter. A new format has to go into both halves, and the count there has to follow.
const QStringList PhotoPatterns = {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff", "*.dng", "*.cr2", "*.cr3",
                                   "*.nef", "*.arw", "*.raf", "*.orf", "*.rw2", "*.JPG", "*.JPEG", "*.PNG",
                                   "*.TIF", "*.TIFF", "*.DNG", "*.CR2", "*.CR3", "*.NEF", "*.ARW", "*.RAF",
                                   "*.ORF", "*.RW2"};

// The C locale gives a decimal point whatever the system's language is.
QString Number(double value, int decimals) { return QLocale::c().toString(value, 'f', decimals); }

// Small intervals get a second decimal, as 0.04 would otherwise read 0.0; 0.42 reads 0.4.
QString Interval(double value) { return Number(value, value < 0.1 ? 2 : 1); }

// The residual map, as large as the room allows at its own proportions.
class TMapView : public QWidget {
public:
    void SetPicture(QImage picture)
    {
        FPicture = std::move(picture);
        // The preferred height depends on the picture's proportions, so the layout has to ask
        // again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {480, 270}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Without a picture the shape is 16:9, so a width of 480 gives 270. A 400 x 300 picture at
        // a width of 320 gives 240.
        return FPicture.isNull() ? width * 9 / 16 : width * FPicture.height() / std::max(1, FPicture.width());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (FPicture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 400 x 200 picture in a 300 x 300 widget becomes 300 x 150 and is centred, with 75
        // pixels free above and below.
        const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(rect().center());
        painter.drawImage(target, FPicture);
    }

private:
    QImage FPicture;
};

} // namespace

// Returns an empty string when no folder is set or no photo in it was modified at or after the
// given time.
QString NewestPhotoSince(const QString& folder, const QDateTime& since)
{
    if (folder.isEmpty())
        return {};
    // QDir::Time sorts the newest first, so the first file that passes the test below is the
    // newest one.
    const QFileInfoList files = QDir(folder).entryInfoList(PhotoPatterns, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo& file : files)
        if (file.lastModified() >= since)
            return file.absoluteFilePath();
    return {};
}

// The order of the tests matters: a refused measurement has no verdict, and a depth under 0.3 % is
// reported as no ghost before visibility is asked. A depth of 0.25 therefore never gets a figure
// with an interval.
QString MeasurementVerdict(const measure::TGhostMeasurement& m)
{
    if (m.Refused())
        return {};
    if (m.DepthPercent < 0.3)
        return QStringLiteral("No ghost above 0.3 %: the screen is clean.");
    if (m.Visible())
        return QStringLiteral("A ghost of %1 % (± %2): visible on grey.")
            .arg(Number(m.DepthPercent, 1), Interval(m.IntervalPercent));
    return QStringLiteral("A faint ghost of %1 % (± %2): below what the eye sees on grey.")
        .arg(Number(m.DepthPercent, 1), Interval(m.IntervalPercent));
}

TMeasureResultForm::TMeasureResultForm(TMeasureContext context, QWidget* parent)
    : QDialog(parent), FContext(std::move(context))
{
    setWindowTitle(QStringLiteral("Measure the ghost - Lumivex"));
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    FIntro = new QLabel(QStringLiteral("Open the photo you took of the measurement screen: drop it on this window, "
                                       "or choose it."));
    FIntro->setWordWrap(true);
    layout->addWidget(FIntro);

    auto* photoRow = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Choose a Photo…"));
    connect(choose, &QPushButton::clicked, this, [this] { ChoosePhoto(); });
    photoRow->addWidget(choose);
    FSuggestion = new QLabel;
    FSuggestion->setWordWrap(true);
    photoRow->addWidget(FSuggestion, 1);
    FUseSuggestion = new QPushButton(QStringLiteral("Measure It"));
    // Reads FSuggested at the click, so the latest refresh counts, not the photo known when the
    // button was made.
    connect(FUseSuggestion, &QPushButton::clicked, this, [this] { Measure(FSuggested); });
    photoRow->addWidget(FUseSuggestion);
    layout->addLayout(photoRow);

    // With colour fields each photo shows one of them.
    auto* fieldRow = new QHBoxLayout;
    FPhotoField = new QComboBox;
    // The field travels as item data, so the order of the items is free for reading it back. The
    // first item added becomes the current one, which makes grey the field until another is
    // chosen.
    for (const auto& [name, field] : {std::pair{"Grey", measure::TMeasureField::mfGrey}, std::pair{"Red", measure::TMeasureField::mfRed},
                                      std::pair{"Green", measure::TMeasureField::mfGreen},
                                      std::pair{"Blue", measure::TMeasureField::mfBlue}})
        FPhotoField->addItem(QString::fromLatin1(name), int(field));
    auto* fieldLabel = new QLabel(QStringLiteral("The photo shows the field:"));
    fieldLabel->setBuddy(FPhotoField);
    fieldRow->addWidget(fieldLabel);
    fieldRow->addWidget(FPhotoField);
    fieldRow->addStretch();
    FFieldRow = new QWidget;
    FFieldRow->setLayout(fieldRow);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    // With a single field there is nothing to choose; the hidden box still supplies the field to
    // Measure.
    FFieldRow->setVisible(FContext.Fields.size() > 1);
    layout->addWidget(FFieldRow);

    FProgress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as no progress figure is reported.
    FProgress->setRange(0, 0);
    FProgress->setFormat(QStringLiteral("Measuring…"));
    FProgress->setTextVisible(true);
    FProgress->hide();
    layout->addWidget(FProgress);

    FProblem = new QLabel;
    FProblem->setWordWrap(true);
    FProblem->setStyleSheet(QStringLiteral("color: #c62828;"));
    FProblem->hide();
    layout->addWidget(FProblem);

    // What a measurement shows: hidden until there is one (the history alone when it has some).
    FResults = new QWidget;
    auto* results = new QHBoxLayout(FResults);
    results->setContentsMargins(0, 0, 0, 0);
    FMapColumn = new QWidget;
    auto* mapColumn = new QVBoxLayout(FMapColumn);
    mapColumn->setContentsMargins(0, 0, 0, 0);
    FMap = new TMapView;
    FMap->setMinimumSize(320, 180);
    FMap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mapColumn->addWidget(FMap);
    FLegend = new QLabel(QStringLiteral("Blue: darker than its surroundings, red: brighter (±2 % spans the colours); grey: not measured."));
    FLegend->setWordWrap(true);
    mapColumn->addWidget(FLegend);
    mapColumn->addStretch();
    results->addWidget(FMapColumn, 3);

    auto* facts = new QVBoxLayout;
    FVerdict = new QLabel;
    FVerdict->setWordWrap(true);
    QFont bigger = FVerdict->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    bigger.setBold(true);
    FVerdict->setFont(bigger);
    facts->addWidget(FVerdict);
    FDetail = new QLabel;
    FDetail->setWordWrap(true);
    facts->addWidget(FDetail);
    FRunEffect = new QLabel;
    FRunEffect->setWordWrap(true);
    facts->addWidget(FRunEffect);
    facts->addWidget(new QLabel(QStringLiteral("This monitor's measurements:")));
    FChart = new TMeasureHistoryChart;
    facts->addWidget(FChart, 1);
    results->addLayout(facts, 2);
    layout->addWidget(FResults, 1);

    // The screen again, another grey or with the colour fields too.
    auto* screenRow = new QHBoxLayout;
    auto* levelLabel = new QLabel(QStringLiteral("Grey level of the screen:"));
    FLevel = new QSpinBox;
    FLevel->setRange(16, 255);
    FLevel->setValue(FContext.Level);
    FLevel->setToolTip(QStringLiteral("188 is mid-grey in linear light, where a ghost shows best"));
    levelLabel->setBuddy(FLevel);
    FColourFields = new QCheckBox(QStringLiteral("Red, green and blue fields too"));
    FColourFields->setChecked(FContext.Fields.size() > 1);
    auto* again = new QPushButton(QStringLiteral("Show the Screen Again"));
    connect(again, &QPushButton::clicked, this, [this] {
        if (!OnShowScreen)
            return;
        // Grey is always asked for and always comes first.
        std::vector<measure::TMeasureField> fields{measure::TMeasureField::mfGrey};
        if (FColourFields->isChecked())
            fields.insert(fields.end(), {measure::TMeasureField::mfRed, measure::TMeasureField::mfGreen,
                                         measure::TMeasureField::mfBlue});
        OnShowScreen(FLevel->value(), fields);
    });
    screenRow->addWidget(levelLabel);
    screenRow->addWidget(FLevel);
    screenRow->addWidget(FColourFields);
    screenRow->addStretch();
    screenRow->addWidget(again);
    layout->addLayout(screenRow);

    auto* buttons = new QHBoxLayout;
    FSaveMap = new QPushButton(QStringLiteral("Save the Map…"));
    connect(FSaveMap, &QPushButton::clicked, this, [this] { SaveMap(); });
    buttons->addWidget(FSaveMap);
    FClear = new QPushButton(QStringLiteral("Clear History"));
    connect(FClear, &QPushButton::clicked, this, [this] { ClearHistory(); });
    buttons->addWidget(FClear);
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Only the parts of a measurement are hidden here, not the whole results area, so the chart
    // can appear alone when there is a history.
    FMapColumn->hide();
    FVerdict->hide();
    FDetail->hide();
    // Until a measurement is shown, FLast holds nothing to save.
    FSaveMap->setEnabled(false);
    FClear->setVisible(!FContext.HistoryFile.isEmpty());

    RefreshSuggestion();
    // Phone photos arrive through a sync tool a while later: the offer follows the folder.
    if (!FContext.PicturesFolder.isEmpty()) {
        FPictures.addPath(FContext.PicturesFolder);
        connect(&FPictures, &QFileSystemWatcher::directoryChanged, this, [this] { RefreshSuggestion(); });
    }
    // Has to run before the next line, which asks the chart how many bars it received.
    RefreshHistory();
    FResults->setVisible(FChart->Bars() > 0);
    // The window opens at its preferred size but at least 640 wide: a hint of 500 x 300 becomes
    // 640 x 300.
    resize(sizeHint().expandedTo(QSize(640, 0)));
}

// Runs at construction, whenever the pictures folder changes and after the screen was shown again,
// since that moves the time from which photos count as new.
void TMeasureResultForm::RefreshSuggestion()
{
    FSuggested = NewestPhotoSince(FContext.PicturesFolder, FContext.ShownAt);
    if (FSuggested.isEmpty()) {
        FSuggestion->setText(QStringLiteral("No new photo in %1 yet.").arg(QDir::toNativeSeparators(
            FContext.PicturesFolder.isEmpty() ? QStringLiteral("your pictures folder") : FContext.PicturesFolder)));
        FUseSuggestion->hide();
    } else {
        const QFileInfo file(FSuggested);
        FSuggestion->setText(QStringLiteral("The newest photo in your pictures folder: %1, taken at %2.")
                                 .arg(file.fileName(), QLocale::c().toString(file.lastModified().time(), "HH:mm")));
        FUseSuggestion->show();
    }
}

// Waits for a running measurement. Destroying a joinable std::thread ends the program, and the
// worker still uses this window to post its result. A queued call not yet delivered is dropped by
// Qt together with the window.
TMeasureResultForm::~TMeasureResultForm()
{
    if (FWorker && FWorker->joinable())
        FWorker->join();
}

void TMeasureResultForm::ChoosePhoto()
{
    const QString folder = FContext.PicturesFolder.isEmpty() ? QDir::homePath() : FContext.PicturesFolder;
    // The filter joins the patterns with spaces, as Qt expects. Cancelling returns an empty name,
    // and nothing is measured.
    const QString photo = QFileDialog::getOpenFileName(
        this, QStringLiteral("The photo of the measurement screen"), folder,
        QStringLiteral("Photos (%1);;All files (*)").arg(PhotoPatterns.mid(0, 13).join(' ')));
    if (!photo.isEmpty())
        Measure(photo);
}

void TMeasureResultForm::Measure(const QString& photo)
{
    // FWorker stays set until Finished has run, so a click or drop during a measurement is
    // ignored, not queued.
    if (FWorker || photo.isEmpty())
        return;
    FProblem->hide();
    FProgress->show();
    // Shared between the worker, which fills it, and the queued call, which reads it afterwards;
    // whichever ends last frees it.
    auto result = std::make_shared<measure::TGhostMeasurement>();
    // The worker gets copies of the context and the field. ScreenShown can change the context
    // meanwhile, and the combo box may be read only on the window's thread.
    TMeasureContext context = FContext;
    const measure::TMeasureField field = PhotoField();
    FWorker = std::make_unique<std::thread>([this, photo, context, field, result] {
        QString error;
        auto linear = measure::TLinearPhoto::Load(photo, field, &error);
        // When loading fails, the result stays as constructed and the error text tells Finished
        // why.
        if (linear) {
            measure::TMeasureOptions options;
            // A size with a width or height of zero or less is passed on as unknown.
            options.MonitorScreen = context.Screen.isEmpty() ? std::nullopt : std::optional<QSize>(context.Screen);
            options.Predicted = context.Predicted;
            *result = measure::MeasureGhost(*linear, options);
            result->Field = field;
        }
        // Widgets belong to the window's thread, so the worker only posts the call. Queued
        // delivery makes Finished run there, from the event loop.
        QMetaObject::invokeMethod(this, [this, result, error] { Finished(result, error); }, Qt::QueuedConnection);
    });
}

void TMeasureResultForm::Finished(std::shared_ptr<measure::TGhostMeasurement> result, QString error)
{
    // Posting the call was the worker's last step, so this join waits only briefly. Resetting the
    // pointer then allows the next measurement.
    if (FWorker && FWorker->joinable())
        FWorker->join();
    FWorker.reset();
    FProgress->hide();
    // The load error comes first, because after a failed load the result was never filled and says
    // nothing about the photo.
    if (!error.isEmpty())
        ShowRefusal(error + QLatin1Char('.'));
    else if (result->Refused())
        ShowRefusal(result->Reason + QLatin1Char('.'));
    else
        ShowMeasurement(*result);
    // Called after every attempt, refused ones included.
    if (OnMeasured)
        OnMeasured();
}

// Leaves the results area alone, so an earlier measurement stays on view and can still be saved.
void TMeasureResultForm::ShowRefusal(const QString& reason)
{
    FProblem->setText(reason);
    FProblem->show();
}

void TMeasureResultForm::ShowMeasurement(const measure::TGhostMeasurement& m, bool keep)
{
    // Kept for SaveMap, which renders the map again from it.
    FLast = m;
    // Clears an earlier refusal now, since a failure to write the history further down may show a
    // new one.
    FProblem->hide();
    static_cast<TMapView*>(FMap)->SetPicture(measure::ResidualPicture(m, 2));
    FResults->show();
    FMapColumn->show();
    FVerdict->show();
    FDetail->show();
    FVerdict->setText(MeasurementVerdict(m));
    QString how = m.FromPrediction ? QStringLiteral("Measured where the estimate expects the ghost")
                                   : QStringLiteral("Measured blind: no estimate of this monitor to compare with");
    // Under 0.3 % the verdict names no ghost, so the text does not say whether it is darker or
    // brighter.
    if (m.DepthPercent >= 0.3)
        how += m.Darker ? QStringLiteral("; the ghost is darker than its surroundings")
                        : QStringLiteral("; the ghost is brighter than its surroundings");
    QStringList detail{how + QLatin1Char('.'),
                       QStringLiteral("The corner marks were found to %1 pixels.").arg(Number(m.ReprojectionPx, 1))};
    if (m.Mirrored)
        detail << QStringLiteral("The photo is mirrored and was read the right way round.");
    if (m.Field != measure::TMeasureField::mfGrey)
        detail << QStringLiteral("Measured on a colour field: not kept in the history, which follows the grey.");
    FDetail->setText(detail.join(QLatin1Char(' ')));
    FSaveMap->setEnabled(true);

    // The history follows the ghost in luminance: a colour field's measurement shows, but is not kept.
    if (keep && m.Field == measure::TMeasureField::mfGrey && !FContext.HistoryFile.isEmpty() &&
        !FContext.Monitor.isEmpty()) {
        // The time is stored in UTC, and the chart turns it into local time for its labels. The
        // estimate comes from the context, the other figures from the measurement.
        measure::TMeasurementRecord record;
        record.Time = QDateTime::currentDateTimeUtc();
        record.Monitor = FContext.Monitor;
        record.Screen = m.Screen;
        record.DepthPercent = m.DepthPercent;
        record.IntervalPercent = m.IntervalPercent;
        record.FromPrediction = m.FromPrediction;
        record.EstimatePercent = FContext.EstimatePercent;
        QString error;
        measure::TMeasurementHistory history(FContext.HistoryFile);
        if (!history.AddMeasurement(record, &error))
            ShowRefusal(QStringLiteral("The measurement could not be kept: %1.").arg(error));
    }
    // Comes after the record is written, so the chart already includes the new bar.
    RefreshHistory();
    // Only ever grows the window: 900 x 400 becomes 900 x 460.
    resize(size().expandedTo(QSize(760, 460)));
}

// Reads the history file anew each time, so the chart, the run text and the clear button agree
// with what is stored.
void TMeasureResultForm::RefreshHistory()
{
    const std::vector<measure::TMeasurementRecord> records =
        FContext.HistoryFile.isEmpty() ? std::vector<measure::TMeasurementRecord>{}
                                       : measure::TMeasurementHistory(FContext.HistoryFile).Load();
    FChart->SetHistory(records, FContext.Monitor);
    const auto effect = measure::RunEffectText(records, FContext.Monitor, QDateTime::currentDateTime());
    FRunEffect->setText(effect ? *effect + QLatin1Char('.') : QString());
    FRunEffect->setVisible(effect.has_value());
    // Asks for records of any monitor, because clearing removes them all; the button can be
    // enabled while this monitor's chart is empty.
    FClear->setEnabled(!records.empty());
}

// Takes over the details of a new showing. The list of fields must not be empty, as its first
// entry becomes the selected photo field.
void TMeasureResultForm::ScreenShown(const QDateTime& shownAt, int level,
                                     const std::vector<measure::TMeasureField>& fields)
{
    FContext.ShownAt = shownAt;
    FContext.Level = level;
    FContext.Fields = fields;
    FFieldRow->setVisible(fields.size() > 1);
    SetPhotoField(fields.front());
    RefreshSuggestion();
}

measure::TMeasureField TMeasureResultForm::PhotoField() const
{
    return static_cast<measure::TMeasureField>(FPhotoField->currentData().toInt());
}

void TMeasureResultForm::SetPhotoField(measure::TMeasureField field)
{
    // Looks the field up by its item data, the counterpart of PhotoField, so the position in the
    // list does not matter.
    FPhotoField->setCurrentIndex(FPhotoField->findData(int(field)));
}

QString TMeasureResultForm::Verdict() const { return FVerdict->text(); }
// isHidden reports an explicit hide, so the text is also returned while the window itself is not
// on screen.
QString TMeasureResultForm::Problem() const { return FProblem->isHidden() ? QString() : FProblem->text(); }
QString TMeasureResultForm::RunEffect() const { return FRunEffect->isHidden() ? QString() : FRunEffect->text(); }

void TMeasureResultForm::SaveMap()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save the map"),
                                                      QDir(FContext.PicturesFolder).filePath("ghost-map.png"),
                                                      QStringLiteral("PNG (*.png);;JPEG (*.jpg)"));
    if (file.isEmpty())
        return;
    try {
        // The format follows the extension of the chosen name.
        SaveImageFile(measure::ResidualPicture(FLast, 4), file, TImageFileFormat::ifByExtension);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
    }
}

void TMeasureResultForm::ClearHistory()
{
    // The question names all monitors because the whole history is cleared, not just the part
    // shown in the chart.
    if (QMessageBox::question(this, windowTitle(),
                              QStringLiteral("Forget every measurement of the ghost kept so far, of all monitors?")) !=
        QMessageBox::Yes)
        return;
    QString error;
    if (!measure::TMeasurementHistory(FContext.HistoryFile).Clear(&error))
        QMessageBox::warning(this, windowTitle(), error);
    // Runs after a failed clear too, and then shows whatever the file still holds.
    RefreshHistory();
}

void TMeasureResultForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts exactly one local file. Qt sends a drop only after an accepted drag, so dropEvent
    // relies on this check when it takes the first URL.
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().size() == 1 &&
        event->mimeData()->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void TMeasureResultForm::dropEvent(QDropEvent* event)
{
    // Starts at once with the field chosen in the box; during a running measurement Measure
    // ignores the photo.
    Measure(event->mimeData()->urls().front().toLocalFile());
    event->acceptProposedAction();
}

} // namespace lumivex
