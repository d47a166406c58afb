/*
 * Builds a modal box with a sorted list of window titles, a checkbox, and OK and Cancel. The
 * caller fills the list with SetWindows, runs exec, takes OK or Cancel from its result and then
 * reads Forced.
 */
#include "app/close_apps_dialog.h"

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
    : QDialog(parent), FList(new QListWidget(this)), FForced(new QCheckBox(QStringLiteral("&Forced shutdown"), this))
{
    setWindowTitle(QStringLiteral("Confirm"));
    setModal(true);
    const QFontMetrics metrics(font());
    // Measured in characters and lines of the current font, so the box grows with a larger font
    // instead of cutting its text.
    resize(metrics.averageCharWidth() * 64, metrics.height() * 16); // 400 x 250 at the usual font
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Please close the following applications and click OK to continue:"), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    top->addWidget(text, 1);
    layout->addLayout(top);
    // The list is for reading: it takes neither keyboard focus nor a selection.
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setSortingEnabled(true);
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setAccessibleName(QStringLiteral("Open applications"));
    layout->addWidget(FList, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FForced);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

// Replaces the earlier titles. The list sorts them, so the order passed in is not kept, and equal
// titles stay as separate rows.
void TCloseAppsDialog::SetWindows(const QStringList& titles)
{
    FList->clear();
    FList->addItems(titles);
}

// Reads the box as it stands, also after Cancel, so the caller has to look at the dialog's result
// as well.
bool TCloseAppsDialog::Forced() const { return FForced->isChecked(); }

} // namespace lumivex
