/*
 * Builds the settings page for the idle time, the detector's sensitivity and its sampling
 * resolution, and optionally a row about the kept estimate. The controls are filled from the
 * settings first and connected afterwards, so opening the page writes nothing back; from then on
 * each change goes straight to the settings. The estimate row works only through the callbacks in
 * memory.
 */
#include "settings/app_settings.h"
#include "windows/settings/settings_frames.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace lumivex {

// The list offers 1, 3 and 5 minutes in that order. Another stored value, such as 10, shows as 1
// minute but stays stored until the user picks another entry.
int TDetectorFrame::IdleIndex(int minutes) { return minutes == 3 ? 1 : minutes == 5 ? 2 : 0; }
// The inverse of IdleIndex for the three rows; both must change together with the list's entries.
int TDetectorFrame::IdleMinutesAt(int index) { return index == 1 ? 3 : index == 2 ? 5 : 1; }

QString TDetectorFrame::KeptSinceText(qint64 utcMilliseconds)
{
    // Zero or less means that no estimate is kept.
    if (utcMilliseconds <= 0)
        return QStringLiteral("The estimate starts afresh: nothing is kept yet.");
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(utcMilliseconds).toLocalTime();
    // The fixed English locale keeps the month's name in the language of the text around it,
    // whatever the system's locale.
    return QStringLiteral("Estimate kept since %1").arg(QLocale(QLocale::English).toString(since, QStringLiteral("d MMM yyyy, HH:mm")));
}

TDetectorFrame::TDetectorFrame(TAppSettings& settings, TMemory memory, QWidget* parent)
    : QWidget(parent), IdleMinutes(new QComboBox(this)), Sensitivity(new QSpinBox(this)),
      Downscale(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    IdleMinutes->addItems({QStringLiteral("1 minute"), QStringLiteral("3 minutes"), QStringLiteral("5 minutes")});
    layout->addRow(QStringLiteral("Start removal after the screen is still and I am &away for:"), IdleMinutes);
    Sensitivity->setRange(1, 100);
    Sensitivity->setSuffix(QStringLiteral(" %"));
    Sensitivity->setToolTip(QStringLiteral("A second counts as busy when more of the screen changes than 100 % minus this value."));
    layout->addRow(QStringLiteral("Detector &sensitivity:"), Sensitivity);
    Downscale->setRange(0, 1);
    Downscale->setPageStep(1);
    Downscale->setTickPosition(QSlider::TicksBelow);
    // Measured in the widget's own font, so the two-position slider stays short yet grows with the
    // text size.
    Downscale->setFixedWidth(Downscale->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    Downscale->setAccessibleName(QStringLiteral("Sampling resolution"));
    auto* scale = new QHBoxLayout;
    scale->addWidget(new QLabel(QStringLiteral("Full"), this));
    scale->addWidget(Downscale);
    scale->addWidget(new QLabel(QStringLiteral("Half (less work on large screens)"), this));
    scale->addStretch(1);
    auto* scaleLabel = new QLabel(QStringLiteral("Sampling &resolution:"), this);
    // This row's field is a layout, not a widget, so the label's shortcut needs its target named
    // by hand.
    scaleLabel->setBuddy(Downscale);
    layout->addRow(scaleLabel, scale);
    if (auto* label = qobject_cast<QLabel*>(layout->labelForField(IdleMinutes)))
        label->setBuddy(IdleMinutes);

    IdleMinutes->setCurrentIndex(IdleIndex(settings.IdleMinutes()));
    Sensitivity->setValue(settings.DetectorSensitivity());
    Downscale->setValue(settings.DetectorDownscale() ? 1 : 0);
    // The lambdas hold settings by reference, so it must outlive this frame.
    connect(IdleMinutes, &QComboBox::currentIndexChanged, this,
            [&settings](int index) { settings.SetIdleMinutes(IdleMinutesAt(index)); });
    connect(Sensitivity, &QSpinBox::valueChanged, this, [&settings](int value) { settings.SetDetectorSensitivity(value); });
    connect(Downscale, &QSlider::valueChanged, this, [&settings](int position) { settings.SetDetectorDownscale(position != 0); });
    // Without a way to ask for the date, the page ends here and has neither the label nor the
    // button.
    if (!memory.KeptSince)
        return;
    Memory = new QLabel(KeptSinceText(memory.KeptSince()), this);
    Forget = new QPushButton(QStringLiteral("&Forget the estimate..."), this);
    // A click needs both something to forget and a callback to do it, which is why the handler can
    // call memory.Forget without testing it.
    Forget->setEnabled(memory.KeptSince() > 0 && memory.Forget);
    auto* row = new QHBoxLayout;
    row->addWidget(Memory, 1);
    row->addWidget(Forget);
    layout->addRow(row);
    // memory is captured by value because the parameter is gone once the constructor returns.
    connect(Forget, &QPushButton::clicked, this, [this, memory] {
        // False means nothing was forgotten: the text and the button stay as they are.
        if (!memory.Forget())
            return;
        // The date is asked for again rather than assumed to be zero, so the row shows what is
        // really kept now.
        Memory->setText(KeptSinceText(memory.KeptSince()));
        Forget->setEnabled(memory.KeptSince() > 0);
    });
}

} // namespace lumivex
