// The screen cast's frame path (a compositor's frame in a memfd mapping, as PipeWire hands it
// over, copied into the detector's pixels) beside a plain memcpy of the same bytes and, when a
// display answers (run under Xvfb 1920x1080), the X11 XShm grab of the same size.
#include "capture/capture_x11.h"
#include "capture/screencast/frame_copy.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace lumivex;

namespace {

constexpr std::uint32_t Width = 1920, Height = 1080;
constexpr std::size_t Bytes = std::size_t(Width) * Height * 4;

// A full HD frame in shared memory, as a compositor fills a MemFd buffer.
struct TMemFdFrame {
    TMemFdFrame()
    {
        Fd = memfd_create("frame", MFD_CLOEXEC);
        if (Fd < 0 || ftruncate(Fd, off_t(Bytes)) != 0)
            return;
        void* map = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
        Bits = map == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(map);
        if (Bits)
            for (std::size_t i = 0; i < Bytes; ++i)
                Bits[i] = std::uint8_t(i * 2654435761u >> 24);
    }
    ~TMemFdFrame()
    {
        if (Bits)
            munmap(Bits, Bytes);
        if (Fd >= 0)
            close(Fd);
    }
    int Fd = -1;
    std::uint8_t* Bits = nullptr;
};

void FrameCopy(benchmark::State& state, TFrameByteOrder order)
{
    TMemFdFrame frame;
    if (!frame.Bits) {
        state.SkipWithError("no memfd");
        return;
    }
    TPixelBuffer32 target;
    for (auto _ : state) {
        CopyVideoFrame(frame.Bits, Width * 4, Width, Height, order, target);
        benchmark::DoNotOptimize(target.Pixels());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Bytes));
}

void BM_ScreenCastFrame_BGRx(benchmark::State& state) { FrameCopy(state, TFrameByteOrder::Bgrx); }
void BM_ScreenCastFrame_RGBx(benchmark::State& state) { FrameCopy(state, TFrameByteOrder::Rgbx); }

void BM_PlainMemcpyReference(benchmark::State& state)
{
    TMemFdFrame frame;
    std::vector<std::uint8_t> target(Bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), frame.Bits, Bytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Bytes));
}

void BM_X11XShmGrab(benchmark::State& state)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty()) {
        state.SkipWithError("no DISPLAY (run under Xvfb 1920x1080x24)");
        return;
    }
    std::unique_ptr<TXShmCapture> capture;
    try {
        capture = std::make_unique<TXShmCapture>(TScreenCapture::TLog());
    } catch (const ECaptureError&) {
        state.SkipWithError("no XShm");
        return;
    }
    TPixelBuffer32 target;
    for (auto _ : state) {
        if (!capture->CaptureScreen(target)) {
            state.SkipWithError("grab failed");
            return;
        }
        benchmark::DoNotOptimize(target.Pixels());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(target.Size()));
}

} // namespace

BENCHMARK(BM_ScreenCastFrame_BGRx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenCastFrame_RGBx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMemcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11XShmGrab)->Unit(benchmark::kMillisecond);
