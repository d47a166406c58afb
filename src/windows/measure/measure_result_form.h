#pragma once
// After the measurement screen: the window that takes the photo (chosen, dropped, or the newest
// picture in the user's pictures folder taken since the screen showed), measures it away from the
// window's thread, and shows the residual map, the depth with its interval, a plain verdict, what
// the last removal run took away, and the monitor's measurements over time.
#include "measure/ghost_measurement.h"
#include "measure/measurement_history.h"

#include <QDateTime>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QImage>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QProgressBar;
class QPushButton;

namespace lumivex {

class TMeasureHistoryChart;

struct TMeasureContext {
    QString Monitor; // its name as the user knows it; the history's key
    QSize Screen; // device pixels, as shown
    QDateTime ShownAt; // when the measurement screen appeared
    // What the screen showed: its level and its fields, one photo each.
    int Level = measure::DefaultMeasureLevel;
    std::vector<measure::TMeasureField> Fields{measure::TMeasureField::mfGrey};
    QImage Predicted; // the monitor's estimate as a predicted ghost; null: measured blind
    double EstimatePercent = -1;
    QString HistoryFile; // empty: nothing kept
    QString PicturesFolder; // where phone photos arrive
};

// The newest picture in folder (not below it) changed at or after since; empty when none.
QString NewestPhotoSince(const QString& folder, const QDateTime& since);

// "A ghost of 1.4 % (± 0.1): visible on grey." and its kin.
QString MeasurementVerdict(const measure::TGhostMeasurement& measurement);

class TMeasureResultForm : public QDialog {
public:
    explicit TMeasureResultForm(TMeasureContext context, QWidget* parent = nullptr);
    ~TMeasureResultForm() override;

    // Measures the photo on a thread of its own; the result shows when it is done.
    void Measure(const QString& photo);
    bool Busy() const { return FWorker != nullptr; }
    // Shows a measurement (and keeps it in the history unless keep is false).
    void ShowMeasurement(const measure::TGhostMeasurement& measurement, bool keep = true);
    void ShowRefusal(const QString& reason);
    QString SuggestedPhoto() const { return FSuggested; }
    QString Verdict() const;
    QString Problem() const;
    QString RunEffect() const;
    const TMeasureHistoryChart* HistoryChart() const { return FChart; }
    // Called on the window's thread once a measurement or a refusal shows.
    std::function<void()> OnMeasured;
    // The user asks for the measurement screen again, at this level with these fields; the owner
    // shows it on the same monitor and tells ScreenShown when it was photographed.
    std::function<void(int level, const std::vector<measure::TMeasureField>& fields)> OnShowScreen;
    void ScreenShown(const QDateTime& shownAt, int level, const std::vector<measure::TMeasureField>& fields);
    // The field the next photo is measured on.
    measure::TMeasureField PhotoField() const;
    void SetPhotoField(measure::TMeasureField field);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ChoosePhoto();
    void SaveMap();
    void ClearHistory();
    void RefreshHistory();
    void RefreshSuggestion();
    void Finished(std::shared_ptr<measure::TGhostMeasurement> result, QString error);

    TMeasureContext FContext;
    QString FSuggested;
    measure::TGhostMeasurement FLast;
    std::unique_ptr<std::thread> FWorker;
    QFileSystemWatcher FPictures;

    QLabel* FIntro;
    QComboBox* FPhotoField;
    QWidget* FFieldRow;
    QSpinBox* FLevel;
    QCheckBox* FColourFields;
    QLabel* FSuggestion;
    QPushButton* FUseSuggestion;
    QProgressBar* FProgress;
    QLabel* FProblem;
    QWidget* FResults;
    QWidget* FMapColumn;
    QWidget* FMap;
    QLabel* FLegend;
    QLabel* FVerdict;
    QLabel* FDetail;
    QLabel* FRunEffect;
    TMeasureHistoryChart* FChart;
    QPushButton* FSaveMap;
    QPushButton* FClear;
};

} // namespace lumivex
