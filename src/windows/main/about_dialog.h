#pragma once
// The about window: the program, its version, the Qt it runs on, the web site and the licences
// of the data it bundles.
#include <QDialog>

namespace lumivex {

class TAboutDialog : public QDialog {
public:
    explicit TAboutDialog(QWidget* parent = nullptr);
};

} // namespace lumivex
