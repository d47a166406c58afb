#pragma once
// How a second start reaches the running copy: a local socket in the runtime folder (private
// to this user), over which the newcomer asks the running copy to show its main window before
// it ends silently. Users of tray programs expect a second start to bring the window forward.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace lumivex {

// The channel's name for the program of this base title.
inline QString InstanceChannelName(const QString& baseTitle) { return baseTitle + QStringLiteral(" Window Requests"); }

class TInstanceChannel : public QObject {
public:
    // The running copy listens under the given name (a file name in the runtime folder).
    explicit TInstanceChannel(const QString& name, QObject* parent = nullptr);
    bool Listening() const { return FServer.isListening(); }

    std::function<void()> OnShowRequested;

    // The second copy: asks the copy listening under name to show its window. False when no
    // copy answered within the time.
    static bool RequestShow(const QString& name, int timeoutMilliseconds = 2000);

private:
    QLocalServer FServer;
};

} // namespace lumivex
