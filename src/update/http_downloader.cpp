/*
 * Fetches one address with libcurl on a worker thread and hands the result back through callbacks
 * in the owner's thread, which needs a running event loop for that. Get() starts a TWorker; while
 * Download() blocks, libcurl calls the worker's static functions for header lines, body bytes and
 * the cancel check. Execute() then queues Completed(), which waits for the thread to end, copies
 * out the result and calls the handlers. The worker's result fields have no lock: they are read
 * only after that wait. Abort() only asks the worker to stop, and Completed() still follows.
 */
#include "update/http_downloader.h"

#include "update/internet_errors.h"
#include "util/text_encoding.h"
#include "util/thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>

#include <curl/curl.h>

#include <atomic>

namespace lumivex {

namespace {

void InitCurlOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(done);
}

// libcurl's results as the internet error table numbers them.
int ErrorCodeOf(CURLcode result, long verifyResult)
{
    // Several results share a code, and one without a case of its own, such as a write error,
    // becomes 12004.
    switch (result) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorInternetNameNotResolved;
    case CURLE_OPERATION_TIMEDOUT: return ErrorInternetTimeout;
    case CURLE_COULDNT_CONNECT: return ErrorInternetCannotConnect;
    case CURLE_URL_MALFORMAT: return ErrorInternetInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return ErrorInternetUnrecognizedScheme;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorInternetOperationCancelled;
    case CURLE_TOO_MANY_REDIRECTS: return ErrorHttpRedirectFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ErrorHttpInvalidServerResponse;
    case CURLE_RECV_ERROR: return ErrorInternetConnectionReset;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return ErrorInternetConnectionAborted;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        // OpenSSL's verify results: 9 and 10 "not yet valid" and "expired"; 2, 18 to 21, 24 and
        // 27 an issuer nobody here trusts (self-signed, unknown, not a CA); anything else (the
        // host name above all) reads as a wrong certificate.
        switch (verifyResult) {
        case 9:
        case 10: return ErrorInternetSecCertDateInvalid;
        case 2:
        case 18:
        case 19:
        case 20:
        case 21:
        case 24:
        case 27: return ErrorInternetInvalidCa;
        default: return ErrorInternetSecCertCnInvalid;
        }
    default: return 12004; // ERROR_INTERNET_INTERNAL_ERROR
    }
}

} // namespace

