// lumivex-tool input: the messages of the input activity library, as they arrive.
#include "desktop/input_hook_library.h"
#include "desktop/input_source.h"
#include "tool/commands.h"
#include "util/messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace lumivex::tool {

int RunInput(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Prints each message of the input activity library: 'message 1124' (key), "
                                     "'message 1125' (button), 'message 1126' (other input), "
                                     "'message 1127 X Y' (pointer position). On a Wayland desktop with an idle "
                                     "monitor (GNOME) the desktop says when you are active: 'message 1126' once a "
                                     "second while you are.");
    parser.addHelpOption();
    parser.addOption({"seconds", "How long to listen (default 10).", "N", "10"});
    parser.addOption({"library", "The library to load (default: the one beside the program).", "FILE"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    bool ok = false;
    const double seconds = parser.value("seconds").toDouble(&ok);
    if (!ok || seconds <= 0)
        return UsageError("--seconds takes a positive number");
    auto printRecord = [](unsigned message, std::intptr_t w, std::intptr_t l) {
        if (message == WM_INPUT_MOUSEPOS)
            std::printf("message %u %ld %ld\n", message, long(w), long(l));
        else
            std::printf("message %u\n", message);
        std::fflush(stdout);
    };
    std::unique_ptr<IInputSource> source;
    if (parser.isSet("library")) {
        TInputHookLibrary library;
        if (!library.Load(parser.value("library")))
            return Fail(QStringLiteral("Unable to load library: %1 (%2)").arg(TInputHookLibrary::FileName, library.ErrorText()));
    }
    source = parser.isSet("library") ? CreateHookLibraryInput(parser.value("library")) : CreateInputSource();
    if (!source->Loaded())
        return Fail(source->LoadError());
    std::fprintf(stderr, "input from the %s\n", qPrintable(source->Name()));
    // Before the first record: a source that knows only changes reports the user present at once.
    std::puts("listening");
    std::fflush(stdout);
    if (!source->Install(printRecord))
        return Fail("Unable to install keyboard and mouse hooks.");
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    source->Remove();
    return 0;
}

} // namespace lumivex::tool
