#include "desktop/notification_sound.h"

#include <canberra.h>

#include <atomic>

namespace lumivex {

namespace {

// One context for the program's life; libcanberra picks the sound system when it first plays.
ca_context* Context()
{
    static ca_context* context = [] {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Lumivex", CA_PROP_APPLICATION_ID,
                                "lumivex", CA_PROP_APPLICATION_ICON_NAME, "lumivex", nullptr);
        return created;
    }();
    return context;
}

} // namespace

void PlayNotificationSound()
{
    ca_context* context = Context();
    if (!context)
        return;
    // A new id for every sound, so that none cancels one still playing.
    static std::atomic<std::uint32_t> nextId{1};
    ca_context_play(context, nextId++, CA_PROP_EVENT_ID, "message-new-instant", CA_PROP_EVENT_DESCRIPTION,
                    "Image persistence notification", nullptr);
}

void PlayErrorSound()
{
    ca_context* context = Context();
    if (!context)
        return;
    static std::atomic<std::uint32_t> nextId{1u << 31};
    ca_context_play(context, nextId++, CA_PROP_EVENT_ID, "dialog-error", CA_PROP_EVENT_DESCRIPTION,
                    "Application error", nullptr);
}

} // namespace lumivex
