#include "app/main_form.h"

#include "util/version_info.h"

#include <QCloseEvent>
#include <QLabel>

namespace lumivex {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Lumivex 2017, version %1").arg(ProgramVersion.ToString()));
    auto* label = new QLabel(QStringLiteral("Lumivex watches this screen for image persistence."), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(640, 400);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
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
