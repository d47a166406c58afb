// The download component against local servers (never the network): the requests it makes,
// the outcomes it reports and the error codes of failures; the URL helpers and the texts.
#include "local_http_server.h"
#include "test_wait.h"
#include "update/http_downloader.h"
#include "update/url_tools.h"

#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;
using lumivex::testing::TLocalHttpServer;

namespace {

// Counts the callbacks instead of keeping flags, so a completion reported twice is visible. Code
// starts at -1 because 0 is a code the downloader really reports, for an empty response or an
// abort. Progress stays empty unless a test installs its own OnProgress.
struct TOutcome {
    int Finished = 0;
    int Done = 0;
    int Errors = 0;
    int Code = -1;
    QByteArray Bytes;
    std::vector<std::pair<qint64, qint64>> Progress;
};

// Has to be called before Get so that no callback is missed. The callbacks keep a reference to
// outcome, which must outlive the transfer.
void Watch(THttpDownloader& downloader, TOutcome& outcome)
{
    downloader.OnFinished = [&] { ++outcome.Finished; };
    downloader.OnDoneBytes = [&](const QByteArray& bytes) {
        ++outcome.Done;
        outcome.Bytes = bytes;
    };
    downloader.OnError = [&](int code) {
        ++outcome.Errors;
        outcome.Code = code;
    };
}

// Runs one request to its end and returns what was reported. It overwrites the connect and stall
// timeouts with 5 seconds, so a test that needs other values drives its own downloader. If nothing
// finishes within 20 seconds, the failure is recorded and the outcome so far is returned.
TOutcome Fetch(THttpRequest request)
{
    request.ConnectTimeoutSeconds = 5;
    request.StallTimeoutSeconds = 5;
    THttpDownloader downloader;
    downloader.Request = request;
    TOutcome outcome;
    Watch(downloader, outcome);
    downloader.Get();
    EXPECT_TRUE(ProcessEventsUntil([&] { return outcome.Finished > 0; }, 20000));
    return outcome;
}

// Value of a request header, matched without regard to case, or empty when it is absent. Splitting
// at the line feed leaves a carriage return on each header line, which trimmed() removes along
// with the space after the colon.
QByteArray Header(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

} // namespace

// ExplicitConnect selects the HTTP/1.0 POST form. The URL keeps its own query, while PostQuery
// travels as the body.
TEST(HttpDownloader, ExplicitPostSendsTheFormBodyInWindows1252)
{
    TLocalHttpServer server;
    server.Response = TLocalHttpServer::Ok("LumivexUpdate {}");
    THttpRequest request;
    request.URL = server.Url("/check/?channel=stable");
    request.ExplicitConnect = true;
    request.Agent = "Lumivex/1.3.0";
    request.Referer = "https://lumivex.example/";
    request.PostQuery = QStringLiteral("version=1.3.0&name=caf\u00e9");
    const TOutcome outcome = Fetch(request);
    EXPECT_EQ(outcome.Done, 1);
    EXPECT_EQ(outcome.Bytes, "LumivexUpdate {}");
    ASSERT_EQ(server.Requests.size(), 1);
    const QByteArray sent = server.Requests[0];
    EXPECT_TRUE(sent.startsWith("POST /check/?channel=stable HTTP/1.0\r\n")) << sent.constData();
    EXPECT_EQ(Header(sent, "User-Agent"), "Lumivex/1.3.0");
    EXPECT_EQ(Header(sent, "Accept"), "*/*");
    EXPECT_EQ(Header(sent, "Referer"), "https://lumivex.example/");
    EXPECT_EQ(Header(sent, "Cache-Control"), "no-cache");
    EXPECT_EQ(Header(sent, "Content-Type"), "application/x-www-form-urlencoded");
    // The accented letter must arrive as the single byte E9; UTF-8 would send the two bytes C3 A9.
    // Matching from the blank line onward also shows that nothing comes before or after the form
    // text in the body.
    EXPECT_TRUE(sent.endsWith("\r\n\r\nversion=1.3.0&name=caf\xe9"));
}

// The counterpart of the explicit request: without ExplicitConnect the same class sends an
// HTTP/1.1 GET and leaves PostQuery out. An empty path in the URL still has to be requested as
// "/".
TEST(HttpDownloader, PlainGetHostAloneAndProgress)
{
    TLocalHttpServer server;
    server.Response = TLocalHttpServer::Ok(QByteArray(40000, 'x'));
    THttpRequest request;
    request.URL = server.Url(QString());
    request.PostQuery = "ignored=1"; // only the explicit request carries a body
    request.UseCache = true;
    THttpDownloader downloader;
    downloader.Request = request;
    TOutcome outcome;
    Watch(downloader, outcome);
    downloader.OnProgress = [&](qint64 total, qint64 received) { outcome.Progress.emplace_back(total, received); };
    // Makes Get return only after the completion callbacks have run, so this test needs no
    // ProcessEventsUntil and can check the outcome at once.
    downloader.WaitThread = true;
    downloader.Get();
    EXPECT_EQ(outcome.Finished, 1) << "WaitThread returns after the completion";
    EXPECT_EQ(outcome.Bytes.size(), 40000);
    ASSERT_FALSE(outcome.Progress.empty());
    // The pair is total, then received; the last report must have both at the full 40000.
    EXPECT_EQ(outcome.Progress.back(), std::make_pair(qint64(40000), qint64(40000)));
    ASSERT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(server.Requests[0].startsWith("GET / HTTP/1.1\r\n"));
    // UseCache leaves the header out; the explicit POST above, with UseCache unset, sends
    // no-cache.
    EXPECT_TRUE(Header(server.Requests[0], "Cache-Control").isEmpty());
    EXPECT_TRUE(Header(server.Requests[0], "Host").endsWith(QByteArray::number(server.Port())));
}

TEST(HttpDownloader, ResponsesThatFailOrSucceed)
{
    TLocalHttpServer server;
    THttpRequest request;
    request.URL = server.Url("/doc");
    server.Response = TLocalHttpServer::Ok("");
    TOutcome outcome = Fetch(request);
    EXPECT_EQ(outcome.Errors, 1) << "a length of 0 is a failure";
    // Tells a reported code of 0 from the initial -1, which would mean that no error arrived.
    EXPECT_EQ(outcome.Code, 0);
    server.Response = TLocalHttpServer::Ok("no such document", "404 Not Found");
    outcome = Fetch(request);
    EXPECT_EQ(outcome.Done, 1) << "an error status delivers its body like any response";
    EXPECT_EQ(outcome.Bytes, "no such document");
    // There is no Content-Length, so the downloader cannot refuse the response from its headers
    // and has to count the bytes as they come in. The body is one byte over the limit.
    server.Response = "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(THttpDownloader::MaxResponseBytes + 1, 'y');
    outcome = Fetch(request);
    EXPECT_EQ(outcome.Errors, 1) << "a response past 16 MiB fails";
}

// One transfer at a time: a Get during a running transfer is dropped, and Abort still leads to
// exactly one OnFinished, together with an error of code 0.
TEST(HttpDownloader, AbortAndASecondGet)
{
    TLocalHttpServer server; // never answers
    THttpDownloader downloader;
    downloader.Request.URL = server.Url("/slow");
    TOutcome outcome;
    Watch(downloader, outcome);
    downloader.Get();
    downloader.Get(); // ignored while the first runs
    // Waits until the request has reached the server, so that Abort hits a transfer in progress
    // and not one that has yet to connect.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.Requests.size() == 1; }));
    EXPECT_TRUE(downloader.Running());
    downloader.Abort();
    ASSERT_TRUE(ProcessEventsUntil([&] { return outcome.Finished > 0; }, 5000)) << "Abort stops the transfer promptly";
    // The condition is never true, so this simply keeps handling events for 200 ms. A late second
    // completion or a second connection would then show in the counts below.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(outcome.Finished, 1);
    EXPECT_EQ(outcome.Errors, 1);
    EXPECT_EQ(outcome.Code, 0);
    EXPECT_EQ(server.Connections, 1);
}

TEST(HttpDownloader, NetworkFailuresGiveTheTablesCodes)
{
    // Listening lets the system pick a free port, and closing the server leaves that port with
    // nobody behind it, so the connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 freePort = closed.serverPort();
    closed.close();
    THttpRequest request;
    request.URL = QStringLiteral("http://127.0.0.1:%1/").arg(freePort);
    TOutcome outcome = Fetch(request);
    EXPECT_EQ(outcome.Code, 12029);
    EXPECT_EQ(THttpDownloader::ErrorText(outcome.Code),
              "ERROR_INTERNET_CANNOT_CONNECT - The attempt to connect to the server failed");
    // The .invalid domain is reserved and never resolves, which makes the name lookup fail.
    request.URL = "http://lumivex-test.invalid/";
    EXPECT_EQ(Fetch(request).Code, 12007);
    // With no Response set the server accepts the request and stays silent, so the stall timeout
    // has to end it.
    TLocalHttpServer silent;
    request.URL = silent.Url("/");
    request.StallTimeoutSeconds = 1;
    // Not done through Fetch, which would put the stall timeout back to 5 seconds.
    THttpDownloader downloader;
    downloader.Request = request;
    downloader.Request.StallTimeoutSeconds = 1;
    TOutcome timeout;
    Watch(downloader, timeout);
    downloader.Get();
    ASSERT_TRUE(ProcessEventsUntil([&] { return timeout.Finished > 0; }, 10000));
    EXPECT_EQ(timeout.Code, 12002);
    request.URL = "ftp://127.0.0.1/file";
    EXPECT_EQ(Fetch(request).Code, 12006) << "only http and https";
}

// Goes through three stages with one server: certificate not trusted, certificate trusted through
// CaFile, and then a trusted server that redirects to plain HTTP.
TEST(HttpDownloader, HttpsIsVerifiedAndNeverRedirectsToPlainHttp)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    // The certificate is self-signed, so it can serve as its own authority in CaFile later. The
    // address has to be listed as an IP in subjectAltName because the URL names the host by
    // number, and -nodes leaves the key unencrypted so that it loads without a passphrase.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << "openssl is needed to make the test certificate";
    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    TLocalHttpServer secure(QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa));
    TLocalHttpServer plain;
    plain.Response = TLocalHttpServer::Ok("plain");
    THttpRequest request;
    request.URL = secure.Url("/doc");
    secure.Response = TLocalHttpServer::Ok("secret");
    TOutcome outcome = Fetch(request);
    EXPECT_EQ(outcome.Code, 12045) << "an untrusted certificate is refused, as one of an unknown issuer";
    request.CaFile = cert;
    outcome = Fetch(request);
    EXPECT_EQ(outcome.Bytes, "secret") << "trusted, it works";
    secure.Response = "HTTP/1.1 302 Found\r\nLocation: " + plain.Url("/doc").toUtf8() +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    outcome = Fetch(request);
    EXPECT_EQ(outcome.Errors, 1) << "https to http is not followed";
    EXPECT_EQ(outcome.Code, 12040);
    // The error code alone would not show that the request stayed at home; the empty list proves
    // that the plain server was never asked.
    EXPECT_TRUE(plain.Requests.isEmpty());
}

