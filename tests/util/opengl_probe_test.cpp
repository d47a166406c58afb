// The OpenGL answer a child of the program gives: read as it was written, and anything else
// (a program that says something else, breaks off, crashes or hangs) is no answer, so that the
// program probes in its own process instead.
#include "util/opengl_probe.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

std::optional<TOpenGlProbe> Ask(const QString& script, int milliseconds = 5000)
{
    return AskOpenGlProbe(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, milliseconds);
}

TEST(OpenGlProbe, AUsableAnswerCarriesTheRendererVendorAndVersion)
{
    const auto probe = Ask("printf 'opengl usable\\nllvmpipe (LLVM 15.0.6, 256 bits)\\nMesa/X.org\\n4.5 Mesa 22.3.6\\n'");
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->Usable);
    EXPECT_EQ(probe->Renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(probe->Vendor, "Mesa/X.org");
    EXPECT_EQ(probe->Version, "4.5 Mesa 22.3.6");
}

TEST(OpenGlProbe, AnUnusableAnswerIsAnAnswer)
{
    const auto probe = Ask("echo 'opengl unusable'; exit 0");
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->Usable);
    EXPECT_TRUE(probe->Renderer.isEmpty());
}

TEST(OpenGlProbe, AnythingElseIsNoAnswer)
{
    const struct {
        const char* What;
        const char* Script;
    } cases[] = {
        {"another program's output", "echo 'usage: something else'"},
        {"nothing at all", "exit 0"},
        {"a crash in the driver", "echo 'opengl usable'; kill -SEGV $$"},
        {"a missing program", "exec /nonexistent/lumivex --probe-opengl"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Ask(QString::fromLatin1(c.Script))) << c.What;
    EXPECT_FALSE(AskOpenGlProbe(QStringLiteral("/nonexistent/lumivex"), {})) << "a program that does not start";
}

TEST(OpenGlProbe, AChildThatHangsIsEndedAndGivesNoAnswer)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Ask("sleep 30; echo 'opengl usable'", 300));
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
