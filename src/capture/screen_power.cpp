/*
 * Joins the session's power back-ends into one answer: the first that reports the panel off
 * settles it, and the rest are not asked. Without any back-end the result is still an object,
 * whose PanelOff returns false.
 */
#include "capture/screen_power.h"

#include <QStringList>

namespace lumivex {

QString TAnyScreenPower::Name() const
{
    QStringList names;
    for (const auto& backend : FBackends)
        names << backend->Name();
    return names.join(QStringLiteral(", "));
}

bool TAnyScreenPower::PanelOff()
{
    for (const auto& backend : FBackends)
        if (backend->PanelOff())
            return true;
    return false;
}

std::unique_ptr<IScreenPower> CreateScreenPower()
{
    std::vector<std::unique_ptr<IScreenPower>> backends;
    if (auto x11 = CreateX11ScreenPower())
        backends.push_back(std::move(x11));
    if (auto mutter = CreateMutterScreenPower())
        backends.push_back(std::move(mutter));
    return std::make_unique<TAnyScreenPower>(std::move(backends));
}

} // namespace lumivex