// The code depends on where the wrong scheme turns up: 12156 for a redirect to ftp or file, 12006
// when the request itself starts with ftp, and 12040 for a step from https down to http.
TEST(HttpDownloader, ARedirectToAnotherSchemeIsARefusedRedirect)
{
    TLocalHttpServer server;
    THttpRequest request;
    request.URL = server.Url("/doc");
    for (const char* target : {"ftp://127.0.0.1/update.txt", "file:///etc/passwd"}) {
        server.Response = QByteArray("HTTP/1.1 302 Found\r\nLocation: ") + target +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(Fetch(request).Code, 12156) << target;
    }
}

TEST(HttpDownloader, AServerThatDripsBytesMeetsTheOverallDeadline)
{
    // A byte every 200 ms never stalls the transfer, but the whole of it has a deadline.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTimer drip;
    QList<QTcpSocket*> clients;
    // The sockets remain children of the server, which deletes them; clients holds plain pointers
    // for the timer to write to.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        clients << socket;
    });
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (QTcpSocket* socket : clients)
            socket->write("x");
    });
    // At five bytes a second the promised 100000 bytes would take over five hours. The 200 ms gaps
    // stay well under the 1 second stall timeout, so only the 2 second total can end the transfer.
    drip.start(200);
    THttpDownloader downloader;
    downloader.Request.URL = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    downloader.Request.StallTimeoutSeconds = 1;
    downloader.Request.TotalTimeoutSeconds = 2;
    TOutcome outcome;
    Watch(downloader, outcome);
    QElapsedTimer clock;
    clock.start();
    downloader.Get();
    ASSERT_TRUE(ProcessEventsUntil([&] { return outcome.Finished > 0; }, 15000));
    // The overall deadline reports the same code as a stall.
    EXPECT_EQ(outcome.Code, 12002);
    // A loose upper bound, so that a slow machine does not fail the test while a deadline that is
    // ignored still does.
    EXPECT_LT(clock.elapsed(), 10000);
}

