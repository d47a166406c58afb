/*
 * Builds the widgets once and then repaints them from what the controller reports. ShowState
 * stores the running and paused flags, recolours the chart and the status text, and on a stop
 * empties the graphs; AddChartValue and ShowPersistence bring the figures in between.
 * ShowPersistence reads the stored running flag, so after a start ShowState has to come first for
 * an estimate to appear. Button clicks and refused closes go out through the OnStartStop and
 * OnHideToTray callbacks.
 */
#include "app/main_form.h"

#include "detector/dynamic_chart.h"
#include "util/version_info.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivex {

namespace {

// The chart's colours, running and otherwise.
const QColor GridActive(0, 0x80, 0), Lime(0, 0xFF, 0), Yellow(0xFF, 0xFF, 0);
const QColor GridIdle(0x80, 0x80, 0x80), Silver(0xC0, 0xC0, 0xC0), White(0xFF, 0xFF, 0xFF);

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), FStatus(new QLabel), FDevice(new QLabel), FPersistence(new QLabel),
      FStartStop(new QPushButton), FChart(new TDynamicChart)
{
    setWindowTitle(QStringLiteral("Lumivex 2017, version %1").arg(ProgramVersion.ToString()));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    QFont statusFont = FStatus->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.3);
    statusFont.setBold(true);
    FStatus->setFont(statusFont);
    top->addWidget(FStatus, 1);
    top->addWidget(FStartStop);
    layout->addLayout(top);
    FDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FDevice);
    FChart->setMinimumHeight(120);
    FChart->SetBackground({TChartFill::cfTopToBottom, QColor(10, 10, 10), QColor(35, 35, 35)});
    FChart->SetGridX(30); // a line every half minute
    FChart->SetGridY(20);
    layout->addWidget(FChart, 1);
    QFont bigFont = FPersistence->font();
    bigFont.setPointSizeF(bigFont.pointSizeF() * 1.6);
    FPersistence->setFont(bigFont);
    FPersistence->setAlignment(Qt::AlignCenter);
    layout->addWidget(FPersistence);
    setCentralWidget(central);
    // Added in this order because the other methods address the graphs by index: the values as 0,
    // the thicker average line as 1.
    FChart->AddGraph(Silver).SetPenWidth(1);
    FChart->AddGraph(White).SetPenWidth(2);
    // The callback is looked up at each click, so it may be set after construction; a click
    // without one does nothing.
    connect(FStartStop, &QPushButton::clicked, this, [this] {
        if (OnStartStop)
            OnStartStop();
    });
    // Has to follow the AddGraph calls, because it recolours both graphs; it also gives the button
    // and labels their first text.
    ShowState(false, false);
    resize(640, 420);
}

void TMainForm::ShowState(bool running, bool paused)
{
    FRunning = running;
    FPaused = paused;
    FStartStop->setText(running ? QStringLiteral("Stop Protection") : QStringLiteral("Start Protection"));
    const bool active = running && !paused;
    FChart->BeginUpdate();
    FChart->SetGridColor(active ? GridActive : GridIdle);
    FChart->Graph(0)->SetColor(active ? Lime : Silver);
    FChart->Graph(1)->SetColor(active ? Yellow : White);
    // A pause keeps the curves and only greys them; a stop empties them, so the next run's average
    // does not include old values.
    if (!running) {
        FChart->SetCaption(TDynamicChart::TopRight, QString());
        FChart->Graph(0)->Clear();
        FChart->Graph(1)->Clear();
    }
    FChart->EndUpdate();
    const QString state = !running ? QStringLiteral("<span style='color:#ff3030'>NOT WORKING</span>")
                          : paused ? QStringLiteral("<span style='color:#ffff00'>PAUSED</span>")
                                   : QStringLiteral("<span style='color:#00ff00'>ACTIVE</span>");
    FStatus->setText(QStringLiteral("Screen Protection: %1").arg(state));
    if (!running)
        ShowPersistence(0);
}

QString TMainForm::StatusText() const { return FStatus->text(); }

void TMainForm::AddChartValue(int percent)
{
    FChart->BeginUpdate();
    TDynamicGraph& values = *FChart->Graph(0);
    values.Add(percent);
    FChart->SetCaption(TDynamicChart::TopLeft, QStringLiteral("%1%").arg(values.MaxValue()));
    FChart->SetCaption(TDynamicChart::BottomLeft, QStringLiteral("%1%").arg(values.MinValue()));
    FChart->SetCaption(TDynamicChart::TopRight, QStringLiteral("%1%").arg(percent));
    FChart->Graph(1)->Add(values.Average());
    FChart->EndUpdate();
}

void TMainForm::ShowPersistence(int percent)
{
    // Estimates are skipped while hidden, but 0 passes, so that a stop in the tray still clears an
    // old "40%" before the window is shown again.
    if (!isVisible() && percent != 0)
        return;
    // A stopped detector has no estimate: the picture is cleared.
    FPersistence->setText(FRunning && percent >= 1 ? QStringLiteral("Image persistence: %1%").arg(percent)
                                       : QStringLiteral("No image persistence on the screen"));
}

void TMainForm::SetDeviceDescription(const QString& text) { FDevice->setText(text); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    // ReallyClose must be set before the close is requested. Otherwise the event is refused and
    // the window stays alive, hidden by the callback or, without one, by itself.
    if (ReallyClose) {
        event->accept();
        return;
    }
    event->ignore();
    if (OnHideToTray)
        OnHideToTray();
    else
        hide();
}

} // namespace lumivex
