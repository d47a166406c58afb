/*
 * Builds the general settings page: update checks, start at login, and optionally locking the
 * screen after a run. Controls are filled before they are connected, so opening the page stores
 * nothing; later changes are written at once. The objects behind settings and extra must outlive
 * the frame, as the handlers keep referring to them.
 */
#include "settings/app_settings.h"
#include "settings/extra_settings.h"
#include "windows/settings/settings_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace lumivex {

TGeneralFrame::TGeneralFrame(TAppSettings& settings, TExtraSettings* extra, bool lockerAvailable, QWidget* parent)
    : QWidget(parent), UpdateCheck(new QComboBox(this)),
      AutoStart(new QCheckBox(QStringLiteral("Start Lumivex when I &log in"), this)),
      StartMinimized(new QCheckBox(QStringLiteral("Start &hidden in the notification area when started at login"), this))
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    UpdateCheck->addItems({QStringLiteral("At every start"), QStringLiteral("Once a day"), QStringLiteral("Once a week"),
                           QStringLiteral("Never")});
    layout->addRow(QStringLiteral("Check for &updates:"), UpdateCheck);
    layout->addRow(AutoStart);
    layout->addRow(StartMinimized);
    // Modes 0 to 3 are the row numbers of the list. A stored 4 or more selects no row, so the user
    // sees that none of the choices applies and the stored value stays.
    UpdateCheck->setCurrentIndex(settings.UpdateCheckMode() < 4 ? settings.UpdateCheckMode() : -1);
    AutoStart->setChecked(settings.AutoStart());
    StartMinimized->setChecked(settings.StartMinimized());
    connect(UpdateCheck, &QComboBox::currentIndexChanged, this, [&settings](int index) {
        // An index of -1 means no selection; cast to an unsigned byte it would be stored as 255.
        if (index >= 0)
            settings.SetUpdateCheckMode(std::uint8_t(index));
    });
    connect(AutoStart, &QCheckBox::toggled, this, [&settings](bool on) { settings.SetAutoStart(on); });
    connect(StartMinimized, &QCheckBox::toggled, this, [&settings](bool on) { settings.SetStartMinimized(on); });
    // Without extra settings there is nowhere to keep the lock choice, so neither its check box
    // nor the note is made.
    if (!extra)
        return;
    LockOnReturn = new QCheckBox(QStringLiteral("Lock the screen when I come back from a removal run"), this);
    LockOnReturn->setChecked(extra->LockOnReturn);
    layout->addRow(LockOnReturn);
    connect(LockOnReturn, &QCheckBox::toggled, this, [extra](bool on) { extra->LockOnReturn = on; });
    // A missing locker only adds the note; the check box still works and keeps the user's choice.
    if (!lockerAvailable) {
        NoLocker = new QLabel(QStringLiteral("No screen locker was found on this desktop: the screen cannot be "
                                             "locked after a run."),
                              this);
        NoLocker->setWordWrap(true);
        NoLocker->setStyleSheet(QStringLiteral("QLabel { color: #ffd27f; margin-left: 22px; }"));
        layout->addRow(NoLocker);
    }
}

} // namespace lumivex
