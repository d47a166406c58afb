/*
 * Finds out whether OpenGL works by making a real context current, either in this process or in a
 * child whose printed answer is parsed. OpenGlProbe ties it together: it asks the configured child
 * first, probes here when that gives no answer, and keeps the result. AnswerOpenGlProbe and
 * AskOpenGlProbe are the two ends of one small text format, so they must change together.
 */
#include "util/opengl_probe.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace lumivex {

namespace {

// First line of a positive answer, compared whole by the reader; renderer, vendor and version
// follow, one per line.
const char* const UsableLine = "opengl usable";

QString ChildProgram;
QStringList ChildArguments;

} // namespace

std::optional<TOpenGlProbe> AskOpenGlProbe(const QString& program, const QStringList& arguments, int milliseconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, arguments);
    // A child that never started, ran out of time or crashed counts as no answer; one still
    // running is killed and given a second to end.
    if (!child.waitForFinished(milliseconds) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished(1000);
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    TOpenGlProbe probe;
    // QStringList::value gives an empty string past the end, so a short answer cannot index out of
    // range.
    probe.Usable = lines.value(0) == QLatin1String(UsableLine);
    if (probe.Usable) {
        probe.Renderer = lines.value(1);
        probe.Vendor = lines.value(2);
        probe.Version = lines.value(3);
    } else if (lines.value(0) != u"opengl unusable") {
        return std::nullopt; // not an answer: the child is some other program, or it broke off
    }
    return probe;
}

TOpenGlProbe ProbeOpenGlHere()
{
    TOpenGlProbe probe;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QGuiApplication::platformName() == u"offscreen")
        return probe;
    QOpenGLContext context;
    if (!context.create())
        return probe;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return probe;
    probe.Usable = true;
    QOpenGLFunctions* gl = context.functions();
    const auto text = [gl](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(gl->glGetString(name));
        return value ? QString::fromLatin1(value) : QString();
    };
    probe.Renderer = text(GL_RENDERER);
    probe.Vendor = text(GL_VENDOR);
    probe.Version = text(GL_VERSION);
    context.doneCurrent();
    return probe;
}

void AnswerOpenGlProbe()
{
    const TOpenGlProbe probe = ProbeOpenGlHere();
    if (!probe.Usable) {
        std::puts("opengl unusable");
        return;
    }
    // simplified() turns line breaks inside a driver string into spaces, which keeps each string
    // on the line the reader expects.
    std::printf("%s\n%s\n%s\n%s\n", UsableLine, probe.Renderer.simplified().toUtf8().constData(),
                probe.Vendor.simplified().toUtf8().constData(), probe.Version.simplified().toUtf8().constData());
}

void ProbeOpenGlInChild(const QString& program, const QStringList& arguments)
{
    ChildProgram = program;
    ChildArguments = arguments;
}

const TOpenGlProbe& OpenGlProbe()
{
    // Set once at first use, so ProbeOpenGlInChild must be called before it to have an effect.
    static const TOpenGlProbe probe = [] {
        if (!ChildProgram.isEmpty())
            if (const std::optional<TOpenGlProbe> answered = AskOpenGlProbe(ChildProgram, ChildArguments))
                return *answered;
        return ProbeOpenGlHere();
    }();
    return probe;
}

} // namespace lumivex
