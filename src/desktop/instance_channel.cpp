/*
 * One copy of the program listens on a local socket and a later start sends it a single line
 * there, both finding the socket from the same name. The constructor's handlers are driven by the
 * event loop, while RequestShow is static and blocks on its own socket without one. An empty path
 * from SocketPath stops either end: nothing listens, and a request returns false.
 */
#include "desktop/instance_channel.h"

#include "util/runtime_folder.h"

#include <QDir>
#include <QLocalSocket>

namespace lumivex {

namespace {

const QByteArray ShowRequest = "show\n";

QString SocketPath(const QString& name)
{
    try {
        return QDir(RuntimeFolder()).filePath(name);
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

TInstanceChannel::TInstanceChannel(const QString& name, QObject* parent) : QObject(parent), FServer(this)
{
    const QString path = SocketPath(name);
    if (path.isEmpty())
        return;
    // Only the holder of the single-instance lock gets here: a socket left there is stale.
    QLocalServer::removeServer(path);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    FServer.listen(path);
    connect(&FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = FServer.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A line that has only partly arrived stays buffered until its newline comes.
                while (client->canReadLine()) {
                    if (client->readLine(64) == ShowRequest && OnShowRequested)
                        OnShowRequested();
                }
                if (client->bytesAvailable() > 64) // not one of ours
                    client->abort();
            });
        }
    });
}

bool TInstanceChannel::RequestShow(const QString& name, int timeoutMilliseconds)
{
    const QString path = SocketPath(name);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(ShowRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMilliseconds);
    // True means the request was written out; the listener sends nothing back.
    return sent;
}

} // namespace lumivex
