#pragma once
// Where the settings file lives, and reading and writing it. A derived class defines
// the payload (ReadPayload, WritePayload) and its defaults (LoadDefaults).
#include <QString>

#include <cstdint>
#include <functional>

namespace lumivex {

class TBinaryReader;
class TBinaryWriter;

enum TSettingsFolder : std::uint8_t { sfProgram = 0, sfCommonAppData = 1, sfUserAppData = 2 };

class TSettingsStorage {
public:
    TSettingsStorage() = default;
    virtual ~TSettingsStorage() = default;
    TSettingsStorage(const TSettingsStorage&) = delete;
    TSettingsStorage& operator=(const TSettingsStorage&) = delete;

    QString SubFolder;
    bool AutoLoad = false;
    bool AutoSave = false;
    TSettingsFolder Folder = sfProgram;
    QString FileName;        // only its name part is used
    QString CustomFolder;    // when set, the settings folder itself (tools and tests)
    bool SilentErrors = false;
    std::function<void()> OnChange;
    // Shows a read or write error to the user; the program connects its error box here.
    std::function<void(const QString& message)> OnError;

    // After the properties are set: Load with AutoLoad and an existing file, else LoadDefaults.
    void Loaded();
    // False (after LoadDefaults and the report) when the file could not be read.
    bool Load();
    bool Save();
    virtual void Changed();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate(bool reset = false);
    virtual void LoadDefaults();

    QString SettingsFolder() const;
    QString SettingsFilePath() const;
    bool FileExists() const;
    std::uint32_t FormatVersion() const { return FFormatVersion; }
    // The text of the last read or write error (without the "Error of ..." line).
    QString LastError() const { return FLastError; }

protected:
    // Raises "Unknown version"; a derived class reads the plain payload.
    virtual void ReadPayload(TBinaryReader& stream, std::uint32_t version);
    virtual void WritePayload(TBinaryWriter& stream) const;
    void SetFormatVersion(std::uint32_t version) { FFormatVersion = version; }
    bool Updating() const { return FUpdateCount > 0; }

private:
    void Report(const char* what, const QString& error);

    std::uint32_t FFormatVersion = 0;
    int FUpdateCount = 0;
    QString FLastError;
};

} // namespace lumivex
