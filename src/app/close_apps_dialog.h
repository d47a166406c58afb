#pragma once
// Asks the user to close the open applications before the computer shuts down after a
// removal run, or to force the shutdown.
#include <QDialog>

class QCheckBox;
class QListWidget;

namespace lumivex {

class TCloseAppsDialog : public QDialog {
public:
    explicit TCloseAppsDialog(QWidget* parent = nullptr);
    void SetWindows(const QStringList& titles);
    bool Forced() const;
    QListWidget* List() const { return FList; }
    QCheckBox* ForcedBox() const { return FForced; }

private:
    QListWidget* FList;
    QCheckBox* FForced;
};

} // namespace lumivex
