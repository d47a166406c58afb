#include "capture/screen_power.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace lumivex {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString Path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString PowerSaveMode = QStringLiteral("PowerSaveMode");
const QString ChangedSignal = QStringLiteral("PropertiesChanged");
const char* const ChangedSlot = SLOT(PropertiesChanged(QString,QVariantMap,QStringList));
constexpr int PowerCallMilliseconds = 2000; // a shell that hangs costs a tick, not the bus's 25 s
// Mutter announces each change of the mode; it is asked again this often all the same, in case
// an announcement went astray.
constexpr qint64 AskAgainMilliseconds = 30000;

// What Mutter said of its PowerSaveMode: 0 on, 1 standby, 2 suspend, 3 off; -1 unknown.
struct TPowerSaveState {
    std::atomic<int> Mode{-1};
    std::atomic<unsigned> Announcements{0}; // a question answered before the last one is stale
    std::atomic<bool> AskNow{false};
};

// Lives on the main thread and stores what Mutter's PropertiesChanged signal says.
class TPowerSaveFollower : public QObject {
    Q_OBJECT
public:
    explicit TPowerSaveFollower(std::shared_ptr<TPowerSaveState> state) : FState(std::move(state)) {}

public slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != Service)
            return;
        if (const auto mode = changed.find(PowerSaveMode); mode != changed.end()) {
            FState->Mode = mode->toInt();
            ++FState->Announcements;
        }
        if (invalidated.contains(PowerSaveMode))
            FState->AskNow = true;
    }

private:
    std::shared_ptr<TPowerSaveState> FState;
};

// The detector's tick reads the mode Mutter last announced instead of asking through the bus
// every second; without an event loop to hear the announcements on, it asks each time.
class TMutterScreenPower : public IScreenPower {
public:
    TMutterScreenPower()
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (application) {
            FFollower = new TPowerSaveFollower(FState);
            FFollower->moveToThread(application->thread());
            FFollowing = QDBusConnection::sessionBus().connect(Service, Path, PropertiesInterface, ChangedSignal,
                                                               FFollower, ChangedSlot);
        }
        Ask();
    }
    ~TMutterScreenPower() override
    {
        if (!FFollower)
            return;
        QDBusConnection::sessionBus().disconnect(Service, Path, PropertiesInterface, ChangedSignal, FFollower,
                                                 ChangedSlot);
        if (FFollower->thread() == QThread::currentThread())
            delete FFollower;
        else
            FFollower->deleteLater(); // on its own thread, after any announcement already queued for it
    }
    QString Name() const override { return QStringLiteral("Mutter"); }
    bool PanelOff() override
    {
        if (!FFollowing || FState->AskNow.load() || FAsked.elapsed() >= AskAgainMilliseconds)
            Ask();
        return FState->Mode.load() > 0;
    }

private:
    void Ask()
    {
        FState->AskNow = false;
        FAsked.start();
        const unsigned before = FState->Announcements.load();
        QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, PropertiesInterface, QStringLiteral("Get"));
        get.setArguments({Service, PowerSaveMode});
        const QDBusReply<QDBusVariant> mode = QDBusConnection::sessionBus().call(get, QDBus::Block, PowerCallMilliseconds);
        if (FState->Announcements.load() == before) // else an announcement came meanwhile, and is newer
            FState->Mode = mode.isValid() ? mode.value().variant().toInt() : -1;
    }

    std::shared_ptr<TPowerSaveState> FState = std::make_shared<TPowerSaveState>();
    TPowerSaveFollower* FFollower = nullptr;
    bool FFollowing = false;
    QElapsedTimer FAsked;
};

} // namespace

std::unique_ptr<IScreenPower> CreateMutterScreenPower()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected() || !session.interface() || !session.interface()->isServiceRegistered(Service))
        return nullptr;
    return std::make_unique<TMutterScreenPower>();
}

} // namespace lumivex

#include "screen_power_mutter.moc"
