#include "update/update_checker.h"

#include <QTimer>

namespace lumivex {

void TNoUpdateService::Start()
{
    // Answered from the event loop, as a real check would be.
    QTimer::singleShot(0, this, [this] {
        if (OnError)
            OnError(0);
    });
}

} // namespace lumivex
