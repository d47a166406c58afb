#pragma once
// The window that offers a newer version: what is new, the released and the current version,
// and the question whether to download it.
#include "settings/update_info.h"

#include <QDialog>

class QTextEdit;

namespace lumivex {

// Backslash-n to a line break, backslash-t to a tab, a backslash before backslashes drops;
// any other backslash stays as it is.
QString ExpandEscapes(const QString& text);

class TUpdateInfoForm : public QDialog {
public:
    TUpdateInfoForm(double releaseDate, const TVersionInfo& offered, const TVersionInfo& current,
                    const QString& description, QWidget* parent = nullptr);
    QTextEdit* Text() const { return FText; }

private:
    QTextEdit* FText;
};

// Shows the window for info; on Yes opens its download address, or webSite without one.
// Nothing happens without a version or a release date.
void ShowUpdateInfo(const TUpdateInfo& info, const QString& webSite, QWidget* parent,
                    const std::function<bool(const QString&)>& opener = {});

} // namespace lumivex
