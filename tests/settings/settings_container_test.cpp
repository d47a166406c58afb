/*
 * Checks the settings file from the inside out: first the container's byte layout and its checks,
 * then the storage class that reads and writes it. Encoding pads and enciphers a payload and seals
 * it with CRCs; decoding undoes this or throws with a reason. TTextStorage supplies a minimal
 * payload, so that saving, loading, batching and error reports can be tested without the
 * application's own settings.
 */
#include "settings/crc32.h"
#include "settings/settings_container.h"
#include "settings/settings_storage.h"
#include "util/binary_stream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// A fixed pattern, the same in every run. As 37 is odd, 256 bytes pass before it repeats, so a
// shifted or swapped block does not go unnoticed.
QByteArray Bytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char(i * 37 + 1);
    return b;
}

std::uint32_t WordAt(const QByteArray& data, qsizetype at)
{
    TBinaryReader r(data, at);
    return r.Read<std::uint32_t>();
}

TEST(SettingsContainer, LayoutOfTheHeaderAndPadding)
{
    struct TCase {
        int Plain;
        int Pad;
        int Enciphered;
    };
    // Padding fills the payload to a multiple of 8 bytes: 17 needs 7 and becomes 24, while 16
    // needs none and gets no extra block.
    for (const TCase c : {TCase{16, 0, 16}, TCase{17, 7, 24}, TCase{1, 7, 8}}) {
        const QByteArray payload = Bytes(c.Plain);
        const QByteArray file = EncodeSettingsContainer(0x00010000, payload);
        EXPECT_EQ(file.left(5), QByteArray("iprt\x1A", 5));
        // The first CRC covers the version alone. The one at 13 covers everything from 17 on, and
        // the one at 17 covers the payload before it was enciphered, without its padding.
        EXPECT_EQ(WordAt(file, 5), Crc32(file.mid(9, 4)));
        EXPECT_EQ(WordAt(file, 9), 0x00010000u);
        EXPECT_EQ(WordAt(file, 13), Crc32(file.mid(17)));
        EXPECT_EQ(WordAt(file, 17), Crc32(payload));
        EXPECT_EQ(int(file[21]), c.Pad);
        EXPECT_EQ(file.size() - 22, c.Enciphered);
        // A payload of one byte could turn up in the file by chance, so only the longer ones are
        // searched for.
        if (c.Plain >= 16) {
            EXPECT_EQ(file.indexOf(payload), -1) << "the payload is enciphered";
        }
        std::uint32_t version = 0;
        EXPECT_EQ(DecodeSettingsContainer(file, version), payload);
        EXPECT_EQ(version, 0x00010000u);
    }
    // An empty payload writes nothing after the header, and reads back empty.
    const QByteArray empty = EncodeSettingsContainer(7, QByteArray());
    // Signature 5, then three words of 4: the CRC, the version and the CRC of nothing.
    EXPECT_EQ(empty.size(), 17);
    std::uint32_t version = 0;
    EXPECT_TRUE(DecodeSettingsContainer(empty, version).isEmpty());
    EXPECT_EQ(version, 7u);
}

TEST(SettingsContainer, LargePayloadsRoundTrip)
{
    // 25003 is 3 more than a multiple of 8, so this also covers 5 bytes of padding.
    const QByteArray payload = Bytes(25003);
    std::uint32_t version = 0;
    EXPECT_EQ(DecodeSettingsContainer(EncodeSettingsContainer(3, payload), version), payload);
}

// Rewrites the outer CRC so that only the inner checks can notice a change.
QByteArray Resealed(QByteArray file)
{
    TBinaryWriter w;
    w.Write(Crc32(file.mid(17)));
    file.replace(13, 4, w.Data());
    return file;
}

