#pragma once
// GNOME's idle monitor as the program's input source: a watch for one second of idleness and one
// for the user's return; while the user is active, an activity record every second.
#include "desktop/activity_feed.h"

#include <QObject>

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
    bool Active() const { return FFeed.Active(); }

private slots:
    void WatchFired(uint id);

private:
    bool AddUserActiveWatch();

    TActivityFeed FFeed;
    uint FIdleWatch = 0;
    uint FActiveWatch = 0;
    bool FInstalled = false;
};

} // namespace lumivex
