#pragma once
// Whether OpenGL works on this display, and what it is. Making a context loads the graphics
// driver into the process for good (Mesa's software driver with LLVM: about 50 MB resident), so
// the program asks a short-lived child of its own once and keeps the answer: the driver comes in
// only when a window draws with OpenGL.
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivex {

struct TOpenGlProbe {
    bool Usable = false; // a context could be made current on an off-screen surface
    QString Renderer, Vendor, Version;
};

// In this process (needs the GUI application object; none on the off-screen platform).
TOpenGlProbe ProbeOpenGlHere();

// For the child: probes here and writes the answer on standard output.
void AnswerOpenGlProbe();
// Runs `program arguments` and reads its answer; none when it gives none in time.
std::optional<TOpenGlProbe> AskOpenGlProbe(const QString& program, const QStringList& arguments,
                                           int milliseconds = 15000);

// From now on the first question is answered by `program arguments` (a program that calls
// AnswerOpenGlProbe); where it gives no answer, this process probes itself.
void ProbeOpenGlInChild(const QString& program, const QStringList& arguments);

// The answer, found once per process (on the main thread).
const TOpenGlProbe& OpenGlProbe();

} // namespace lumivex
