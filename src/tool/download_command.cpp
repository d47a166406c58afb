// lumivex-tool download and update: one download as the update check makes it, and the
// update check itself, saying what the program would tell the user.
#include "settings/param_tree.h"
#include "settings/update_info.h"
#include "tool/commands.h"
#include "update/http_downloader.h"
#include "util/save_file.h"
#include "util/text_encoding.h"

#include <QCommandLineParser>

#include <cstdio>
#include <unistd.h>

namespace lumivex::tool {

namespace {

// The download's outcome: the bytes, or the error code and its text.
struct TDownload {
    // Set by the data callback alone, so an empty but successful download still counts as done.
    bool Ok = false;
    // Stays 0 when no error was reported; together with Ok false it means that the download ended
    // without data.
    int Code = 0;
    QByteArray Bytes;
};

// Runs one request to its end and gathers the outcome. The callbacks write into the local result,
// which is returned right after Get, so the transfer must be over by then; WaitThread is set for
// that.
TDownload Download(const THttpRequest& request, bool progress)
{
    THttpDownloader downloader;
    downloader.Request = request;
    downloader.WaitThread = true;
    TDownload result;
    downloader.OnDoneBytes = [&](const QByteArray& bytes) {
        result.Ok = true;
        result.Bytes = bytes;
    };
    downloader.OnError = [&](int code) { result.Code = code; };
    if (progress)
        downloader.OnProgress = [](qint64 total, qint64 received) {
            // The percentage needs a known total: 512 of 2048 bytes shows 25%. Otherwise the count
            // stands alone. The carriage return makes each report overwrite the one before, and
            // the newline after Get closes that line.
            if (total > 0)
                std::fprintf(stderr, "\r%lld of %lld bytes (%d%%)", static_cast<long long>(received),
                             static_cast<long long>(total), int(received * 100 / total));
            else
                std::fprintf(stderr, "\r%lld bytes", static_cast<long long>(received));
        };
    downloader.Get();
    if (progress)
        std::fputs("\n", stderr);
    return result;
}

// Tells three cases apart: code 0, where no error was named; a code with a text of its own; and a
// code without one, which is shown as a number.
QString FailureText(int code)
{
    const QString text = THttpDownloader::ErrorText(code);
    return code == 0 ? QStringLiteral("the download failed (no data)")
                     : text.isEmpty() ? QStringLiteral("the download failed (error %1)").arg(code) : text;
}

} // namespace

// Keeps standard output for the downloaded bytes, so the result can be piped; progress and errors
// go to stderr.
int RunDownload(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Downloads URL as the update check does; the bytes go to FILE or standard output.");
    parser.addHelpOption();
    parser.addPositionalArgument("URL", "The address (http or https).");
    parser.addOption({{"o", "output"}, "Write the bytes to FILE instead of standard output.", "FILE"});
    parser.addOption({"post", "Send BODY, form-encoded, with POST (implies --explicit).", "BODY"});
    parser.addOption({"explicit", "Make the request explicitly (HTTP/1.0), as the update check does."});
    parser.addOption({"agent", "The User-Agent header.", "AGENT", "HTTPGet"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return UsageError("download takes one URL");
    THttpRequest request;
    request.URL = parser.positionalArguments().front();
    request.Agent = parser.value("agent");
    // A body can be sent by an explicit request only, so --post switches it on even when
    // --explicit is missing.
    request.ExplicitConnect = parser.isSet("explicit") || parser.isSet("post");
    request.PostQuery = parser.value("post");
    // Progress is shown on a terminal and left out when stderr is redirected, where the carriage
    // returns would clutter a log.
    const TDownload result = Download(request, isatty(fileno(stderr)) != 0);
    if (!result.Ok)
        return Fail(request.URL + ": " + FailureText(result.Code));
    if (!parser.isSet("output")) {
        // Written by length and not as a string, because the data may contain zero bytes.
        std::fwrite(result.Bytes.constData(), 1, std::size_t(result.Bytes.size()), stdout);
        return 0;
    }
    QSaveFile file(parser.value("output"));
    // QSaveFile collects the data in a temporary file and replaces the target on commit. A failed
    // open or a short write stops the chain before that, so an existing file keeps its old
    // content.
    if (!OpenForSaving(file) || file.write(result.Bytes) != result.Bytes.size() || !file.commit())
        return Fail(parser.value("output") + ": " + file.errorString());
    return 0;
}

// Asks the service, reads its answer and compares versions. The exit code tells whether the check
// worked, not what it found: 0 both for a newer version and for none, 1 when the download failed
// or the document was refused.
int RunUpdate(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("update check: asks the update service at URL and prints what Lumivex would tell the user.");
    parser.addHelpOption();
    parser.addPositionalArgument("check", "The only action.");
    parser.addOption({"url", "The update service's address.", "URL"});
    parser.addOption({"version", "The version to ask about (the program's own by default).", "X.Y.Z"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // Comparing the whole list catches a missing action, a wrong one and extra arguments in one
    // test.
    if (parser.positionalArguments() != QStringList{"check"})
        return UsageError("update takes one action: check");
    if (!parser.isSet("url"))
        return UsageError("--url URL is required");
    // Starts as the program's own version and is replaced when --version is given; the request and
    // the final comparison both use it.
    TVersionInfo current = ProgramVersion;
    if (parser.isSet("version") && !ParseVersion(parser.value("version"), current))
        return UsageError("--version takes X.Y.Z, not '" + parser.value("version") + "'");
    THttpRequest request;
    request.URL = parser.value("url");
    request.Agent = QStringLiteral("Lumivex/%1").arg(current.ToString());
    // The service gets the version in the form body, such as "version=1.3.1", and the same text
    // again in the agent name.
    request.PostQuery = QStringLiteral("version=%1").arg(current.ToString());
    request.ExplicitConnect = true;
    const TDownload result = Download(request, false);
    if (!result.Ok) {
        const QString reason = THttpDownloader::ErrorText(result.Code);
        // What the user would be told goes to standard output even though the check failed, so a
        // script sees the same text as the program's user.
        std::printf("%s\n", qPrintable(result.Code == 0 ? QStringLiteral("Unable to check for updates.")
                                       : reason.isEmpty() ? QStringLiteral("Unable to check for updates (Error=%1).").arg(result.Code)
                                                          : QStringLiteral("Unable to check for updates:\n%1.").arg(reason)));
        return 1;
    }
    TParamNode root;
    TUpdateInfo info;
    QString why;
    bool read = false;
    // An exception while decoding or parsing leaves read false and puts its text in why, so it
    // takes the same path below as a document that ReadUpdateInfo turns down.
    try {
        root.SetText(DecodeText(result.Bytes, TTextEncoding::Ansi));
        read = ReadUpdateInfo(root, info, &why);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    if (!read) {
        // The user's message stays general; the precise reason goes to stderr.
        std::printf("Unable to check for updates.\n");
        std::fprintf(stderr, "lumivex-tool: %s\n", qPrintable(why));
        return 1;
    }
    // The offered version must be strictly newer. With 1.3.1 installed, an answer of 1.3.1 or
    // 1.3.0 counts as having the latest.
    if (current < info.Version)
        std::printf("Version %s is available (you have %s).\nDownload: %s\n", qPrintable(info.Version.ToString()),
                    qPrintable(current.ToString()), qPrintable(info.DownloadUrl));
    else
        std::printf("You already have the latest version.\n");
    return 0;
}

} // namespace lumivex::tool
