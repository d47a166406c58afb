/*
 * Joins the loaded input library and the message pipe into one input source. Install points the
 * pipe at the caller's callback and gives its write end to both hooks; records then reach the
 * callback through the event loop. FInstalled makes a repeated Install or Remove return true
 * without touching the hooks.
 */
#include "desktop/input_source.h"

#include "desktop/input_hook_library.h"
#include "util/messages.h"

namespace lumivex {

namespace {

class THookLibraryInput : public IInputSource {
public:
    explicit THookLibraryInput(const QString& library)
    {
        if (library.isEmpty())
            FLibrary.Load();
        else
            FLibrary.Load(library);
    }
    QString Name() const override { return QStringLiteral("input library"); }
    bool Loaded() const override { return FLibrary.Loaded(); }
    QString LoadError() const override
    {
        return QStringLiteral("Unable to load library: %1").arg(QString::fromLatin1(TInputHookLibrary::FileName));
    }
    bool Install(TRecord onRecord) override
    {
        if (!FLibrary.Loaded() || !FPipe.IsValid())
            return false;
        if (FInstalled)
            return true;
        // Set before the hooks, so that the first record already finds its receiver.
        FPipe.OnMessage = std::move(onRecord);
        // Both are asked for, whatever the first one answers.
        const bool keyboard = FLibrary.SetKeyboardHook(FPipe.WriteEnd(), WM_INPUT_KEYBOARD);
        const bool mouse = FLibrary.SetMouseHook(FPipe.WriteEnd(), WM_INPUT_MOUSE);
        FInstalled = keyboard && mouse;
        return FInstalled;
    }
    bool Remove() override
    {
        if (!FInstalled)
            return true;
        const bool keyboard = FLibrary.RemoveKeyboardHook();
        const bool mouse = FLibrary.RemoveMouseHook();
        // If either hook could not be removed, the source still counts as installed and Remove can
        // be tried again.
        FInstalled = !(keyboard && mouse);
        return !FInstalled;
    }

private:
    TInputHookLibrary FLibrary;
    TInputMessagePipe FPipe;
    bool FInstalled = false;
};

} // namespace

std::unique_ptr<IInputSource> CreateHookLibraryInput(const QString& library)
{
    return std::make_unique<THookLibraryInput>(library);
}

} // namespace lumivex
