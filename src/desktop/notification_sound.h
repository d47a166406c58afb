#pragma once
// The sound of a notification: the desktop's "message-new-instant" event sound, played in the
// background beside any sound already playing. Without a sound system nothing is heard.
namespace lumivex {

void PlayNotificationSound();
// The desktop's "dialog-error" sound, for the error dialog.
void PlayErrorSound();

} // namespace lumivex
