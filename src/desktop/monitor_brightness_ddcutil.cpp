// The brightness through libddcutil. The library finds the monitors on its first list (each I2C
// bus asked once, a few seconds) and keeps them; the reading itself is one DDC/CI exchange. It is
// loaded on the first reading, not with the program: loaded, it looks at the machine's graphics
// and says so on the terminal, which only an OLED panel's owner needs.
#include "desktop/monitor_brightness.h"

#include <QDir>
#include <QFileInfo>

#include <ddcutil_c_api.h>
#include <dlfcn.h>

#include <cstring>

namespace lumivex {

namespace {

struct TDdcutil {
    decltype(&ddca_get_display_info_list2) GetDisplayInfoList2 = nullptr;
    decltype(&ddca_free_display_info_list) FreeDisplayInfoList = nullptr;
    decltype(&ddca_open_display2) OpenDisplay2 = nullptr;
    decltype(&ddca_close_display) CloseDisplay = nullptr;
    decltype(&ddca_get_non_table_vcp_value) GetNonTableVcpValue = nullptr;
    decltype(&ddca_rc_desc) RcDesc = nullptr;

    // Null when the library or one of its functions is missing.
    static const TDdcutil* Load()
    {
        static const TDdcutil* const loaded = [] () -> const TDdcutil* {
            void* library = dlopen("libddcutil.so.4", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                library = dlopen("libddcutil.so.5", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return nullptr;
            static TDdcutil d;
            const auto find = [library](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
                return function != nullptr;
            };
            const bool all = find(d.GetDisplayInfoList2, "ddca_get_display_info_list2") &&
                             find(d.FreeDisplayInfoList, "ddca_free_display_info_list") &&
                             find(d.OpenDisplay2, "ddca_open_display2") && find(d.CloseDisplay, "ddca_close_display") &&
                             find(d.GetNonTableVcpValue, "ddca_get_non_table_vcp_value") &&
                             find(d.RcDesc, "ddca_rc_desc");
            return all ? &d : nullptr; // kept loaded: its threads and caches live on
        }();
        return loaded;
    }
};

// Why no monitor answered, in the words a user can act on.
QString WhyNoMonitor()
{
    const QFileInfoList buses = QDir(QStringLiteral("/dev")).entryInfoList({QStringLiteral("i2c-*")}, QDir::System);
    if (buses.isEmpty())
        return QStringLiteral("this computer shows no I2C buses (the i2c-dev kernel module gives them)");
    for (const QFileInfo& bus : buses)
        if (bus.isReadable() && bus.isWritable())
            return QStringLiteral("no monitor answers over DDC/CI (it may be switched off in the monitor's menu)");
    return QStringLiteral("Lumivex may not use the I2C buses (/dev/i2c-*; membership of the i2c group gives it)");
}

class TDdcutilBrightness final : public IMonitorBrightness {
public:
    explicit TDdcutilBrightness(const QByteArray& edid) : FEdid(edid.left(128)) {}

    TBrightnessReading Read() override
    {
        const TDdcutil* ddc = TDdcutil::Load();
        if (!ddc)
            return {std::nullopt, QStringLiteral("libddcutil, which asks the monitor over DDC/CI, is not installed")};
        DDCA_Display_Info_List* list = nullptr;
        if (ddc->GetDisplayInfoList2(false, &list) != 0 || !list)
            return {std::nullopt, WhyNoMonitor()};
        const DDCA_Display_Info* chosen = nullptr;
        for (int i = 0; i < list->ct && !chosen; ++i) {
            const DDCA_Display_Info& info = list->info[i];
            if (FEdid.size() < 128 || std::memcmp(info.edid_bytes, FEdid.constData(), 128) == 0)
                chosen = &info;
        }
        TBrightnessReading reading;
        if (!chosen)
            reading.Why = list->ct == 0 ? WhyNoMonitor()
                                        : QStringLiteral("the monitor Lumivex watches does not answer over DDC/CI");
        else
            reading = ReadFrom(*ddc, chosen->dref);
        ddc->FreeDisplayInfoList(list);
        return reading;
    }

private:
    static TBrightnessReading ReadFrom(const TDdcutil& ddc, DDCA_Display_Ref display)
    {
        DDCA_Display_Handle handle = nullptr;
        DDCA_Status status = ddc.OpenDisplay2(display, false, &handle);
        if (status != 0)
            return {std::nullopt, QStringLiteral("the monitor could not be opened over DDC/CI (%1)")
                                      .arg(QString::fromLocal8Bit(ddc.RcDesc(status)))};
        DDCA_Non_Table_Vcp_Value value{};
        status = ddc.GetNonTableVcpValue(handle, 0x10, &value);
        ddc.CloseDisplay(handle);
        if (status != 0)
            return {std::nullopt, QStringLiteral("the monitor does not tell its brightness over DDC/CI (%1)")
                                      .arg(QString::fromLocal8Bit(ddc.RcDesc(status)))};
        const int maximum = value.mh << 8 | value.ml;
        const int current = value.sh << 8 | value.sl;
        if (maximum <= 0 || current > maximum)
            return {std::nullopt, QStringLiteral("the monitor gives a brightness of %1 of %2").arg(current).arg(maximum)};
        return {double(current) / double(maximum), QString()};
    }

    QByteArray FEdid;
};

} // namespace

std::unique_ptr<IMonitorBrightness> MakeMonitorBrightness(const QByteArray& edid)
{
    return std::make_unique<TDdcutilBrightness>(edid);
}

} // namespace lumivex
