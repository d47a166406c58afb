// Any settings file either reads or fails with an error; the payload reader is also fed
// directly, since the checksums keep most random files from reaching it.
#include "settings/app_settings.h"
#include "settings/settings_container.h"
#include "util/binary_stream.h"

using namespace lumivex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        std::uint32_t version = 0;
        const QByteArray payload = DecodeSettingsContainer(bytes, version);
        TBinaryReader reader(payload);
        TAppSettings::ReadValues(reader);
    } catch (const EError&) {
    }
    try {
        TBinaryReader reader(bytes);
        const TAppSettingsValues values = TAppSettings::ReadValues(reader);
        // Written back and read again, the values write the same bytes (Booleans other than
        // 0 and 1 are read as true and written as 1, so the first write may differ).
        TBinaryWriter writer;
        TAppSettings::WriteValues(values, writer);
        TBinaryReader again(writer.Data());
        TBinaryWriter rewritten;
        TAppSettings::WriteValues(TAppSettings::ReadValues(again), rewritten);
        if (rewritten.Data() != writer.Data() || again.Remaining() != 0)
            std::abort();
    } catch (const EError&) {
    }
    return 0;
}
