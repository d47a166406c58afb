// Choosing a capture back-end: the first one that can be made wins, whatever stops the others.
#include "capture/screen_capture.h"
#include "capture/stub_capture.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace lumivex;
using lumivex::testing::TStubCapture;

namespace {

std::unique_ptr<TScreenCapture> Stub(const TScreenCapture::TLog& log)
{
    // The script needs at least one step, because the stub's Capture reads the front of the deque
    // without checking for an empty one.
    return std::make_unique<TStubCapture>(log, std::deque<lumivex::testing::TCaptureStep>{{}}, 4, 2);
}

TEST(CreateFirstScreenCapture, MovesOnPastAnyExceptionOfABackEnd)
{
    struct TCase {
        const char* Name;
        TScreenCaptureMaker Failing;
        // An empty string stands for no logged line at all, not for a line without text.
        QString Logged;
    };
    const TCase cases[] = {
        {"capture error", [](const TScreenCapture::TLog&) -> std::unique_ptr<TScreenCapture> {
             // This exception must add no line of its own, while the two standard exceptions below
             // are logged with their what() text.
             throw ECaptureError("X: Failed to create screen capture.");
         }, QString()},
        {"out of memory", [](const TScreenCapture::TLog&) -> std::unique_ptr<TScreenCapture> {
             throw std::bad_alloc();
         }, "Failed to create screen capture: std::bad_alloc"},
        {"other exception", [](const TScreenCapture::TLog&) -> std::unique_ptr<TScreenCapture> {
             throw std::runtime_error("no device");
         }, "Failed to create screen capture: no device"},
        {"not an exception class", [](const TScreenCapture::TLog&) -> std::unique_ptr<TScreenCapture> {
             // An int has no what(), so the expected line stops after the fixed words.
             throw 42;
         }, "Failed to create screen capture."},
    };
    for (const TCase& c : cases) {
        QStringList log;
        // The failing maker comes first, so getting the stub back shows that its exception was
        // caught and the next maker was tried.
        auto capture = CreateFirstScreenCapture([&](const QString& l) { log << l; }, {c.Failing, Stub});
        ASSERT_NE(capture, nullptr) << c.Name;
        EXPECT_EQ(capture->Name(), "Stub") << c.Name;
        EXPECT_TRUE(capture->Opened()) << c.Name;
        EXPECT_EQ(log, c.Logged.isEmpty() ? QStringList() : QStringList{c.Logged}) << c.Name;
    }
}

TEST(CreateFirstScreenCapture, NoneWhenEveryBackEndFails)
{
    auto failing = [](const TScreenCapture::TLog&) -> std::unique_ptr<TScreenCapture> { throw std::bad_alloc(); };
    // No log is given, although bad_alloc is one of the exceptions that gets a logged line. The
    // result must still be null, with no exception leaving the call.
    EXPECT_EQ(CreateFirstScreenCapture({}, {failing, failing}), nullptr);
}

} // namespace
