#pragma once
// An exposure or change map handed from the detector to the rest of the program.
// Copies share their value arrays (Qt's implicit sharing).
#include <QList>
#include <cstdint>

namespace lumivex {

struct TMapChannel {
    QList<std::int32_t> Values; // working-pixel order
    std::int32_t Max = 0;
};

struct TPersistenceMap {
    bool IsExposure = false;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    TMapChannel R;
    TMapChannel G;
    TMapChannel B;

    bool IsEmpty() const { return Width == 0 || Height == 0; }
    double MaxValue() const;
    double MaxSeconds() const { return MaxValue() / 255.0; }
    void Clear();
};

} // namespace lumivex