TEST(SettingsContainer, DamagedFilesFailWithTheirReason)
{
    const QByteArray good = EncodeSettingsContainer(0x00010000, Bytes(40));
    struct TCase {
        const char* Name;
        QByteArray File;
        const char* Error;
    };
    // Byte 10 lies in the version, 21 is the pad count and 30 is enciphered payload. payload and
    // inner get the same damage, but inner is resealed below, so that the CRC of the plain bytes
    // has to find it.
    QByteArray signature = good, version = good, payload = good, inner = good, pad = good;
    signature[0] = 'I';
    version[10] = 2;
    payload[30] = char(payload[30] ^ 1);
    inner[30] = char(inner[30] ^ 1);
    pad[21] = 8;
    // The cuts at 3, 12 and 19 bytes end inside the signature, the version and the payload header.
    // The last one is resealed, or the outer CRC would fail before the reader runs out of data.
    const TCase cases[] = {
        {"signature", signature, "Invalid header signature"},
        {"version", version, "CRC error"},
        {"payload", payload, "CRC error"},
        {"plain payload", Resealed(inner), "CRC error"},
        {"pad count above 7", Resealed(pad), "Stream read error"},
        {"inside the signature", good.left(3), "Stream read error"},
        {"inside the header", good.left(12), "Stream read error"},
        {"inside the payload header", Resealed(good.left(19)), "Stream read error"},
    };
    for (const TCase& c : cases) {
        std::uint32_t v = 0;
        try {
            DecodeSettingsContainer(c.File, v);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), c.Error) << c.Name;
        }
    }
}

// A storage whose payload is one length-prefixed string.
class TTextStorage : public TSettingsStorage {
public:
    TTextStorage() { SetFormatVersion(5); }
    QString Text = "default";
    int Changes = 0;
    QStringList Errors;
    void LoadDefaults() override
    {
        Text = "default";
        TSettingsStorage::LoadDefaults();
    }
    void Set(const QString& text)
    {
        if (text == Text)
            return;
        Text = text;
        // Must follow the assignment: with AutoSave on, the file is written from Text during this
        // call.
        Changed();
    }

protected:
    void ReadPayload(TBinaryReader& s, std::uint32_t version) override
    {
        // The base class refuses the version by throwing, so ReadString is not reached for a
        // payload of another layout.
        if (version != 5)
            TSettingsStorage::ReadPayload(s, version);
        Text = s.ReadString();
    }
    void WritePayload(TBinaryWriter& s) const override { s.WriteString(Text); }
};

class SettingsStorage : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    void Prepare(TTextStorage& s)
    {
        // The folder does not exist yet and is made by the first save. The file name has a path
        // and a trailing space on purpose: only "settings.dat" is used.
        s.CustomFolder = Dir.filePath("sub/folder");
        s.FileName = "/ignored/path/settings.dat ";
        s.OnChange = [&s] { ++s.Changes; };
        s.OnError = [&s](const QString& m) { s.Errors << m; };
    }
};

TEST_F(SettingsStorage, AutoSaveWritesEveryChangeAndBatchesUpdates)
{
    TTextStorage s;
    Prepare(s);
    s.AutoSave = true;
    EXPECT_EQ(s.SettingsFilePath(), Dir.filePath("sub/folder/settings.dat"));
    EXPECT_FALSE(s.FileExists());
    s.Set("one");
    EXPECT_TRUE(s.FileExists());
    EXPECT_EQ(s.Changes, 1);

    s.BeginUpdate();
    s.Set("two");
    s.Set("three");
    // The new text is already in memory, but listeners are told once, at EndUpdate, for both
    // changes.
    EXPECT_EQ(s.Changes, 1);
    s.EndUpdate();
    EXPECT_EQ(s.Changes, 2);

    TTextStorage reader;
    Prepare(reader);
    reader.AutoLoad = true;
    reader.Loaded();
    EXPECT_EQ(reader.Text, "three");
    // Loading counts as one change, so listeners also learn of values that came from the file.
    EXPECT_EQ(reader.Changes, 1);
    EXPECT_TRUE(reader.Errors.isEmpty());
}

