/*
 * Checks how the application settings, and the small extra settings beside them, start, change,
 * save and load, using real files in temporary folders. The AppSettings fixture builds objects
 * that share one folder, file name and change counter, so what one object saves a second can load
 * and the bytes on disk can be compared. Values go from the setters through WriteValues into a
 * versioned container, and come back through Loaded() or Load(). Rules that need no file are
 * checked on bare objects with a fixed screen size. The ExtraSettings tests write the text file by
 * hand where unusual input is needed.
 */
#include "settings/app_settings.h"
#include "settings/extra_settings.h"
#include "settings/settings_container.h"
#include "util/binary_stream.h"
#include "util/save_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumivex;

namespace {

// The function given to TAppSettings in Make reads this when it is called, so a test must set the
// screen before it calls Make. It outlives a single test: whoever changes it has to put 1920x1080
// back.
TMonitorRes Screen = {1920, 1080};

class AppSettings : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    // Counts the change notices of all objects that Make built in one test, added together.
    // GoogleTest makes a new fixture for each test, so it starts at 0; within a test it is set
    // back by hand where earlier changes must not count.
    int Changes = 0;

    // With autoSave on, a setter that changes a value writes the file at once. Pass false when a
    // file prepared by the test must survive the setters. AutoLoad alone reads nothing here: the
    // test that wants it calls Loaded() itself.
    std::unique_ptr<TAppSettings> Make(bool autoSave = true)
    {
        auto s = std::make_unique<TAppSettings>([] { return Screen; });
        s->CustomFolder = Dir.path();
        s->FileName = "Lumivex.dat";
        s->AutoSave = autoSave;
        s->AutoLoad = true;
        // Connected after construction, so the counter sees only what the test does later. The
        // handler holds the fixture's address, so the settings object must not outlive the test
        // body.
        s->OnChange = [this] { ++Changes; };
        return s;
    }
    // A file that is missing or cannot be opened gives an empty array, the same as an empty file.
    QByteArray FileBytes()
    {
        QFile f(Dir.filePath("Lumivex.dat"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(AppSettings, DefaultsFollowTheScreen)
{
    // 1920x1080 leaves the downscale off, 1920x1200 turns it on, and 0x0, a screen of no known
    // size, leaves it off. In each case the working resolution and the monitor's own resolution
    // are taken over unchanged, even when they are 0x0.
    for (auto [screen, downscale] : {std::pair{TMonitorRes{1920, 1080}, false}, std::pair{TMonitorRes{1920, 1200}, true},
                                     std::pair{TMonitorRes{0, 0}, false}}) {
        Screen = screen;
        auto s = Make();
        EXPECT_EQ(s->DetectorDownscale(), downscale) << screen.ToString().toStdString();
        EXPECT_EQ(s->WorkingResolution(), screen);
        EXPECT_EQ(s->Monitor().Resolution, screen);
        EXPECT_TRUE(s->Monitor().BrandName.isEmpty());
    }
    // Needed by the checks below and also by later tests, since the loop left the shared screen at
    // 0x0.
    Screen = {1920, 1080};
    auto s = Make();
    EXPECT_EQ(s->PanelType(), ptIPS);
    EXPECT_EQ(s->IdleMinutes(), 3);
    EXPECT_EQ(s->DetectorSensitivity(), 95);
    EXPECT_EQ(s->NotificationClickAction(), 1);
    EXPECT_TRUE(s->MenuExpanded());
    EXPECT_FALSE(s->ProtectionEnabled());
    EXPECT_FALSE(s->InstallationId().isNull());
}

TEST_F(AppSettings, SettingAnEqualValueWritesNothing)
{
    auto s = Make();
    // 3 is the default, and the monitor and the date below are likewise set to what they already
    // hold. As AutoSave is on, a single setter that did not compare first would create the file.
    s->SetIdleMinutes(3);
    s->SetMonitor(s->Monitor());
    s->SetFirstRunDate(0.0);
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(QFile::exists(Dir.filePath("Lumivex.dat")));
    s->SetIdleMinutes(5);
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(QFile::exists(Dir.filePath("Lumivex.dat")));
    // A change of letter case is a change.
    TMonitorModel m = s->Monitor();
    m.BrandName = "dell";
    s->SetMonitor(m);
    m.BrandName = "Dell";
    s->SetMonitor(m);
    EXPECT_EQ(s->Monitor().BrandName, "Dell");
    // One for the minutes, one for the brand going from empty to "dell", and one for "dell" to
    // "Dell": a comparison that ignored case would stop at 2 and keep the old spelling.
    EXPECT_EQ(Changes, 3);
}

TEST_F(AppSettings, EveryFieldRoundTripsThroughTheFile)
{
    auto s = Make();
    // Groups the setters into one update. EndUpdate has to run before the second object loads,
    // because the file is expected to hold the whole set by then.
    s->BeginUpdate();
    s->SetFirstRunDate(46372.53125);
    s->SetLastUpdateCheck(46371.25);
    s->SetProtectionEnabled(true);
    s->SetMenuExpanded(false);
    s->SetPersistencePeriod(3);
    s->SetChangeMapView(2);
    s->SetAutoStart(false);
    s->SetUpdateCheckMode(2);
    s->SetStartMinimized(false);
    s->SetDisplayKind(dkMonitor);
    s->SetMonitor({"Dell", {23, 8}, "SE2416H", ptIPS, {1920, 1080}});
    s->SetPanelType(TPanelType(200)); // out of range in a file: kept, read as unknown
    s->SetWorkingResolution({2560, 1440});
    s->SetDetectorDownscale(true);
    s->SetIdleMinutes(7);
    s->SetDetectorSensitivity(80);
    s->SetMatrixNormalization(false);
    s->SetBoundaryNormalization(false);
    s->SetNormalizationMinutes(12);
    s->SetNormalizationRatio(70);
    s->SetNotificationsEnabled(false);
    s->SetNotificationClickAction(2);
    s->SetNotificationSound(false);
    s->SetPersistenceMinutes(45);
    s->SetNotificationRepeatMinutes(0);
    s->EndUpdate();

    // A new object has an identifier of its own, so finding the same one in both after Loaded()
    // proves that it came from the file.
    auto back = Make();
    back->Loaded();
    EXPECT_TRUE(back->LastError().isEmpty()) << back->LastError().toStdString();
    const TAppSettingsValues& a = s->Values();
    const TAppSettingsValues& b = back->Values();
    EXPECT_EQ(a.InstallationId, b.InstallationId);
    // Both sets of values are serialised and compared as bytes, so a field that is written but
    // read back wrongly shows up without a check of its own.
    TBinaryWriter wa, wb;
    TAppSettings::WriteValues(a, wa);
    TAppSettings::WriteValues(b, wb);
    EXPECT_EQ(wa.Data(), wb.Data());
    EXPECT_EQ(b.IdleMinutes, 7);
    EXPECT_EQ(b.PanelType, 200);
    EXPECT_EQ(b.Monitor.ModelName, "SE2416H");

    // The payload has exactly the sizes of version 1.0.
    const int monitorBytes = 4 + 2 * 4 + 4 + 4 + 2 * 7 + 1 + 8;
    // The monitor takes 43 bytes here: "Dell" is 8 and "SE2416H" 14 at two bytes a character, with
    // 21 for the rest. The whole payload is then 128 bytes. A field that is added, dropped or
    // widened changes the sum, and files already saved would no longer read.
    EXPECT_EQ(wa.Data().size(), 16 + 8 + 8 + 1 + 1 + 4 + 4 + 1 + 1 + 1 + 1 + monitorBytes + 1 + 8 + 1 + 4 + 4 + 1 +
                                    1 + 4 + 4 + 1 + 1 + 1 + 4 + 4);
    std::uint32_t version = 0;
    // The deciphered file must equal the serialised values byte for byte, so nothing is added
    // between WriteValues and the container.
    EXPECT_EQ(DecodeSettingsContainer(FileBytes(), version), wa.Data());
    EXPECT_EQ(version, 0x00010000u);
}

TEST_F(AppSettings, LoadDefaultsKeepsTheIdentifierAndWritesNothing)
{
    auto s = Make();
    s->SetIdleMinutes(1);
    const QByteArray written = FileBytes();
    const QUuid id = s->InstallationId();
    // The setter above has already raised a notice, so the count starts again to see LoadDefaults
    // alone.
    Changes = 0;
    s->LoadDefaults();
    EXPECT_EQ(s->IdleMinutes(), 3);
    EXPECT_EQ(s->InstallationId(), id);
    EXPECT_EQ(Changes, 1);
    // Although AutoSave is on, the file still holds 1 minute while the object holds 3. The
    // defaults reach the disk only with a later save.
    EXPECT_EQ(FileBytes(), written);
}

TEST_F(AppSettings, OtherVersionsAndShortPayloadsLeaveTheDefaults)
{
    auto s = Make();
    TBinaryWriter payload;
    TAppSettingsValues values;
    // 9 is neither the default 3 nor the 4 set in memory below, so each possible source of the
    // final value can be told apart.
    values.IdleMinutes = 9;
    TAppSettings::WriteValues(values, payload);
    // The version must match exactly: a higher low word (1.1) is refused just like a higher high
    // word (2.0). The third payload is cut to 40 bytes, while the fields need 106 even with empty
    // names (128 less 22 bytes of text), so reading starts well and fails part way.
    const std::pair<QByteArray, const char*> cases[] = {
        {EncodeSettingsContainer(0x00010001, payload.Data()), "Unknown version"},
        {EncodeSettingsContainer(0x00020000, payload.Data()), "Unknown version"},
        {EncodeSettingsContainer(0x00010000, payload.Data().left(40)), "Stream read error"},
    };
    for (const auto& [data, error] : cases) {
        QFile f(Dir.filePath("Lumivex.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closing writes out the buffered bytes; Load opens the file by itself and would otherwise
        // find it empty or short.
        f.close();
        // AutoSave is off, or SetIdleMinutes(4) would replace the prepared file with a good one
        // before Load sees it.
        auto loaded = Make(false);
        const QUuid id = loaded->InstallationId();
        loaded->SetIdleMinutes(4);
        EXPECT_FALSE(loaded->Load());
        EXPECT_EQ(loaded->LastError(), error);
        // The 4 from before is gone too: a failed load goes back to the defaults and does not keep
        // the values in memory.
        EXPECT_EQ(loaded->IdleMinutes(), 3);
        EXPECT_EQ(loaded->InstallationId(), id) << "a half-read identifier is not taken";
    }
}

TEST_F(AppSettings, AssignCopiesAllButTheIdentifier)
{
    auto target = Make();
    // Built without Make, so its own changes are not counted, and on another screen, so that a
    // copied resolution can be told from the target's.
    TAppSettings source([] { return TMonitorRes{800, 600}; });
    source.SetNormalizationRatio(10);
    Changes = 0;
    target->Assign(source);
    EXPECT_EQ(target->NormalizationRatio(), 10);
    EXPECT_EQ(target->WorkingResolution(), (TMonitorRes{800, 600}));
    EXPECT_NE(target->InstallationId(), source.InstallationId());
    // The copy of many values is a single change, followed by one automatic save that creates the
    // file.
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(QFile::exists(Dir.filePath("Lumivex.dat")));
}

TEST_F(AppSettings, TheFolderAndTheFileAreTheOwnersAlone)
{
    // With this mask a plainly created file would be 0644 and a folder 0755, so private
    // permissions can only come from the saving code. The mask belongs to the whole process.
    const mode_t umaskBefore = umask(022);
    auto s = Make();
    // Neither "new" nor "new/Lumivex" exists yet; Save has to create both levels.
    s->CustomFolder = Dir.filePath("new/Lumivex");
    ASSERT_TRUE(s->Save());
    // Qt also reports flags for the current user, which depend on who runs the test. The mask
    // keeps just the owner, group and other bits on both sides.
    EXPECT_EQ(QFile::permissions(Dir.filePath("new/Lumivex")) & OwnerGroupOther, PrivateFolderPermissions & OwnerGroupOther);
    EXPECT_EQ(QFile::permissions(Dir.filePath("new/Lumivex/Lumivex.dat")) & OwnerGroupOther, PrivateFilePermissions & OwnerGroupOther);
    // A file of an older version, readable by all, is 0600 after the next save.
    QFile::setPermissions(Dir.filePath("new/Lumivex/Lumivex.dat"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    s->SetIdleMinutes(7);
    ASSERT_TRUE(s->Save());
    EXPECT_EQ(QFile::permissions(Dir.filePath("new/Lumivex/Lumivex.dat")) & OwnerGroupOther, PrivateFilePermissions & OwnerGroupOther);
    // A folder the user named is made 0700 when new, and never changed when it was there.
    QDir().mkpath(Dir.filePath("shared"));
    // Gives 0705, a mode Save would not choose itself, so a changed folder can be recognised.
    QFile::setPermissions(Dir.filePath("shared"), PrivateFolderPermissions | QFileDevice::ReadOther | QFileDevice::ExeOther);
    s->CustomFolder = Dir.filePath("shared");
    ASSERT_TRUE(s->Save());
    EXPECT_TRUE(QFile::permissions(Dir.filePath("shared")) & QFileDevice::ReadOther);
    umask(umaskBefore);
}

TEST(AppSettingsRules, PersistencePeriodSeconds)
{
    TAppSettings s([] { return TMonitorRes{}; });
    // Periods 1 to 3 are steps of half an hour, for example 3 * 1800 = 5400 seconds. Any other
    // number tried here, 0 and negative ones included, gives 0 instead of an error.
    const std::pair<int, int> cases[] = {{1, 1800}, {2, 3600}, {3, 5400}, {4, 0}, {0, 0}, {-1, 0}};
    for (auto [period, seconds] : cases) {
        s.SetPersistencePeriod(period);
        EXPECT_EQ(s.PersistencePeriodSeconds(), seconds) << period;
    }
}

TEST(AppSettingsRules, SplitNormalizationTime)
{
    TAppSettings s([] { return TMonitorRes{}; });
    struct TCase {
        int Minutes, Ratio, Matrix, Boundary;
    };
    // A ratio above 50 favours the boundary, one below favours the matrix, and exactly 50 gives
    // both the full time (5 and 5), not half each. In the other rows the parts add up to the
    // minutes. At 5 minutes the extremes 0 and 100 still leave the smaller part 1 minute, but 1
    // minute at 100 leaves it 0. The results are pinned exactly: 10 at 60 gives 3 and 7, not 4 and
    // 6.
    const TCase cases[] = {{5, 50, 5, 5},  {5, 60, 2, 3},  {5, 70, 1, 4},   {5, 100, 1, 4}, {5, 40, 3, 2},
                           {5, 30, 4, 1},  {5, 0, 4, 1},   {10, 60, 3, 7},  {10, 80, 2, 8}, {3, 52, 1, 2}, {3, 48, 2, 1}, {1, 100, 0, 1},
                           {30, 20, 24, 6}};
    for (const TCase& c : cases) {
        s.SetNormalizationMinutes(c.Minutes);
        s.SetNormalizationRatio(c.Ratio);
        const auto [matrix, boundary] = s.SplitNormalizationTime();
        EXPECT_EQ(matrix, c.Matrix) << c.Minutes << " minutes at " << c.Ratio;
        EXPECT_EQ(boundary, c.Boundary) << c.Minutes << " minutes at " << c.Ratio;
    }
}

TEST(AppSettingsRules, DeviceDescriptionAndPolarity)
{
    TAppSettings s([] { return TMonitorRes{1920, 1080}; });
    EXPECT_EQ(s.DisplayDescription(), "Display device with IPS panel (1920x1080)");
    EXPECT_TRUE(s.DeviceNormallyBlack());
    s.SetPanelType(ptTN);
    EXPECT_FALSE(s.DeviceNormallyBlack());
    // A panel number without a name is described as Unknown and counts as neither normally black
    // nor OLED.
    s.SetPanelType(TPanelType(77));
    EXPECT_EQ(s.DisplayDescription(), "Display device with Unknown panel (1920x1080)");
    EXPECT_FALSE(s.DeviceNormallyBlack());
    EXPECT_FALSE(s.DeviceOled());
    s.SetPanelType(ptWOLED);
    EXPECT_EQ(s.DisplayDescription(), "Display device with WOLED panel (1920x1080)");
    EXPECT_TRUE(s.DeviceOled());

    // From here the description, size and polarity come from the monitor record. The WOLED panel
    // chosen above stays stored but no longer counts, and 1920x1200 replaces the screen's
    // 1920x1080. A size of {24, 0} is printed without a decimal.
    s.SetDisplayKind(dkMonitor);
    s.SetMonitor({"Dell", {24, 0}, "U2412M", ptIPS, {1920, 1200}});
    EXPECT_EQ(s.DisplayDescription(), "24\" Dell U2412M with IPS panel (1920x1080)");
    EXPECT_TRUE(s.DeviceNormallyBlack());
    EXPECT_FALSE(s.DeviceOled()) << "the catalogue's model decides, not the panel type chosen before";

    // The kind 9 is treated like dkUnknown. An unknown kind of device counts as normally black,
    // unlike the unknown panel type 77 above.
    for (std::uint8_t kind : {std::uint8_t(dkUnknown), std::uint8_t(9)}) {
        s.SetDisplayKind(kind);
        EXPECT_EQ(s.DisplayDescription(), "Unknown display device");
        EXPECT_TRUE(s.DeviceNormallyBlack());
    }
}

} // namespace

TEST(ExtraSettings, LiveBesideTheSettingsFileAndKeepTheirDefaultsWhenMissingOrBroken)
{
    QTemporaryDir dir;
    // The path is derived from the settings file by changing its extension, so both files stay in
    // one folder.
    const QString file = TExtraSettings::FileBeside(dir.filePath("Lumivex.dat"));
    EXPECT_EQ(file, dir.filePath("Lumivex.ini"));
    EXPECT_TRUE(TExtraSettings::Load(file).LockOnReturn) << "on by default";
    TExtraSettings off;
    // Must differ from the default, or the comparison after loading would also pass when nothing
    // had been written.
    off.LockOnReturn = false;
    ASSERT_TRUE(off.Save(file));
    EXPECT_EQ(TExtraSettings::Load(file), off);
    EXPECT_EQ(QFile::permissions(file) & OwnerGroupOther, PrivateFilePermissions & OwnerGroupOther);
    // One text is no ini file at all, the other has a value that is not a boolean; Load has to
    // return from both without an exception.
    for (const QByteArray& text : {QByteArray("\x01\x02 not an ini file"), QByteArray("[General]\nLockOnReturn=maybe\n")}) {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(text);
        broken.close();
        EXPECT_NO_THROW(TExtraSettings::Load(file));
    }
}

// The other monitors' devices: kept by monitor in the same small file, with names that need
// encoding, and lines that do not read left out.
TEST(ExtraSettings, KeepEachOtherMonitorsDevice)
{
    QTemporaryDir dir;
    const QString file = TExtraSettings::FileBeside(dir.filePath("Lumivex.dat"));
    TExtraSettings extra;
    TMonitorDevice dell;
    dell.DisplayKind = dkMonitor;
    dell.Monitor.BrandName = "Dell";
    // The name holds the field separator "|" along with a comma, a quote, a percent sign and
    // spaces. Written as it is, it would split into more fields than it has.
    dell.Monitor.ModelName = "U2720Q | 27,5\" 100%";
    dell.Monitor.Size = TDiagonalSize::FromString("27");
    dell.Monitor.PanelType = ptIPS;
    dell.Monitor.Resolution = {3840, 2160};
    TMonitorDevice tn;
    // For a device known by panel type, polarity comes from PanelType; for the Dell above it comes
    // from the monitor record.
    tn.DisplayKind = dkPanelType;
    tn.PanelType = ptTN;
    extra.MonitorDevices["DEL-A0C4-12345678"] = dell;
    extra.MonitorDevices["HDMI-1"] = tn;
    ASSERT_TRUE(extra.Save(file));
    EXPECT_EQ(TExtraSettings::Load(file), extra);
    EXPECT_TRUE(dell.NormallyBlack());
    EXPECT_FALSE(tn.NormallyBlack()) << "TN panels are normally white";

    QFile text(file);
    // Appended lines belong to whichever ini section Save wrote last, so they are read as devices
    // only while that section is the devices' one.
    ASSERT_TRUE(text.open(QIODevice::Append));
    // The first line has just three fields; the second has seven, four of them empty. Neither may
    // stop the good entries from being read.
    text.write("BROKEN=1|2|3\nHDMI-2=7|0|||||1x1\n");
    text.close();
    const TExtraSettings read = TExtraSettings::Load(file);
    EXPECT_EQ(read.MonitorDevices.size(), 2u) << "both broken lines are left out";
}

// An OLED panel's wear values, as a user may write them into the file by hand: read when they
// are in range, the defaults otherwise, and written back only once they differ from those.
TEST(ExtraSettings, OledValuesAreReadInRangeAndWrittenOnlyWhenNotTheDefaults)
{
    QTemporaryDir dir;
    const QString file = TExtraSettings::FileBeside(dir.filePath("Lumivex.dat"));
    ASSERT_TRUE(TExtraSettings().Save(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("Oled")) << "a file of defaults names none";
    saved.close();

    struct TCase {
        const char* Lines;
        double Exponent;
        std::array<double, 3> Weights;
        int Brightness;
    };
    // Rows two and three fail in every value: an exponent too low or not a number, two weights or
    // one of 5, a brightness of 0 or 101. One bad weight brings back all three defaults. The last
    // row shows values that are still accepted: exponent 4, weights 0 and 4, brightness 1.
    const TCase cases[] = {
        {"OledExponent=2.2\nOledWeights=1, 0.8, 1.5\nTypicalBrightness=40\n", 2.2, {1, 0.8, 1.5}, 40},
        {"OledExponent=0.1\nOledWeights=1,1\nTypicalBrightness=0\n", 1.7, {1, 1, 1}, 100},
        {"OledExponent=x\nOledWeights=1,5,1\nTypicalBrightness=101\n", 1.7, {1, 1, 1}, 100},
        {"OledExponent=4\nOledWeights=0,0,4\nTypicalBrightness=1\n", 4, {0, 0, 4}, 1},
    };
    for (const TCase& c : cases) {
        QFile text(file);
        // Opening for writing alone empties the file, so nothing from the row before is left.
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("[General]\n") + c.Lines);
        text.close();
        const TExtraSettings read = TExtraSettings::Load(file);
        EXPECT_DOUBLE_EQ(read.OledExponent, c.Exponent) << c.Lines;
        EXPECT_EQ(read.OledWeights, c.Weights) << c.Lines;
        EXPECT_EQ(read.TypicalBrightness, c.Brightness) << c.Lines;
        ASSERT_TRUE(read.Save(file));
        EXPECT_EQ(TExtraSettings::Load(file), read) << "kept through a save: " << c.Lines;
    }

    // The same QD-OLED value gives two answers below, because the kind of display decides which
    // record Oled() looks at.
    TMonitorDevice device;
    device.DisplayKind = dkPanelType;
    device.PanelType = ptQD_OLED;
    EXPECT_TRUE(device.Oled());
    device.DisplayKind = dkMonitor; // a catalogue model is a liquid-crystal monitor
    device.Monitor.PanelType = ptQD_OLED;
    EXPECT_FALSE(device.Oled());
}

TEST(ExtraSettings, AKeyWithOtherCharactersIsKeptUnderASafeOne)
{
    QTemporaryDir dir;
    const QString file = TExtraSettings::FileBeside(dir.filePath("Lumivex.dat"));
    TExtraSettings extra;
    // The space and the slash each become an underscore, while letters, digits and hyphens stay.
    // The key read back is therefore not the one stored here, and a lookup with the raw name would
    // not find it.
    extra.MonitorDevices["GSM-5B09-904NTXRB 12/34"] = TMonitorDevice();
    ASSERT_TRUE(extra.Save(file));
    const TExtraSettings read = TExtraSettings::Load(file);
    ASSERT_EQ(read.MonitorDevices.size(), 1u);
    EXPECT_EQ(read.MonitorDevices.begin()->first, "GSM-5B09-904NTXRB_12_34");
}