// Codes fall into three groups: known ones give a name and a sentence, unknown ones within the
// range give a numbered fallback, and those outside it give an empty text. 12171 still gets the
// fallback and 12200 does not, so the range ends between them. Code 0, reported for an abort or an
// empty response, has no text either.
TEST(InternetErrors, TheTableAndItsFallbacks)
{
    EXPECT_EQ(THttpDownloader::ErrorText(12002), "ERROR_INTERNET_TIMEOUT - The request has timed out");
    EXPECT_EQ(THttpDownloader::ErrorText(12007), "ERROR_INTERNET_NAME_NOT_RESOLVED - The server name could not be resolved");
    EXPECT_TRUE(THttpDownloader::ErrorText(12156).startsWith("ERROR_HTTP_REDIRECT_FAILED - The redirection failed"));
    EXPECT_EQ(THttpDownloader::ErrorText(12035), "Unknown WININET error #12035");
    EXPECT_EQ(THttpDownloader::ErrorText(12171), "Unknown WININET error #12171");
    EXPECT_EQ(THttpDownloader::ErrorText(12200), "");
    EXPECT_EQ(THttpDownloader::ErrorText(0), "");
}

TEST(UrlTools, SplitUrl)
{
    const struct {
        const char* Url;
        const char* Host;
        const char* Path;
        const char* Query;
    } cases[] = {
        {"http://lumivex.example/update/check.php?v=1#top", "lumivex.example", "update/check.php", "v=1"},
        {"https://user:pw@lumivex.example:8443/a/b/", "lumivex.example", "a/b", ""},
        {"lumivex.example", "lumivex.example", "", ""},
        {"http://lumivex.example?x=1", "lumivex.example", "", "x=1"},
        {" http:// host.example / path / ", "host.example", "path", ""},
    };
    for (const auto& c : cases) {
        const TUrlParts parts = SplitUrl(QString::fromLatin1(c.Url));
        EXPECT_EQ(parts.Host, c.Host) << c.Url;
        EXPECT_EQ(parts.Path, c.Path) << c.Url;
        EXPECT_EQ(parts.Query, c.Query) << c.Url;
    }
}

TEST(UrlTools, OpenUrlKeepsWebAddressesAndRewritesTheRest)
{
    const struct {
        const char* Address;
        const char* Opened;
    } cases[] = {
        {"https://lumivex.example/get", "https://lumivex.example/get"},
        {"  http://lumivex.example/", "http://lumivex.example/"},
        {"lumivex.example/download", "http://lumivex.example/download"},
        {"file:///etc/passwd", "http:///etc/passwd"},
        {"javascript:alert(1)", "http://alert(1)"},
        {"ftp://mirror.example/x", "http://mirror.example/x"},
        {"localhost:8080/x", "http://localhost:8080/x"},
    };
    for (const auto& c : cases) {
        QString opened;
        // The opener is passed in, so no browser starts. opened begins empty for each case, and an
        // opener that was never called would fail the comparison.
        EXPECT_TRUE(OpenUrl(QString::fromLatin1(c.Address), [&](const QString& url) {
            opened = url;
            return true;
        }));
        EXPECT_EQ(opened, c.Opened) << c.Address;
    }
}
