// A settings file written by the program as it is today, with every field set to a value of
// its own, must read the same tomorrow: decoded here byte by byte at the layout's offsets (so
// that two equal-sized fields swapped in both the reader and the writer are caught), and read
// through the settings model.
#include "settings/app_settings.h"
#include "settings/settings_container.h"
#include "util/binary_stream.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Returns the decoded contents of the container and checks its version on the way. The checks are
// EXPECT because gtest's ASSERT macros leave with a plain return, which a function returning a
// QByteArray cannot do. After a failed open the function therefore still runs to its end and
// returns whatever the decoder gave.
QByteArray Payload()
{
    QFile file(ALL_FIELDS_FILE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::uint32_t version = 0;
    const QByteArray payload = DecodeSettingsContainer(file.readAll(), version);
    EXPECT_EQ(version, 0x00010000u);
    return payload;
}

// Reads the payload in order, each value with the layout's own size.
struct TCursor {
    // Held by reference, so the byte array must outlive the cursor.
    const QByteArray& Bytes;
    // Position of the next read, in bytes. The test sets it directly to skip a field and compares
    // it with the payload's size at the end.
    int Offset = 0;

    // Copies the bytes out because the fields are packed without padding and may lie at odd
    // places: after the 16 bytes of the GUID, two doubles and two one-byte flags, the first int32
    // starts at offset 34, which is not a multiple of 4.
    template <typename T>
    T Next()
    {
        T value{};
        EXPECT_LE(Offset + int(sizeof(T)), Bytes.size());
        // The EXPECT above records a failure but does not stop, so the bound is tested again
        // before the copy. A read past the end yields a zero value.
        if (Offset + int(sizeof(T)) <= Bytes.size())
            std::memcpy(&value, Bytes.constData() + Offset, sizeof(T)); // little-endian machines only
        // Moves on even when the read failed, which leaves the offset beyond the size, so the
        // fixed-size reads that follow fail too instead of picking up bytes of another field.
        Offset += int(sizeof(T));
        return value;
    }
    // A text is an int32 count of UTF-16 units followed by the units themselves, with no
    // terminator: "Dell" takes 4 + 2 * 4 = 12 bytes. The count is in units, hence the doubling
    // wherever it meets a byte offset.
    QString Text()
    {
        const int units = Next<std::int32_t>();
        EXPECT_GE(units, 0);
        EXPECT_LE(Offset + 2 * units, Bytes.size());
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + Offset), units);
        Offset += 2 * units;
        return text;
    }
};

} // namespace

