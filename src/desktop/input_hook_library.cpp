/*
 * Loads the input activity library, resolves its four functions and carries its records into the
 * Qt event loop. The pipe's write end is passed to the hook setters as their window argument; the
 * notifier on the read end then has ReadRecords cut the arriving bytes into records for OnMessage.
 * The two classes do not know each other, so their owner connects them and must keep the pipe open
 * while hooks are set.
 */
#include "desktop/input_hook_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumivex {

QString InputHookLibraryPath()
{
    // Installed: the library folder the build was configured for (lib, lib64 or a multiarch
    // folder); in the build tree: lib/lumivex beside bin.
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString name = QLatin1String(TInputHookLibrary::FileName);
    const QString installed = programs.absoluteFilePath(QStringLiteral(LUMIVEX_LIBRARY_FROM_BIN "/") + name);
    if (QFileInfo::exists(installed))
        return installed;
    return programs.absoluteFilePath(QStringLiteral("../lib/lumivex/") + name);
}

bool TInputHookLibrary::Load(const QString& path)
{
    FLibrary.setFileName(path);
    if (!FLibrary.load()) {
        FError = FLibrary.errorString();
        return false;
    }
    FSetKeyboard = reinterpret_cast<decltype(FSetKeyboard)>(FLibrary.resolve("Kbdmouse_SetKeyboardHook"));
    FSetMouse = reinterpret_cast<decltype(FSetMouse)>(FLibrary.resolve("Kbdmouse_SetMouseHook"));
    FRemoveKeyboard = reinterpret_cast<decltype(FRemoveKeyboard)>(FLibrary.resolve("Kbdmouse_RemoveKeyboardHook"));
    FRemoveMouse = reinterpret_cast<decltype(FRemoveMouse)>(FLibrary.resolve("Kbdmouse_RemoveMouseHook"));
    // With one function missing the others are cleared too, so that no hook can be set that could
    // not be removed again.
    if (!Loaded()) {
        FError = QStringLiteral("%1 lacks one of its four functions.").arg(path);
        FSetKeyboard = FSetMouse = nullptr;
        FRemoveKeyboard = FRemoveMouse = nullptr;
        return false;
    }
    return true;
}

bool TInputHookLibrary::SetKeyboardHook(std::intptr_t window, unsigned message)
{
    return FSetKeyboard && FSetKeyboard(window, message);
}

bool TInputHookLibrary::SetMouseHook(std::intptr_t window, unsigned message)
{
    return FSetMouse && FSetMouse(window, message);
}

bool TInputHookLibrary::RemoveKeyboardHook() { return FRemoveKeyboard && FRemoveKeyboard(); }

bool TInputHookLibrary::RemoveMouseHook() { return FRemoveMouse && FRemoveMouse(); }

TInputMessagePipe::TInputMessagePipe(QObject* parent) : QObject(parent)
{
    if (pipe2(FFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        FFds[0] = FFds[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(FFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadRecords(); });
}

TInputMessagePipe::~TInputMessagePipe()
{
    // The notifier goes first, while the descriptor it watches is still open; left to QObject's
    // clean-up it would outlive it.
    delete FNotifier;
    for (int fd : FFds)
        if (fd >= 0)
            close(fd);
}

void TInputMessagePipe::ReadRecords()
{
    char buffer[12 * 64];
    for (;;) {
        // Reads until the pipe is empty; being non-blocking, it then answers -1 instead of
        // waiting.
        const ssize_t n = read(FFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        FPartial.append(buffer, qsizetype(n));
    }
    // A record is three 32-bit integers, 12 bytes, in the machine's own byte order. A read may end
    // inside one: of 30 bytes, two records are delivered and the last 6 stay in FPartial until
    // more arrive.
    qsizetype used = 0;
    for (; used + 12 <= FPartial.size(); used += 12) {
        std::int32_t record[3];
        std::memcpy(record, FPartial.constData() + used, 12);
        if (OnMessage)
            OnMessage(unsigned(record[0]), record[1], record[2]);
    }
    FPartial.remove(0, used);
}

} // namespace lumivex
