#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), the way balloons reach the user on a Linux desktop: a click on one is its
// "default" action, and the service tells when one expired or was dismissed.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace lumivex {

class TDesktopNotifications : public QObject {
    Q_OBJECT
public:
    enum TCloseReason { crExpired = 1, crDismissed = 2, crClosedByCall = 3, crUndefined = 4 };

    explicit TDesktopNotifications(QObject* parent = nullptr);

    // The service is on the session bus (running or startable).
    static bool Available();

    // Shows a notification; 0 when the service refused it. iconName is a freedesktop icon name
    // (empty: none); a non-null image is sent as the notification's picture instead.
    unsigned Notify(const QString& title, const QString& text, const QString& iconName, const QImage& image,
                    int timeoutMilliseconds);
    void Close(unsigned id);

    std::function<void(unsigned id)> OnClicked;
    std::function<void(unsigned id, TCloseReason reason)> OnClosed;

private slots:
    void ActionInvoked(unsigned id, const QString& action);
    void NotificationClosed(unsigned id, unsigned reason);
};

} // namespace lumivex
