#pragma once
// The program's icon in the system tray: its state image and hint, balloons with their count,
// click versus double click, and hiding the main window into the tray.
#include "desktop/desktop_notifications.h"
#include "util/thread_timer.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace lumivex {

enum TBalloonIcon { biNone = 0, biInfo = 1, biWarning = 2, biError = 3, biUser = 4 };

class TNotificationIcon : public QObject {
public:
    static constexpr int HintLimit = 127;
    static constexpr int BalloonTextLimit = 255;
    static constexpr int BalloonTitleLimit = 63;
    static constexpr int RetryMilliseconds = 5000;

    explicit TNotificationIcon(QObject* parent = nullptr);
    ~TNotificationIcon() override;

    bool IconVisible = true;
    bool MinimizeToTray = true;
    QMenu* PopupMenu = nullptr;
    // The window that hides into the tray; minimising it hides it there too.
    void SetMainWindow(QWidget* window);
    QWidget* MainWindow() const;

    void SetIconList(const QList<QIcon>& icons);
    void SetIconIndex(int index); // clamped into the list; -1 without one
    int IconIndex() const { return FIconIndex; }
    // Only the part before "|" is used, at most 127 characters.
    void SetHint(const QString& hint);
    QString ShownHint() const;

    // Adds the icon; while no tray can take it, tries again every 5 seconds.
    void ShowIcon();
    void HideIcon();
    bool IconShown() const { return FTray.isVisible(); }
    bool Retrying() const { return FRetry.Enabled(); }

    // Through the desktop's notification service where there is one, else the tray's balloons.
    bool BalloonsPossible() const;
    bool UsesDesktopNotifications() const { return FNotifications != nullptr; }
    // False when balloons are not possible; an empty title and text removes one balloon. A click
    // on the balloon reports its own topic to OnBalloonClick, whatever was shown after it.
    bool ShowBalloon(const QString& title, const QString& text, bool hideOthers, int timeoutSeconds, TBalloonIcon icon,
                     int topic = 0);
    void HideBalloons();
    int BalloonCount() const { return FBalloonCount; }

    // Without a tray icon to come back from, the window is minimised instead of hidden.
    void HideMainWindow();
    void ShowMainWindow();

    std::function<void()> OnClick, OnDblClick, OnBalloonHide, OnBalloonTimeout;
    std::function<void(int topic)> OnBalloonClick;

    // What the tray reports, also used by tests to play clicks.
    void Activated(QSystemTrayIcon::ActivationReason reason);
    // A StatusNotifierItem host: its clicks come at once, with no double click to wait for.
    bool StatusNotifierHost() const { return FStatusNotifierHost; }
    void SetStatusNotifierHost(bool host) { FStatusNotifierHost = host; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    QIcon OwnIcon() const;
    bool ShowDesktopNotification(const QString& title, const QString& text, int timeout, TBalloonIcon icon, int topic);
    // The topic of a notification of ours that has gone; -1 when it was not ours.
    int ForgetBalloon(unsigned id);

    QSystemTrayIcon FTray;
    QList<QIcon> FIcons;
    int FIconIndex = -1;
    QString FHint;
    int FBalloonCount = 0;
    TThreadTimer FRetry;
    TThreadTimer FClickTimer;   // a click waits the double-click time for a second one
    TThreadTimer FBalloonTimer; // the tray reports no time-out: this one does
    bool FClickPending = false;
    bool FStatusNotifierHost = false;
    QPointer<QWidget> FMainWindow;
    std::unique_ptr<TDesktopNotifications> FNotifications;
    struct TOpenNotification {
        unsigned Id;
        int Topic;
    };
    std::vector<TOpenNotification> FOpenNotifications; // shown through the service, oldest first
    int FTrayBalloonTopic = 0; // the tray shows one balloon at a time: the newest one's
};

} // namespace lumivex
