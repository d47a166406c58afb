/*
 * Keeps a tray icon, its balloons and a main window that can hide behind the icon. Balloons take
 * one of two ways, settled in the constructor: the desktop's notification service, where each open
 * one is remembered by id, or the tray, where one topic and a timer of our own stand for the
 * newest. FBalloonCount serves both ways and is kept from falling below zero. Clicks pass through
 * Activated, which may hold one back until the double-click time is over. ShowIcon has to succeed
 * before the window may be hidden, and it repeats by timer while there is no tray.
 */
#include "desktop/notification_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <QWidget>

namespace lumivex {

TNotificationIcon::TNotificationIcon(QObject* parent) : QObject(parent), FTray(this), FRetry(this), FClickTimer(this),
                                                         FBalloonTimer(this)
{
    FRetry.SetInterval(RetryMilliseconds);
    FRetry.OnTimer = [this] { ShowIcon(); };
    FClickTimer.SetSingleShot(true);
    FClickTimer.SetInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    FClickTimer.OnTimer = [this] {
        // The flag is cleared before the callback runs, and a double click clears it too, so one
        // press is never reported as both.
        if (std::exchange(FClickPending, false) && OnClick)
            OnClick();
    };
    FBalloonTimer.SetSingleShot(true);
    FBalloonTimer.OnTimer = [this] {
        if (FBalloonCount > 0)
            --FBalloonCount;
        FTrayBalloonTopic = 0;
        if (OnBalloonTimeout)
            OnBalloonTimeout();
    };
    if (TDesktopNotifications::Available()) {
        FNotifications = std::make_unique<TDesktopNotifications>();
        FNotifications->OnClicked = [this](unsigned id) {
            // Forgetting the entry here also means that a close signal following the click finds
            // nothing and reports no time-out.
            const int topic = ForgetBalloon(id);
            if (topic >= 0 && OnBalloonClick)
                OnBalloonClick(topic);
        };
        FNotifications->OnClosed = [this](unsigned id, TDesktopNotifications::TCloseReason reason) {
            // Closed by our own call: HideBalloons already reported it.
            if (ForgetBalloon(id) >= 0 && reason != TDesktopNotifications::crClosedByCall && OnBalloonTimeout)
                OnBalloonTimeout();
        };
    }
    connect(&FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
    connect(&FTray, &QSystemTrayIcon::messageClicked, this, [this] {
        // Stopped so that the clicked balloon is not counted down again and reported as timed out.
        FBalloonTimer.SetEnabled(false);
        if (FBalloonCount > 0)
            --FBalloonCount;
        if (OnBalloonClick)
            OnBalloonClick(std::exchange(FTrayBalloonTopic, 0));
    });
}

TNotificationIcon::~TNotificationIcon() { HideIcon(); }

void TNotificationIcon::SetIconList(const QList<QIcon>& icons)
{
    FIcons = icons;
    // With three icons an index of 5 becomes 2, and the -1 of an empty list becomes 0. The refresh
    // is unconditional because the same index may now mean another picture.
    FIconIndex = FIcons.isEmpty() ? -1 : std::clamp(FIconIndex, 0, int(FIcons.size()) - 1);
    Refresh();
}

// The tray's icon is drawn again whenever it is set: only a change sets it (the state is
// told every second).
void TNotificationIcon::SetIconIndex(int index)
{
    const int next = FIcons.isEmpty() ? -1 : std::clamp(index, 0, int(FIcons.size()) - 1);
    if (next == FIconIndex)
        return;
    FIconIndex = next;
    Refresh();
}

void TNotificationIcon::SetHint(const QString& hint)
{
    if (hint == FHint)
        return;
    FHint = hint;
    Refresh();
}

QString TNotificationIcon::ShownHint() const { return FHint.section(QLatin1Char('|'), 0, 0).left(HintLimit); }

QIcon TNotificationIcon::OwnIcon() const { return FIconIndex >= 0 ? FIcons[FIconIndex] : QApplication::windowIcon(); }

void TNotificationIcon::Refresh()
{
    const QIcon icon = OwnIcon();
    FTray.setIcon(icon);
    FTray.setToolTip(ShownHint());
}

void TNotificationIcon::ShowIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The timer calls this method again until a tray is there; the successful pass switches it
        // off.
        FRetry.SetEnabled(true);
        return;
    }
    FRetry.SetEnabled(false);
    // Qt speaks StatusNotifierItem whenever a watcher is on the session bus, else XEmbed.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked anew on every call, so a value given through SetStatusNotifierHost lasts only until
    // the next successful ShowIcon.
    FStatusNotifierHost = bus.isConnected() && bus.interface() &&
                          bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
    Refresh();
    FTray.setContextMenu(PopupMenu);
    FTray.show();
}

