/*
 * Builds two settings panes: a fixed notice about overvoltage relaxation, and the controls for
 * matrix and boundary normalization. The second loads its controls from the settings and then
 * connects them, so that each change is written straight back; its handlers keep a reference to
 * the settings, which must outlive the frame. The time ratio is stored as 0 to 100 but chosen in
 * eleven slider steps.
 */
#include "settings/app_settings.h"
#include "util/rounding.h"
#include "windows/settings/settings_frames.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivex {

TRelaxationFrame::TRelaxationFrame(QWidget* parent)
    : QWidget(parent), Relaxation(new QCheckBox(QStringLiteral("Overvoltage relaxation (always used first)"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    Relaxation->setChecked(true);
    // The box only informs: it is checked, and the user cannot change it.
    Relaxation->setEnabled(false);
    layout->addWidget(Relaxation);
}

int TNormalizationFrame::ClampMinutes(int minutes) { return std::clamp(minutes, 1, 30); }

// Dividing by 10.0 keeps the fraction for the rounding: 47 gives 4.7 and so position 5, and 130 is
// first cut to 100 and gives 10.
int TNormalizationFrame::RatioPosition(int ratio) { return int(RoundHalfEven(std::clamp(ratio, 0, 100) / 10.0)); }

QString TNormalizationFrame::RatioText(int position, int positions)
{
    // With 10 positions the middle is 5: position 2 gives 5 - 2 + 1, so "4:1", and position 8
    // gives "1:4". The added 1 makes the first step off the middle 2:1 instead of a second 1:1.
    const int middle = positions / 2;
    if (position == middle)
        return QStringLiteral("1:1");
    if (position < middle)
        return QStringLiteral("%1:1").arg(middle - position + 1);
    return QStringLiteral("1:%1").arg(position - middle + 1);
}

TNormalizationFrame::TNormalizationFrame(TAppSettings& settings, QWidget* parent)
    : QWidget(parent), Matrix(new QCheckBox(QStringLiteral("Ma&trix normalization"), this)),
      Boundary(new QCheckBox(QStringLiteral("&Boundary normalization"), this)), Minutes(new QSpinBox(this)),
      Ratio(new QSlider(Qt::Horizontal, this)), RatioLabel(new QLabel(this))
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addRow(Matrix);
    layout->addRow(Boundary);
    Minutes->setRange(1, 30);
    Minutes->setSuffix(QStringLiteral(" min"));
    layout->addRow(QStringLiteral("Time for &both methods together:"), Minutes);
    Ratio->setRange(0, 10);
    Ratio->setPageStep(1);
    Ratio->setTickPosition(QSlider::TicksBelow);
    Ratio->setAccessibleName(QStringLiteral("Time ratio of matrix to boundary normalization"));
    // Room for a wide text is reserved so that the slider keeps its length when the ratio's text
    // changes.
    RatioLabel->setMinimumWidth(RatioLabel->fontMetrics().horizontalAdvance(QStringLiteral("10:10")));
    auto* ratio = new QHBoxLayout;
    ratio->addWidget(new QLabel(QStringLiteral("Matrix"), this));
    ratio->addWidget(Ratio, 1);
    ratio->addWidget(new QLabel(QStringLiteral("Boundary"), this));
    ratio->addWidget(RatioLabel);
    // This row's field is a layout, which cannot be a buddy, so the caption is made by hand and
    // tied to the slider.
    auto* ratioCaption = new QLabel(QStringLiteral("Time &ratio:"), this);
    ratioCaption->setBuddy(Ratio);
    layout->addRow(ratioCaption, ratio);
    if (auto* label = qobject_cast<QLabel*>(layout->labelForField(Minutes)))
        label->setBuddy(Minutes);

    // Loading before connecting writes nothing back: a stored time of 45 shows as 30 but stays 45
    // until the user edits it.
    Matrix->setChecked(settings.MatrixNormalization());
    Boundary->setChecked(settings.BoundaryNormalization());
    Minutes->setValue(ClampMinutes(settings.NormalizationMinutes()));
    Ratio->setValue(RatioPosition(settings.NormalizationRatio()));
    RatioLabel->setText(RatioText(Ratio->value()));
    Enable();
    connect(Matrix, &QCheckBox::toggled, this, [this, &settings](bool on) {
        settings.SetMatrixNormalization(on);
        Enable();
    });
    connect(Boundary, &QCheckBox::toggled, this, [this, &settings](bool on) {
        settings.SetBoundaryNormalization(on);
        Enable();
    });
    connect(Minutes, &QSpinBox::valueChanged, this,
            [&settings](int minutes) { settings.SetNormalizationMinutes(ClampMinutes(minutes)); });
    connect(Ratio, &QSlider::valueChanged, this, [this, &settings](int position) {
        // Slider position 3 is stored as 30. A stored 47 shows at position 5 and is replaced by a
        // multiple of ten only when the slider moves.
        settings.SetNormalizationRatio(std::clamp(position * 10, 0, 100));
        RatioLabel->setText(RatioText(position));
    });
}

void TNormalizationFrame::Enable()
{
    const bool both = Matrix->isChecked() && Boundary->isChecked();
    Minutes->setEnabled(both);
    Ratio->setEnabled(both);
}

} // namespace lumivex