TEST(SettingsFileCompatibility, EveryFieldAtItsOffset)
{
    const QByteArray p = Payload();
    TCursor c{p};
    // Only skipped here; the model test below compares the identifier as text.
    c.Offset = 16; // InstallationId: a GUID's 16 bytes
    // Quarters and halves are exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(c.Next<double>(), 46001.25);        // FirstRunDate
    EXPECT_EQ(c.Next<double>(), 46002.5);         // LastUpdateCheck
    // Two neighbours of one size with the values 1 and 0, so exchanging them shows.
    EXPECT_EQ(c.Next<std::uint8_t>(), 1);         // ProtectionEnabled
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // MenuExpanded
    EXPECT_EQ(c.Next<std::int32_t>(), 3);         // PersistencePeriod
    EXPECT_EQ(c.Next<std::int32_t>(), 2);         // ChangeMapView
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // AutoStart
    EXPECT_EQ(c.Next<std::uint8_t>(), 2);         // UpdateCheckMode
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // StartMinimized
    EXPECT_EQ(c.Next<std::uint8_t>(), 1);         // DisplayKind
    // The monitor's own fields lie inline between DisplayKind and PanelType. Its two texts vary in
    // length, so the offsets of everything behind them depend on the names in this file: here the
    // monitor takes bytes 46 to 88.
    EXPECT_EQ(c.Text(), "Dell");                  // Monitor: BrandName
    EXPECT_EQ(c.Next<std::uint16_t>(), 23);       //   Size: HighPart, LowPart
    EXPECT_EQ(c.Next<std::uint16_t>(), 8);
    EXPECT_EQ(c.Text(), "SE2416H");               //   ModelName
    // The monitor has a panel type of its own, 18, apart from the 35 of the separate setting
    // below. The two resolutions differ for the same reason.
    EXPECT_EQ(c.Next<std::uint8_t>(), 18);        //   PanelType
    EXPECT_EQ(c.Next<std::int32_t>(), 1920);      //   Resolution
    EXPECT_EQ(c.Next<std::int32_t>(), 1080);
    EXPECT_EQ(c.Next<std::uint8_t>(), 35);        // PanelType
    EXPECT_EQ(c.Next<std::int32_t>(), 2560);      // WorkingResolution
    EXPECT_EQ(c.Next<std::int32_t>(), 1440);
    EXPECT_EQ(c.Next<std::uint8_t>(), 1);         // DetectorDownscale
    EXPECT_EQ(c.Next<std::int32_t>(), 5);         // IdleMinutes
    EXPECT_EQ(c.Next<std::int32_t>(), 91);        // DetectorSensitivity
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // MatrixNormalization
    EXPECT_EQ(c.Next<std::uint8_t>(), 1);         // BoundaryNormalization
    EXPECT_EQ(c.Next<std::int32_t>(), 17);        // NormalizationMinutes
    EXPECT_EQ(c.Next<std::int32_t>(), 70);        // NormalizationRatio
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // NotificationsEnabled
    EXPECT_EQ(c.Next<std::uint8_t>(), 2);         // NotificationClickAction
    EXPECT_EQ(c.Next<std::uint8_t>(), 0);         // NotificationSound
    EXPECT_EQ(c.Next<std::int32_t>(), 60);        // PersistenceMinutes
    EXPECT_EQ(c.Next<std::int32_t>(), 45);        // NotificationRepeatMinutes
    // With these two names the layout ends at byte 128. A field appended to the format fails here
    // even if the reads before it still agree.
    EXPECT_EQ(c.Offset, p.size()) << "nothing after the last field";
}