TEST_F(SettingsStorage, UnreadableFilesLeaveTheDefaultsAndAreReported)
{
    TTextStorage writer;
    Prepare(writer);
    writer.Set("stored");
    ASSERT_TRUE(writer.Save());
    QFile file(writer.SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();

    struct TCase {
        QByteArray Data;
        const char* Error;
    };
    QByteArray badSignature = good;
    badSignature[1] = 'X';
    const TCase cases[] = {{badSignature, "Invalid header signature"},
                           {EncodeSettingsContainer(6, QByteArray(8, 'a')), "Unknown version"},
                           {good.left(10), "Stream read error"}};
    // One open handle rewrites the file for each case. It has to be emptied and rewound first, and
    // flushed afterwards, because Load reads through a handle of its own.
    for (const TCase& c : cases) {
        file.resize(0);
        file.seek(0);
        file.write(c.Data);
        file.flush();
        TTextStorage s;
        Prepare(s);
        // Differs from both the default and the stored text, which shows that a failed load resets
        // the value.
        s.Text = "in memory";
        EXPECT_FALSE(s.Load());
        EXPECT_EQ(s.Text, "default");
        ASSERT_EQ(s.Errors.size(), 1);
        EXPECT_EQ(s.Errors[0], QString("Error of reading configuration file:\r\n") + c.Error);
        // The file is left as it was.
        file.seek(0);
        EXPECT_EQ(file.readAll(), c.Data);

        TTextStorage silent;
        Prepare(silent);
        // Silence affects only the OnError handler. LastError is still set, and holds the bare
        // reason without the sentence in front.
        silent.SilentErrors = true;
        EXPECT_FALSE(silent.Load());
        EXPECT_TRUE(silent.Errors.isEmpty());
        EXPECT_EQ(silent.LastError(), c.Error);
    }
}

TEST_F(SettingsStorage, WriteFailureIsReportedAndKeepsTheValues)
{
    TTextStorage s;
    Prepare(s);
    // A plain file stands where a folder is needed, so the folder cannot be created, whatever
    // rights the user has.
    QFile blocker(Dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.CustomFolder = Dir.filePath("file/below");
    s.AutoSave = true;
    s.Set("kept");
    EXPECT_EQ(s.Text, "kept");
    // Set has no result to return, so a failed automatic save is known only through OnError; the
    // new value stays in memory.
    ASSERT_EQ(s.Errors.size(), 1);
    EXPECT_TRUE(s.Errors[0].startsWith("Error of writing configuration file:\r\n")) << s.Errors[0].toStdString();
}

TEST_F(SettingsStorage, NoFileNameMeansNoFile)
{
    TTextStorage s;
    Prepare(s);
    s.FileName = "  ";
    s.AutoSave = true;
    s.AutoLoad = true;
    s.Set("x");
    // A name of blanks counts as no name. Save and Load then report success without touching the
    // disk, and not even the folder is made.
    EXPECT_TRUE(s.Save());
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.Text, "x");
    EXPECT_FALSE(QDir(Dir.filePath("sub")).exists());
}

TEST_F(SettingsStorage, UserFolderIsBelowTheConfigurationLocation)
{
    TTextStorage s;
    s.Folder = sfUserAppData;
    s.SubFolder = " Lumivex ";
    s.FileName = "Lumivex.dat";
    // No custom folder is set, so Folder and the trimmed SubFolder decide. Only the end is
    // compared, because the start depends on the user's environment; the common folder below is
    // fixed.
    EXPECT_TRUE(s.SettingsFilePath().endsWith("/Lumivex/Lumivex.dat")) << s.SettingsFilePath().toStdString();
    s.Folder = sfCommonAppData;
    EXPECT_EQ(s.SettingsFolder(), "/var/lib/Lumivex");
}

} // namespace
