#pragma once
// GNOME's idle monitor as the program's input source: a watch for one second of idleness and one
// for the user's return; while the user is active, an activity record every second.
#include "app/input_source.h"

#include <QObject>
#include <QTimer>

namespace lumivex {

class TMutterIdleInput : public QObject, public IInputSource {
    Q_OBJECT
public:
    static constexpr int IdleAfterMilliseconds = 1000;

    TMutterIdleInput();
    ~TMutterIdleInput() override;

    QString Name() const override { return QStringLiteral("GNOME idle monitor"); }
    bool Loaded() const override { return true; }
    QString LoadError() const override { return {}; }
    bool Install(TRecord onRecord) override;
    bool Remove() override;
    bool Active() const { return FActive; }

private slots:
    void WatchFired(uint id);

private:
    bool AddUserActiveWatch();
    void Report();

    TRecord FOnRecord;
    QTimer FWhileActive;
    uint FIdleWatch = 0;
    uint FActiveWatch = 0;
    bool FActive = false;
    bool FInstalled = false;
};

} // namespace lumivex