TEST(SettingsFileCompatibility, TheModelReadsTheSameValues)
{
    QFile file(ALL_FIELDS_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::uint32_t version = 0;
    const QByteArray payload = DecodeSettingsContainer(file.readAll(), version); // the reader keeps a reference
    TBinaryReader reader(payload);
    const TAppSettingsValues v = TAppSettings::ReadValues(reader);
    // QUuid prints its hex digits in lower case, hence toUpper. This covers the 16 bytes that the
    // offset test skips.
    EXPECT_EQ(v.InstallationId.toString(QUuid::WithBraces).toUpper(), "{8B7B962C-9353-410F-81C6-6D9A6D1CBDD6}");
    EXPECT_EQ(v.FirstRunDate, 46001.25);
    EXPECT_TRUE(v.ProtectionEnabled);
    EXPECT_FALSE(v.MenuExpanded);
    EXPECT_EQ(v.ChangeMapView, 2);
    EXPECT_EQ(v.Monitor.ModelName, "SE2416H");
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(v.Monitor.Size, (TDiagonalSize{23, 8}));
    // Ties the enum to its stored number: renumbering TPanelType would change what existing files
    // mean, and fails here.
    EXPECT_EQ(v.PanelType, TPanelType(35));
    EXPECT_EQ(v.WorkingResolution, (TMonitorRes{2560, 1440}));
    EXPECT_EQ(v.DetectorSensitivity, 91);
    EXPECT_EQ(v.NormalizationRatio, 70);
    EXPECT_EQ(v.NotificationRepeatMinutes, 45);
}

// Runs one list of expected defaults twice, on a new object and on one whose fields were moved
// away from them before LoadDefaults. A field added to the settings needs a line in the list and a
// setter call below.
TEST(SettingsFileCompatibility, EveryDefaultAndLoadDefaultsResetsThemAll)
{
    // The resolution defaults come from this callback. 1920x1200 occurs nowhere in the stored
    // file, so finding it in the values shows that the callback was asked.
    TAppSettings settings([] { return TMonitorRes{1920, 1200}; });
    // InstallationId is left out of the list because LoadDefaults must keep it; the last line of
    // the test checks it separately.
    auto check = [](const TAppSettingsValues& v) {
        EXPECT_EQ(v.FirstRunDate, 0.0);
        EXPECT_EQ(v.LastUpdateCheck, 0.0);
        EXPECT_FALSE(v.ProtectionEnabled);
        EXPECT_TRUE(v.MenuExpanded);
        EXPECT_EQ(v.PersistencePeriod, 1);
        EXPECT_EQ(v.ChangeMapView, 0);
        EXPECT_TRUE(v.AutoStart);
        EXPECT_EQ(v.UpdateCheckMode, 0);
        EXPECT_TRUE(v.StartMinimized);
        EXPECT_EQ(v.DisplayKind, dkPanelType);
        EXPECT_TRUE(v.Monitor.BrandName.isEmpty());
        EXPECT_TRUE(v.Monitor.ModelName.isEmpty());
        EXPECT_EQ(v.Monitor.Resolution, (TMonitorRes{1920, 1200}));
        EXPECT_EQ(v.PanelType, ptIPS);
        EXPECT_EQ(v.WorkingResolution, (TMonitorRes{1920, 1200}));
        // 1920 * 1200 = 2,304,000 pixels against 2,073,600, so this default follows from the
        // callback's resolution.
        EXPECT_TRUE(v.DetectorDownscale) << "more pixels than 1920x1080";
        EXPECT_EQ(v.IdleMinutes, 3);
        EXPECT_EQ(v.DetectorSensitivity, 95);
        EXPECT_TRUE(v.MatrixNormalization);
        EXPECT_TRUE(v.BoundaryNormalization);
        EXPECT_EQ(v.NormalizationMinutes, 5);
        EXPECT_EQ(v.NormalizationRatio, 50);
        EXPECT_TRUE(v.NotificationsEnabled);
        EXPECT_EQ(v.NotificationClickAction, 1);
        EXPECT_TRUE(v.NotificationSound);
        EXPECT_EQ(v.PersistenceMinutes, 30);
        EXPECT_EQ(v.NotificationRepeatMinutes, 30);
    };
    check(settings.Values());
    // Every field changed, then LoadDefaults: all back, the identifier kept.
    QFile file(ALL_FIELDS_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::uint32_t version = 0;
    const QByteArray payload = DecodeSettingsContainer(file.readAll(), version);
    TBinaryReader reader(payload);
    const TAppSettingsValues stored = TAppSettings::ReadValues(reader);
    TAppSettings changed([] { return TMonitorRes{1920, 1200}; });
    changed.SetFirstRunDate(stored.FirstRunDate);
    changed.SetLastUpdateCheck(stored.LastUpdateCheck);
    changed.SetProtectionEnabled(stored.ProtectionEnabled);
    changed.SetMenuExpanded(stored.MenuExpanded);
    changed.SetPersistencePeriod(stored.PersistencePeriod);
    changed.SetChangeMapView(stored.ChangeMapView);
    changed.SetAutoStart(stored.AutoStart);
    changed.SetUpdateCheckMode(stored.UpdateCheckMode);
    changed.SetStartMinimized(stored.StartMinimized);
    changed.SetDisplayKind(stored.DisplayKind);
    changed.SetMonitor(stored.Monitor);
    changed.SetPanelType(stored.PanelType);
    changed.SetWorkingResolution(stored.WorkingResolution);
    // The file holds true, which is also the default at this resolution, so the opposite is set;
    // otherwise a LoadDefaults that forgot the field would pass.
    changed.SetDetectorDownscale(!stored.DetectorDownscale);
    changed.SetIdleMinutes(stored.IdleMinutes);
    changed.SetDetectorSensitivity(stored.DetectorSensitivity);
    changed.SetMatrixNormalization(stored.MatrixNormalization);
    // Inverted for the same reason: stored and default value are both true.
    changed.SetBoundaryNormalization(!stored.BoundaryNormalization);
    changed.SetNormalizationMinutes(stored.NormalizationMinutes);
    changed.SetNormalizationRatio(stored.NormalizationRatio);
    changed.SetNotificationsEnabled(stored.NotificationsEnabled);
    changed.SetNotificationClickAction(stored.NotificationClickAction);
    changed.SetNotificationSound(stored.NotificationSound);
    changed.SetPersistenceMinutes(stored.PersistenceMinutes);
    changed.SetNotificationRepeatMinutes(stored.NotificationRepeatMinutes);
    // Taken before the reset, so that the comparison below sees whether LoadDefaults replaced it.
    const QUuid id = changed.InstallationId();
    changed.LoadDefaults();
    check(changed.Values());
    EXPECT_EQ(changed.InstallationId(), id);
}
