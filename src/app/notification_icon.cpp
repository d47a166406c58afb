/*
 * Wraps a QSystemTrayIcon and turns its signals into the callbacks OnClick, OnDblClick,
 * OnBalloonClick and OnBalloonTimeout. Icons, index and hint are kept here and reach the tray
 * through Refresh, so they can be set before the icon is up. Showing it may have to wait for a
 * system tray, and balloons are refused until then. FBalloonCount and FBalloonTimer are shared by
 * the paths that show, click, time out and hide a balloon, and FClickTimer holds a click back
 * until it cannot be half of a double click.
 */
#include "app/notification_icon.h"

#include <QApplication>
#include <QMenu>
#include <QStyleHints>
#include <QWidget>

namespace lumivex {

TNotificationIcon::TNotificationIcon(QObject* parent) : QObject(parent), FTray(this), FRetry(this), FClickTimer(this),
                                                         FBalloonTimer(this)
{
    FRetry.SetInterval(RetryMilliseconds);
    // Ticks until ShowIcon finds a tray; ShowIcon itself switches this timer off then.
    FRetry.OnTimer = [this] { ShowIcon(); };
    FClickTimer.SetSingleShot(true);
    FClickTimer.SetInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    FClickTimer.OnTimer = [this] {
        // The flag is cleared before the callback runs, so one click is reported once.
        if (std::exchange(FClickPending, false) && OnClick)
            OnClick();
    };
    FBalloonTimer.SetSingleShot(true);
    FBalloonTimer.OnTimer = [this] {
        if (FBalloonCount > 0)
            --FBalloonCount;
        if (OnBalloonTimeout)
            OnBalloonTimeout();
    };
    connect(&FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
    connect(&FTray, &QSystemTrayIcon::messageClicked, this, [this] {
        // A clicked balloon is over: its timeout must not be reported as well, nor its count taken
        // off twice.
        FBalloonTimer.SetEnabled(false);
        if (FBalloonCount > 0)
            --FBalloonCount;
        if (OnBalloonClick)
            OnBalloonClick();
    });
}

TNotificationIcon::~TNotificationIcon() { HideIcon(); }

void TNotificationIcon::SetIconList(const QList<QIcon>& icons)
{
    FIcons = icons;
    // The new list may be shorter or empty, so the index is fitted again: 5 with three icons
    // becomes 2, and the -1 left by an empty list becomes 0.
    SetIconIndex(FIconIndex);
}

void TNotificationIcon::SetIconIndex(int index)
{
    // The empty list is handled apart because std::clamp is undefined when its upper bound (-1
    // here) lies below the lower one.
    FIconIndex = FIcons.isEmpty() ? -1 : std::clamp(index, 0, int(FIcons.size()) - 1);
    Refresh();
}

void TNotificationIcon::SetHint(const QString& hint)
{
    FHint = hint;
    Refresh();
}

// Text after the first bar is not shown: "A|B" gives "A", which is then cut to HintLimit
// characters.
QString TNotificationIcon::ShownHint() const { return FHint.section(QLatin1Char('|'), 0, 0).left(HintLimit); }

void TNotificationIcon::Refresh()
{
    const QIcon icon = FIconIndex >= 0 ? FIcons[FIconIndex] : QApplication::windowIcon();
    FTray.setIcon(icon);
    FTray.setToolTip(ShownHint());
}

void TNotificationIcon::ShowIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        FRetry.SetEnabled(true);
        return;
    }
    FRetry.SetEnabled(false);
    Refresh();
    FTray.setContextMenu(PopupMenu);
    FTray.show();
}

void TNotificationIcon::HideIcon()
{
    // A retry still running would bring the icon back after it was hidden.
    FRetry.SetEnabled(false);
    FTray.hide();
}

bool TNotificationIcon::BalloonsPossible() const
{
    return IconVisible && FTray.isVisible() && QSystemTrayIcon::supportsMessages();
}

bool TNotificationIcon::ShowBalloon(const QString& title, const QString& text, bool hideOthers, int timeoutSeconds,
                                    TBalloonIcon icon)
{
    if (!BalloonsPossible())
        return false;
    // HideBalloons comes back into this method with hideOthers false, which ends the recursion.
    if (hideOthers)
        HideBalloons();
    const QString shownTitle = title.left(BalloonTitleLimit), shownText = text.left(BalloonTextLimit);
    const QSystemTrayIcon::MessageIcon kinds[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                  QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    const int timeout = timeoutSeconds * 1000;
    if (icon == biUser && FIconIndex >= 0)
        FTray.showMessage(shownTitle, shownText, FIcons[FIconIndex], timeout);
    else
        FTray.showMessage(shownTitle, shownText, kinds[std::clamp(int(icon), 0, 3)], timeout);
    // Empty title and text are the hiding message from HideBalloons: it takes one off the count
    // and leaves the timer alone.
    if (shownTitle.isEmpty() && shownText.isEmpty()) {
        FBalloonCount = std::max(0, FBalloonCount - 1);
    } else {
        ++FBalloonCount;
        // At least a second, so a timeout of 0 still ends in OnBalloonTimeout; 5 seconds give
        // 5000.
        FBalloonTimer.SetInterval(std::max(timeout, 1000));
        FBalloonTimer.SetEnabled(false);
        FBalloonTimer.SetEnabled(true);
    }
    return true;
}

void TNotificationIcon::HideBalloons()
{
    if (!BalloonsPossible())
        return;
    // The start value is read once, as ShowBalloon lowers the count on the way: a count of 2 sends
    // three empty messages and ends at 0.
    for (int i = FBalloonCount + 1; i > 0; --i)
        ShowBalloon(QString(), QString(), false, 0, biNone);
    FBalloonTimer.SetEnabled(false);
    if (OnBalloonHide)
        OnBalloonHide();
}

void TNotificationIcon::Activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // Qt reports the click of a double click first: wait to see whether a second follows.
        if (OnClick) {
            FClickPending = true;
            FClickTimer.SetEnabled(false);
            FClickTimer.SetEnabled(true);
        }
        break;
    case QSystemTrayIcon::DoubleClick:
        // The first click of the pair is withdrawn, so OnClick does not follow OnDblClick.
        FClickPending = false;
        FClickTimer.SetEnabled(false);
        if (OnDblClick)
            OnDblClick();
        break;
    default: break;
    }
}

void TNotificationIcon::HideMainWindow()
{
    // Without a tray icon the user would have nothing to bring a hidden window back with.
    if (!IconVisible || !MainWindow)
        return;
    MainWindow->hide();
    ShowIcon();
}

void TNotificationIcon::ShowMainWindow()
{
    if (!IconVisible || !MainWindow)
        return;
    MainWindow->showNormal();
    MainWindow->raise();
    MainWindow->activateWindow();
}

} // namespace lumivex