void TNotificationIcon::HideIcon()
{
    // Without this a pending retry would bring the icon back after it was hidden.
    FRetry.SetEnabled(false);
    FTray.hide();
}

bool TNotificationIcon::BalloonsPossible() const
{
    if (!IconVisible)
        return false;
    // The service needs no icon on screen, but the tray can show a balloon only from a visible
    // one.
    return FNotifications || (FTray.isVisible() && QSystemTrayIcon::supportsMessages());
}

bool TNotificationIcon::ShowBalloon(const QString& title, const QString& text, bool hideOthers, int timeoutSeconds,
                                    TBalloonIcon icon, int topic)
{
    if (!BalloonsPossible())
        return false;
    if (hideOthers)
        HideBalloons();
    const QString shownTitle = title.left(BalloonTitleLimit), shownText = text.left(BalloonTextLimit);
    const int timeout = timeoutSeconds * 1000;
    if (FNotifications)
        return ShowDesktopNotification(shownTitle, shownText, timeout, icon, topic);
    // Indexed by TBalloonIcon, biNone to biError; biUser has no entry and is handled before the
    // lookup.
    const QSystemTrayIcon::MessageIcon kinds[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                  QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    if (icon == biUser)
        FTray.showMessage(shownTitle, shownText, OwnIcon(), timeout);
    else
        FTray.showMessage(shownTitle, shownText, kinds[std::clamp(int(icon), 0, 3)], timeout);
    // An empty title and text ask for a removal, so the count goes down and the running timer is
    // left alone.
    if (shownTitle.isEmpty() && shownText.isEmpty()) {
        FBalloonCount = std::max(0, FBalloonCount - 1);
    } else {
        ++FBalloonCount;
        FTrayBalloonTopic = topic;
        // A timeout of 0 seconds still waits 1000 ms, while 5 seconds give 5000. Switching the
        // timer off and on starts the wait again for the newest balloon.
        FBalloonTimer.SetInterval(std::max(timeout, 1000));
        FBalloonTimer.SetEnabled(false);
        FBalloonTimer.SetEnabled(true);
    }
    return true;
}

bool TNotificationIcon::ShowDesktopNotification(const QString& title, const QString& text, int timeout,
                                                TBalloonIcon icon, int topic)
{
    if (title.isEmpty() && text.isEmpty()) {
        // An empty balloon removes one: the newest still open.
        if (!FOpenNotifications.empty()) {
            FNotifications->Close(FOpenNotifications.back().Id);
            FOpenNotifications.pop_back();
        }
        FBalloonCount = std::max(0, FBalloonCount - 1);
        return true;
    }
    static const char* const iconNames[] = {"", "dialog-information", "dialog-warning", "dialog-error"};
    // The program's own icon travels as an image with an empty name; the other kinds send a name
    // and an empty image.
    const QImage image = icon == biUser ? OwnIcon().pixmap(64, 64).toImage() : QImage();
    const unsigned id = FNotifications->Notify(
        title, text, icon == biUser ? QString() : QString::fromLatin1(iconNames[std::clamp(int(icon), 0, 3)]), image,
        timeout);
    if (id == 0)
        return false; // refused: not counted
    // Added at the end, since removing a balloon takes the last entry as the newest.
    FOpenNotifications.push_back({id, topic});
    ++FBalloonCount;
    return true;
}

int TNotificationIcon::ForgetBalloon(unsigned id)
{
    const auto it = std::find_if(FOpenNotifications.begin(), FOpenNotifications.end(),
                                 [id](const TOpenNotification& open) { return open.Id == id; });
    // Callers test for a topic of 0 or more, so topics must not be negative: -1 is kept for an
    // unknown id.
    if (it == FOpenNotifications.end())
        return -1;
    const int topic = it->Topic;
    FOpenNotifications.erase(it);
    FBalloonCount = std::max(0, FBalloonCount - 1);
    return topic;
}

void TNotificationIcon::HideBalloons()
{
    if (!BalloonsPossible())
        return;
    if (FNotifications) {
        // Closed one by one: an empty notification would stay on screen as a blank one.
        for (const TOpenNotification& open : FOpenNotifications)
            FNotifications->Close(open.Id);
        FOpenNotifications.clear();
        FBalloonCount = 0;
    } else {
        // One empty balloon more than the count: with 2 counted, three are sent and the count goes
        // 2, 1, 0, 0. Passing false for hideOthers keeps ShowBalloon from calling back into this
        // method.
        for (int i = FBalloonCount + 1; i > 0; --i)
            ShowBalloon(QString(), QString(), false, 0, biNone);
    }
    FBalloonTimer.SetEnabled(false);
    FTrayBalloonTopic = 0;
    if (OnBalloonHide)
        OnBalloonHide();
}

void TNotificationIcon::Activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A StatusNotifierItem host (KDE, GNOME's AppIndicator) sends Activate for a click and
        // never a double click: no second click to wait for.
        if (OnClick && FStatusNotifierHost) {
            OnClick();
            break;
        }
        // Qt reports the click of a double click first: wait to see whether a second follows.
        if (OnClick) {
            // The click is only noted here; FClickTimer reports it unless a DoubleClick arrives
            // first.
            FClickPending = true;
            FClickTimer.SetEnabled(false);
            FClickTimer.SetEnabled(true);
        }
        break;
    case QSystemTrayIcon::DoubleClick:
        FClickPending = false;
        FClickTimer.SetEnabled(false);
        if (OnDblClick)
            OnDblClick();
        break;
    default: break;
    }
}

