#pragma once
// A capture back-end that plays a script: each capture takes the next step (a frame to deliver,
// a failure, "no new frame", a lost picture that needs a reset, or a refusal); the last step
// repeats.
#include "capture/screen_capture.h"

#include <QImage>
#include <QThread>
#include <atomic>
#include <deque>
#include <mutex>

namespace lumivex::testing {

struct TCaptureStep {
    enum TKind { Frame, Fail, NoNewFrame, Lost, Refused } Kind = Frame;
    int Width = 0, Height = 0;
    std::uint8_t Fill = 0;          // every byte of the frame
    int ChangedPixel = -1;          // this pixel's bytes are inverted
};

class TStubCapture : public TScreenCapture {
public:
    TStubCapture(TLog log, std::deque<TCaptureStep> steps, int width, int height)
        : TScreenCapture(std::move(log), QStringLiteral("Stub")), FSteps(std::move(steps)), FW(width), FH(height)
    {
        Construct();
    }
    bool Capture(TPixelBuffer32& target, const QRect& rect) override
    {
        QRect clip;
        if (!TScreenCapture::Capture(target, rect) || !ClipRect(rect, clip))
            return false;
        std::lock_guard lock(Lock);
        const TCaptureStep step = FSteps.front();
        if (FSteps.size() > 1)
            FSteps.pop_front();
        ++Captures;
        FNoNew = step.Kind == TCaptureStep::NoNewFrame;
        FLost = FLost || step.Kind == TCaptureStep::Lost;
        if (step.Kind == TCaptureStep::Refused)
            FRefusal = QStringLiteral("The desktop said no.");
        if (step.Kind != TCaptureStep::Frame)
            return false;
        std::vector<std::uint8_t> surface(std::size_t(step.Width) * step.Height * 4, step.Fill);
        if (step.ChangedPixel >= 0)
            for (int c = 0; c < 4; ++c)
                surface[std::size_t(step.ChangedPixel) * 4 + c] = std::uint8_t(~step.Fill);
        CopySurface(surface.data(), std::size_t(step.Width) * 4, QRect(0, 0, step.Width, step.Height), target);
        return true;
    }
    bool NeedsReset() override { return FLost; }
    bool NoNewFrame() override { return FNoNew; }
    QString Refusal() const override { return FRefusal; }
    void SetGiveUp(std::function<bool()> giveUp) override { FGiveUp = std::move(giveUp); }
    std::mutex Lock;
    int Captures = 0;
    std::atomic<int> Opens{0};
    std::atomic<int> FailingOpens{0};   // the next opens that fail
    std::atomic<bool> OpenWaits{false}; // an open waits (for a desktop) until told to give up

protected:
    int GetBitsPerPixel() override { return 32; }
    int GetWidth() override { return FW; }
    int GetHeight() override { return FH; }
    bool Initialize() override { return true; }
    bool DoOpen() override
    {
        ++Opens;
        for (int waited = 0; OpenWaits && waited < 20000; waited += 5) {
            if (FGiveUp && FGiveUp())
                return false;
            QThread::msleep(5);
        }
        if (FailingOpens > 0) {
            --FailingOpens;
            return false;
        }
        FLost = false;
        return true;
    }
    void DoClose() override {}

private:
    std::deque<TCaptureStep> FSteps;
    int FW, FH;
    bool FNoNew = false;
    bool FLost = false;
    QString FRefusal;
    std::function<bool()> FGiveUp;
};

} // namespace lumivex::testing
