/*
 * Collects the blankers this session can offer and asks them in list order; a later one is tried
 * only when each earlier one is null or refuses.
 */
#include "capture/screen_blank.h"

namespace lumivex {

QString BlankScreen(const std::vector<std::unique_ptr<IScreenBlanker>>& blankers)
{
    for (const auto& blanker : blankers)
        if (blanker && blanker->Blank())
            return blanker->Name();
    return {};
}

std::vector<std::unique_ptr<IScreenBlanker>> SessionBlankers()
{
    std::vector<std::unique_ptr<IScreenBlanker>> blankers;
    for (auto make : {CreateScreenSaverBlanker, CreateMutterBlanker, CreateX11Blanker})
        if (auto blanker = make())
            blankers.push_back(std::move(blanker));
    return blankers;
}

} // namespace lumivex
