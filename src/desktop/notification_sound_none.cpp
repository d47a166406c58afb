#include "desktop/notification_sound.h"

namespace lumivex {

// Built without libcanberra: notifications are silent.
void PlayNotificationSound() {}
void PlayErrorSound() {}

} // namespace lumivex
