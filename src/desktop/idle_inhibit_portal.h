#pragma once
// The desktop portal's Inhibit (idle): on a Wayland desktop the way for a client to keep the
// screen from blanking. The inhibition lasts while its request object lives.
#include <QString>

namespace lumivex {

class TPortalIdleInhibit {
public:
    ~TPortalIdleInhibit() { Release(); }
    // True once the portal has granted it (answers are waited for up to a second).
    bool Inhibit(const QString& reason);
    void Release();
    bool Held() const { return !FRequest.isEmpty(); }

private:
    QString FRequest;
    bool FWaiting = false;
    bool FReleasedWhileWaiting = false;
};

} // namespace lumivex
