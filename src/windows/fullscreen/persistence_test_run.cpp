/*
 * Runs one persistence test from start to end: picks the noise tiles, builds the recorded render
 * thread around them and hands it to the form, whose RunTest blocks until the window closes. The
 * detector stays paused around that call and the view that may follow.
 */
#include "windows/fullscreen/persistence_test_run.h"

#include "patterns/recorded_persistence_test.h"
#include "windows/fullscreen/full_screen_form.h"
#include "windows/fullscreen/gl_pattern_widget.h"
#include "windows/fullscreen/removal_form.h"

namespace lumivex {

bool RunPersistenceTest(TRemovalForm& form, TPersistenceTestRequest request)
{
    if (!form.HasCanvas()) {
        // Nothing has been paused yet, so this return owes the detector no Resume.
        if (request.ShowError)
            request.ShowError(QStringLiteral("Your operating system does not support OpenGL."));
        return false;
    }
    const QSize size = PrimaryMonitorDeviceRect().size();
    std::unique_ptr<TTileGenerator> generator;
    if (request.NormallyBlack)
        generator = std::make_unique<TDarkNoiseTiles>();
    else
        generator = std::make_unique<TLightNoiseTiles>();
    auto thread = std::make_unique<TRecordedPersistenceTestThread>(form.Surface(), size.width(), size.height(), 30,
                                                                   std::move(generator), std::move(request.Clock));
    thread->ApplyPreset(request.Minutes);
    if (request.Detector)
        request.Detector->Pause();
    const bool ok = form.RunTest(std::move(thread));
    // Called before Resume, so the detector is still paused while this callback runs.
    if (ok && request.ShowPersistenceView)
        request.ShowPersistenceView();
    if (request.Detector)
        request.Detector->Resume();
    return ok;
}

} // namespace lumivex