class THttpDownloader::TWorker : public TThread {
public:
    TWorker(THttpDownloader* owner, THttpRequest request, bool reportProgress)
        : FOwner(owner), FRequest(std::move(request)), FReportProgress(reportProgress)
    {
    }
    int ErrorCode = 0;
    bool Success = false;
    QByteArray Received;

protected:
    // Catches everything so that Completed() is queued even after a failure; without it a caller
    // waiting in Get() would never return.
    void Execute() override
    {
        try {
            Download();
        } catch (...) {
            Success = false;
        }
        // The completion handler runs on the main thread once this returns.
        QPointer<THttpDownloader> owner(FOwner);
        QMetaObject::invokeMethod(
            FOwner,
            [owner] {
                if (owner)
                    owner->Completed();
            },
            Qt::QueuedConnection);
    }

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* worker = static_cast<TWorker*>(self);
        const size_t bytes = size * count;
        // Exactly 16777216 bytes are still accepted, one more is not. FTooLarge tells this stop
        // from a cancel, since returning 0 gives libcurl's write error in both cases.
        if (worker->Terminated() || worker->Received.size() + qint64(bytes) > MaxResponseBytes) {
            worker->FTooLarge = !worker->Terminated();
            return 0; // stops the transfer
        }
        worker->Received.append(data, qsizetype(bytes));
        if (worker->FReportProgress) {
            // The total is -1 when the response gave no length.
            const qint64 total = worker->FContentLength, received = worker->Received.size();
            THttpDownloader* owner = worker->FOwner;
            TThread::Synchronize([owner, total, received] {
                if (owner->OnProgress)
                    owner->OnProgress(total, received);
            });
        }
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* worker = static_cast<TWorker*>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            worker->FContentLength = -1; // a new response (after a redirect)
            // Each status line starts afresh, so the bytes and length of an earlier response do
            // not count for the last one.
            worker->Received.clear();
            // A redirect was followed: this response comes from its target.
            if (!worker->FLocation.isEmpty() && worker->FLocation.contains("://"))
                worker->FSecure = worker->FLocation.toLower().startsWith("https://");
            // Cleared once used, so a target left at the end of the transfer belongs to the last
            // response. Download() relies on that to recognise a refused redirect.
            worker->FLocation.clear();
        } else if (line.toLower().startsWith("content-length:")) {
            bool ok = false;
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            // An unreadable length is stored as 0 and so makes the download fail, while a missing
            // header leaves -1 and lets the received bytes decide.
            worker->FContentLength = ok ? length : 0;
        } else if (line.toLower().startsWith("location:")) {
            worker->FLocation = line.mid(9).trimmed();
        }
        return size * count;
    }

    static int OnTransfer(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // Nonzero ends the transfer. libcurl also calls this while no data arrives, so a cancel
        // works on a silent connection.
        return static_cast<TWorker*>(self)->Terminated() ? 1 : 0;
    }

    void Download()
    {
        CURL* curl = curl_easy_init();
        if (!curl)
            return;
        struct curl_slist* headers = nullptr;
        const QByteArray url = FRequest.URL.trimmed().toUtf8();
        const QByteArray agent =
            (FRequest.Agent.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : FRequest.Agent).toUtf8();
        const QByteArray accept = "Accept: " + FRequest.AcceptTypes.toUtf8();
        const QByteArray referer = FRequest.Referer.toUtf8();
        const QByteArray user = FRequest.UserName.toUtf8(), password = FRequest.Password.toUtf8();
        // libcurl does not copy what POSTFIELDS points to, so this buffer has to live until
        // curl_easy_perform returns.
        const QByteArray body = EncodeText(FRequest.PostQuery, TTextEncoding::Ansi);
        const bool https = url.toLower().startsWith("https://");
        FSecure = https;
        const QByteArray caFile = FRequest.CaFile.toUtf8();
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects: a few, and never from an encrypted address to a plain one.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(MaxRedirects));
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(FRequest.ConnectTimeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(FRequest.StallTimeoutSeconds));
        // A server that drips a byte now and then never stalls: the whole transfer has a deadline too.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(FRequest.TotalTimeoutSeconds));
        // Keeps libcurl from using signals for its time-outs; they affect the whole process and do
        // not suit a worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TWorker::OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TWorker::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TWorker::OnTransfer);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // The progress function is off by default. Without this line OnTransfer is never called,
        // and a cancel waits for the next body bytes.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        headers = curl_slist_append(headers, accept.constData());
        if (!FRequest.UseCache)
            headers = curl_slist_append(headers, "Cache-Control: no-cache");
        // Referer, login and form body are used in this mode only; otherwise they are ignored and
        // the request is a plain GET.
        if (FRequest.ExplicitConnect) {
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
            if (!FRequest.Referer.isEmpty())
                curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
            if (!FRequest.UserName.isEmpty() || !FRequest.Password.isEmpty()) {
                curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
                curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
                curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            }
            if (!FRequest.PostQuery.isEmpty()) {
                headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
            }
        }
        // libcurl keeps a pointer to the list, so it is freed only after the transfer.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Proxies come from the usual environment variables (https_proxy, no_proxy), libcurl's default.

        const CURLcode result = curl_easy_perform(curl);
        long verifyResult = 0;
        // Has to be read before curl_easy_cleanup frees the handle.
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);

        if (Terminated()) {
            ErrorCode = 0; // an aborted download leaves no code
            Success = false;
            return;
        }
        if (result != CURLE_OK) {
            // A response over the size limit is a failure with code 0, the same number an abort
            // leaves.
            ErrorCode = FTooLarge ? 0 : ErrorCodeOf(result, verifyResult);
            if (result == CURLE_UNSUPPORTED_PROTOCOL && !FLocation.isEmpty()) {
                // A redirect that was refused, not an address of ours with a strange scheme.
                ErrorCode = FSecure && FLocation.toLower().startsWith("http:") ? ErrorInternetHttpsToHttpOnRedir
                                                                                : ErrorHttpRedirectFailed;
            }
            Success = false;
            return;
        }
        // A response that says it is empty has failed; otherwise at least one byte is a success.
        Success = FContentLength != 0 && !Received.isEmpty();
    }

    THttpDownloader* FOwner;
    THttpRequest FRequest;
    bool FReportProgress;
    qint64 FContentLength = -1;
    QByteArray FLocation; // the last response's redirect target
    bool FSecure = false; // the last response came over https
    bool FTooLarge = false;
};

THttpDownloader::THttpDownloader(QObject* parent) : QObject(parent) {}

// The worker holds a plain pointer to this object, so its thread has to end before the members go
// away.
THttpDownloader::~THttpDownloader()
{
    if (FWorker) {
        FWorker->Terminate();
        FWorker->WaitFor();
        FWorker.reset();
    }
}

QString THttpDownloader::ErrorText(int code) { return InternetErrorText(code); }

void THttpDownloader::Get()
{
    if (FWorker)
        return;
    InitCurlOnce();
    FLastError = 0;
    FAborted = false;
    FCompleted = false;
    // Whether progress is reported is fixed here: an OnProgress set later is not called for this
    // download.
    FWorker = std::make_unique<TWorker>(this, Request, bool(OnProgress));
    FWorker->Start();
    if (WaitThread && !FCompleted) {
        // The loop serves the worker's synchronous calls and ends with the completion handler.
        QEventLoop loop;
        FWaitLoop = &loop;
        loop.exec();
        FWaitLoop = nullptr;
    }
}

void THttpDownloader::Abort()
{
    if (!FWorker)
        return;
    // Remembered apart from the worker, so that an abort counts even if the transfer had already
    // ended well. The call returns at once, and OnError(0) follows later.
    FAborted = true;
    FWorker->Terminate();
}

void THttpDownloader::Completed()
{
    if (!FWorker)
        return;
    // Completed() was queued from inside Execute(), so the thread may still be on its way out.
    FWorker->WaitFor();
    // Moving the worker out makes Running() false while the handlers run and keeps its results
    // alive until the end of this method.
    std::unique_ptr<TWorker> worker = std::move(FWorker);
    FCompleted = true;
    if (FWaitLoop)
        FWaitLoop->quit();
    if (OnFinished)
        OnFinished();
    FSucceeded = worker->Success && !FAborted;
    FLastError = FAborted ? 0 : worker->ErrorCode;
    // Bytes from a failed transfer are dropped, so a partial body is not handed on.
    FBytes = FSucceeded ? worker->Received : QByteArray();
    if (!FSucceeded) {
        if (OnError)
            OnError(FLastError);
    } else if (OnDoneBytes) {
        OnDoneBytes(FBytes);
    }
}

} // namespace lumivex
