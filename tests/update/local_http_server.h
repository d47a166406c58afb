/*
 * Takes connections on a loopback port and gathers a socket's bytes until a request is complete,
 * then stores it in Requests and sends Response. The work is done in signal handlers, so a test
 * must process events for anything to happen. Response is read when a request completes, so it has
 * to be set before that and can change between requests.
 */
#pragma once
// A tiny HTTP(S) server for the download tests: it records each request whole and answers
// with a canned response, or holds the connection open without answering.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace lumivex::testing {

class TLocalHttpServer {
public:
    TLocalHttpServer() : TLocalHttpServer(QSslCertificate(), QSslKey()) {}
    // With a certificate and key: HTTPS.
    TLocalHttpServer(const QSslCertificate& certificate, const QSslKey& key)
    {
        if (!certificate.isNull()) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(certificate);
            config.setPrivateKey(key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(config);
            FServer = std::move(server);
        } else {
            FServer = std::make_unique<QTcpServer>();
        }
        // No port is given, so the system picks a free one.
        FServer->listen(QHostAddress::LocalHost);
        // For QSslServer this signal comes after the TLS handshake, so Connections leaves out
        // clients that failed it. The handlers hold this, so the object must stay where it was
        // built.
        QObject::connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = FServer->nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { Read(socket); });
            }
        });
    }

    quint16 Port() const { return FServer->serverPort(); }
    QString Url(const QString& path = QStringLiteral("/")) const
    {
        // The path goes in last, so a percent sign in it is not taken for a placeholder.
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(dynamic_cast<QSslServer*>(FServer.get()) ? "https" : "http")
            .arg(Port())
            .arg(path);
    }

    // The answer to every request; empty Response: hold the connection open, answering nothing.
    QByteArray Response;
    QList<QByteArray> Requests; // each whole, headers and body
    int Connections = 0;

    static QByteArray Ok(const QByteArray& body, const QByteArray& status = "200 OK")
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Read(QTcpSocket* socket)
    {
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        // Splitting at LF leaves a CR on the line, which trimmed removes. Without this header the
        // length stays 0 and the request ends at the blank line.
        for (const QByteArray& line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // With the blank line at 200 and a length of 12, the request is complete at 216 bytes;
        // until then its pieces wait in the buffer.
        if (buffer.size() < end + 4 + length)
            return;
        Requests.append(buffer.left(end + 4 + length));
        buffer.clear();
        if (Response.isEmpty())
            return;
        socket->write(Response);
        socket->flush();
        // Closes after the waiting bytes have been sent.
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> FServer;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

} // namespace lumivex::testing