QWidget* TNotificationIcon::MainWindow() const { return FMainWindow; }

void TNotificationIcon::SetMainWindow(QWidget* window)
{
    // The old window must lose the filter, or its events would keep coming here.
    if (FMainWindow)
        FMainWindow->removeEventFilter(this);
    FMainWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool TNotificationIcon::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding needs an icon that is already shown; otherwise the window stays minimised as usual.
    if (watched == FMainWindow && event->type() == QEvent::WindowStateChange && FMainWindow->isMinimized() &&
        IconVisible && MinimizeToTray && IconShown()) {
        // After the window system has finished minimising it.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the window may have been restored or destroyed, or the icon
            // hidden, before the event loop got here.
            if (FMainWindow && FMainWindow->isMinimized() && IconShown())
                HideMainWindow();
        });
    }
    // The event is passed on, not swallowed, so the window still handles its own state change.
    return QObject::eventFilter(watched, event);
}

void TNotificationIcon::HideMainWindow()
{
    if (!IconVisible || !FMainWindow)
        return;
    // Tried first so that an icon not yet shown gets its chance; IconShown then tells whether
    // hiding is possible.
    ShowIcon();
    if (IconShown())
        FMainWindow->hide();
    else if (!FMainWindow->isMinimized())
        FMainWindow->showMinimized(); // hidden with no icon to bring it back, it would be lost
}

void TNotificationIcon::ShowMainWindow()
{
    if (!IconVisible || !FMainWindow)
        return;
    // Showing alone may leave the window behind others, hence the raise and the request for focus.
    FMainWindow->showNormal();
    FMainWindow->raise();
    FMainWindow->activateWindow();
}

} // namespace lumivex
