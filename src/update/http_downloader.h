#pragma once
// Downloads one address on a worker thread and reports the bytes, or an error code of the
// internet error table, on the main thread. One download at a time.
#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lumivex {

struct THttpRequest {
    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("HTTPGet"); // empty: the program's file name
    bool ExplicitConnect = false;               // true: HTTP/1.0, POST when PostQuery is set
    QString URL;
    QString UserName;
    QString Password;
    QString PostQuery; // form-encoded body, sent as Windows-1252
    QString Referer;
    bool UseCache = false;
    int ConnectTimeoutSeconds = 30;
    int StallTimeoutSeconds = 60; // no byte for this long: a time-out
    int TotalTimeoutSeconds = 120; // the whole transfer, however slowly bytes keep coming
    QString CaFile;               // extra trusted certificates (tests); the system's otherwise
};

class THttpDownloader : public QObject {
public:
    static constexpr qint64 MaxResponseBytes = 16 * 1024 * 1024;
    static constexpr int MaxRedirects = 5;

    explicit THttpDownloader(QObject* parent = nullptr);
    ~THttpDownloader() override; // aborts a running download and waits for it

    THttpRequest Request;
    bool WaitThread = false;

    std::function<void()> OnFinished;
    std::function<void(const QByteArray& bytes)> OnDoneBytes;
    std::function<void(int errorCode)> OnError;
    std::function<void(qint64 total, qint64 received)> OnProgress;

    void Get();
    void Abort();
    bool Running() const { return bool(FWorker); }
    int LastErrorCode() const { return FLastError; }
    bool Succeeded() const { return FSucceeded; }
    const QByteArray& Bytes() const { return FBytes; }
    static QString ErrorText(int code);

    class TWorker;

private:
    void Completed();

    std::unique_ptr<TWorker> FWorker;
    int FLastError = 0;
    bool FSucceeded = false;
    bool FAborted = false;
    bool FCompleted = false;
    QByteArray FBytes;
    QEventLoop* FWaitLoop = nullptr;
};

} // namespace lumivex
