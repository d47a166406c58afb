#pragma once
class QApplication;
namespace lumivex {
// The dark look of every window ("Carbon"): Fusion with a dark palette.
void ApplyCarbonStyle(QApplication& app);
} // namespace lumivex
