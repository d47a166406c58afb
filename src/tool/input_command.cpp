// lumivex-tool input: the messages of the input activity library, as they arrive.
#include "tool/commands.h"
#include "util/input_hook_library.h"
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
                                     "'message 1127 X Y' (pointer position).");
    parser.addHelpOption();
    parser.addOption({"seconds", "How long to listen (default 10).", "N", "10"});
    parser.addOption({"library", "The library to load (default: the one beside the program).", "FILE"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    bool ok = false;
    const double seconds = parser.value("seconds").toDouble(&ok);
    if (!ok || seconds <= 0)
        return UsageError("--seconds takes a positive number");
    TInputHookLibrary library;
    if (!library.Load(parser.isSet("library") ? parser.value("library") : InputHookLibraryPath()))
        return Fail(QStringLiteral("Unable to load library: %1 (%2)").arg(TInputHookLibrary::FileName, library.ErrorText()));
    TInputMessagePipe pipe;
    pipe.OnMessage = [](unsigned message, std::intptr_t w, std::intptr_t l) {
        if (message == WM_INPUT_MOUSEPOS)
            std::printf("message %u %ld %ld\n", message, long(w), long(l));
        else
            std::printf("message %u\n", message);
        std::fflush(stdout);
    };
    if (!pipe.IsValid() || !library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD) ||
        !library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE))
        return Fail("Unable to install keyboard and mouse hooks.");
    std::puts("listening");
    std::fflush(stdout);
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    library.RemoveKeyboardHook();
    library.RemoveMouseHook();
    return 0;
}

} // namespace lumivex::tool
