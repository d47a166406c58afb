#pragma once
// Starting the persistence test in the removal window: the detector pauses while the test's
// pattern is on the screen (it must not take it for the user's picture) and resumes after.
#include "patterns/millisecond_clock.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumivex {

class IDetectorControl;
class TRemovalForm;

struct TPersistenceTestRequest {
    int Minutes = 20;
    bool NormallyBlack = true;
    IDetectorControl* Detector = nullptr;
    std::function<void(const QString&)> ShowError;
    // Runs after a test that ended with OK (any key but Esc): the persistence view.
    std::function<void()> ShowPersistenceView;
    std::unique_ptr<IMillisecondClock> Clock; // null: the real one
};

// Returns whether the test ended with OK.
bool RunPersistenceTest(TRemovalForm& form, TPersistenceTestRequest request);

} // namespace lumivex
