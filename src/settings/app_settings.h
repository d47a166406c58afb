#pragma once
// Every setting of the program, kept in the enciphered settings file. Each setter stores a
// value only when it differs and then calls Changed (which writes the file with AutoSave).
#include "catalogue/monitor_model.h"
#include "settings/settings_storage.h"

#include <QUuid>

#include <functional>
#include <utility>

namespace lumivex {

enum TDisplayKind : std::uint8_t { dkPanelType = 0, dkMonitor = 1, dkUnknown = 2 };

struct TAppSettingsValues {
    QUuid InstallationId;
    double FirstRunDate = 0;    // days since 1899-12-30, local time; 0 = never ran
    double LastUpdateCheck = 0; // same
    bool ProtectionEnabled = false;
    bool MenuExpanded = true;
    std::int32_t PersistencePeriod = 1; // 1, 2, 3: 30, 60, 90 minutes
    std::int32_t ChangeMapView = 0;
    bool AutoStart = true;
    std::uint8_t UpdateCheckMode = 0; // every start, daily, weekly, never
    bool StartMinimized = true;
    std::uint8_t DisplayKind = dkPanelType;
    TMonitorModel Monitor;
    TPanelType PanelType = ptIPS;
    TMonitorRes WorkingResolution;
    bool DetectorDownscale = false;
    std::int32_t IdleMinutes = 3;
    std::int32_t DetectorSensitivity = 95;
    bool MatrixNormalization = true;
    bool BoundaryNormalization = true;
    std::int32_t NormalizationMinutes = 5;
    std::int32_t NormalizationRatio = 50;
    bool NotificationsEnabled = true;
    std::uint8_t NotificationClickAction = 1; // nothing, persistence picture, change map
    bool NotificationSound = true;
    std::int32_t PersistenceMinutes = 30;
    std::int32_t NotificationRepeatMinutes = 30;
};

class TAppSettings : public TSettingsStorage {
public:
    static constexpr std::uint32_t Version = 0x00010000; // 1.0
    static constexpr std::int64_t DownscaleAbovePixels = 1920 * 1080;

    // screenSize gives the primary screen's resolution for the defaults.
    explicit TAppSettings(std::function<TMonitorRes()> screenSize = TMonitorRes::GetCurrentRes);

    const TAppSettingsValues& Values() const { return F; }

    // Stores value in field when it differs (names compared exactly) and calls Changed.
    template <typename T>
    void Set(T TAppSettingsValues::*field, const T& value)
    {
        if (Same(F.*field, value))
            return;
        F.*field = value;
        Changed();
    }

#define LUMIVEX_SETTING(Type, Name)                                                                                    \
    const Type& Name() const { return F.Name; }                                                                       \
    void Set##Name(const Type& value) { Set(&TAppSettingsValues::Name, value); }
    LUMIVEX_SETTING(double, FirstRunDate)
    LUMIVEX_SETTING(double, LastUpdateCheck)
    LUMIVEX_SETTING(bool, ProtectionEnabled)
    LUMIVEX_SETTING(bool, MenuExpanded)
    LUMIVEX_SETTING(std::int32_t, PersistencePeriod)
    LUMIVEX_SETTING(std::int32_t, ChangeMapView)
    LUMIVEX_SETTING(bool, AutoStart)
    LUMIVEX_SETTING(std::uint8_t, UpdateCheckMode)
    LUMIVEX_SETTING(bool, StartMinimized)
    LUMIVEX_SETTING(std::uint8_t, DisplayKind)
    LUMIVEX_SETTING(TMonitorModel, Monitor)
    LUMIVEX_SETTING(TPanelType, PanelType)
    LUMIVEX_SETTING(TMonitorRes, WorkingResolution)
    LUMIVEX_SETTING(bool, DetectorDownscale)
    LUMIVEX_SETTING(std::int32_t, IdleMinutes)
    LUMIVEX_SETTING(std::int32_t, DetectorSensitivity)
    LUMIVEX_SETTING(bool, MatrixNormalization)
    LUMIVEX_SETTING(bool, BoundaryNormalization)
    LUMIVEX_SETTING(std::int32_t, NormalizationMinutes)
    LUMIVEX_SETTING(std::int32_t, NormalizationRatio)
    LUMIVEX_SETTING(bool, NotificationsEnabled)
    LUMIVEX_SETTING(std::uint8_t, NotificationClickAction)
    LUMIVEX_SETTING(bool, NotificationSound)
    LUMIVEX_SETTING(std::int32_t, PersistenceMinutes)
    LUMIVEX_SETTING(std::int32_t, NotificationRepeatMinutes)
#undef LUMIVEX_SETTING
    const QUuid& InstallationId() const { return F.InstallationId; }

    // Every field but InstallationId, then Changed.
    void Assign(const TAppSettings& source);
    void LoadDefaults() override;

    // 1800, 3600, 5400 for the periods 1, 2, 3; 0 otherwise.
    std::int32_t PersistencePeriodSeconds() const;
    // Minutes of matrix and of boundary normalization.
    std::pair<int, int> SplitNormalizationTime() const;
    QString DisplayDescription() const;
    bool DeviceNormallyBlack() const;
    // The user chose an OLED panel type: its wear is counted, and no pattern is shown to it.
    bool DeviceOled() const;

    // The payload of version 1.0, byte for byte (exposed for tools and tests).
    static void WriteValues(const TAppSettingsValues& values, TBinaryWriter& stream);
    static TAppSettingsValues ReadValues(TBinaryReader& stream);

protected:
    void ReadPayload(TBinaryReader& stream, std::uint32_t version) override;
    void WritePayload(TBinaryWriter& stream) const override;

private:
    template <typename T>
    static bool Same(const T& a, const T& b)
    {
        return a == b;
    }
    static bool Same(const TMonitorModel& a, const TMonitorModel& b);
    void SetDefaults();

    TAppSettingsValues F;
    std::function<TMonitorRes()> FScreenSize;
};

} // namespace lumivex
