#pragma once
// The input activity library (libkbdmouse.so), loaded at run time from the private library
// folder beside the program, and the pipe its records arrive through.
#include <QLibrary>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace lumivex {

// Where the library is looked for: <folder of the executable>/../lib/lumivex/libkbdmouse.so,
// which holds in the build tree and in an installation alike.
QString InputHookLibraryPath();

class TInputHookLibrary {
public:
    static constexpr const char* FileName = "libkbdmouse.so";

    // False (with ErrorText) unless the library and all four functions are there.
    bool Load(const QString& path = InputHookLibraryPath());
    bool Loaded() const { return FSetKeyboard && FSetMouse && FRemoveKeyboard && FRemoveMouse; }
    QString ErrorText() const { return FError; }

    bool SetKeyboardHook(std::intptr_t window, unsigned message);
    bool SetMouseHook(std::intptr_t window, unsigned message);
    bool RemoveKeyboardHook();
    bool RemoveMouseHook();

private:
    QLibrary FLibrary;
    QString FError;
    bool (*FSetKeyboard)(std::intptr_t, unsigned) = nullptr;
    bool (*FSetMouse)(std::intptr_t, unsigned) = nullptr;
    bool (*FRemoveKeyboard)() = nullptr;
    bool (*FRemoveMouse)() = nullptr;
};

// The reading end of the records' pipe; each record is handed to OnMessage on the thread the
// object lives in. WriteEnd() is what the library is given as its "window".
class TInputMessagePipe : public QObject {
public:
    explicit TInputMessagePipe(QObject* parent = nullptr);
    ~TInputMessagePipe() override;
    std::intptr_t WriteEnd() const { return FFds[1]; }
    bool IsValid() const { return FFds[0] >= 0; }

    std::function<void(unsigned message, std::intptr_t wParam, std::intptr_t lParam)> OnMessage;

private:
    void ReadRecords();

    int FFds[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
    QByteArray FPartial;
};

} // namespace lumivex
