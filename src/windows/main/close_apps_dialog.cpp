/*
 * A modal question with two faces that share one layout: a sorted list of window titles, or a
 * greyed notice that no list can be had. SetWindows and SetWindowsUnlisted switch between them and
 * may be called repeatedly. OK and Cancel end the dialog through accept and reject, and Forced
 * reports the check box.
 */
#include "windows/main/close_apps_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumivex {

TCloseAppsDialog::TCloseAppsDialog(QWidget* parent)
    : QDialog(parent), FText(new QLabel(this)), FUnlisted(new QLabel(this)), FList(new QListWidget(this)),
      FForced(new QCheckBox(QStringLiteral("&Forced shutdown"), this))
{
    setWindowTitle(QStringLiteral("Confirm"));
    setModal(true);
    const QFontMetrics metrics(font());
    resize(metrics.averageCharWidth() * 64, metrics.height() * 16); // 400 x 250 at the usual font
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    top->addWidget(icon, 0, Qt::AlignTop);
    FText->setWordWrap(true);
    FText->setAlignment(Qt::AlignCenter);
    top->addWidget(FText, 1);
    layout->addLayout(top);
    FUnlisted->setText(QStringLiteral("The open windows cannot be listed on this desktop."));
    FUnlisted->setWordWrap(true);
    FUnlisted->setAlignment(Qt::AlignCenter);
    FUnlisted->setEnabled(false);
    FUnlisted->hide();
    // The notice and the list both have stretch 1, but one of them is hidden at a time, so the
    // visible one takes the free height.
    layout->addWidget(FUnlisted, 1);
    // The list is only for reading: it takes neither focus nor selection, which leaves the
    // keyboard to the box and the buttons.
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setSortingEnabled(true);
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setAccessibleName(QStringLiteral("Open applications"));
    layout->addWidget(FList, 1);
    // Starts in the list state with no titles, so the text is set even before a caller supplies
    // windows.
    SetWindows({});
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FForced);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Enter then confirms without a click on OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

void TCloseAppsDialog::SetWindows(const QStringList& titles)
{
    FText->setText(QStringLiteral("Please close the following applications and click OK to continue:"));
    FList->clear();
    FList->addItems(titles);
    FList->show();
    FUnlisted->hide();
}

void TCloseAppsDialog::SetWindowsUnlisted()
{
    FText->setText(QStringLiteral("Please close your applications and click OK to continue."));
    // Old titles are dropped as well as hidden, so List() doesn't report windows from an earlier
    // call.
    FList->clear();
    FList->hide();
    FUnlisted->show();
}

bool TCloseAppsDialog::Forced() const { return FForced->isChecked(); }

} // namespace lumivex
