#pragma once
// Asks the user to close the open applications before the computer shuts down after a
// removal run, or to force the shutdown.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;

namespace lumivex {

class TCloseAppsDialog : public QDialog {
public:
    explicit TCloseAppsDialog(QWidget* parent = nullptr);
    void SetWindows(const QStringList& titles);
    // No list: the desktop cannot tell which windows are open.
    void SetWindowsUnlisted();
    bool Forced() const;
    QListWidget* List() const { return FList; }
    QCheckBox* ForcedBox() const { return FForced; }

private:
    QLabel* FText;
    QLabel* FUnlisted;
    QListWidget* FList;
    QCheckBox* FForced;
};

} // namespace lumivex
