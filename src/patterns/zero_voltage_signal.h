#pragma once
// The zero-voltage frame signal: present while at least one window shows a removal pattern.
// Each holder keeps a shared lock on one file in the runtime folder; the signal is gone
// when the last holder lets go or its process ends.
namespace lumivex {

class TZeroVoltageSignal {
public:
    TZeroVoltageSignal() = default;
    ~TZeroVoltageSignal() { Drop(); }
    TZeroVoltageSignal(const TZeroVoltageSignal&) = delete;
    TZeroVoltageSignal& operator=(const TZeroVoltageSignal&) = delete;

    // Takes part in the signal; a failure leaves nothing held (the detector then just does
    // not see it).
    void Raise();
    void Drop();
    bool Held() const { return FFile >= 0; }

private:
    int FFile = -1;
};

// Whether any holder, in any process of this user, keeps the signal.
bool ZeroVoltageSignalPresent();

} // namespace lumivex
